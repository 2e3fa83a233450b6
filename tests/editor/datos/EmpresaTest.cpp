#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <map>

#include "EntornoDatos.h"
#include "editor/Formularios.h"
#include "editor/Estado.h"
#include "editor/FormAbrirEmpresa.h"
#include "editor/FormDatos.h"
#include "editor/FormEmpresa.h"
#include "editor/FormInicio.h"
#include "editor/Ventanas.h"

namespace {

using namespace prueba;
using editor::FormAbrirEmpresa;
using editor::FormEmpresa;

class Empresa : public EditorAbierto {
 protected:
  FormEmpresa* nueva() {
    editor::estado().formInicio->menuEmpresaNuevo_Click();
    return dialogo();
  }
  FormEmpresa* dialogo() {
    return qobject_cast<FormEmpresa*>(editor::buscar_formulario(QStringLiteral("formEmpresa")));
  }
  FormAbrirEmpresa* lista() {
    return qobject_cast<FormAbrirEmpresa*>(editor::buscar_formulario(QStringLiteral("formAbrirEmpresa")));
  }
  // Chooses a file in the company dialog's file dialog.
  void elegir(FormEmpresa* f, const fs::path& ruta) {
    entorno.dialogos.archivos.push_back(QString::fromStdString(ruta.string()));
    f->botonCambiarImagen_Click();
    f->eleccion().esperar();
  }
  std::int64_t unica() { return valor("SELECT Nempresa FROM datosEmpresa").entero(); }
};

TEST_F(Empresa, ValidationInOrder) {
  const QString largo(256, 'x');
  const QString justo(255, 'x');
  const struct {
    QString nombre, web, email;
    bool logo;
    int palabra;
  } casos[] = {
      {"", largo, largo, false, 5014},   {largo, "", "", true, 5015},       {justo, largo, largo, false, 5017},
      {"Acme", "", largo, false, 5018},  {"Acme", "w", "e", false, 5016},
  };
  FormEmpresa* f = nueva();
  EXPECT_EQ(f->windowTitle(), w(1021));
  // Save is not held back: a click on the empty new company says what is missing.
  ASSERT_TRUE(f->botonModificarNuevo->isEnabled());
  f->botonModificarNuevo->click();
  EXPECT_EQ(textos(), std::vector<QString>{w(5014)});
  for (const auto& c : casos) {
    entorno.dialogos.mensajes.clear();
    f->Tempresa->setText(c.nombre);
    f->Tweb->setText(c.web);
    f->Temail->setText(c.email);
    f->Tlogo->setText(c.logo ? "jpg" : "");
    f->botonModificarNuevo_Click();
    ASSERT_EQ(textos(), std::vector<QString>{w(c.palabra)}) << c.palabra;
    EXPECT_EQ(entorno.dialogos.mensajes[0].icono, ui::Icono::Exclamacion);
  }
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM datosEmpresa"), 0);
}

TEST_F(Empresa, NewCompanyWithItsTwoLogos) {
  crearImagen(fuera() / "logo.jpg", 1024, 768);
  FormEmpresa* f = nueva();
  f->Tempresa->setText("Muebles \"Ikar\"");
  f->Mdirecci->setPlainText(QString(3000, 'd'));
  elegir(f, fuera() / "logo.jpg");
  f->botonModificarNuevo_Click();
  EXPECT_EQ(textos(), std::vector<QString>{w(5011)});
  const std::int64_t n = unica();
  EXPECT_EQ(valor("SELECT Tempresa FROM datosEmpresa").texto(), "Muebles ''Ikar''");
  EXPECT_EQ(valor("SELECT length(Mdirecci) FROM datosEmpresa").entero(), 3000);
  EXPECT_EQ(valor("SELECT Tlogo FROM datosEmpresa").texto(), "jpg");
  EXPECT_EQ(tamanoImagen(medios() / ("logo_" + std::to_string(n) + ".jpg")), QSize(63, 47));
  EXPECT_EQ(tamanoImagen(medios() / ("imp_logo_" + std::to_string(n) + ".jpg")), QSize(188, 141));
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM comandosFtp"), 0);
  EXPECT_EQ(abiertos(), std::vector<QString>{"formInicio"});

  // Opened again it shows the stored texts and the logo.
  FormEmpresa::empresaACargar = static_cast<std::int32_t>(n);
  editor::mostrar_formulario(QStringLiteral("formEmpresa"));
  FormEmpresa* g = dialogo();
  EXPECT_EQ(g->Nempresa, n);
  EXPECT_EQ(g->Tempresa->text(), "Muebles ''Ikar''");
  EXPECT_EQ(g->Tlogo->text(), "jpg");
  EXPECT_FALSE(g->logoEmpresa->pixmap().isNull());
  EXPECT_EQ(g->botonCambiarImagen->text(), w(4004));
}

TEST_F(Empresa, ChangingTheLogo) {
  insertarEmpresa(50, "Acme");
  crearImagen(medios() / "logo_50.jpg", 160, 47);
  crearImagen(medios() / "imp_logo_50.jpg", 480, 141);
  auto abrir = [this]() {
    FormEmpresa::empresaACargar = 50;
    editor::abrir_formulario(QStringLiteral("formEmpresa"));
    return dialogo();
  };
  // No new logo: files and extension untouched.
  FormEmpresa* f = abrir();
  f->Tweb->setText("http://acme");
  f->botonModificarNuevo_Click();
  EXPECT_EQ(valor("SELECT Tweb FROM datosEmpresa").texto(), "http://acme");
  EXPECT_EQ(tamanoImagen(medios() / "logo_50.jpg"), QSize(160, 47));

  // Same extension: both files overwritten.
  crearImagen(fuera() / "nuevo.jpg", 100, 100);
  f = abrir();
  elegir(f, fuera() / "nuevo.jpg");
  f->botonModificarNuevo_Click();
  EXPECT_EQ(tamanoImagen(medios() / "logo_50.jpg"), QSize(47, 47));
  EXPECT_EQ(tamanoImagen(medios() / "imp_logo_50.jpg"), QSize(100, 100));

  // "JPG" is another extension: the old files go once the new ones are in place.
  crearImagen(fuera() / "OTRO.JPG", 1024, 768);
  fs::remove(medios() / "imp_logo_50.jpg");  // an old file already missing is skipped
  f = abrir();
  elegir(f, fuera() / "OTRO.JPG");
  f->botonModificarNuevo_Click();
  EXPECT_EQ(valor("SELECT Tlogo FROM datosEmpresa").texto(), "JPG");
  EXPECT_FALSE(fs::exists(medios() / "logo_50.jpg"));
  EXPECT_EQ(tamanoImagen(medios() / "logo_50.JPG"), QSize(63, 47));
  EXPECT_EQ(tamanoImagen(medios() / "imp_logo_50.JPG"), QSize(188, 141));

  // A logo that is no JPEG is copied unchanged under both names.
  crearImagen(fuera() / "dibujo.JPG", 300, 300, "PNG");
  f = abrir();
  elegir(f, fuera() / "dibujo.JPG");
  f->botonModificarNuevo_Click();
  EXPECT_EQ(leerTexto(medios() / "logo_50.JPG"), leerTexto(fuera() / "dibujo.JPG"));
  EXPECT_EQ(leerTexto(medios() / "imp_logo_50.JPG"), leerTexto(fuera() / "dibujo.JPG"));
  for (const auto& m : entorno.dialogos.mensajes) EXPECT_NE(m.icono, ui::Icono::Critico) << m.texto.toStdString();
}

// Camera photos within the editor's limit load in the window, read at the size it shows, and
// are stored as the two fitted logos.
TEST_F(Empresa, CameraPhotosLoadAndAreStoredAsLogos) {
  insertarEmpresa(50, "Acme");
  const std::map<int, std::pair<QSize, QSize>> guardados = {
      {5464, {{70, 47}, {211, 141}}}, {8192, {{47, 47}, {141, 141}}}, {4096, {{160, 40}, {480, 120}}}};
  for (const FotoCamara& foto : fotosCamara(fuera())) {
    SCOPED_TRACE(foto.ruta.filename().string());
    FormEmpresa::empresaACargar = 50;
    editor::abrir_formulario(QStringLiteral("formEmpresa"));
    FormEmpresa* f = dialogo();
    entorno.dialogos.mensajes.clear();
    elegir(f, foto.ruta);
    EXPECT_TRUE(textos().empty());
    EXPECT_TRUE(muestraReducida(*f->logoEmpresa));
    f->botonModificarNuevo_Click();
    EXPECT_EQ(textos(), std::vector<QString>{w(5011)});
    EXPECT_EQ(tamanoImagen(medios() / "logo_50.jpg"), guardados.at(foto.alto).first);
    EXPECT_EQ(tamanoImagen(medios() / "imp_logo_50.jpg"), guardados.at(foto.alto).second);
  }
}

TEST_F(Empresa, FailuresKeepWhatIsStored) {
  insertarEmpresa(50, "Acme");
  crearImagen(medios() / "logo_50.jpg", 160, 47);
  crearImagen(medios() / "imp_logo_50.jpg", 480, 141);
  crearImagen(fuera() / "nuevo.png", 100, 100);
  crearImagen(fuera() / "nuevo.jpg", 100, 100);
  FormEmpresa::empresaACargar = 50;
  editor::abrir_formulario(QStringLiteral("formEmpresa"));
  FormEmpresa* f = dialogo();

  // A row the database refuses (400 characters once stored): a new logo of the same extension
  // replaces neither old file, and nothing else is left in the folder.
  elegir(f, fuera() / "nuevo.jpg");
  f->Tempresa->setText(QString(200, '"'));
  entorno.dialogos.mensajes.clear();
  f->botonModificarNuevo_Click();
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
  EXPECT_EQ(entorno.dialogos.mensajes[0].icono, ui::Icono::Critico);
  EXPECT_EQ(entorno.dialogos.mensajes[0].texto,
            "Un dato no se puede guardar en la base de datos: falta o es demasiado largo");
  EXPECT_EQ(tamanoImagen(medios() / "logo_50.jpg"), QSize(160, 47));
  EXPECT_EQ(tamanoImagen(medios() / "imp_logo_50.jpg"), QSize(480, 141));
  EXPECT_EQ(std::distance(fs::directory_iterator(medios()), fs::directory_iterator()), 2);
  f->Tempresa->setText("Acme");

  // A file that is no picture, or a picture beyond the size limit, is refused at its choice: the
  // stored logo and its extension stay and nothing is pending.
  escribirTexto(fuera() / "texto.jpg", "no picture");
  crearBombaJpeg(fuera() / "bomba.jpg", 65535, 65535);
  f->Tlogo->setText("jpg");
  const qint64 mostrado = f->logoEmpresa->pixmap().cacheKey();
  for (const char* elegido : {"texto.jpg", "bomba.jpg"}) {
    entorno.dialogos.mensajes.clear();
    elegir(f, fuera() / elegido);
    EXPECT_EQ(textos(), std::vector<QString>{w(5002)}) << elegido;
    EXPECT_EQ(f->Tlogo->text(), "jpg");
    EXPECT_EQ(f->logoEmpresa->pixmap().cacheKey(), mostrado);
  }
  // So is a picture cut short, told as damaged.
  crearFotoCamara(fuera() / "cortada.jpg", 4000, 3000);
  truncar(fuera() / "cortada.jpg", 1000);
  entorno.dialogos.mensajes.clear();
  elegir(f, fuera() / "cortada.jpg");
  EXPECT_EQ(textos(), std::vector<QString>{w(5157).replace("[FILE]", QString::fromStdString((fuera() / "cortada.jpg").string()))});
  EXPECT_EQ(f->Tlogo->text(), "jpg");
  EXPECT_EQ(f->logoEmpresa->pixmap().cacheKey(), mostrado);

  // The company was deleted meanwhile: the save fails and stores nothing again.
  f->Tlogo->setText("jpg");
  base().ejecutar("DELETE FROM datosEmpresa");
  entorno.dialogos.mensajes.clear();
  f->botonModificarNuevo_Click();
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
  EXPECT_EQ(entorno.dialogos.mensajes[0].icono, ui::Icono::Critico);
  EXPECT_EQ(entorno.dialogos.mensajes[0].texto, "La empresa ya no existe; no se pueden guardar sus datos");
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM datosEmpresa"), 0);

  // A choice whose extension is not letters and digits is refused.
  entorno.dialogos.mensajes.clear();
  elegir(f, fuera() / "x.j/g");
  EXPECT_EQ(textos(), std::vector<QString>{w(5002)});
  EXPECT_EQ(f->Tlogo->text(), "jpg");
}

// A chosen logo gone by the time of the save (a removed memory stick): a stored company keeps
// its logo and the rest is saved; a new one is not saved without a logo. Either way the
// message names the file that could not be copied, and a second save does not repeat it.
TEST_F(Empresa, AChosenLogoThatIsGoneAtSave) {
  insertarEmpresa(50, "Acme");
  crearImagen(medios() / "logo_50.jpg", 160, 47);
  crearImagen(medios() / "imp_logo_50.jpg", 480, 141);
  const fs::path perdido = fuera() / "usb.jpg";
  const QString guardado = QStringLiteral(
      "Se han guardado los datos, pero no se ha podido copiar el archivo '%1' porque ya no existe.");
  const QString sinGuardar =
      QStringLiteral("No se ha podido copiar el archivo '%1' porque ya no existe. Elija otro archivo.");
  const QString ruta = QString::fromStdString(perdido.string());

  FormEmpresa::empresaACargar = 50;
  editor::abrir_formulario(QStringLiteral("formEmpresa"));
  FormEmpresa* f = dialogo();
  crearImagen(perdido, 100, 100);
  elegir(f, perdido);
  fs::remove(perdido);
  f->Tweb->setText("http://acme");
  entorno.dialogos.mensajes.clear();
  f->botonModificarNuevo_Click();
  EXPECT_EQ(textos(), std::vector<QString>{guardado.arg(ruta)});
  EXPECT_EQ(entorno.dialogos.mensajes[0].icono, ui::Icono::Exclamacion);
  EXPECT_EQ(valor("SELECT Tweb FROM datosEmpresa").texto(), "http://acme");
  EXPECT_EQ(valor("SELECT Tlogo FROM datosEmpresa").texto(), "jpg");
  EXPECT_EQ(tamanoImagen(medios() / "logo_50.jpg"), QSize(160, 47));
  EXPECT_EQ(std::distance(fs::directory_iterator(medios()), fs::directory_iterator()), 2);
  EXPECT_EQ(dialogo(), nullptr);

  f = nueva();
  f->Tempresa->setText("Nueva");
  crearImagen(perdido, 100, 100);
  elegir(f, perdido);
  fs::remove(perdido);
  entorno.dialogos.mensajes.clear();
  f->botonModificarNuevo_Click();
  EXPECT_EQ(textos(), std::vector<QString>{sinGuardar.arg(ruta)});
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM datosEmpresa"), 1);
  EXPECT_EQ(f->Tlogo->text(), "");
  EXPECT_TRUE(f->logoEmpresa->pixmap().isNull());
  entorno.dialogos.mensajes.clear();
  f->botonModificarNuevo_Click();
  EXPECT_EQ(textos(), std::vector<QString>{w(5016)});
  EXPECT_EQ(dialogo(), f);
}

// A logo damaged after it was chosen and read, before the save, is refused at the save naming the
// file: both stored logos stay, nothing else of the company changes.
TEST_F(Empresa, ALogoDamagedBeforeTheSaveIsRefused) {
  insertarEmpresa(50, "Acme");
  crearImagen(medios() / "logo_50.jpg", 160, 47);
  crearImagen(medios() / "imp_logo_50.jpg", 480, 141);
  FormEmpresa::empresaACargar = 50;
  editor::abrir_formulario(QStringLiteral("formEmpresa"));
  FormEmpresa* f = dialogo();
  for (const char* nombre : {"logo.png", "logo.jpg"}) {
    SCOPED_TRACE(nombre);
    const fs::path elegida = fuera() / nombre;
    if (fs::path(nombre).extension() == ".png") crearImagen(elegida, 640, 480, "PNG");
    else crearFotoCamara(elegida, 1024, 768);
    elegir(f, elegida);
    cortarEnSuSitio(elegida);
    f->Tweb->setText("http://acme");
    entorno.dialogos.mensajes.clear();
    f->botonModificarNuevo_Click();
    EXPECT_EQ(textos(), std::vector<QString>{w(5157).replace("[FILE]", QString::fromStdString(elegida.string()))});
    EXPECT_EQ(valor("SELECT Tlogo FROM datosEmpresa").texto(), "jpg");
    EXPECT_NE(valor("SELECT Tweb FROM datosEmpresa").textoO(), "http://acme");
    EXPECT_EQ(tamanoImagen(medios() / "logo_50.jpg"), QSize(160, 47));
    EXPECT_EQ(tamanoImagen(medios() / "imp_logo_50.jpg"), QSize(480, 141));
    EXPECT_EQ(std::distance(fs::directory_iterator(medios()), fs::directory_iterator()), 2);
  }
}

TEST_F(Empresa, SavingRefreshesTheListsThatShowCompanies) {
  insertarEmpresa(50, "Zeta");
  insertarEmpresa(60, "Beta");
  editor::abrir_formulario(QStringLiteral("formDatos"));
  auto* datos = qobject_cast<editor::FormDatos*>(editor::buscar_formulario(QStringLiteral("formDatos")));
  datos->Nempresa->setCurrentIndex(2);  // Beta
  editor::abrir_formulario(QStringLiteral("formAbrirEmpresa"));
  crearImagen(fuera() / "logo.jpg", 50, 50);

  FormEmpresa* f = nueva();
  f->Tempresa->setText("Alfa");
  elegir(f, fuera() / "logo.jpg");
  f->botonModificarNuevo_Click();
  const auto n = valor("SELECT Nempresa FROM datosEmpresa WHERE Tempresa = 'Alfa'").entero();
  EXPECT_EQ(datos->Nempresa->count(), 4);
  EXPECT_EQ(datos->Nempresa->currentText(), "Beta");
  EXPECT_EQ(lista()->rsEmpresas.campo(0).entero(), n);
  EXPECT_EQ(lista()->rsEmpresas.posicion(), 0);  // Alfa sorts first

  // A combo whose typed text names no company: the save still succeeds, the combo stands on none.
  datos->Nempresa->setEditText("nadie");
  entorno.dialogos.mensajes.clear();
  f = nueva();
  f->Tempresa->setText("Gamma");
  elegir(f, fuera() / "logo.jpg");
  f->botonModificarNuevo_Click();
  EXPECT_EQ(textos(), std::vector<QString>{w(5011)});
  EXPECT_EQ(datos->Nempresa->currentIndex(), 0);
  EXPECT_EQ(dialogo(), nullptr);
}

class AbrirEmpresa : public Empresa {};

TEST_F(AbrirEmpresa, EmptyListAndOrderByName) {
  editor::abrir_formulario(QStringLiteral("formAbrirEmpresa"));
  FormAbrirEmpresa* l = lista();
  EXPECT_EQ(l->windowTitle(), w(1701));
  l->botonAbrir_Click();
  entorno.dialogos.respuestas = {ui::Respuesta::Ok};
  l->botonEliminar_Click();
  EXPECT_EQ(textos(), (std::vector<QString>{w(5029), w(5029)}));

  insertarEmpresa(1, "Zeta");
  insertarEmpresa(2, "Alfa");
  insertarEmpresa(3, "Mu");
  editor::abrir_formulario(QStringLiteral("formAbrirEmpresa"));  // shown again: read again
  l = lista();
  std::vector<std::string> nombres;
  for (std::size_t i = 0; i < l->rsEmpresas.filas(); ++i) nombres.push_back(l->rsEmpresas.valorEn(i, 1).texto());
  EXPECT_EQ(nombres, (std::vector<std::string>{"Alfa", "Mu", "Zeta"}));
  auto* modelo = l->rejillaEmpresas->model();
  EXPECT_EQ(modelo->headerData(0, Qt::Horizontal).toString(), "Id");
  EXPECT_EQ(modelo->headerData(1, Qt::Horizontal).toString(), "Empresa");
  EXPECT_EQ(modelo->headerData(2, Qt::Horizontal).toString(), "Formato logo");
}

TEST_F(AbrirEmpresa, OpeningReplacesTheCompanyDialog) {
  insertarEmpresa(1, "Alfa");
  insertarEmpresa(2, "Beta");
  editor::abrir_formulario(QStringLiteral("formAbrirEmpresa"));
  FormAbrirEmpresa* l = lista();
  l->botonAbrir_Click();
  EXPECT_EQ(dialogo()->Tempresa->text(), "Alfa");
  l->rsEmpresas.moveNext();
  l->botonAbrir_Click();
  procesar();
  EXPECT_EQ(dialogo()->Tempresa->text(), "Beta");
  EXPECT_EQ(dialogo()->Nempresa, 2);
  EXPECT_EQ(dialogo()->windowTitle(), w(1701));
  EXPECT_EQ(abiertos(), (std::vector<QString>{"formInicio", "formAbrirEmpresa", "formEmpresa"}));
}

// A company deleted in "Modificar datos" is no longer offered by the open catalogue window, so a
// catalogue cannot be saved with it: the combo falls back to no company and the save says so.
TEST_F(AbrirEmpresa, ADeletedCompanyLeavesTheCatalogueWindowsList) {
  insertarEmpresa(1, "Alfa");
  insertarEmpresa(2, "Beta");
  editor::abrir_formulario(QStringLiteral("formDatos"));
  auto* datos = qobject_cast<editor::FormDatos*>(editor::buscar_formulario(QStringLiteral("formDatos")));
  datos->Nempresa->setCurrentIndex(2);
  ASSERT_EQ(datos->Nempresa->currentText(), "Beta");
  editor::abrir_formulario(QStringLiteral("formAbrirEmpresa"));
  lista()->rsEmpresas.moveNext();
  ASSERT_EQ(lista()->rsEmpresas.campo(1).texto(), "Beta");
  lista()->botonEliminar_Click();
  EXPECT_EQ(datos->Nempresa->count(), 2);
  EXPECT_EQ(datos->Nempresa->currentIndex(), 0);
  EXPECT_EQ(datos->Nempresa->findText("Beta"), -1);

  // Deleting another company keeps the one the catalogue stands on.
  datos->Nempresa->setCurrentIndex(1);
  insertarEmpresa(3, "Gamma");
  editor::abrir_formulario(QStringLiteral("formAbrirEmpresa"));
  lista()->rsEmpresas.moveNext();
  lista()->botonEliminar_Click();
  EXPECT_EQ(datos->Nempresa->currentText(), "Alfa");
}

TEST_F(AbrirEmpresa, DeletingOnlyWhatNoCatalogueUses) {
  insertarEmpresa(1, "Alfa");
  insertarEmpresa(2, "Beta", "");
  insertarEmpresa(3, "Gamma");
  insertarCatalogo(100, "Cat", 1);
  for (const char* f : {"logo_1.jpg", "imp_logo_1.jpg", "logo_3.jpg", "imp_logo_3.jpg"}) escribirTexto(medios() / f);
  editor::abrir_formulario(QStringLiteral("formAbrirEmpresa"));
  FormAbrirEmpresa* l = lista();

  // Cancel: nothing happens.
  entorno.dialogos.respuestas = {ui::Respuesta::Cancelar};
  l->botonEliminar_Click();
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM datosEmpresa"), 3);
  // In use: refused with the error icon, row and files kept.
  l->botonEliminar_Click();
  ASSERT_EQ(entorno.dialogos.mensajes.back().texto, w(5053));
  EXPECT_EQ(entorno.dialogos.mensajes.back().icono, ui::Icono::Critico);
  EXPECT_TRUE(fs::exists(medios() / "logo_1.jpg"));
  // Without a logo: only the row; then the one with logo files.
  l->rsEmpresas.moveNext();
  l->botonEliminar_Click();
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM datosEmpresa WHERE Nempresa = 2"), 0);
  EXPECT_EQ(l->rsEmpresas.campo(1).texto(), "Gamma");
  l->botonEliminar_Click();
  EXPECT_FALSE(fs::exists(medios() / "logo_3.jpg"));
  EXPECT_FALSE(fs::exists(medios() / "imp_logo_3.jpg"));
  EXPECT_TRUE(fs::exists(medios() / "logo_1.jpg"));
  // A logo file that cannot go does not keep the other one: both are tried, the failure is
  // reported after, and the row is gone.
  insertarEmpresa(4, "Delta");
  fs::create_directories(medios() / "logo_4.jpg" / "dentro");
  escribirTexto(medios() / "imp_logo_4.jpg");
  l->rsEmpresas.requery();
  l->rsEmpresas.find("Nempresa", ado::Valor(std::int64_t{4}));
  ASSERT_EQ(l->rsEmpresas.campo(0).entero(), 4);
  entorno.dialogos.mensajes.clear();
  l->botonEliminar_Click();
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM datosEmpresa WHERE Nempresa = 4"), 0);
  EXPECT_FALSE(fs::exists(medios() / "imp_logo_4.jpg"));
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 2u);
  EXPECT_EQ(entorno.dialogos.mensajes[1].icono, ui::Icono::Critico);
  EXPECT_TRUE(entorno.dialogos.mensajes[1].texto.contains("logo_4.jpg"));
  // The last company: an empty, requeried list.
  base().ejecutar("DELETE FROM datosCatalogo");
  l->rsEmpresas.moveFirst();
  l->botonEliminar_Click();
  EXPECT_EQ(l->rsEmpresas.recordCount(), 0);
  EXPECT_TRUE(l->rsEmpresas.eof());
  EXPECT_FALSE(fs::exists(medios() / "logo_1.jpg"));
}

}  // namespace
