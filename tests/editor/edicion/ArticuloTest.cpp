#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <map>

#include "EntornoEdicion.h"
#include "editor/Estado.h"
#include "editor/BotonGiro.h"
#include "editor/FormArticulo.h"
#include "editor/Formularios.h"
#include "editor/Procedimientos.h"

namespace {

using namespace prueba;
using editor::FormArticulo;

// Family 1 with article 7 (picture artimg_7.jpg, two documents) and article 8 (no picture).
class Articulo : public Edicion {
 protected:
  void SetUp() override {
    Edicion::SetUp();
    familia(1, 1000, "Muebles");
    familia(2, 1000, "Vacia");
    articulo(7, 1, "REF-7", "jpg");
    articulo(8, 1, "REF-8");
    documento(70, 7, "pdf");
    documento(71, 7, "doc");
    crearImagen(medios() / "artimg_7.jpg", 100, 80);
    for (const char* f : {"file_70.pdf", "file_71.doc"}) escribirTexto(medios() / f);
    abrir("#1#");
  }
  FormArticulo* dialogo() { return ventana<FormArticulo>("formArticulo"); }
  FormArticulo* modificar(std::int64_t numero) {
    datos->rsArticulos.moveFirst();
    datos->rsArticulos.find("Narticul", ado::Valor(numero));
    pulsar(datos, "botonModificarArticulo");
    return dialogo();
  }
  FormArticulo* nuevo() {
    pulsar(datos, "botonNuevoArticulo");
    return dialogo();
  }
  void elegirFoto(const fs::path& ruta) {
    entorno.dialogos.archivos.push_back(QString::fromStdString(ruta.string()));
    pulsar(dialogo(), "botonCambiarImagen");
  }
  void rellenar(const QString& referencia, const QString& nombre, const QString& precio = {}) {
    dialogo()->Treferen->setText(referencia);
    dialogo()->Tarticul->setText(nombre);
    dialogo()->Tprecio->setText(precio);
    dialogo()->Tarticul->setText(nombre + " ");
    dialogo()->Tarticul->setText(nombre);
  }
  std::string campo(const char* c, std::int64_t articulo) {
    return valor(std::string("SELECT ") + c + " FROM articulos WHERE Narticul = ?", {ado::Valor(articulo)})
        .textoO("<null>");
  }
};

TEST_F(Articulo, ValidationOrder) {
  struct Caso {
    QString referencia, nombre, precio;
    int palabra;
  };
  const QString largo(256, 'x');
  const Caso casos[] = {{"", "", "", 5030},          {largo, "", "", 5031},    {"r", "", "", 5032},
                        {"r", largo, "", 5033},      {"r", "n", largo, 5034},  {QString(255, 'r'), "n", "", 0},
                        {"   ", "n", "12,50 €", 0}};
  for (const auto& k : casos) {
    SCOPED_TRACE(k.palabra);
    nuevo();
    rellenar(k.referencia, k.nombre, k.precio);
    const long antes = cuenta("SELECT COUNT(*) FROM articulos");
    nuevosTextos();
    pulsar(dialogo(), "botonModificarNuevo");
    EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(k.palabra ? k.palabra : 5011)});
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM articulos"), antes + (k.palabra ? 0 : 1));
  }
  EXPECT_EQ(campo("Tprecio", datos->articuloActivo), "12,50 €");
}

TEST_F(Articulo, ANewArticleWithAPictureIsStoredOnceAndThenAcceptsDocuments) {
  nuevo();
  EXPECT_EQ(dialogo()->windowTitle(), w(1410));
  // New in the documents area says why no document can be added yet.
  ASSERT_TRUE(dialogo()->botonNuevo->isEnabled());
  nuevosTextos();
  pulsar(dialogo(), "botonNuevo");
  EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(5028)});
  EXPECT_FALSE(editor::formulario_abierto(QStringLiteral("formDocumento")));
  EXPECT_FALSE(dialogo()->botonModificar->isEnabled());
  EXPECT_FALSE(dialogo()->rejillaDocumentos->isEnabled());
  EXPECT_FALSE(dialogo()->SpinButton1->isEnabled());
  crearImagen(fuera() / "grande.jpg", 720, 540);
  elegirFoto(fuera() / "grande.jpg");
  rellenar("Nueva \"ref\"", "Silla");
  pulsar(dialogo(), "botonModificarNuevo");
  const std::int64_t n = datos->articuloActivo;
  ASSERT_GT(n, 0);
  EXPECT_EQ(campo("Treferen", n), "Nueva ''ref''");
  EXPECT_EQ(campo("Nfamilia", n), "1");
  EXPECT_EQ(campo("Norden", n), std::to_string(n));
  EXPECT_EQ(campo("Tfoto", n), "jpg");
  EXPECT_EQ(campo("Marticul", n), "");
  const std::string foto = "artimg_" + std::to_string(n) + ".jpg";
  EXPECT_EQ(tamanoImagen(medios() / foto), QSize(360, 270));
  EXPECT_EQ(diario(), std::vector<std::string>{"PUT " + foto});
  EXPECT_EQ(dialogo()->Tfoto->text(), "jpg");
  EXPECT_TRUE(dialogo()->botonEliminarFoto->isEnabled());
  EXPECT_FALSE(dialogo()->botonModificarNuevo->isEnabled());
  EXPECT_TRUE(dialogo()->botonNuevo->isEnabled());
  EXPECT_TRUE(dialogo()->SpinButton1->isEnabled());
  EXPECT_EQ(datos->rsArticulos.recordCount(), 3);
  // A second save changes the same row.
  dialogo()->Tarticul->setText("Silla 2");
  pulsar(dialogo(), "botonModificarNuevo");
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM articulos"), 3);
  EXPECT_EQ(campo("Tarticul", n), "Silla 2");
  // Closing the dialog resets the article number.
  pulsar(dialogo(), "botonCancelar");
  EXPECT_EQ(datos->articuloActivo, 0);
}

TEST_F(Articulo, ReplacingThePicture) {
  struct Caso {
    const char* elegido;
    std::vector<std::string> archivos;
    std::vector<std::string> diario;
  };
  const Caso casos[] = {
      {"otra.jpg", {"artimg_7.jpg"}, {"PUT artimg_7.jpg"}},
      {"otra.JPG", {"artimg_7.JPG"}, {"PUT artimg_7.JPG"}},
      {"otra.jpeg", {"artimg_7.peg"}, {"DEL artimg_7.jpg", "PUT artimg_7.peg"}},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.elegido);
    for (const auto& e : fs::directory_iterator(medios()))
      if (e.path().filename().string().rfind("artimg_7", 0) == 0) fs::remove(e.path());
    crearImagen(medios() / "artimg_7.jpg", 100, 80);
    base().ejecutar("UPDATE articulos SET Tfoto = 'jpg' WHERE Narticul = 7");
    base().ejecutar("DELETE FROM comandosFtp");
    datos->simular_Estructura_Click();
    modificar(7);
    crearImagen(fuera() / k.elegido, 400, 300, "JPG", QColor(200, 10, 10));
    elegirFoto(fuera() / k.elegido);
    pulsar(dialogo(), "botonModificarNuevo");
    std::vector<std::string> fotos;
    for (const auto& f : archivos())
      if (f.rfind("artimg_7", 0) == 0) fotos.push_back(f);
    EXPECT_EQ(fotos, k.archivos);
    EXPECT_EQ(tamanoImagen(medios() / k.archivos[0]), QSize(360, 270));
    EXPECT_EQ(diario(), k.diario);
    EXPECT_EQ(campo("Tfoto", 7), std::string(k.elegido).substr(std::string(k.elegido).size() - 3));
  }
}

// A chosen picture removed before the save (a memory stick taken out): the article keeps its
// stored picture, the typed edits are saved, the message names the file, and the next save is
// an ordinary one. A text file named .jpg, or a picture beyond the size limit, is refused at its
// choice and never stored.
TEST_F(Articulo, AChosenPictureGoneOrNoPictureKeepsTheStoredOne) {
  modificar(7);
  const fs::path ida = fuera() / "ida.jpg";
  crearImagen(ida, 50, 50);
  elegirFoto(ida);
  fs::remove(ida);
  dialogo()->Tarticul->setText("cambiado");
  nuevosTextos();
  pulsar(dialogo(), "botonModificarNuevo");
  EXPECT_EQ(nuevosTextos(), std::vector<QString>{QStringLiteral("Se han guardado los datos, pero no se ha podido "
                                                                "copiar el archivo '%1' porque ya no existe.")
                                                     .arg(QString::fromStdString(ida.string()))});
  EXPECT_EQ(entorno.dialogos.mensajes.back().icono, ui::Icono::Exclamacion);
  EXPECT_EQ(campo("Tarticul", 7), "cambiado");
  EXPECT_EQ(campo("Tfoto", 7), "jpg");
  EXPECT_EQ(dialogo()->Tfoto->text(), "jpg");
  EXPECT_EQ(tamanoImagen(medios() / "artimg_7.jpg"), QSize(100, 80));
  EXPECT_TRUE(diario().empty());
  dialogo()->Tarticul->setText("otra vez");
  pulsar(dialogo(), "botonModificarNuevo");
  EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(5011)});
  EXPECT_EQ(campo("Tarticul", 7), "otra vez");

  // So is a picture that declares a size beyond the limit, without being decoded.
  escribirTexto(fuera() / "texto.jpg", "no picture");
  crearBombaJpeg(fuera() / "bomba.jpg", 16000, 16000);
  for (const char* elegido : {"texto.jpg", "bomba.jpg"}) {
    elegirFoto(fuera() / elegido);
    EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(5002)}) << elegido;
    EXPECT_EQ(dialogo()->Tfoto->text(), "jpg");
    EXPECT_FALSE(dialogo()->botonModificarNuevo->isEnabled());
  }
  dialogo()->Tarticul->setText("sin foto nueva");
  pulsar(dialogo(), "botonModificarNuevo");
  EXPECT_EQ(campo("Tfoto", 7), "jpg");
  EXPECT_EQ(tamanoImagen(medios() / "artimg_7.jpg"), QSize(100, 80));
  EXPECT_TRUE(diario().empty());
}

// A damaged picture is refused at its choice, naming the file: a 12-megapixel photo cut at 30,
// 60 or 90% and closed with an end marker, with an end marker in its scan data, with 2,000 bytes
// overwritten, cut short; arithmetic-coded and progressive photos cut or without their later
// scans; a PNG cut short; a GIF or BMP whose data is cut or corrupt, or that no reader shows.
// One whose reading cannot fit in the memory budget says so. None is shown nor stored; the photo
// with bytes after its end or between its segments, or without its end marker alone, is shown
// and stored.
TEST_F(Articulo, ADamagedPictureOrOneBeyondTheBudgetIsRefusedSayingWhy) {
  modificar(7);
  nuevosTextos();
  crearFotoCamara(fuera() / "camara.jpg", 4000, 3000);
  std::vector<std::string> rechazadas = {"cortada.png", "capas.jpg"};
  std::vector<std::string> aceptadas;
  for (const CambioJpeg& c : cambiosJpeg()) {
    cambiarJpeg(fuera() / "camara.jpg", fuera() / c.nombre, c);
    (c.danada ? rechazadas : aceptadas).push_back(c.nombre);
  }
  for (const ImagenHecha& c : gifsYBmps())
    if (c.danada) {
      escribirTexto(fuera() / c.nombre, c.bytes);
      rechazadas.push_back(c.nombre);
    }
  // Every encoding of a JPEG: damage no decoder warns of refused, whole ones stored.
  for (const ImagenHecha& c : jpegsCodificados()) {
    escribirTexto(fuera() / c.nombre, c.bytes);
    (c.danada ? rechazadas : aceptadas).push_back(c.nombre);
  }
  // A header of 40,000 empty APP1 segments is read at once; a scan given 20,000 times more is
  // refused at its first repeat.
  escribirTexto(fuera() / "segmentos.jpg", conSegmentos(deUnColor(640, 480, Qt::red, "JPG"), '\xE1', 40000));
  aceptadas.push_back("segmentos.jpg");
  escribirTexto(fuera() / "repetida.jpg", progresivaLisaRepetida(20000));
  rechazadas.push_back("repetida.jpg");
  crearImagen(fuera() / "cortada.png", 64, 64, "PNG", QColor(10, 200, 30));
  truncar(fuera() / "cortada.png", fs::file_size(fuera() / "cortada.png") / 2);
  crearBombaProgresiva(fuera() / "capas.jpg", 8192, 8192, 10);
  const qint64 mostrado = dialogo()->fotoArticulo->pixmap().cacheKey();
  for (const std::string& elegido : rechazadas) {
    SCOPED_TRACE(elegido);
    const QString ruta = QString::fromStdString((fuera() / elegido).string());
    elegirFoto(fuera() / elegido);
    const auto textos = nuevosTextos();
    ASSERT_EQ(textos.size(), 1u);
    if (elegido == "capas.jpg") {
      const QString plantilla = w(5158).replace("[FILE]", ruta).replace("[TOTAL]", "768");
      EXPECT_TRUE(textos[0].startsWith(plantilla.section("[MEGAS]", 0, 0))) << textos[0].toStdString();
      EXPECT_TRUE(textos[0].endsWith(plantilla.section("[MEGAS]", 1))) << textos[0].toStdString();
    } else {
      EXPECT_EQ(textos[0], w(5157).replace("[FILE]", ruta));
    }
    EXPECT_EQ(dialogo()->Tfoto->text(), "jpg");
    EXPECT_EQ(dialogo()->fotoArticulo->pixmap().cacheKey(), mostrado);
    EXPECT_FALSE(dialogo()->botonModificarNuevo->isEnabled());
  }
  for (const std::string& elegido : aceptadas) {
    SCOPED_TRACE(elegido);
    elegirFoto(fuera() / elegido);
    EXPECT_TRUE(nuevosTextos().empty());
    pulsar(dialogo(), "botonModificarNuevo");
    EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(5011)});
    EXPECT_EQ(tamanoImagen(medios() / "artimg_7.jpg"), QSize(360, 270));
  }
}

// A chosen picture damaged after it was read, before the save: the save reads and checks it
// again and refuses it naming the file; nothing changes, the stored picture stays. Replaced by
// another whole picture, that picture is stored.
TEST_F(Articulo, AChosenPictureDamagedBeforeTheSaveIsRefused) {
  modificar(7);
  nuevosTextos();
  for (const char* nombre : {"elegida.png", "elegida.jpg"}) {
    SCOPED_TRACE(nombre);
    const fs::path elegida = fuera() / nombre;
    if (fs::path(nombre).extension() == ".png") crearImagen(elegida, 64, 48, "PNG", QColor(10, 200, 30));
    else crearFotoCamara(elegida, 800, 600);
    elegirFoto(elegida);
    EXPECT_TRUE(nuevosTextos().empty());
    cortarEnSuSitio(elegida);
    dialogo()->Tarticul->setText("cambiado");
    pulsar(dialogo(), "botonModificarNuevo");
    EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(5157).replace("[FILE]", QString::fromStdString(elegida.string()))});
    EXPECT_EQ(campo("Tfoto", 7), "jpg");
    EXPECT_EQ(campo("Tarticul", 7), "nombre");
    EXPECT_EQ(tamanoImagen(medios() / "artimg_7.jpg"), QSize(100, 80));
    EXPECT_FALSE(fs::exists(medios() / "artimg_7.png"));
    EXPECT_TRUE(diario().empty());
  }
  const fs::path elegida = fuera() / "otra.png";
  crearImagen(elegida, 64, 48, "PNG");
  elegirFoto(elegida);
  crearImagen(elegida, 30, 20, "PNG");
  pulsar(dialogo(), "botonModificarNuevo");
  EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(5011)});
  EXPECT_EQ(leerTexto(medios() / "artimg_7.png"), leerTexto(elegida));
}

// A picture is read off the window's thread: right after the choice the window answers, the
// box says it is reading and a save waits, saying why; a second choice replaces the first, whose
// result is dropped; once read, the second shows and is what the save stores (fitted by the
// reading itself).
TEST_F(Articulo, AChosenPictureIsReadOffTheWindowsThread) {
  modificar(7);
  nuevosTextos();
  crearFotoProgresiva(fuera() / "primera.jpg", 4096, 4096);
  crearImagen(fuera() / "segunda.jpg", 800, 600, "JPG", QColor(200, 10, 10));
  const qint64 mostrado = dialogo()->fotoArticulo->pixmap().cacheKey();
  for (const char* archivo : {"primera.jpg", "segunda.jpg"}) {
    entorno.dialogos.archivos.push_back(QString::fromStdString((fuera() / archivo).string()));
    dialogo()->botonCambiarImagen_Click();
    EXPECT_TRUE(dialogo()->eleccion().leyendo());
    const auto* aviso = dialogo()->fotoArticulo->findChild<QLabel*>("avisoLectura");
    ASSERT_NE(aviso, nullptr);
    EXPECT_TRUE(aviso->isVisible());
    EXPECT_EQ(aviso->text(), QString::fromUtf8("Leyendo la imagen…"));
    EXPECT_EQ(dialogo()->fotoArticulo->pixmap().cacheKey(), mostrado);
  }
  dialogo()->Tarticul->setText("cambiado");
  pulsar(dialogo(), "botonModificarNuevo");
  EXPECT_EQ(nuevosTextos(), std::vector<QString>{QString::fromUtf8("La imagen '%1' todavía se está leyendo. "
                                                                   "Guarde cuando se muestre.")
                                                     .arg(QString::fromStdString((fuera() / "segunda.jpg").string()))});
  EXPECT_EQ(campo("Tarticul", 7), "nombre");  // nothing saved yet
  dialogo()->eleccion().esperar();
  EXPECT_FALSE(dialogo()->eleccion().leyendo());
  EXPECT_EQ(dialogo()->fotoArticulo->findChild<QLabel*>("avisoLectura"), nullptr);
  EXPECT_EQ(dialogo()->Tfoto->text(), QString::fromStdString((fuera() / "segunda.jpg").string()));
  const QImage mostrada = dialogo()->fotoArticulo->pixmap().toImage();
  EXPECT_GT(mostrada.pixelColor(mostrada.width() / 2, mostrada.height() / 2).red(), 150);
  EXPECT_TRUE(nuevosTextos().empty());
  pulsar(dialogo(), "botonModificarNuevo");
  EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(5011)});
  EXPECT_EQ(campo("Tarticul", 7), "cambiado");
  EXPECT_EQ(tamanoImagen(medios() / "artimg_7.jpg"), QSize(360, 270));
}

// A phone's portrait photo (4000 x 3000 stored, "turn a quarter right" recorded) is shown and
// stored upright; a 64-megapixel picture of 16 bits a channel loads and is stored.
TEST_F(Articulo, APortraitPhotoAndA16BitPictureAreShownAndStored) {
  crearFotoOrientada(fuera() / "retrato.jpg", 6, 4000, 3000);
  crearPng16(fuera() / "png16.png", 8192, 8192);
  const struct {
    const char* archivo;
    const char* guardado;
    QSize tamano;
  } casos[] = {{"retrato.jpg", "artimg_7.jpg", {202, 270}}, {"png16.png", "artimg_7.png", {8192, 8192}}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.archivo);
    modificar(7);
    nuevosTextos();
    elegirFoto(fuera() / c.archivo);
    EXPECT_TRUE(nuevosTextos().empty());
    EXPECT_TRUE(muestraReducida(*dialogo()->fotoArticulo));
    pulsar(dialogo(), "botonModificarNuevo");
    EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(5011)});
    EXPECT_EQ(tamanoImagen(medios() / c.guardado), c.tamano);
    pulsar(dialogo(), "botonCancelar");
  }
}

// Camera photos within the editor's limit load in the window, read at the size it shows, and
// are stored fitted.
TEST_F(Articulo, CameraPhotosLoadAndAreStoredFitted) {
  const std::map<int, QSize> guardada = {{5464, {360, 240}}, {8192, {270, 270}}, {4096, {360, 90}}};
  for (const FotoCamara& foto : fotosCamara(fuera())) {
    SCOPED_TRACE(foto.ruta.filename().string());
    modificar(7);
    nuevosTextos();
    elegirFoto(foto.ruta);
    EXPECT_TRUE(nuevosTextos().empty());
    EXPECT_TRUE(muestraReducida(*dialogo()->fotoArticulo));
    pulsar(dialogo(), "botonModificarNuevo");
    EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(5011)});
    EXPECT_EQ(tamanoImagen(medios() / "artimg_7.jpg"), guardada.at(foto.alto));
    pulsar(dialogo(), "botonCancelar");
  }
}

TEST_F(Articulo, AFailedSaveStoresNothingAndLosesNothing) {
  // A new article whose stored reference is too long for the database: no row, no file, no
  // pending addition left in the list.
  nuevo();
  crearImagen(fuera() / "buena.jpg", 50, 50);
  elegirFoto(fuera() / "buena.jpg");
  rellenar(QString(250, 'r') + QString(5, '"'), "n");
  pulsar(dialogo(), "botonModificarNuevo");
  EXPECT_EQ(entorno.dialogos.mensajes.back().icono, ui::Icono::Critico);
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM articulos"), 2);
  EXPECT_FALSE(datos->rsArticulos.editando());
  EXPECT_EQ(datos->rsArticulos.recordCount(), 2);
  EXPECT_EQ(archivos(), (std::vector<std::string>{"artimg_7.jpg", "file_70.pdf", "file_71.doc"}));
  EXPECT_EQ(datos->articuloActivo, 0);
  EXPECT_FALSE(dialogo()->botonModificar->isEnabled());
}

TEST_F(Articulo, DeletingThePicture) {
  for (bool presente : {true, false}) {
    SCOPED_TRACE(presente);
    base().ejecutar("UPDATE articulos SET Tfoto = 'jpg' WHERE Narticul = 7");
    base().ejecutar("DELETE FROM comandosFtp");
    if (!presente) fs::remove(medios() / "artimg_7.jpg");
    datos->simular_Estructura_Click();
    modificar(7);
    ASSERT_TRUE(dialogo()->botonEliminarFoto->isEnabled());
    pulsar(dialogo(), "botonEliminarFoto");
    EXPECT_EQ(campo("Tfoto", 7), "");
    EXPECT_FALSE(fs::exists(medios() / "artimg_7.jpg"));
    EXPECT_EQ(diario(), presente ? std::vector<std::string>{"DEL artimg_7.jpg"} : std::vector<std::string>{});
    EXPECT_FALSE(dialogo()->botonEliminarFoto->isEnabled());
  }
}

TEST_F(Articulo, AMissingPictureAtLoadLeavesTheStoredArticleUsable) {
  fs::remove(medios() / "artimg_7.jpg");
  modificar(7);
  EXPECT_EQ(entorno.dialogos.mensajes.back().icono, ui::Icono::Critico);
  EXPECT_EQ(dialogo()->Treferen->text(), "REF-7");
  EXPECT_EQ(dialogo()->windowTitle(), w(1411));
  EXPECT_TRUE(dialogo()->botonNuevo->isEnabled());
  EXPECT_EQ(dialogo()->rsDocumentos.recordCount(), 2);
}

TEST_F(Articulo, ListOperationsRefuseWithoutARow) {
  datos->generar_estructura("#2#");
  nuevosTextos();
  for (const char* boton : {"botonModificarArticulo", "botonEliminarArticulo"}) pulsar(datos, boton);
  datos->generar_estructura("#1000#");
  pulsar(datos, "botonNuevoArticulo");
  EXPECT_EQ(nuevosTextos(), (std::vector<QString>{w(5029), w(5029), w(5027)}));
  EXPECT_EQ(dialogo(), nullptr);
}

TEST_F(Articulo, OpeningAgainClosesTheOpenDialog) {
  modificar(7);
  dialogo()->Treferen->setText("sin guardar");
  modificar(8);
  EXPECT_EQ(dialogo()->Treferen->text(), "REF-8");
  EXPECT_EQ(datos->articuloActivo, 8);
  nuevo();
  EXPECT_EQ(dialogo()->Treferen->text(), "");
  EXPECT_EQ(dialogo()->windowTitle(), w(1410));
  EXPECT_EQ(campo("Treferen", 7), "REF-7");
}

TEST_F(Articulo, DeletingAnArticleTakesItsDocumentsAndFiles) {
  entorno.dialogos.respuestas = {ui::Respuesta::Cancelar};
  modificar(7);
  pulsar(datos, "botonEliminarArticulo");
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM articulos"), 2);

  pulsar(datos, "botonEliminarArticulo");
  EXPECT_EQ(nuevosTextos().back(), w(5026));
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM articulos WHERE Narticul = 7"), 0);
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM documentos"), 0);
  EXPECT_TRUE(archivos().empty());
  EXPECT_EQ(diario(), (std::vector<std::string>{"DEL artimg_7.jpg", "DEL file_70.pdf", "DEL file_71.doc"}));
  EXPECT_EQ(dialogo(), nullptr);
  EXPECT_EQ(datos->rsArticulos.recordCount(), 1);
  // The list stands on the row the grid shows selected; the last one gone, it is loaded
  // again, empty.
  pulsar(datos, "botonModificarArticulo");
  EXPECT_EQ(datos->articuloActivo, 8);
  pulsar(datos, "botonEliminarArticulo");
  EXPECT_EQ(datos->rsArticulos.recordCount(), 0);
  EXPECT_TRUE(datos->rsArticulos.eof());
}

}  // namespace
