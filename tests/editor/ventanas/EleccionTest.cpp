// A 64-megapixel progressive photo chosen in the article window on a real X server: the window
// answers keys typed by the X server while the photo is read, the box says it is reading, and
// the photo shows once read. With TOLVANE_CAPTURAS set to a folder, the screen is captured there
// while it reads and after ("import -window root"), and the times are printed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "EntornoEdicion.h"
#include "editor/FormArticulo.h"
#include "editor/FormInicio.h"
#include "editor/Estado.h"
#include "editor/Formularios.h"

namespace {

using namespace prueba;
using Reloj = std::chrono::steady_clock;

class EleccionX : public Edicion {
 protected:
  void SetUp() override {
    aplicacion();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    Edicion::SetUp();
    familia(1, 1000, "Muebles");
    articulo(7, 1, "REF-7");
    abrir("#1#");
  }
  void capturar(const char* nombre) {
    const QByteArray carpeta = qgetenv("TOLVANE_CAPTURAS");
    if (carpeta.isEmpty()) return;
    // The window goes on answering while the screen is captured.
    QProcess captura;
    captura.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                             QString::fromUtf8(carpeta) + "/" + nombre});
    while (!captura.waitForFinished(10)) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
};

double segundos(Reloj::duration d) { return std::chrono::duration<double>(d).count(); }

TEST_F(EleccionX, TheWindowAnswersWhileA64MegapixelProgressivePhotoIsRead) {
  const fs::path foto = fuera() / "grande.jpg";
  crearFotoProgresiva(foto, 8192, 8192);
  datos->rsArticulos.moveFirst();
  datos->rsArticulos.find("Narticul", ado::Valor(std::int64_t{7}));
  pulsar(datos, "botonModificarArticulo");
  auto* dialogo = ventana<editor::FormArticulo>("formArticulo");
  ASSERT_NE(dialogo, nullptr);
  QWidget* principal = dialogo->window();
  principal->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(principal));
  dialogo->Tarticul->setFocus();
  dialogo->Tarticul->clear();
  QTest::qWait(200);

  entorno.dialogos.archivos.push_back(QString::fromStdString(foto.string()));
  const auto inicio = Reloj::now();
  dialogo->botonCambiarImagen_Click();
  const double eleccion = segundos(Reloj::now() - inicio);
  ASSERT_TRUE(dialogo->eleccion().leyendo());

  // The longest the window's thread went without handling its events while the photo was read.
  auto ultimo = Reloj::now();
  Reloj::duration hueco{};
  QTimer latido;
  QObject::connect(&latido, &QTimer::timeout, [&] {
    hueco = std::max(hueco, Reloj::now() - ultimo);
    ultimo = Reloj::now();
  });
  latido.start(20);
  // A key the X server sends: typed into the focused box while the photo is read.
  dialogo->Tarticul->setFocus();
  const auto tecla = Reloj::now();
  QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("k")});
  while (dialogo->Tarticul->text().isEmpty() && Reloj::now() - tecla < std::chrono::seconds(10))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  const double respuesta = segundos(Reloj::now() - tecla);
  const bool tecleadaLeyendo = dialogo->eleccion().leyendo();
  const auto* aviso = dialogo->fotoArticulo->findChild<QLabel*>("avisoLectura");
  ASSERT_NE(aviso, nullptr);
  EXPECT_TRUE(aviso->isVisible());
  QTest::qWait(300);
  capturar("leyendo.png");
  dialogo->eleccion().esperar();
  const double lectura = segundos(Reloj::now() - inicio);
  latido.stop();
  QTest::qWait(300);
  capturar("leida.png");
  EXPECT_EQ(dialogo->Tfoto->text(), QString::fromStdString(foto.string()));
  EXPECT_TRUE(nuevosTextos().empty());

  // The save stores the picture the reading fitted: it does not decode the photo again.
  const auto guardado = Reloj::now();
  pulsar(dialogo, "botonModificarNuevo");
  const double guardar = segundos(Reloj::now() - guardado);
  EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(5011)});
  EXPECT_EQ(tamanoImagen(medios() / "artimg_7.jpg"), QSize(270, 270));

  std::printf("choice returned in %.3f s; key answered in %.3f s (while reading: %s); longest pause of the "
              "window's thread %.3f s; photo read in %.2f s; saved in %.2f s\n",
              eleccion, respuesta, tecleadaLeyendo ? "yes" : "no", segundos(hueco), lectura, guardar);
  EXPECT_EQ(dialogo->Tarticul->text(), QStringLiteral("k"));
  // Generous bounds: the reading itself takes seconds.
  EXPECT_LT(eleccion, 1.0);
  EXPECT_LT(respuesta, 1.0);
  EXPECT_LT(segundos(hueco), 1.0);
  EXPECT_TRUE(muestraReducida(*dialogo->fotoArticulo));
  EXPECT_EQ(dialogo->fotoArticulo->findChild<QLabel*>("avisoLectura"), nullptr);
}

}  // namespace
