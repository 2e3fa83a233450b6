/*
 * Tests the catalogue data window and the date helpers it relies on. The window is driven through
 * its button handlers, and results are read back from the database, the media folder and the
 * dialog log of the test environment. The Datos fixture installs one style, Azul, with a demo
 * picture, one company, 7 Acme, and a cover picture outside the media folder. Each test opens
 * either a new window through the start window's New menu or a stored catalogue, by setting the
 * current catalogue before the form opens. A picture is chosen by queuing its path as the file
 * dialog's answer and then awaiting the window's pending choice, so every check runs after the
 * picture has been read.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "EntornoDatos.h"
#include "editor/Formularios.h"
#include "editor/Estado.h"
#include "editor/Estilos.h"
#include "editor/Fechas.h"
#include "editor/FormDatos.h"
#include "editor/FormInicio.h"
#include "editor/Ventanas.h"

namespace {

using namespace prueba;
using editor::FormDatos;

// A zero year marks text that must give no date. Impossible days such as 31/02/2008 or 29/02/2023,
// two-digit years, year-first order, mixed separators, empty text and words are refused.
// Surrounding spaces, single-digit day and month, and '-' or '.' separators are accepted.
TEST(Fechas, TypedDatesAreDayMonthYear) {
  const struct {
    const char* texto;
    int anio, mes, dia;  // 0: no date
  } casos[] = {
      {"01/02/2008", 2008, 2, 1}, {"1/2/2008", 2008, 2, 1},   {" 05/06/2007 ", 2007, 6, 5},
      {"01-02-2008", 2008, 2, 1}, {"01.02.2008", 2008, 2, 1}, {"29/02/2024", 2024, 2, 29},
      {"31/02/2008", 0, 0, 0},    {"29/02/2023", 0, 0, 0},    {"13/13/2008", 0, 0, 0},
      {"2008/02/01", 0, 0, 0},    {"01/02/08", 0, 0, 0},      {"01/02-2008", 0, 0, 0},
      {"", 0, 0, 0},              {"hoy", 0, 0, 0},
  };
  for (const auto& c : casos) {
    const auto f = editor::leer_fecha(QString::fromLatin1(c.texto));
    if (c.anio == 0) EXPECT_FALSE(f) << c.texto;
    else EXPECT_EQ(f, QDate(c.anio, c.mes, c.dia)) << c.texto;
  }
  // The shown form is dd/MM/yyyy and the stored form is yyyy-MM-dd. Reading a stored field accepts
  // both forms, so rows written either way still load; an empty field gives no date.
  EXPECT_EQ(editor::texto_fecha(QDate(2008, 2, 1)), "01/02/2008");
  EXPECT_EQ(editor::fecha_guardada(QDate(2008, 2, 1)), "2008-02-01");
  EXPECT_EQ(editor::fecha_de_campo("2008-02-01"), QDate(2008, 2, 1));
  EXPECT_EQ(editor::fecha_de_campo("01/02/2008"), QDate(2008, 2, 1));
  EXPECT_FALSE(editor::fecha_de_campo(""));
}

class Datos : public EditorAbierto {
 protected:
  void SetUp() override {
    EditorAbierto::SetUp();
    // Azul is installed as a folder plus an XML file of the same name; demo.jpg in its folder is
    // the picture the window shows for that style.
    fs::create_directories(entorno.programa.carpeta() / "estilos" / "Azul");
    escribirTexto(entorno.programa.carpeta() / "estilos" / "Azul.xml");
    crearImagen(entorno.programa.carpeta() / "estilos" / "Azul" / "demo.jpg", 20, 10);
    // Company 7 becomes entry 1 of the company combo, after the placeholder entry at index 0.
    insertarEmpresa(7, "Acme");
    crearImagen(fuera() / "portada.jpg", 40, 30);
  }
  // Looks the window up by its form name; the cast yields null when no such window is open.
  FormDatos* datos() { return qobject_cast<FormDatos*>(editor::buscar_formulario(QStringLiteral("formDatos"))); }
  FormDatos* nuevo() {
    // Goes through the start window's New menu, as a user would, instead of opening the form
    // directly.
    editor::estado().formInicio->menuNuevo_Click();
    return datos();
  }
  FormDatos* abrir(std::int32_t catalogo) {
    // The current catalogue is set before the form opens, so the form loads that catalogue's
    // stored row.
    editor::estado().catalogoActivo = catalogo;
    editor::abrir_formulario(QStringLiteral("formDatos"));
    return datos();
  }
  void elegir(FormDatos* f, const fs::path& ruta) {
    // The click only starts reading the chosen picture, so the helper waits on the window's
    // pending choice before any check looks at the result.
    entorno.dialogos.archivos.push_back(QString::fromStdString(ruta.string()));
    f->botonCambiarImagen_Click();
    f->eleccion().esperar();
  }
  // A new catalogue window filled so that its save passes.
  FormDatos* completo() {
    FormDatos* f = nuevo();
    f->Tcatalog->setText("Primavera");
    // Index 1 of both combos is the first real entry: company Acme and style Azul.
    f->Nempresa->setCurrentIndex(1);
    f->Testilo->setCurrentIndex(1);
    elegir(f, fuera() / "portada.jpg");
    return f;
  }
  // Only the Delete menu is read, as the sign that the catalogue menus are enabled.
  bool menusCatalogo() { return editor::estado().formInicio->menu(QStringLiteral("menuEliminar"))->isEnabled(); }
};

TEST_F(Datos, NewWindowIsEmptyAndTabsWaitForTheFirstSave) {
  FormDatos* f = nuevo();
  EXPECT_EQ(f->Falta->text(), QDate::currentDate().toString("dd/MM/yyyy"));
  // Nine languages are offered, and Spanish is selected in a new window.
  EXPECT_EQ(f->Tidioma->count(), 9);
  EXPECT_EQ(f->Tidioma->currentText(), QString::fromUtf8("Español"));
  EXPECT_EQ(f->Nempresa->currentIndex(), 0);
  EXPECT_EQ(f->Nempresa->currentText(), w(1130));
  EXPECT_EQ(f->Testilo->currentText(), w(1131));
  EXPECT_EQ(f->SSTab1->tabText(1), w(1102));
  EXPECT_EQ(f->estructura->topLevelItemCount(), 0);
  EXPECT_TRUE(f->botonModificarNuevo->isEnabled());

  // Moving to tab 2 before the first save is refused with an information message, and the window
  // goes back to tab 0.
  f->SSTab1->setCurrentIndex(2);
  EXPECT_EQ(textos(), std::vector<QString>{w(5019)});
  EXPECT_EQ(entorno.dialogos.mensajes[0].icono, ui::Icono::Informacion);
  EXPECT_EQ(f->SSTab1->currentIndex(), 0);

  elegir(f, fuera() / "portada.jpg");
  f->Tcatalog->setText("Primavera");
  f->Nempresa->setCurrentIndex(1);
  f->Testilo->setCurrentIndex(1);
  // Once a save has succeeded, the other tabs open with no message.
  f->botonModificarNuevo_Click();
  entorno.dialogos.mensajes.clear();
  f->SSTab1->setCurrentIndex(1);
  EXPECT_TRUE(entorno.dialogos.mensajes.empty());
  EXPECT_EQ(f->SSTab1->currentIndex(), 1);
}

TEST_F(Datos, ValidationInOrder) {
  const QString largo(256, 'n');
  FormDatos* f = nuevo();
  // A completely empty window is refused with an exclamation; only its last message is checked.
  f->botonModificarNuevo_Click();
  EXPECT_EQ(textos().back(), w(5003));
  EXPECT_EQ(entorno.dialogos.mensajes.back().icono, ui::Icono::Exclamacion);
  const struct {
    std::function<void()> paso;
    int palabra;
  } pasos[] = {
      {[&] { f->Tcatalog->setText(largo); }, 5009},
      {[&] { f->Tcatalog->setText(QString(255, 'n')); f->Falta->clear(); }, 5004},
      {[&] { f->Falta->setText("31/02/2008"); }, 5010},
      {[&] { f->Falta->setText("29/02/2008"); f->Tidioma->setEditText("Klingon"); }, 5005},
      {[&] { f->Tidioma->setCurrentIndex(5); }, 5006},
      {[&] { f->Nempresa->setCurrentIndex(1); f->Nempresa->setEditText("Ac"); }, 5006},
      {[&] { f->Nempresa->setEditText("Acme"); }, 5007},
      {[&] { elegir(f, fuera() / "portada.jpg"); }, 5008},
      {[&] { f->Testilo->setEditText("Verde"); }, 5008},
  };
  // Each step fixes the previous fault and brings in the next one, so a save reports exactly one
  // word. The sequence pins the order of the checks: title length, missing date, invalid date,
  // language, company, cover and style. A partial company name such as "Ac" fails like no company.
  // ASSERT stops at the first step that reports something else.
  for (const auto& p : pasos) {
    p.paso();
    entorno.dialogos.mensajes.clear();
    f->botonModificarNuevo_Click();
    ASSERT_EQ(textos(), std::vector<QString>{w(p.palabra)}) << p.palabra;
  }
  // None of the refused saves wrote a row.
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM datosCatalogo"), 0);
  f->Testilo->setCurrentIndex(1);
  entorno.dialogos.mensajes.clear();
  f->botonModificarNuevo_Click();
  EXPECT_EQ(textos(), std::vector<QString>{w(5011)});
  // The row stores language index 5 as en, the date in ISO form, the company by its number 7, and
  // the style by its name.
  EXPECT_EQ(valor("SELECT Tidioma || '|' || Falta || '|' || Nempresa || '|' || Testilo FROM datosCatalogo").texto(),
            "en|2008-02-29|7|Azul");
}

TEST_F(Datos, FirstSaveMakesTheCatalogueCurrent) {
  FormDatos* f = completo();
  // Each double quote typed in the title or the free text is stored as two single quotes, as the
  // checks below show.
  f->Tcatalog->setText("Primavera \"2008\"");
  f->Mcatalog->setPlainText("Texto \"libre\"");
  f->botonModificarNuevo_Click();
  const std::int64_t n = valor("SELECT Ncatalog FROM datosCatalogo").entero();
  EXPECT_EQ(editor::estado().catalogoActivo, n);
  EXPECT_EQ(valor("SELECT Tcatalog FROM datosCatalogo").texto(), "Primavera ''2008''");
  EXPECT_EQ(valor("SELECT Mcatalog FROM datosCatalogo").texto(), "Texto ''libre''");
  EXPECT_EQ(valor("SELECT Timagen FROM datosCatalogo").texto(), "jpg");
  // The cover is copied byte for byte to portada_<catalogue number>.<extension> in the media
  // folder.
  EXPECT_EQ(leerTexto(medios() / ("portada_" + std::to_string(n) + ".jpg")), leerTexto(fuera() / "portada.jpg"));
  // The first save queues no upload command.
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM comandosFtp"), 0);
  EXPECT_TRUE(menusCatalogo());
  // Save is disabled right after a save and is enabled again by the next edit.
  EXPECT_FALSE(f->botonModificarNuevo->isEnabled());
  // The tree gets one root named after the stored title, and the window's active family is the
  // catalogue's number.
  ASSERT_EQ(f->estructura->topLevelItemCount(), 1);
  EXPECT_EQ(f->estructura->topLevelItem(0)->text(0), "Primavera ''2008''");
  EXPECT_EQ(f->familiaActiva, n);

  // A later save updates the same row and renames the root.
  f->Tcatalog->setText("Verano");
  EXPECT_TRUE(f->botonModificarNuevo->isEnabled());
  f->botonModificarNuevo_Click();
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM datosCatalogo"), 1);
  EXPECT_EQ(f->estructura->topLevelItem(0)->text(0), "Verano");

  // Closing the window leaves no catalogue current; opening it again shows what was stored.
  editor::cerrar_formulario(f);
  EXPECT_EQ(editor::estado().catalogoActivo, 0);
  procesar();
  f = abrir(static_cast<std::int32_t>(n));
  EXPECT_EQ(f->Tcatalog->text(), "Verano");
  // Falta still shows today's date, because it was stored from the new window.
  EXPECT_EQ(f->Falta->text(), QDate::currentDate().toString("dd/MM/yyyy"));
  EXPECT_EQ(f->Nempresa->currentText(), "Acme");
  EXPECT_EQ(f->Testilo->currentText(), "Azul");
  EXPECT_EQ(f->Timagen->text(), "jpg");
  EXPECT_FALSE(f->imagenPortada->pixmap().isNull());
  EXPECT_FALSE(f->imagenEstilo->pixmap().isNull());
  // A cover found on disk gives button word 4004; a missing cover file gives 4005, as the next
  // test shows.
  EXPECT_EQ(f->botonCambiarImagen->text(), w(4004));
}

// Language xx and style Desaparecido are not offered, so both combos fall back to index 0. A date
// stored in dd/MM/yyyy still loads.
TEST_F(Datos, StoredValuesThatNoLongerMatch) {
  insertarCatalogo(500, "Viejo", 7, "01/02/2003", "jpg", "Desaparecido", "xx");
  FormDatos* f = abrir(500);
  EXPECT_EQ(f->Falta->text(), "01/02/2003");
  EXPECT_EQ(f->Tidioma->currentIndex(), 0);
  EXPECT_EQ(f->Testilo->currentIndex(), 0);
  EXPECT_EQ(f->botonCambiarImagen->text(), w(4005));  // the cover file is missing
  f->botonModificarNuevo_Click();
  // The placeholder at index 0 of the style combo does not pass the save.
  EXPECT_EQ(textos(), std::vector<QString>{w(5008)});
  f->Testilo->setCurrentIndex(1);
  f->botonModificarNuevo_Click();
  // Index 0 of the language combo is saved as es, and the old date is rewritten in ISO form.
  EXPECT_EQ(valor("SELECT Tidioma || '|' || Falta FROM datosCatalogo").texto(), "es|2003-02-01");
}

// Language names follow the editor's language base, not the catalogue's: in Basque, both the first
// entry and the stored fr show their Basque names.
TEST_F(Datos, LanguageNamesFollowTheEditorsLanguage) {
  insertarCatalogo(500, "Viejo", 7, "2003-02-01", "jpg", "Azul", "fr");
  editor::estado().baseIdioma = editor::kBaseEuskera;
  FormDatos* f = abrir(500);
  EXPECT_EQ(f->Tidioma->itemText(0), "Gaztelania");
  EXPECT_EQ(f->Tidioma->currentText(), "Frantsesa");
}

// Texts longer than their boxes open at their beginning, also when the program fills them later
// (the company list refilled); a long company name in the drop-down list is cut at its end.
TEST_F(Datos, LongTextsShowTheirBeginning) {
  const std::string largo = "Ferretería Ñandú de la Costa Cantábrica y de las Islas del Mar del Norte";
  insertarEmpresa(8, largo);
  insertarCatalogo(500, largo, 8);
  FormDatos* f = abrir(500);
  EXPECT_EQ(f->Tcatalog->text().toStdString(), largo);
  // A long title opens with the cursor at 0, so its beginning is what shows.
  EXPECT_EQ(f->Tcatalog->cursorPosition(), 0);
  ASSERT_EQ(f->Nempresa->currentText().toStdString(), largo);
  EXPECT_EQ(f->Nempresa->lineEdit()->cursorPosition(), 0);
  // The open list cuts long names at their end.
  EXPECT_EQ(f->Nempresa->view()->textElideMode(), Qt::ElideRight);
  // Refilling the company list keeps the beginning of the name in view.
  f->refrescar_combo_empresa();
  EXPECT_EQ(f->Nempresa->lineEdit()->cursorPosition(), 0);

  // While the user types, the cursor stays where the typing is.
  f->Tcatalog->setFocus();
  f->Tcatalog->end(false);
  f->Tcatalog->insert("!");
  // The check is skipped when the box did not take the focus, so it does not depend on the window
  // being active.
  if (f->Tcatalog->hasFocus()) {
    EXPECT_EQ(f->Tcatalog->cursorPosition(), f->Tcatalog->text().size());
  }
}

// A long company name the user picks, with the focus in the combo, shows its beginning: picked
// from the open list (a new choice or the same one again) or with the arrow keys on the closed
// combo.
TEST_F(Datos, ALongNameTheUserPicksShowsItsBeginning) {
  const QString largo = QStringLiteral("Ferretería Ñandú & Hijos, Sociedad Limitada de Bilbao y de toda la costa");
  insertarEmpresa(8, largo.toStdString());
  FormDatos* f = nuevo();
  QComboBox* combo = f->Nempresa;
  // The window must be active and the combo's line edit focused, because these rules apply only
  // with the focus in the combo.
  f->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f->window()));
  combo->setFocus();
  ASSERT_TRUE(combo->lineEdit()->hasFocus());
  const int fila = combo->findText(largo);
  // Row 0 is the placeholder, so the long name must sit after it.
  ASSERT_GT(fila, 0);
  auto alPrincipio = [&](const char* como) {
    EXPECT_EQ(combo->currentText().toStdString(), largo.toStdString()) << como;
    EXPECT_EQ(combo->lineEdit()->cursorPosition(), 0) << como;
  };

  // Opens the real popup, marks the row and presses Return, so the pick goes through the list view
  // and not through setCurrentIndex.
  auto delListaAbierta = [&]() {
    combo->showPopup();
    QAbstractItemView* lista = combo->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lista->window()));
    lista->setCurrentIndex(combo->model()->index(fila, 0));
    QTest::keyClick(lista, Qt::Key_Return);
  };
  delListaAbierta();
  alPrincipio("picked from the list");
  // Moving the cursor to the end first means picking the same name again has to bring it back to
  // 0.
  combo->lineEdit()->end(false);
  delListaAbierta();
  alPrincipio("the same name picked again");

  // Starts on the row above and presses Down on the closed combo, which lands on the long name.
  combo->setCurrentIndex(fila - 1);
  QTest::keyClick(combo, Qt::Key_Down);
  alPrincipio("the arrow key");
}

TEST_F(Datos, ReplacingTheCover) {
  insertarCatalogo(500, "Viejo", 7, "2003-02-01", "jpg", "Azul");
  crearImagen(medios() / "portada_500.jpg", 10, 10);
  crearImagen(fuera() / "NUEVA.JPG", 30, 20);
  crearImagen(fuera() / "plano.jpeg", 20, 30);
  FormDatos* f = abrir(500);
  // A new cover whose extension differs only in case replaces the old file, and the stored
  // extension keeps the new case.
  elegir(f, fuera() / "NUEVA.JPG");
  f->botonModificarNuevo_Click();
  EXPECT_FALSE(fs::exists(medios() / "portada_500.jpg"));
  EXPECT_EQ(tamanoImagen(medios() / "portada_500.JPG"), QSize(30, 20));
  EXPECT_EQ(valor("SELECT Timagen FROM datosCatalogo").texto(), "JPG");

  // The stored extension is the last three characters of the file name: plano.jpeg gives "peg",
  // and the file is stored as portada_500.peg.
  elegir(f, fuera() / "plano.jpeg");
  f->botonModificarNuevo_Click();
  EXPECT_EQ(tamanoImagen(medios() / "portada_500.peg"), QSize(20, 30));
  EXPECT_FALSE(fs::exists(medios() / "portada_500.JPG"));
  EXPECT_EQ(valor("SELECT Timagen FROM datosCatalogo").texto(), "peg");

  // A chosen picture gone at save time: the old cover and its extension stay, the rest is saved,
  // the message names the file, and the catalogue stays current.
  crearImagen(fuera() / "otra.jpg", 5, 5);
  elegir(f, fuera() / "otra.jpg");
  // The chosen file is removed after it was read but before the save.
  fs::remove(fuera() / "otra.jpg");
  f->Tcatalog->setText("Nuevo nombre");
  entorno.dialogos.mensajes.clear();
  f->botonModificarNuevo_Click();
  EXPECT_EQ(textos(), std::vector<QString>{QStringLiteral("Se han guardado los datos, pero no se ha podido copiar el "
                                                          "archivo '%1' porque ya no existe.")
                                               .arg(QString::fromStdString((fuera() / "otra.jpg").string()))});
  EXPECT_EQ(entorno.dialogos.mensajes[0].icono, ui::Icono::Exclamacion);
  EXPECT_EQ(tamanoImagen(medios() / "portada_500.peg"), QSize(20, 30));
  EXPECT_EQ(valor("SELECT Timagen FROM datosCatalogo").texto(), "peg");
  EXPECT_EQ(valor("SELECT Tcatalog FROM datosCatalogo").texto(), "Nuevo nombre");
  EXPECT_EQ(f->Timagen->text(), "peg");
  EXPECT_EQ(editor::estado().catalogoActivo, 500);

  // A text file named .jpg is refused at its choice: the stored cover, its extension and the
  // Save button stay as they were, and nothing is pending.
  escribirTexto(fuera() / "roto.jpg", "no picture");
  entorno.dialogos.mensajes.clear();
  // The text file is refused as soon as it is chosen, so nothing reaches the save.
  elegir(f, fuera() / "roto.jpg");
  EXPECT_EQ(textos(), std::vector<QString>{w(5002)});
  EXPECT_EQ(f->Timagen->text(), "peg");
  // So is a picture cut short, told as damaged.
  crearFotoCamara(fuera() / "cortada.jpg", 4000, 3000);
  truncar(fuera() / "cortada.jpg", 1000);
  entorno.dialogos.mensajes.clear();
  elegir(f, fuera() / "cortada.jpg");
  EXPECT_EQ(textos(), std::vector<QString>{w(5157).replace("[FILE]", QString::fromStdString((fuera() / "cortada.jpg").string()))});
  EXPECT_EQ(f->Timagen->text(), "peg");
  // Save stays disabled, because a refused choice leaves nothing pending.
  EXPECT_FALSE(f->botonModificarNuevo->isEnabled());
  f->Tcatalog->setText("Otro nombre");
  // A save after a title edit leaves the stored cover and its extension untouched.
  f->botonModificarNuevo_Click();
  EXPECT_EQ(tamanoImagen(medios() / "portada_500.peg"), QSize(20, 30));
  EXPECT_FALSE(fs::exists(medios() / "portada_500.jpg"));
  EXPECT_EQ(valor("SELECT Timagen FROM datosCatalogo").texto(), "peg");
}

// A cover damaged after it was chosen and read, before the save, is refused at the save naming
// the file: the stored cover and its extension stay; a new catalogue is not stored.
TEST_F(Datos, ACoverDamagedBeforeTheSaveIsRefused) {
  insertarCatalogo(500, "Viejo", 7, "2003-02-01", "jpg", "Azul");
  crearImagen(medios() / "portada_500.jpg", 10, 10);
  const fs::path elegida = fuera() / "elegida.png";
  const QString danada = w(5157).replace("[FILE]", QString::fromStdString(elegida.string()));
  crearImagen(elegida, 64, 48, "PNG");
  FormDatos* f = abrir(500);
  elegir(f, elegida);
  // The file is damaged in place after the window has read it, so the fault only shows at the
  // save.
  cortarEnSuSitio(elegida);
  f->Tcatalog->setText("Nuevo nombre");
  entorno.dialogos.mensajes.clear();
  f->botonModificarNuevo_Click();
  EXPECT_EQ(textos(), std::vector<QString>{danada});
  // The whole save is refused, title included, and no png copy is written.
  EXPECT_EQ(valor("SELECT Timagen FROM datosCatalogo").texto(), "jpg");
  EXPECT_EQ(valor("SELECT Tcatalog FROM datosCatalogo").texto(), "Viejo");
  EXPECT_EQ(tamanoImagen(medios() / "portada_500.jpg"), QSize(10, 10));
  EXPECT_FALSE(fs::exists(medios() / "portada_500.png"));

  // A new catalogue with a damaged cover is not stored either; the count stays at the one
  // catalogue, 500.
  f = completo();
  crearImagen(elegida, 64, 48, "PNG");
  elegir(f, elegida);
  cortarEnSuSitio(elegida);
  entorno.dialogos.mensajes.clear();
  f->botonModificarNuevo_Click();
  EXPECT_EQ(textos(), std::vector<QString>{danada});
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM datosCatalogo"), 1);
}

// Camera photos within the editor's limit load in the window, read at the size it shows, and
// are stored as they are.
TEST_F(Datos, CameraPhotosLoadAsCovers) {
  insertarCatalogo(500, "Viejo", 7, "2003-02-01", "jpg", "Azul");
  crearImagen(medios() / "portada_500.jpg", 10, 10);
  FormDatos* f = abrir(500);
  for (const FotoCamara& foto : fotosCamara(fuera())) {
    SCOPED_TRACE(foto.ruta.filename().string());
    entorno.dialogos.mensajes.clear();
    elegir(f, foto.ruta);
    EXPECT_TRUE(textos().empty());
    // The shown picture is read at the reduced size the label displays.
    EXPECT_TRUE(muestraReducida(*f->imagenPortada));
    f->botonModificarNuevo_Click();
    // Covers are stored byte for byte, not fitted like content pictures.
    EXPECT_EQ(leerTexto(medios() / "portada_500.jpg"), leerTexto(foto.ruta));
  }
}

TEST_F(Datos, AFailedWriteKeepsTheCurrentCatalogue) {
  insertarCatalogo(500, "Viejo", 7, "2003-02-01", "jpg", "Azul");
  crearImagen(medios() / "portada_500.jpg", 10, 10);
  crearImagen(fuera() / "nueva.jpg", 30, 20);
  FormDatos* f = abrir(500);
  // 200 double quotes are stored as 400 single quotes: longer than the field. The new cover of
  // the same extension never replaces the old one.
  elegir(f, fuera() / "nueva.jpg");
  f->Tcatalog->setText(QString(200, '"'));
  f->botonModificarNuevo_Click();
  // One critical message is shown, and catalogue 500 stays current with its old title and cover.
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
  EXPECT_EQ(entorno.dialogos.mensajes[0].icono, ui::Icono::Critico);
  EXPECT_EQ(editor::estado().catalogoActivo, 500);
  EXPECT_EQ(valor("SELECT Tcatalog FROM datosCatalogo").texto(), "Viejo");
  EXPECT_EQ(tamanoImagen(medios() / "portada_500.jpg"), QSize(10, 10));
  f->Timagen->setText("jpg");
  f->Tcatalog->setText("Nuevo");
  f->botonModificarNuevo_Click();
  EXPECT_EQ(valor("SELECT Tcatalog FROM datosCatalogo").texto(), "Nuevo");

  // A new catalogue whose row fails leaves no cover behind and no catalogue current.
  editor::cerrar_formulario(f);
  procesar();
  f = completo();
  f->Tcatalog->setText(QString(200, '"'));
  entorno.dialogos.mensajes.clear();
  f->botonModificarNuevo_Click();
  EXPECT_EQ(entorno.dialogos.mensajes.at(0).icono, ui::Icono::Critico);
  // The failed new catalogue is not made current and leaves no row.
  EXPECT_EQ(editor::estado().catalogoActivo, 0);
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM datosCatalogo"), 1);
  // The only file left in the media folder is the old catalogue's cover.
  for (const auto& e : fs::directory_iterator(medios()))
    EXPECT_EQ(e.path().filename(), "portada_500.jpg") << e.path();
}

TEST_F(Datos, StyleList) {
  const auto estilos = entorno.programa.carpeta() / "estilos";
  fs::create_directories(estilos / "Rojo");
  escribirTexto(estilos / "Rojo.xml");
  escribirTexto(estilos / "leeme.txt");
  escribirTexto(estilos / ".oculto.xml");
  fs::create_directories(estilos / ".oculto");
  fs::create_directories(estilos / "carpeta.xml");
  // Only Azul and Rojo are listed; the text file, the hidden entries and the folder named
  // carpeta.xml are left out.
  EXPECT_EQ(editor::estilos_instalados(estilos), (std::vector<QString>{"Azul", "Rojo"}));
  escribirTexto(estilos / "Azul.bak");
  // A second file named Azul with another extension lists Azul twice, so the list is not
  // de-duplicated.
  EXPECT_EQ(editor::estilos_instalados(estilos), (std::vector<QString>{"Azul", "Azul", "Rojo"}));
  fs::remove(estilos / "Azul.bak");

  insertarCatalogo(500, "Viejo", 7, "2003-02-01", "jpg", "Rojo");
  FormDatos* f = abrir(500);
  // Rojo is at index 2: index 0 holds the placeholder, and the names follow from index 1.
  EXPECT_EQ(f->Testilo->currentIndex(), 2);
  // No picture shows for a style whose folder has no demo.jpg.
  EXPECT_TRUE(f->imagenEstilo->pixmap().isNull());  // Rojo has no demo.jpg
  f->Testilo->setCurrentIndex(1);
  EXPECT_FALSE(f->imagenEstilo->pixmap().isNull());

  escribirTexto(estilos / "Azul.bak");
  // Refilling with Azul listed twice selects the second Azul, at index 2, and keeps the
  // placeholder at index 0.
  editor::carga_estilos("Azul", *f);
  EXPECT_EQ(f->Testilo->currentIndex(), 2);
  EXPECT_EQ(f->Testilo->itemText(0), w(1131));
}

// A company with a very long name neither widens the company combo nor moves the cover and
// style column beside it.
TEST_F(Datos, ALongCompanyNameKeepsTheLayout) {
  // Each call opens a fresh window and lets pending events run so the layout settles. It then
  // measures the combo's width and the cover label's position in window coordinates.
  auto lugares = [this]() {
    FormDatos* f = nuevo();
    QCoreApplication::processEvents();
    return std::pair(f->Nempresa->width(), f->imagenPortada->mapTo(f, QPoint(0, 0)));
  };
  const auto antes = lugares();
  insertarEmpresa(8, std::string(200, 'W'));
  const auto despues = lugares();
  EXPECT_EQ(despues, antes);
  // Three entries: the placeholder, Acme and the new company.
  EXPECT_EQ(datos()->Nempresa->count(), 3);
}

}  // namespace
