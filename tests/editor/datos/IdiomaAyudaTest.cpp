/*
 * Tests the language dialog, the start-up help window and the about box, each reached through the
 * main window's menus. The Idioma fixture drives the dialog through menuIdioma and reads the
 * stored choice from settings. A confirmed switch must close every window, store the new base and
 * relabel the menus. If a window refuses to close or keeps reopening, the switch must stop with
 * nothing changed. AyudaInicio checks the stored show setting, the help topics per language and
 * the about box's texts and link.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <fstream>

#include "EntornoDatos.h"
#include "editor/Arranque.h"
#include "editor/ArbolFamilias.h"
#include "editor/Estado.h"
#include "editor/FormAbout.h"
#include "editor/FormAyudaInicio.h"
#include "editor/FormDatos.h"
#include "editor/FormIdioma.h"
#include "editor/FormInicio.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"

namespace {

using namespace prueba;

template <typename T>
T* ventana(const char* nombre) {
  // Null when the window is not open or is of another type.
  return qobject_cast<T*>(editor::buscar_formulario(QString::fromLatin1(nombre)));
}

// Menu actions are looked up by name on formInicio, so the main window must already exist.
QAction* menu(const char* nombre) { return editor::estado().formInicio->menu(QString::fromLatin1(nombre)); }

// A window whose Unload refuses to close, as the progress window does while it works.
class Terca : public QWidget {
 protected:
  // Ignoring the event keeps the window open, which the switch must treat as a refusal.
  void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

// A window that opens its twin as it closes, so closing never runs out of windows.
class Gemela : public QWidget {
 public:
  explicit Gemela(const char* otra) : otra_(otra) {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    // The twin opens before this one accepts, so every close leaves another window behind.
    editor::abrir_formulario(QString::fromLatin1(otra_));
    e->accept();
  }

 private:
  // Points at the string literal given to the constructor.
  const char* otra_;
};

class Idioma : public EditorAbierto {
 protected:
  editor::FormIdioma* abrirDialogo() {
    menu("menuIdioma")->trigger();
    return ventana<editor::FormIdioma>("formIdioma");
  }
  // Empty while no language has been stored.
  std::optional<std::string> guardado() { return entorno.ajustes.readText("Tolvane2.0", "idioma"); }
};

TEST_F(Idioma, OpensOnTheLanguageInUseAndKeepsItWithoutAsking) {
  // The checked option follows the base in use: index 1 for 1000, index 0 for 11000.
  for (std::int16_t base : {1000, 11000}) {
    editor::estado().baseIdioma = base;
    editor::FormIdioma* d = abrirDialogo();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), w(2701));
    EXPECT_EQ(d->opcionIdioma[0]->text(), w(2702));
    EXPECT_TRUE(d->opcionIdioma[base == 1000 ? 1 : 0]->isChecked());
    // Confirming the language already in use closes the dialog without a message and stores
    // nothing.
    d->botonModificarNuevo_Click();
    EXPECT_EQ(ventana<editor::FormIdioma>("formIdioma"), nullptr);
  }
  EXPECT_TRUE(entorno.dialogos.mensajes.empty());
  EXPECT_FALSE(guardado());
}

TEST_F(Idioma, SwitchClosesEveryWindowAndShowsTheNewLanguage) {
  insertarEmpresa(7, "Acme");
  insertarCatalogo(500, "Primavera", 7);
  // Family 90 under catalogue 500 lets the catalogue window select a family and open an article
  // window.
  base().ejecutar(
      "INSERT INTO estructuraCatalogo (Nfamilia, Npadre, Tfamilia, Norden, Ncatalog) VALUES (90, 500, 'F', 1, 500)");
  editor::estado().catalogoActivo = 500;
  editor::abrir_formulario(QStringLiteral("formDatos"));
  auto* datos = ventana<editor::FormDatos>("formDatos");
  datos->generar_estructura(editor::clave_nodo(90));
  datos->botonNuevoArticulo_Click();
  editor::habilitar_menus_catalogo();
  // With the start help open too, five windows are open before the switch.
  menu("menuEmpezar")->trigger();
  editor::FormIdioma* d = abrirDialogo();

  // Cancel changes nothing.
  d->opcionIdioma[0]->setChecked(true);
  // The queued answer makes the confirmation return Cancelar.
  entorno.dialogos.respuestas = {ui::Respuesta::Cancelar};
  d->botonModificarNuevo_Click();
  // Exactly one message, string 5042, with OK and Cancel buttons and no icon.
  ASSERT_EQ(textos(), std::vector<QString>{w(5042)});
  EXPECT_EQ(entorno.dialogos.mensajes[0].botones, ui::Botones::OkCancelar);
  EXPECT_EQ(entorno.dialogos.mensajes[0].icono, ui::Icono::Ninguno);
  EXPECT_EQ(abiertos(),
            (std::vector<QString>{"formInicio", "formDatos", "formArticulo", "formAyudaInicio", "formIdioma"}));
  EXPECT_FALSE(guardado());
  EXPECT_EQ(editor::estado().baseIdioma, 1000);

  // This second click goes through with the switch.
  d->botonModificarNuevo_Click();
  auto& e = editor::estado();
  EXPECT_EQ(abiertos(), std::vector<QString>{"formInicio"});
  // The new base is stored as its decimal text.
  EXPECT_EQ(guardado(), "11000");
  EXPECT_EQ(e.baseIdioma, 11000);
  EXPECT_TRUE(e.archivoAyuda.endsWith("ayuda/euskara/ayuda_euskara.chm"));
  // No catalogue is active afterwards, so catalogue menus such as menuEliminar are disabled.
  EXPECT_EQ(e.catalogoActivo, 0);
  EXPECT_EQ(menu("menuSalir")->text(), QStringLiteral("Atera"));
  EXPECT_FALSE(menu("menuEliminar")->isEnabled());
  EXPECT_EQ(e.tituloPrograma, QStringLiteral("Tolvane!"));
  // The start-up help window ran its own closing.
  EXPECT_EQ(entorno.ajustes.readText("Tolvane2.0", "ocultarAyudaInicio"), "0");

  // And back to Spanish.
  procesar();
  // Pending events run first so the closed windows are gone before the dialog opens again.
  d = abrirDialogo();
  // The options are relabelled too: option 0 now reads in the new language.
  EXPECT_EQ(d->opcionIdioma[0]->text(), QStringLiteral("Euskara"));
  d->opcionIdioma[1]->setChecked(true);
  d->botonModificarNuevo_Click();
  EXPECT_EQ(guardado(), "1000");
  EXPECT_EQ(menu("menuSalir")->text(), QStringLiteral("Salir"));
  EXPECT_TRUE(e.archivoAyuda.endsWith("ayuda/espanol/ayuda_espanol.chm"));
}

TEST_F(Idioma, AWindowThatRefusesToCloseStopsTheSwitch) {
  // formProgreso is built as a Terca, which ignores every close.
  editor::registrarVentana(QStringLiteral("formProgreso"), [] { return new Terca; });
  editor::abrir_formulario(QStringLiteral("formProgreso"));
  editor::FormIdioma* d = abrirDialogo();
  d->opcionIdioma[0]->setChecked(true);
  d->botonModificarNuevo_Click();
  EXPECT_EQ(editor::estado().baseIdioma, 1000);
  EXPECT_FALSE(guardado());
  EXPECT_EQ(menu("menuSalir")->text(), QStringLiteral("Salir"));
  // The switch stopped, so the refusing window is still open; it is unregistered so later tests
  // get no Terca.
  EXPECT_TRUE(editor::formulario_abierto(QStringLiteral("formProgreso")));
  editor::anularVentana(QStringLiteral("formProgreso"));
}

TEST_F(Idioma, WindowsThatKeepComingBackStopTheSwitch) {
  editor::registrarVentana(QStringLiteral("formUna"), [] { return new Gemela("formOtra"); });
  editor::registrarVentana(QStringLiteral("formOtra"), [] { return new Gemela("formUna"); });
  editor::abrir_formulario(QStringLiteral("formUna"));
  editor::FormIdioma* d = abrirDialogo();
  d->opcionIdioma[0]->setChecked(true);
  // Closing keeps spawning the twin, so the switch gives up and the base stays at 1000.
  d->botonModificarNuevo_Click();
  EXPECT_EQ(editor::estado().baseIdioma, 1000);
  EXPECT_FALSE(guardado());
  editor::anularVentana(QStringLiteral("formUna"));
  editor::anularVentana(QStringLiteral("formOtra"));
}

class AyudaInicio : public EditorAbierto {
 protected:
  editor::FormAyudaInicio* abrir() {
    menu("menuEmpezar")->trigger();
    return ventana<editor::FormAyudaInicio>("formAyudaInicio");
  }
  std::optional<std::string> oculta() { return entorno.ajustes.readText("Tolvane2.0", "ocultarAyudaInicio"); }
};

TEST_F(AyudaInicio, TheShowBoxDecidesTheNextStartHoweverTheWindowCloses) {
  // Each case gives the box's state, whether the window's own close box is used, and the setting
  // expected afterwards.
  const struct {
    Qt::CheckState caja;
    bool cajaDeCierre;  // the window's own close box instead of the close button
    const char* guardado;
  } casos[] = {
      {Qt::Checked, false, "0"},
      {Qt::Unchecked, false, "1"},
      {Qt::Unchecked, true, "1"},
      {Qt::Checked, true, "0"},
      {Qt::PartiallyChecked, false, "0"},
  };
  for (const auto& c : casos) {
    editor::FormAyudaInicio* f = abrir();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->mostrar->isChecked());  // set at every opening
    // A partially checked state needs a tristate box; with the box showing, it stores "0" like
    // Checked.
    f->mostrar->setTristate(c.caja == Qt::PartiallyChecked);
    f->mostrar->setCheckState(c.caja);
    // Closing the MDI frame goes through the window's own closing rather than botonCerrar_Click.
    if (c.cajaDeCierre) qobject_cast<QMdiSubWindow*>(f->parentWidget())->close();
    else f->botonCerrar_Click();
    EXPECT_EQ(oculta(), c.guardado);
    EXPECT_FALSE(editor::formulario_abierto(QStringLiteral("formAyudaInicio")));
    // Events run so the closed window is gone before the next case reopens it.
    procesar();
  }
  // Stored "1": the next start does not show it.
  abrir()->mostrar->setChecked(false);
  // Stores "1"; Main then runs the start-up again, and the help window must stay closed.
  editor::cerrar_formulario(ventana<QWidget>("formAyudaInicio"));
  ASSERT_TRUE(editor::Main(entorno.servicios()));
  EXPECT_FALSE(editor::formulario_abierto(QStringLiteral("formAyudaInicio")));
}

TEST_F(AyudaInicio, TextsAndHelpTopicsInEachLanguage) {
  for (const char* idioma : {"espanol", "euskara"}) {
    const auto carpeta = entorno.programa.carpeta() / "ayuda" / idioma;
    // The help files exist for both languages so ruta_ayuda can point at a real file.
    std::filesystem::create_directories(carpeta);
    std::ofstream(carpeta / (std::string("ayuda_") + idioma + ".chm")) << "ayuda";
  }
  for (std::int16_t base : {1000, 11000}) {
    editor::estado().baseIdioma = base;
    // Cleared each round so the help path and the recorded help calls come from this language
    // alone.
    editor::estado().archivoAyuda.clear();
    entorno.dialogos.ayudas.clear();
    editor::FormAyudaInicio* f = abrir();
    EXPECT_EQ(f->windowTitle(), w(2801));
    EXPECT_EQ(f->titulo->text(), w(2803));
    EXPECT_EQ(f->mostrar->text(), w(2802));
    // deseo2 holds the string HTML-escaped, so it is shown as rich text.
    EXPECT_TRUE(f->deseo2->text().contains(w(2807).toHtmlEscaped()));
    EXPECT_EQ(f->botonCerrar->text(), w(4013));
    f->deseo1_Click();
    f->deseo2_Click();
    // Activating deseo3's link must open help just as the two click handlers do.
    emit f->deseo3->linkActivated(QStringLiteral("#"));
    ASSERT_EQ(entorno.dialogos.ayudas.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      // Topics 101, 102 and 103 in click order, all in help file 1.
      EXPECT_EQ(entorno.dialogos.ayudas[static_cast<std::size_t>(i)].tema, 101 + i);
      EXPECT_EQ(entorno.dialogos.ayudas[static_cast<std::size_t>(i)].archivo, editor::ruta_ayuda(1));
    }
    EXPECT_TRUE(editor::ruta_ayuda(1).endsWith(base == 1000 ? "ayuda_espanol.chm" : "ayuda_euskara.chm"));
    f->botonCerrar_Click();
    procesar();
  }
  EXPECT_TRUE(entorno.dialogos.mensajes.empty());
}

TEST(Version, MajorMinorRevision) {
  // The parts are joined with dots and no padding.
  EXPECT_EQ(editor::texto_version(2, 0, 1), "2.0.1");
  EXPECT_EQ(editor::texto_version(10, 12, 0), "10.12.0");
  // The major number has no leading zero; minor and revision are any digits.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-9][0-9]*\\.[0-9]+\\.[0-9]+$"))
                  .match(editor::version_programa())
                  .hasMatch());
}

TEST_F(AyudaInicio, AboutBoxShowsTheVersionAndOpensTheProductPage) {
  {
    // The stream closes at the end of this block, so the settings are written before the about box
    // reads them.
    std::ofstream ini(entorno.programa.carpeta() / "Tolvane.ini", std::ios::app);
    ini << "[producto]\nweb=https://pagina.example/tolvane\nsoporte=ayuda@pagina.example\n";
  }
  menu("menuAcerca")->trigger();
  auto* a = ventana<editor::FormAbout>("formAbout");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->windowTitle(), w(3001));
  EXPECT_EQ(a->version->text(), editor::version_programa());
  EXPECT_EQ(a->lblDisclaimer->text(), "ayuda@pagina.example");
  EXPECT_TRUE(a->Label3->text().contains("https://pagina.example/tolvane"));
  // Each click opens another browser window; one that cannot open changes nothing.
  a->Label3_Click();
  // A link activation opens the page just as the click does.
  emit a->Label3->linkActivated(QStringLiteral("#"));
  // From here the shell reports failure; the third request is still recorded, and no message
  // appears.
  entorno.shell.resultado = false;
  a->Label3_Click();
  EXPECT_EQ(entorno.shell.direcciones, std::vector<QString>(3, "https://pagina.example/tolvane"));
  EXPECT_TRUE(entorno.dialogos.mensajes.empty());
  EXPECT_EQ(ventana<editor::FormAbout>("formAbout"), a);
  // Accepting closes the about box.
  a->botonAceptar_Click();
  EXPECT_FALSE(editor::formulario_abierto(QStringLiteral("formAbout")));
}

}  // namespace
