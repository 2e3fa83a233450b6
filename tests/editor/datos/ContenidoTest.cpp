#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <map>

#include "EntornoSecciones.h"
#include "editor/Formularios.h"
#include "editor/Estado.h"
#include "editor/FormContenido.h"
#include "editor/Ventanas.h"

namespace {

using namespace prueba;
using editor::FormContenido;
using editor::FormDatos;

class Contenido : public CatalogoAbierto {
 protected:
  void SetUp() override {
    CatalogoAbierto::SetUp();
    seccion(10, "Portada", 10);
    seccion(11, "Otra", 20);
    crearImagen(fuera() / "ancha.jpg", 500, 300);
    crearImagen(fuera() / "estrecha.JPG", 100, 80);
  }
  FormContenido* dialogo() {
    return qobject_cast<FormContenido*>(editor::buscar_formulario(QStringLiteral("formContenido")));
  }
  FormContenido* nuevo() {
    datos()->botonNuevoContenido_Click();
    return dialogo();
  }
  FormContenido* modificar(int fila) {
    seleccionar(*datos()->rejillaContenidos, fila);
    datos()->botonModificarContenido_Click();
    return dialogo();
  }
  void elegir(FormContenido* d, const fs::path& ruta) {
    entorno.dialogos.archivos.push_back(QString::fromStdString(ruta.string()));
    d->botonCambiarImagen_Click();
    d->eleccion().esperar();
  }
  std::string fila(std::int64_t n) {
    return valor("SELECT Nseccion || '|' || ifnull(Tconteni, 'null') || '|' || ifnull(Mconteni, 'null') || '|' || "
                 "ifnull(Timagen, 'null') FROM contenidoSecciones WHERE Nconteni = ?",
                 {ado::Valor(n)})
        .textoO("none");
  }
};

TEST_F(Contenido, NewContentChecksThenStoresInTheSelectedSection) {
  abrir();
  FormContenido* d = nuevo();
  EXPECT_EQ(d->windowTitle(), w(1811));
  EXPECT_FALSE(d->botonModificarNuevo->isEnabled());
  EXPECT_FALSE(d->botonEliminarFoto->isEnabled());
  const struct {
    QString titulo;
    int palabra;
  } rechazos[] = {{"", 5049}, {QString(256, 't'), 5050}};
  for (const auto& r : rechazos) {
    entorno.dialogos.mensajes.clear();
    d->Tconteni->setText(r.titulo);
    d->botonModificarNuevo_Click();
    EXPECT_EQ(textos(), std::vector<QString>{w(r.palabra)});
    EXPECT_EQ(entorno.dialogos.mensajes[0].icono, ui::Icono::Exclamacion);
  }
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM contenidoSecciones"), 0);

  // Only a picture is enough; it is fitted 250 pixels wide.
  d->Tconteni->clear();
  elegir(d, fuera() / "ancha.jpg");
  EXPECT_TRUE(d->botonModificarNuevo->isEnabled());
  entorno.dialogos.mensajes.clear();
  d->botonModificarNuevo_Click();
  EXPECT_EQ(textos(), std::vector<QString>{w(5011)});
  EXPECT_EQ(dialogo(), nullptr);
  const std::int64_t n = valor("SELECT Nconteni FROM contenidoSecciones WHERE Norden = Nconteni").entero();
  EXPECT_EQ(fila(n), "10|||jpg");
  EXPECT_EQ(tamanoImagen(imagen(n)), QSize(250, 150));
  EXPECT_EQ(diario(), std::vector<std::string>{"PUT conimg_" + std::to_string(n) + ".jpg"});
  EXPECT_EQ(columna(*datos()->rejillaContenidos, 3), QStringList{"jpg"});

  // A title of 255 characters and a text, both with quotes; a narrow picture keeps its size.
  d = nuevo();
  d->Tconteni->setText(QString(253, 't') + "\"");
  d->Mconteni->setPlainText("dice \"hola\"");
  elegir(d, fuera() / "estrecha.JPG");
  d->botonModificarNuevo_Click();
  const std::int64_t m = valor("SELECT max(Nconteni) FROM contenidoSecciones").entero();
  EXPECT_EQ(fila(m), "10|" + std::string(253, 't') + "''|dice ''hola''|JPG");
  EXPECT_EQ(tamanoImagen(imagen(m, "JPG")), QSize(100, 80));
  EXPECT_EQ(columna(*datos()->rejillaContenidos).size(), 2);
}

TEST_F(Contenido, AStoredContentShowsAndReplacesItsPicture) {
  contenido(5, 10, "T''1''", "jpg", 0, "texto");
  crearImagen(imagen(5), 50, 40);
  abrir();
  FormContenido* d = modificar(0);
  EXPECT_EQ(d->windowTitle(), w(1812));
  EXPECT_EQ(d->Tconteni->text(), "T''1''");
  EXPECT_EQ(d->Mconteni->toPlainText(), "texto");
  EXPECT_EQ(d->Timagen->text(), "jpg");
  EXPECT_FALSE(d->fotoContenido->pixmap().isNull());
  EXPECT_TRUE(d->botonEliminarFoto->isEnabled());
  EXPECT_FALSE(d->botonModificarNuevo->isEnabled());

  // A picture whose extension differs only in letter case is a different file.
  elegir(d, fuera() / "estrecha.JPG");
  d->botonModificarNuevo_Click();
  EXPECT_EQ(fila(5), "10|T''1''|texto|JPG");
  EXPECT_FALSE(fs::exists(imagen(5)));
  EXPECT_EQ(tamanoImagen(imagen(5, "JPG")), QSize(100, 80));
  // Only "PUT": the published copy of the other case is the same name where names ignore case.
  EXPECT_EQ(diario(), (std::vector<std::string>{"PUT conimg_5.JPG"}));
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM contenidoSecciones"), 1);
}

// Camera photos within the editor's limit load in the window, read at the size it shows, and
// are stored 250 pixels wide.
TEST_F(Contenido, CameraPhotosLoadAndAreStoredFitted) {
  contenido(5, 10, "T", "jpg");
  crearImagen(imagen(5), 50, 40);
  abrir();
  const std::map<int, QSize> guardada = {{5464, {250, 167}}, {8192, {250, 250}}, {4096, {250, 62}}};
  for (const FotoCamara& foto : fotosCamara(fuera())) {
    SCOPED_TRACE(foto.ruta.filename().string());
    FormContenido* d = modificar(0);
    entorno.dialogos.mensajes.clear();
    elegir(d, foto.ruta);
    EXPECT_TRUE(textos().empty());
    EXPECT_TRUE(muestraReducida(*d->fotoContenido));
    d->botonModificarNuevo_Click();
    EXPECT_EQ(textos(), std::vector<QString>{w(5011)});
    EXPECT_EQ(tamanoImagen(imagen(5)), guardada.at(foto.alto));
  }
}

// A picture cut short is refused at its choice as damaged; a portrait photo ("turn a quarter
// left" recorded) is stored upright, 250 pixels wide.
TEST_F(Contenido, ADamagedPictureIsRefusedAndAPortraitOneStoredUpright) {
  contenido(5, 10, "T", "jpg");
  crearImagen(imagen(5), 50, 40);
  abrir();
  crearFotoCamara(fuera() / "cortada.jpg", 4000, 3000);
  truncar(fuera() / "cortada.jpg", 1000);
  crearFotoOrientada(fuera() / "retrato.jpg", 8, 4000, 3000);
  FormContenido* d = modificar(0);
  entorno.dialogos.mensajes.clear();
  elegir(d, fuera() / "cortada.jpg");
  EXPECT_EQ(textos(), std::vector<QString>{w(5157).replace("[FILE]", QString::fromStdString((fuera() / "cortada.jpg").string()))});
  entorno.dialogos.mensajes.clear();
  elegir(d, fuera() / "retrato.jpg");
  EXPECT_TRUE(textos().empty());
  d->botonModificarNuevo_Click();
  EXPECT_EQ(textos(), std::vector<QString>{w(5011)});
  EXPECT_EQ(tamanoImagen(imagen(5)), QSize(250, 333));
}

TEST_F(Contenido, DeletingThePicture) {
  contenido(5, 10, "", "jpg");
  contenido(6, 10, "con titulo", "jpg");
  contenido(7, 10, "perdida", "jpg");
  crearImagen(imagen(5), 20, 20);
  crearImagen(imagen(6), 20, 20);
  abrir();
  // Stored title and text both empty: refused, whatever the boxes hold now.
  FormContenido* d = modificar(0);
  d->Tconteni->setText("escrito");
  d->botonEliminarFoto_Click();
  EXPECT_EQ(textos(), (std::vector<QString>{w(5048), w(5099)}));
  EXPECT_EQ(fila(5), "10|||jpg");

  entorno.dialogos.mensajes.clear();
  d = modificar(1);
  entorno.dialogos.respuestas = {ui::Respuesta::Cancelar};
  d->botonEliminarFoto_Click();
  EXPECT_TRUE(fs::exists(imagen(6)));
  d->botonEliminarFoto_Click();
  EXPECT_EQ(fila(6), "10|con titulo||");
  EXPECT_FALSE(fs::exists(imagen(6)));
  EXPECT_EQ(diario(), std::vector<std::string>{"DEL conimg_6.jpg"});
  EXPECT_FALSE(d->botonEliminarFoto->isEnabled());
  EXPECT_TRUE(d->fotoContenido->pixmap().isNull());
  // The content has no picture any more: emptied, it is refused.
  d->Tconteni->clear();
  entorno.dialogos.mensajes.clear();
  d->botonModificarNuevo_Click();
  EXPECT_EQ(textos(), std::vector<QString>{w(5049)});

  // A stored picture whose file is missing: reported when the dialog opens, and it can still
  // be deleted, with no journal line.
  entorno.dialogos.mensajes.clear();
  d = modificar(2);
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
  EXPECT_EQ(entorno.dialogos.mensajes[0].icono, ui::Icono::Critico);
  EXPECT_EQ(d->Tconteni->text(), "perdida");
  d->botonEliminarFoto_Click();
  EXPECT_EQ(fila(7), "10|perdida||");
  EXPECT_EQ(diario(), std::vector<std::string>{"DEL conimg_6.jpg"});
}

TEST_F(Contenido, TheDialogKeepsTheContentItWasOpenedFor) {
  contenido(5, 10, "cinco");
  contenido(6, 10, "seis");
  abrir();
  FormContenido* d = modificar(0);
  seleccionar(*datos()->rejillaContenidos, 1);
  d->Tconteni->setText("cinco cambiado");
  d->botonModificarNuevo_Click();
  EXPECT_EQ(fila(5), "10|cinco cambiado||null");
  EXPECT_EQ(fila(6), "10|seis||null");
  // Deleting the content the dialog works on closes the dialog.
  d = modificar(1);
  datos()->botonEliminarContenido_Click();
  EXPECT_EQ(dialogo(), nullptr);
}

// A chosen picture gone by the time of the save: a content with a text is stored without it; a
// content that would be left empty is not stored. The message names the file either way.
TEST_F(Contenido, AChosenPictureGoneAtSave) {
  abrir();
  const fs::path perdida = fuera() / "se_ira.jpg";
  const QString ruta = QString::fromStdString(perdida.string());
  FormContenido* d = nuevo();
  crearImagen(perdida, 20, 20);
  elegir(d, perdida);
  fs::remove(perdida);
  entorno.dialogos.mensajes.clear();
  d->botonModificarNuevo_Click();
  EXPECT_EQ(textos(), std::vector<QString>{QStringLiteral("No se ha podido copiar el archivo '%1' porque ya no existe. "
                                                          "Elija otro archivo.")
                                               .arg(ruta)});
  EXPECT_EQ(dialogo(), d);
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM contenidoSecciones"), 0);

  d->Tconteni->setText("nuevo");
  crearImagen(perdida, 20, 20);
  elegir(d, perdida);
  fs::remove(perdida);
  entorno.dialogos.mensajes.clear();
  d->botonModificarNuevo_Click();
  EXPECT_EQ(textos(), std::vector<QString>{QStringLiteral("Se han guardado los datos, pero no se ha podido copiar el "
                                                          "archivo '%1' porque ya no existe.")
                                               .arg(ruta)});
  EXPECT_EQ(entorno.dialogos.mensajes[0].icono, ui::Icono::Exclamacion);
  EXPECT_EQ(dialogo(), nullptr);
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM contenidoSecciones WHERE Tconteni = 'nuevo' AND Timagen IS NULL"), 1);
  EXPECT_TRUE(!fs::exists(medios()) || fs::is_empty(medios()));
  EXPECT_TRUE(diario().empty());
}

// A chosen picture damaged after it was read, before the save, is refused at the save naming the
// file: no content is stored, no file written.
TEST_F(Contenido, AChosenPictureDamagedBeforeTheSaveIsRefused) {
  abrir();
  const fs::path elegida = fuera() / "elegida.png";
  crearImagen(elegida, 64, 48, "PNG");
  FormContenido* d = nuevo();
  d->Tconteni->setText("con foto");
  elegir(d, elegida);
  cortarEnSuSitio(elegida);
  entorno.dialogos.mensajes.clear();
  d->botonModificarNuevo_Click();
  EXPECT_EQ(textos(), std::vector<QString>{w(5157).replace("[FILE]", QString::fromStdString(elegida.string()))});
  EXPECT_EQ(dialogo(), d);
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM contenidoSecciones"), 0);
  EXPECT_TRUE(!fs::exists(medios()) || fs::is_empty(medios()));
  EXPECT_TRUE(diario().empty());
}

TEST_F(Contenido, AFailedSaveStoresNothing) {
  abrir();
  // The row is refused by the database: the new picture is taken back, the old one stays.
  contenido(5, 10, "cinco", "jpg");
  crearImagen(imagen(5), 30, 30);
  seleccionar(*datos()->rejillaSecciones, 1);
  seleccionar(*datos()->rejillaSecciones, 0);
  FormContenido* d = modificar(0);
  d->Tconteni->setText(QString(255, 'x').replace(0, 1, "\""));  // 256 once quoted
  elegir(d, fuera() / "estrecha.JPG");
  entorno.dialogos.mensajes.clear();
  d->botonModificarNuevo_Click();
  EXPECT_EQ(entorno.dialogos.mensajes.size(), 1u);
  EXPECT_EQ(fila(5), "10|cinco||jpg");
  EXPECT_EQ(tamanoImagen(imagen(5)), QSize(30, 30));
  EXPECT_FALSE(fs::exists(imagen(5, "JPG")));
  EXPECT_EQ(std::distance(fs::directory_iterator(medios()), fs::directory_iterator()), 1);
}

}  // namespace
