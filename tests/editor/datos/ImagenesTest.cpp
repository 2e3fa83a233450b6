#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <QImageWriter>
#include <atomic>
#include <functional>
#include <chrono>
#include <thread>
#include <vector>

// jpeglib.h needs the C library's FILE and size_t declared first.
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include "EntornoDatos.h"
#include "editor/imagenes/Cancelacion.h"
#include "editor/imagenes/DatosGifBmp.h"
#include "editor/imagenes/Imagenes.h"
#include "editor/imagenes/LecturaJpeg.h"
#include "editor/imagenes/OrientacionExif.h"
#include "editor/imagenes/PresupuestoMemoria.h"
#include "fotoscan/CImageInfo.h"
#include "tools/fotos_prueba/FotosPrueba.h"

namespace {

using namespace prueba;
using editor::CabeceraImagen;
using editor::FormatoImagen;
using editor::PresupuestoMemoria;
using editor::Tamano;
using namespace std::chrono_literals;

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

TEST(PresupuestoMemoria, AReservationWaitsForRoomAndIsServedInTurn) {
  PresupuestoMemoria p(100);
  EXPECT_THROW(p.reservar(101), editor::FueraDePresupuesto);
  auto a = p.reservar(60);
  std::atomic<int> orden{0};
  int turnoGrande = 0, turnoPequena = 0;
  // The large request comes first and waits; the small one, which would fit now, waits behind it.
  // Once the large one is served the small one no longer fits, so the order of the turns is
  // the order of service.
  std::thread grande([&] {
    auto r = p.reservar(70);
    turnoGrande = ++orden;
  });
  while (p.en_espera() != 1) std::this_thread::yield();
  std::thread pequena([&] {
    auto r = p.reservar(40);
    turnoPequena = ++orden;
  });
  while (p.en_espera() != 2) std::this_thread::yield();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(orden, 0);
  { auto liberada = std::move(a); }
  grande.join();
  pequena.join();
  EXPECT_EQ(turnoGrande, 1);
  EXPECT_EQ(turnoPequena, 2);
  EXPECT_EQ(p.en_uso(), 0);
  EXPECT_LE(p.maximo_en_uso(), 100);
}

TEST(LecturaDeImagenes, ScaleAndCost) {
  EXPECT_EQ(editor::escala_jpeg({8192, 8192}, {720, 720}), 8);
  EXPECT_EQ(editor::escala_jpeg({16384, 4096}, {720, 180}), 8);
  EXPECT_EQ(editor::escala_jpeg({1500, 7}, {500, 2}), 2);  // the short side decides
  EXPECT_EQ(editor::escala_jpeg({999, 999}, {250, 250}), 2);
  EXPECT_EQ(editor::escala_jpeg({1000, 1000}, {250, 250}), 4);
  EXPECT_EQ(editor::escala_jpeg({300, 200}, {600, 400}), 1);

  CabeceraImagen camara{FormatoImagen::Jpeg, {8192, 8192}, 8, 3, 0, 2'000'000};
  CabeceraImagen bomba{FormatoImagen::Jpeg, {16384, 4096}, 8, 3, std::int64_t{384} * kMiB, 195};
  CabeceraImagen png{FormatoImagen::Png, {8192, 8192}, 8};
  CabeceraImagen png16{FormatoImagen::Png, {8192, 8192}, 16};
  CabeceraImagen entrelazada16 = png16;
  entrelazada16.entrelazada = true;
  const struct {
    const char* nombre;
    CabeceraImagen cabecera;
    Tamano minimo, destino;
    std::int64_t desde, hasta;  // the cost lies in [desde, hasta]
  } casos[] = {
      // 1024 x 1024 decoded, 360 x 360 kept: a few megabytes, whatever the full size.
      {"64 MP photo fitted", camara, {720, 720}, {360, 360}, 8 * kMiB, 32 * kMiB},
      {"64 MP photo at full size", camara, {8192, 8192}, {8192, 8192}, 1024 * kMiB, 1100 * kMiB},
      {"progressive bomb fitted", bomba, {720, 180}, {360, 90}, 384 * kMiB, 420 * kMiB},
      // A PNG is decoded a row at a time at 8 bits a channel, whatever it holds; an interlaced
      // one is held whole at 8 bits.
      {"PNG shown", png, {240, 180}, {240, 180}, 1 * kMiB, 4 * kMiB},
      {"16-bit PNG shown", png16, {240, 180}, {240, 180}, 1 * kMiB, 4 * kMiB},
      {"interlaced 16-bit PNG shown", entrelazada16, {240, 180}, {240, 180}, 256 * kMiB, 260 * kMiB},
  };
  for (const auto& c : casos) {
    const std::int64_t coste = editor::coste_lectura(c.cabecera, c.minimo, c.destino);
    EXPECT_GE(coste, c.desde) << c.nombre;
    EXPECT_LE(coste, c.hasta) << c.nombre;
  }
  EXPECT_LT(editor::coste_mayor(bomba), editor::kPresupuestoImagenes);
  EXPECT_LT(editor::coste_mayor(entrelazada16), editor::kPresupuestoImagenes);
}

// The orientation in an EXIF block, in either byte order; anything unreadable is upright.
TEST(LecturaDeImagenes, ExifOrientation) {
  const auto bloque = [](bool intel, std::uint16_t etiqueta, std::uint16_t tipo, std::uint16_t valor) {
    const auto dos = [intel](unsigned v) {
      return intel ? std::vector<std::uint8_t>{std::uint8_t(v), std::uint8_t(v >> 8)}
                   : std::vector<std::uint8_t>{std::uint8_t(v >> 8), std::uint8_t(v)};
    };
    std::vector<std::uint8_t> b{'E', 'x', 'i', 'f', 0, 0};
    const auto mas = [&b](const std::vector<std::uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); };
    b.push_back(intel ? 'I' : 'M');
    b.push_back(intel ? 'I' : 'M');
    mas(dos(42));
    mas(intel ? dos(8) : dos(0)), mas(intel ? dos(0) : dos(8));  // the first IFD's offset
    mas(dos(2));
    mas(dos(0x010F)), mas(dos(2)), mas(dos(1)), mas(dos(0)), mas(dos(0)), mas(dos(0));  // another tag first
    mas(dos(etiqueta)), mas(dos(tipo)), mas(intel ? dos(1) : dos(0)), mas(intel ? dos(0) : dos(1));
    mas(dos(valor)), mas(dos(0));
    return b;
  };
  for (const bool intel : {true, false})
    for (std::uint16_t o = 1; o <= 8; ++o) EXPECT_EQ(editor::orientacion_exif(bloque(intel, 0x0112, 3, o)), o);
  auto cortado = bloque(true, 0x0112, 3, 6);
  cortado.resize(cortado.size() - 6);
  auto otraFirma = bloque(true, 0x0112, 3, 6);
  otraFirma[0] = 'X';
  const struct {
    const char* nombre;
    std::vector<std::uint8_t> bloque;
  } sinOrientacion[] = {
      {"out of range", bloque(true, 0x0112, 3, 9)},
      {"zero", bloque(false, 0x0112, 3, 0)},
      {"neither SHORT nor LONG", bloque(true, 0x0112, 5, 6)},
      {"no orientation tag", bloque(true, 0x0110, 3, 6)},
      {"cut inside its entry", cortado},
      {"no EXIF signature", otraFirma},
      {"empty", {}},
  };
  for (const auto& c : sinOrientacion) EXPECT_EQ(editor::orientacion_exif(c.bloque), 1) << c.nombre;
}

class Comprobar : public ::testing::Test {
 protected:
  fs::path carpeta = fs::temp_directory_path() / ("imagenes-" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(carpeta); }
  void TearDown() override { fs::remove_all(carpeta); }
  fs::path en(const char* nombre) const { return carpeta / nombre; }
};

// A JPEG whose header walk finds a 640 x 480 frame while the decoder reads the frame before it:
// a marker without a length (RST0) that the walk takes for one with a length hides it.
void crearFrameEscondido(const fs::path& ruta, int ancho, int alto) {
  crearImagen(ruta, 16, 16);
  std::string real = leerTexto(ruta);
  const std::size_t sof = real.find("\xFF\xC0");
  real[sof + 5] = static_cast<char>(alto >> 8);
  real[sof + 6] = static_cast<char>(alto & 0xFF);
  real[sof + 7] = static_cast<char>(ancho >> 8);
  real[sof + 8] = static_cast<char>(ancho & 0xFF);
  // The walk reads the first marker's code and the next byte as a length (0xFFE0) and lands far
  // beyond, on the small frame.
  std::string b = "\xFF\xD8\xFF\xD0" + real.substr(2);
  b.resize(2 + 1 + 0xFFE0 + 1, '\0');
  b += std::string("\xFF\xC0\x00\x11\x08\x01\xE0\x02\x80\x03", 10) + std::string(9, '\x01');
  escribirTexto(ruta, b);
}

TEST_F(Comprobar, TheOnePictureCheck) {
  escribirTexto(en("texto.jpg"), "no picture at all, 22b");
  crearImagen(en("foto.jpg"), 800, 600);
  crearImagen(en("dibujo.jpg"), 300, 200, "PNG");
  crearFotoCamara(en("camara.jpg"), 8192, 5464);
  crearBombaJpeg(en("bomba.jpg"), 20000, 20000);
  crearBombaProgresiva(en("progresiva.jpg"), 16384, 4096);
  crearBombaProgresiva(en("diez.jpg"), 8192, 8192, 10);
  crearFrameEscondido(en("escondido.jpg"), 20000, 20000);
  // A frame the header walk reads, and nothing after it for the decoder.
  escribirTexto(en("cabecera_rota.jpg"), std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\x01\xE0\x02\x80\x03", 12) +
                                             std::string(9, '\x01'));
  std::string png = leerTexto(en("dibujo.jpg"));
  png[16] = png[17] = png[18] = png[19] = 0;  // no width
  escribirTexto(en("png_vacio.png"), png);
  fs::create_directories(en("carpeta.jpg"));
  ASSERT_EQ(::mkfifo(en("tuberia.jpg").c_str(), 0600), 0);

  fotoscan::CImageInfo lector;
  lector.ReadImageInfo(en("escondido.jpg"));
  ASSERT_EQ(lector.Width(), 640);

  enum Resultado { Bien, NoImagen, Grande, SinMemoria, NoAbre };
  const struct {
    const char* archivo;
    Resultado resultado;
    Tamano tamano{0, 0};
    FormatoImagen formato = FormatoImagen::Jpeg;
    std::int64_t coeficientes = 0;
  } casos[] = {
      {"foto.jpg", Bien, {800, 600}, FormatoImagen::Jpeg, 0},
      {"dibujo.jpg", Bien, {300, 200}, FormatoImagen::Png, 0},
      {"camara.jpg", Bien, {8192, 5464}, FormatoImagen::Jpeg, 0},
      // Within the limit and the budget: every coefficient of 16384 x 4096 in 3 components.
      {"progresiva.jpg", Bien, {16384, 4096}, FormatoImagen::Jpeg, std::int64_t{384} * kMiB},
      {"texto.jpg", NoImagen},
      {"cabecera_rota.jpg", NoImagen},
      {"png_vacio.png", NoImagen},
      {"carpeta.jpg", NoImagen},
      {"tuberia.jpg", NoImagen},
      {"bomba.jpg", Grande, {20000, 20000}},
      {"escondido.jpg", Grande, {20000, 20000}},
      // Within the limit, but its coefficients alone (1.25 GB) cannot fit in the budget.
      {"diez.jpg", SinMemoria, {8192, 8192}},
      {"no-existe.jpg", NoAbre},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.archivo);
    try {
      const CabeceraImagen cabecera = editor::comprobar_imagen(en(c.archivo));
      ASSERT_EQ(c.resultado, Bien);
      EXPECT_EQ(cabecera.tamano, c.tamano);
      EXPECT_EQ(cabecera.formato, c.formato);
      EXPECT_EQ(cabecera.coeficientes, c.coeficientes);
    } catch (const editor::ImagenNoReconocida&) {
      EXPECT_EQ(c.resultado, NoImagen);
    } catch (const editor::ImagenDemasiadoGrande& e) {
      EXPECT_EQ(c.resultado, Grande);
      EXPECT_EQ(e.tamano, c.tamano);
    } catch (const editor::ImagenFueraDePresupuesto& e) {
      EXPECT_EQ(c.resultado, SinMemoria);
      EXPECT_EQ(e.tamano, c.tamano);
      EXPECT_GT(e.bytes, editor::kPresupuestoImagenes);
    } catch (const fs::filesystem_error&) {
      EXPECT_EQ(c.resultado, NoAbre);
    }
  }
}

// Eight progressive photos fitted at once, one thread each, by a budget that holds two: never
// more than the budget is held, each waits its turn and is fitted; one that could never fit is
// refused at once, before it is decoded.
TEST_F(Comprobar, ProgressivePhotosAreFittedWithinTheBudget) {
  crearFotoProgresiva(en("progresiva.jpg"), 2048, 1024);  // 12 MiB of coefficients
  CabeceraImagen cabecera = editor::comprobar_imagen(en("progresiva.jpg"));
  const std::int64_t coste = editor::coste_lectura(cabecera, {720, 360}, {360, 180});
  PresupuestoMemoria presupuesto(coste * 5 / 2);
  std::vector<std::optional<std::string>> resultados(8);
  std::vector<std::thread> hilos;
  for (auto& r : resultados)
    hilos.emplace_back([&] { r = editor::imagen_ajustada(en("progresiva.jpg"), editor::kCajaArticulo, presupuesto); });
  for (auto& h : hilos) h.join();
  for (const auto& r : resultados) {
    ASSERT_TRUE(r);
    const QImage fitted = QImage::fromData(reinterpret_cast<const uchar*>(r->data()), static_cast<int>(r->size()));
    EXPECT_EQ(fitted.size(), QSize(360, 180));
  }
  EXPECT_LE(presupuesto.maximo_en_uso(), presupuesto.total());
  EXPECT_GE(presupuesto.maximo_en_uso(), coste);
  EXPECT_EQ(presupuesto.en_uso(), 0);

  PresupuestoMemoria pequeno(coste / 2);
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_THROW(editor::imagen_ajustada(en("progresiva.jpg"), editor::kCajaArticulo, pequeno),
               editor::ImagenFueraDePresupuesto);
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 1s);
  EXPECT_EQ(pequeno.maximo_en_uso(), 0);
}

// A picture the check finds within a budget is read within it on every road: shown at the
// largest size a window shows, and checked whole, every kind (a GIF or BMP is read through
// beside the toolkit's decoding).
TEST_F(Comprobar, ABudgetThatHoldsTheCheckHoldsEveryReading) {
  constexpr int kLado = 1100;  // beyond the largest reading on each side
  crearImagen(en("foto.jpg"), kLado, kLado);
  crearImagen(en("dibujo.png"), kLado, kLado, "PNG");
  herramientas::escribir_gif(en("bandas.gif"), kLado, kLado);
  herramientas::escribir_bmp(en("degradado.bmp"), kLado, kLado);
  for (const char* archivo : {"foto.jpg", "dibujo.png", "bandas.gif", "degradado.bmp"}) {
    SCOPED_TRACE(archivo);
    PresupuestoMemoria justo(editor::coste_mayor(editor::comprobar_imagen(en(archivo))));
    QImage mostrada;
    EXPECT_NO_THROW(mostrada = editor::imagen_para_mostrar(en(archivo), QSize(1024, 1024), justo));
    EXPECT_EQ(mostrada.size(), QSize(1024, 1024));
    EXPECT_NO_THROW(editor::comprobar_imagen_entera(en(archivo), std::nullopt, justo));
  }
}

QColor color(const QImage& imagen, int x, int y) { return imagen.pixelColor(x, y); }

// Near enough to a pure colour after a JPEG's losses.
bool cerca(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 60 && std::abs(a.green() - b.green()) < 60 && std::abs(a.blue() - b.blue()) < 60;
}

// Every EXIF orientation: the picture is shown and fitted as the camera showed it.
TEST_F(Comprobar, PicturesStandAsTheCameraShowedThem) {
  const QColor R(255, 0, 0), G(0, 255, 0), B(0, 0, 255), W(255, 255, 255);
  const struct {
    int orientacion;
    QColor arribaIzquierda, arribaDerecha, abajoIzquierda, abajoDerecha;
  } casos[] = {
      {1, R, G, B, W}, {2, G, R, W, B}, {3, W, B, G, R}, {4, B, W, R, G},
      {5, R, B, G, W}, {6, B, R, W, G}, {7, W, G, B, R}, {8, G, W, R, B},
  };
  for (const bool intel : {true, false})
    for (const auto& c : casos) {
      SCOPED_TRACE(std::to_string(c.orientacion) + (intel ? " Intel" : " Motorola"));
      const fs::path foto = en("orientada.jpg");
      crearFotoOrientada(foto, c.orientacion, 0, 0, intel);
      const QSize visto = c.orientacion >= 5 ? QSize(16, 32) : QSize(32, 16);
      const QImage mostrada = editor::imagen_para_mostrar(foto, QSize(100, 100));
      ASSERT_EQ(mostrada.size(), visto);
      const int w = visto.width() - 3, h = visto.height() - 3;
      EXPECT_TRUE(cerca(color(mostrada, 2, 2), c.arribaIzquierda));
      EXPECT_TRUE(cerca(color(mostrada, w, 2), c.arribaDerecha));
      EXPECT_TRUE(cerca(color(mostrada, 2, h), c.abajoIzquierda));
      EXPECT_TRUE(cerca(color(mostrada, w, h), c.abajoDerecha));
      const auto ajustada = editor::imagen_ajustada(foto, {64, 64});
      ASSERT_TRUE(ajustada);
      const QImage guardada = QImage::fromData(reinterpret_cast<const uchar*>(ajustada->data()),
                                               static_cast<int>(ajustada->size()));
      ASSERT_EQ(guardada.size(), visto);
      EXPECT_TRUE(cerca(color(guardada, 2, 2), c.arribaIzquierda));
      EXPECT_TRUE(cerca(color(guardada, w, h), c.abajoDerecha));
    }
}

// A phone's portrait photo: 4000 x 3000 stored, "turn a quarter right" recorded.
TEST_F(Comprobar, APortraitPhotoIsFittedUpright) {
  crearFotoOrientada(en("retrato.jpg"), 6, 4000, 3000);
  EXPECT_EQ(editor::tamano_visto(editor::comprobar_imagen(en("retrato.jpg"))), (Tamano{3000, 4000}));
  const auto ajustada = editor::imagen_ajustada(en("retrato.jpg"), editor::kCajaArticulo);
  ASSERT_TRUE(ajustada);
  const Tamano t = editor::tamano_ajustado(3000, 4000, editor::kCajaArticulo);
  EXPECT_EQ(QImage::fromData(reinterpret_cast<const uchar*>(ajustada->data()), static_cast<int>(ajustada->size())).size(),
            QSize(static_cast<int>(t.ancho), static_cast<int>(t.alto)));
  EXPECT_EQ(editor::imagen_para_mostrar(en("retrato.jpg"), QSize(360, 270)).size(), QSize(360, 270));
}

// A picture whose data ends early is refused as damaged by every reading: never decoded into
// grey rows and shown or stored. The same files whole are read.
TEST_F(Comprobar, APictureCutShortIsRefusedAsDamaged) {
  crearFotoCamara(en("camara.jpg"), 4000, 3000);
  fs::copy_file(en("camara.jpg"), en("cortada.jpg"));
  truncar(en("cortada.jpg"), 1000);
  {
    QImage ruido(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) ruido.setPixel(x, y, qRgb(x * 37 % 256, y * 91 % 256, (x * y) % 256));
    QImageWriter progresiva(QString::fromStdString(en("progresiva.jpg").string()), "jpeg");
    progresiva.setProgressiveScanWrite(true);
    ASSERT_TRUE(progresiva.write(ruido));
    truncar(en("progresiva.jpg"), fs::file_size(en("progresiva.jpg")) / 2);
  }
  QImage ruido(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) ruido.setPixel(x, y, qRgb(x * 37 % 256, y * 91 % 256, (x * y) % 256));
  ASSERT_TRUE(ruido.save(QString::fromStdString(en("entera.png").string()), "PNG"));
  fs::copy_file(en("entera.png"), en("cortada.png"));
  truncar(en("cortada.png"), fs::file_size(en("entera.png")) / 2);

  // The header is whole: the check of the header alone passes.
  EXPECT_EQ(editor::comprobar_imagen(en("cortada.jpg")).tamano, (Tamano{4000, 3000}));
  EXPECT_EQ(editor::comprobar_imagen(en("cortada.png")).tamano, (Tamano{64, 64}));
  for (const char* archivo : {"cortada.jpg", "cortada.png", "progresiva.jpg"}) {
    SCOPED_TRACE(archivo);
    EXPECT_THROW(editor::imagen_para_mostrar(en(archivo), QSize(360, 270)), editor::ImagenDanada);
    EXPECT_THROW(editor::comprobar_imagen_entera(en(archivo), std::nullopt), editor::ImagenDanada);
  }
  EXPECT_THROW(editor::imagen_ajustada(en("cortada.jpg"), editor::kCajaArticulo), editor::ImagenDanada);
  EXPECT_THROW(editor::imagen_ajustada(en("progresiva.jpg"), editor::kCajaArticulo), editor::ImagenDanada);
  EXPECT_EQ(editor::presupuesto_imagenes().en_uso(), 0);

  // A 12-megapixel photo whole: shown, checked and fitted.
  EXPECT_EQ(editor::imagen_para_mostrar(en("camara.jpg"), QSize(360, 270)).size(), QSize(360, 270));
  EXPECT_NO_THROW(editor::comprobar_imagen_entera(en("camara.jpg"), std::nullopt));
  const auto ajustada = editor::imagen_ajustada(en("camara.jpg"), editor::kCajaArticulo);
  ASSERT_TRUE(ajustada);
  EXPECT_EQ(QImage::fromData(reinterpret_cast<const uchar*>(ajustada->data()), static_cast<int>(ajustada->size())).size(),
            QSize(360, 270));
  EXPECT_EQ(editor::imagen_para_mostrar(en("entera.png"), QSize(32, 32)).size(), QSize(32, 32));
  EXPECT_NO_THROW(editor::comprobar_imagen_entera(en("entera.png"), std::nullopt));
}

// Every way the decoder reports a photo's data as corrupt or incomplete refuses it in every
// reading: cut and closed with an end marker, an end marker in its scan data, bytes overwritten
// (it would decode into a grey or garbled picture). Bytes after its end marker and bytes
// between its segments leave its pixels as they were: it is read as the photo itself. The rule
// goes by the decoder's warning code.
TEST_F(Comprobar, EveryCorruptDataReportRefusesAPhoto) {
  crearFotoCamara(en("camara.jpg"), 4000, 3000);
  const QSize caja(500, 375);
  const QImage original = editor::imagen_para_mostrar(en("camara.jpg"), caja);
  for (const CambioJpeg& c : cambiosJpeg()) {
    SCOPED_TRACE(c.nombre);
    cambiarJpeg(en("camara.jpg"), en(c.nombre), c);
    if (c.danada) {
      EXPECT_THROW(editor::imagen_para_mostrar(en(c.nombre), caja), editor::ImagenDanada);
      EXPECT_THROW(editor::comprobar_imagen_entera(en(c.nombre), std::nullopt), editor::ImagenDanada);
      EXPECT_THROW(editor::imagen_ajustada(en(c.nombre), editor::kCajaArticulo), editor::ImagenDanada);
    } else {
      EXPECT_EQ(editor::imagen_para_mostrar(en(c.nombre), caja), original);
      EXPECT_NO_THROW(editor::comprobar_imagen_entera(en(c.nombre), std::nullopt));
      EXPECT_TRUE(editor::imagen_ajustada(en(c.nombre), editor::kCajaArticulo));
    }
  }
  // Cut at every 5%, closed with an end marker or not.
  const std::string entera = leerTexto(en("camara.jpg"));
  for (int porCiento = 5; porCiento < 100; porCiento += 5)
    for (const bool conFin : {false, true}) {
      SCOPED_TRACE(std::to_string(porCiento) + (conFin ? "% closed" : "%"));
      escribirTexto(en("cortada.jpg"), entera.substr(0, entera.size() * static_cast<std::size_t>(porCiento) / 100) +
                                           (conFin ? "\xFF\xD9" : ""));
      EXPECT_THROW(editor::imagen_para_mostrar(en("cortada.jpg"), caja), editor::ImagenDanada);
      EXPECT_THROW(editor::comprobar_imagen_entera(en("cortada.jpg"), std::nullopt), editor::ImagenDanada);
    }
  EXPECT_EQ(editor::presupuesto_imagenes().en_uso(), 0);
  for (const int codigo : {JWRN_HIT_MARKER, JWRN_JPEG_EOF, JWRN_HUFF_BAD_CODE, JWRN_ARITH_BAD_CODE, JWRN_MUST_RESYNC,
                           JWRN_BOGUS_PROGRESSION, JWRN_NOT_SEQUENTIAL, JWRN_ADOBE_XFORM, JWRN_BOGUS_ICC})
    EXPECT_FALSE(editor::advertencia_inocua(codigo)) << codigo;
  for (const int codigo : {JWRN_EXTRANEOUS_DATA, JWRN_JFIF_MAJOR}) EXPECT_TRUE(editor::advertencia_inocua(codigo));
}

// GIF and BMP pictures are read through and decoded as a window shows them before they are
// shown or stored: a file cut short, a compressed code not defined yet, pixels missing, a run
// beyond its row's padding, a compression, a bit count or a header no reader the editor uses
// shows refuse it on every road; whole ones show their pixels, also run-length rows whose last
// run covers the row's padding, or whose last row goes without the codes that close it.
TEST_F(Comprobar, AGifOrBmpWhoseDataIsDamagedIsRefused) {
  for (const ImagenHecha& c : gifsYBmps()) {
    SCOPED_TRACE(c.nombre);
    escribirTexto(en(c.nombre.c_str()), c.bytes);
    if (c.danada) {
      EXPECT_THROW(editor::imagen_para_mostrar(en(c.nombre.c_str()), QSize(64, 48)), editor::ImagenDanada);
      EXPECT_THROW(editor::comprobar_imagen_entera(en(c.nombre.c_str()), std::nullopt), editor::ImagenDanada);
      continue;
    }
    EXPECT_NO_THROW(editor::comprobar_imagen_entera(en(c.nombre.c_str()), std::nullopt));
    QImage mostrada;
    EXPECT_NO_THROW(mostrada = editor::imagen_para_mostrar(en(c.nombre.c_str()), QSize(64, 48)));
    if (mostrada.size() != tamanoImagen(en(c.nombre.c_str()))) {
      ADD_FAILURE() << "shown at " << mostrada.width() << " x " << mostrada.height();
      continue;
    }
    if (c.nombre == "entera.bmp" || c.nombre.starts_with("cabecera")) {
      EXPECT_EQ(mostrada.pixelColor(40, 40), QColor(30, 120, 200));
      continue;
    }
    // Colour (x / 8 + y / 8) % 4 of red, green, blue, white.
    EXPECT_EQ(mostrada.pixelColor(4, 4), QColor(255, 0, 0));
    EXPECT_EQ(mostrada.pixelColor(12, 4), QColor(0, 255, 0));
    EXPECT_EQ(mostrada.pixelColor(12, 12), QColor(0, 0, 255));
    EXPECT_EQ(mostrada.pixelColor(28, 4), QColor(255, 255, 255));
    EXPECT_EQ(mostrada.pixelColor(mostrada.width() - 1, 47), QColor(255, 0, 0));
  }
}

// A BMP whose rows would pass what 64 bits hold: read as no picture, no arithmetic overflows.
TEST(DatosGifBmp, ABmpOfRowsBeyondAnyFileIsIncomplete) {
  std::string b = "BM";
  const auto le32 = [&b](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i));
  };
  le32(80), le32(0), le32(54), le32(40), le32(0x7FFFFFFF), le32(0x7FFFFFFF);
  b += std::string("\x01\x00\x20\x00", 4);  // one plane, 32 bits
  le32(0), le32(0), le32(0), le32(0), le32(0), le32(0);
  b.resize(80, '\0');
  std::FILE* f = ::fmemopen(b.data(), b.size(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(editor::bmp_completo(f, static_cast<std::int64_t>(b.size())));
  std::fclose(f);
}

// A JPEG is whole when every block was decoded from its data and every coefficient got all of its
// scans, whatever the decoder warned: in every encoding (progressive, arithmetic, one scan per
// component), a photo cut and closed with an end marker, with an end marker in a scan's data, or
// without its later scans is refused by every reading, and so is arithmetic data with a bit
// turned, noise or zeros in it, or a scan without its tail; without only its end marker it is the
// photo itself, and so is arithmetic data that ends early by design (a flat half, gradients).
TEST_F(Comprobar, AJpegIsWholeWhenEveryBlockAndEveryScanCameFromItsData) {
  const QSize caja(320, 240);
  for (const ImagenHecha& c : jpegsCodificados()) {
    SCOPED_TRACE(c.nombre);
    escribirTexto(en(c.nombre.c_str()), c.bytes);
    if (c.danada) {
      EXPECT_THROW(editor::imagen_para_mostrar(en(c.nombre.c_str()), caja), editor::ImagenDanada);
      EXPECT_THROW(editor::comprobar_imagen_entera(en(c.nombre.c_str()), std::nullopt), editor::ImagenDanada);
      EXPECT_THROW(editor::imagen_ajustada(en(c.nombre.c_str()), editor::kCajaArticulo), editor::ImagenDanada);
      continue;
    }
    EXPECT_NO_THROW(editor::comprobar_imagen_entera(en(c.nombre.c_str()), std::nullopt));
    std::optional<std::string> ajustada;
    EXPECT_NO_THROW(ajustada = editor::imagen_ajustada(en(c.nombre.c_str()), editor::kCajaArticulo));
    EXPECT_TRUE(ajustada);
    // The same pixels as the file with its end marker.
    escribirTexto(en("entera.jpg"), c.bytes.ends_with("\xFF\xD9") ? c.bytes : c.bytes + "\xFF\xD9");
    QImage mostrada;
    EXPECT_NO_THROW(mostrada = editor::imagen_para_mostrar(en(c.nombre.c_str()), caja));
    EXPECT_EQ(mostrada, editor::imagen_para_mostrar(en("entera.jpg"), caja));
  }
  // Arithmetic data cut at every tenth and closed, an end marker in every tenth of its data, and
  // each of the scans a progressive one is cut before.
  for (const bool progresiva : {false, true}) {
    herramientas::escribir_foto_codificada(en("aritmetica.jpg"), 640, 480, {.progresiva = progresiva, .aritmetica = true});
    const std::string entera = leerTexto(en("aritmetica.jpg"));
    const std::vector<std::size_t> barridos = barridosJpeg(entera);
    std::vector<std::pair<std::string, std::string>> danadas;
    for (int porCiento = 10; porCiento < 100; porCiento += 10) {
      const std::size_t corte = entera.size() * static_cast<std::size_t>(porCiento) / 100;
      danadas.emplace_back("cut at " + std::to_string(porCiento) + "%", entera.substr(0, corte) + "\xFF\xD9");
      std::string conFin = entera;
      if (static_cast<unsigned char>(conFin[corte - 1]) == 0xFF) continue;  // a stuffed byte's pair
      conFin[corte] = '\xFF', conFin[corte + 1] = '\xD9';
      danadas.emplace_back("end marker at " + std::to_string(porCiento) + "%", conFin);
    }
    for (std::size_t k = 1; k < barridos.size(); ++k)
      danadas.emplace_back("scans before " + std::to_string(k + 1), entera.substr(0, barridos[k]) + "\xFF\xD9");
    for (const auto& [nombre, bytes] : danadas) {
      SCOPED_TRACE((progresiva ? "progressive, " : "") + nombre);
      escribirTexto(en("danada.jpg"), bytes);
      EXPECT_THROW(editor::comprobar_imagen_entera(en("danada.jpg"), std::nullopt), editor::ImagenDanada);
    }
  }
  EXPECT_EQ(editor::presupuesto_imagenes().en_uso(), 0);
}

// Metadata of any size before a JPEG's frame header (EXIF with its thumbnail and XMP, an ICC
// profile; up to 1 MB): the decoder reads the header wherever it lies, and the photo is checked,
// shown and fitted as any other; the image-header reader's window stays its own rule, blind to
// a frame beyond it.
TEST_F(Comprobar, MetadataOfAnySizeBeforeTheFrameLeavesTheDecoderToReadIt) {
  herramientas::escribir_foto_codificada(en("foto.jpg"), 640, 480, {});
  const std::string foto = leerTexto(en("foto.jpg"));
  const std::size_t frame = foto.find("\xFF\xC0");
  for (const Metadatos clase : {Metadatos::ExifYXmp, Metadatos::PerfilIcc})
    for (const std::size_t bytes : {std::size_t{0}, std::size_t{30000}, fotoscan::kJpegLimit - frame - 4,
                                    fotoscan::kJpegLimit - frame + 4, std::size_t{70000}, std::size_t{72351} - frame,
                                    std::size_t{300000}, std::size_t{1} << 20}) {
      SCOPED_TRACE(std::to_string(bytes) + (clase == Metadatos::ExifYXmp ? " EXIF and XMP" : " ICC"));
      const std::string bytesFoto = conMetadatos(foto, bytes, clase);
      ASSERT_EQ(bytesFoto.find("\xFF\xC0", 2 + bytes), frame + bytes);
      escribirTexto(en("metadatos.jpg"), bytesFoto);
      EXPECT_EQ(editor::comprobar_imagen(en("metadatos.jpg")).tamano, (Tamano{640, 480}));
      EXPECT_NO_THROW(editor::comprobar_imagen_entera(en("metadatos.jpg"), std::nullopt));
      EXPECT_EQ(editor::imagen_para_mostrar(en("metadatos.jpg"), QSize(320, 240)).size(), QSize(320, 240));
      const auto ajustada = editor::imagen_ajustada(en("metadatos.jpg"), editor::kCajaArticulo);
      ASSERT_TRUE(ajustada);
      EXPECT_EQ(QImage::fromData(reinterpret_cast<const uchar*>(ajustada->data()), static_cast<int>(ajustada->size())).size(),
                QSize(360, 270));
      fotoscan::CImageInfo lector;
      lector.ReadImageInfo(en("metadatos.jpg"));
      EXPECT_EQ(lector.Width(), frame + bytes < fotoscan::kJpegLimit ? 640 : 0);
    }
  EXPECT_EQ(editor::presupuesto_imagenes().en_uso(), 0);
}

// A header is read in time that grows with its bytes alone, and holds at most what a picture's
// metadata may: 40,000 empty APP1 segments before a small frame are a picture on every road;
// a million of them, or 65 MB of segments, are no picture, told at once; the first EXIF block
// still gives the orientation behind thousands of other segments; and a cancelled reading stops
// inside the segments.
TEST_F(Comprobar, AHeaderIsReadInTimeThatGrowsWithItsBytes) {
  const std::string pequena = deUnColor(64, 48, QColor(30, 120, 200), "JPG");
  escribirTexto(en("app1.jpg"), conSegmentos(pequena, '\xE1', 40000));
  EXPECT_EQ(editor::comprobar_imagen(en("app1.jpg")).tamano, (Tamano{64, 48}));
  EXPECT_NO_THROW(editor::comprobar_imagen_entera(en("app1.jpg"), std::nullopt));
  EXPECT_EQ(editor::imagen_para_mostrar(en("app1.jpg"), QSize(64, 48)).size(), QSize(64, 48));
  EXPECT_TRUE(editor::imagen_ajustada(en("app1.jpg"), editor::kCajaArticulo));

  const auto deMemoria = [](const std::string& b) {
    return editor::leer_cabecera_jpeg({reinterpret_cast<const std::uint8_t*>(b.data()), b.size()});
  };
  const std::string relleno(65533, 'm');
  const struct {
    const char* nombre;
    std::string bytes;
  } desmedidas[] = {
      {"a million empty APP1", conSegmentos(pequena, '\xE1', 1000000)},
      {"70,000 empty COM", conSegmentos(pequena, '\xFE', 70000)},
      {"65 MB of APP2", conSegmentos(pequena, '\xE2', 1040, relleno)},
      {"65 MB of APP1", conSegmentos(pequena, '\xE1', 1040, relleno)},
  };
  for (const auto& d : desmedidas) {
    SCOPED_TRACE(d.nombre);
    EXPECT_FALSE(deMemoria(d.bytes));
    escribirTexto(en("desmedida.jpg"), d.bytes);
    EXPECT_THROW(editor::comprobar_imagen(en("desmedida.jpg")), editor::ImagenNoReconocida);
    EXPECT_FALSE(editor::tamano_jpeg(en("desmedida.jpg")));
  }
  fs::remove(en("desmedida.jpg"));

  // The orientation of the first EXIF block, behind XMP packets and empty segments.
  escribirTexto(en("girada.jpg"), pequena);
  herramientas::anadir_orientacion_exif(en("girada.jpg"), 6);
  const std::string girada = conSegmentos(
      conSegmentos(leerTexto(en("girada.jpg")), '\xE1', 3000, "http://ns.adobe.com/xap/1.0/"), '\xE1', 5000);
  const auto cabecera = deMemoria(girada);
  ASSERT_TRUE(cabecera);
  EXPECT_EQ(cabecera->orientacion, 6);
  escribirTexto(en("girada.jpg"), girada);
  EXPECT_EQ(editor::tamano_visto(editor::comprobar_imagen(en("girada.jpg"))), (Tamano{48, 64}));

  auto bandera = std::make_shared<std::atomic<bool>>(true);
  const editor::Cancelacion cancelacion(bandera);
  EXPECT_THROW(editor::comprobar_imagen(en("app1.jpg")), editor::LecturaCancelada);
  EXPECT_THROW(deMemoria(conSegmentos(pequena, '\xFE', 60000)), editor::LecturaCancelada);
}

// A flat 12-megapixel progressive picture whose last scan is given 20,000 times more: the
// decoder reports the first repeat, and every reading ends there, refused.
TEST_F(Comprobar, AReadingEndsAtTheFirstReportOfDamage) {
  escribirTexto(en("lisa.jpg"), progresivaLisaRepetida(0));
  escribirTexto(en("repetida.jpg"), progresivaLisaRepetida(20000));
  EXPECT_NO_THROW(editor::comprobar_imagen_entera(en("lisa.jpg"), std::nullopt));
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_THROW(editor::imagen_para_mostrar(en("repetida.jpg"), QSize(400, 300)), editor::ImagenDanada);
  EXPECT_THROW(editor::comprobar_imagen_entera(en("repetida.jpg"), std::nullopt), editor::ImagenDanada);
  EXPECT_THROW(editor::imagen_ajustada(en("repetida.jpg"), editor::kCajaArticulo), editor::ImagenDanada);
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 60s);
  EXPECT_EQ(editor::presupuesto_imagenes().en_uso(), 0);
}

// A reading cancelled from another thread stops, gives back its memory and shows nothing: a
// progressive JPEG, a PNG and a window's reading with its fittings.
TEST_F(Comprobar, ACancelledReadingStops) {
  crearFotoProgresiva(en("progresiva.jpg"), 2048, 1024);
  crearPng16(en("png16.png"), 1024, 1024);
  crearPng16(en("entrelazada.png"), 1024, 1024, true);
  herramientas::escribir_bmp(en("grande.bmp"), 2048, 1024);
  herramientas::escribir_gif(en("grande.gif"), 2048, 1024);
  auto bandera = std::make_shared<std::atomic<bool>>(true);
  {
    const editor::Cancelacion cancelacion(bandera);
    for (const char* archivo : {"progresiva.jpg", "png16.png", "entrelazada.png", "grande.bmp", "grande.gif"}) {
      EXPECT_THROW(editor::imagen_para_mostrar(en(archivo), QSize(360, 270)), editor::LecturaCancelada) << archivo;
      EXPECT_THROW(editor::comprobar_imagen_entera(en(archivo), std::nullopt), editor::LecturaCancelada) << archivo;
    }
    EXPECT_THROW(editor::imagen_elegida(en("progresiva.jpg"), QSize(240, 180), {editor::kCajaArticulo}),
                 editor::LecturaCancelada);
  }
  EXPECT_EQ(editor::presupuesto_imagenes().en_uso(), 0);
  // Once the thread's cancellation is gone, its readings run.
  EXPECT_EQ(editor::imagen_para_mostrar(en("progresiva.jpg"), QSize(360, 180)).size(), QSize(360, 180));
  for (const char* archivo : {"entrelazada.png", "grande.bmp", "grande.gif"})
    EXPECT_EQ(editor::imagen_para_mostrar(en(archivo), QSize(360, 180)).size(), QSize(360, 180)) << archivo;
}

// A request that waits for its turn leaves it once its reading is cancelled: the next in line is
// served as soon as it fits, never held behind one that no longer wants the memory.
TEST(PresupuestoMemoria, ACancelledRequestLeavesItsTurn) {
  PresupuestoMemoria p(100);
  auto a = p.reservar(60);
  auto bandera = std::make_shared<std::atomic<bool>>(false);
  bool cancelada = false;
  std::thread grande([&] {
    const editor::Cancelacion cancelacion(bandera);
    try {
      auto r = p.reservar(70);
    } catch (const editor::LecturaCancelada&) {
      cancelada = true;
    }
  });
  while (p.en_espera() != 1) std::this_thread::yield();
  std::atomic<bool> servida{false};
  std::thread pequena([&] {
    auto r = p.reservar(30);
    servida = true;
  });
  while (p.en_espera() != 2) std::this_thread::yield();
  bandera->store(true);
  grande.join();
  pequena.join();
  EXPECT_TRUE(cancelada);
  EXPECT_TRUE(servida);
  EXPECT_EQ(p.en_espera(), 0u);
  { auto liberada = std::move(a); }
  EXPECT_EQ(p.en_uso(), 0);
  // The turns go on: a later request is served at once.
  EXPECT_EQ(p.reservar(100).bytes(), 100);
}

// Compressed texts and a colour profile are never used: a PNG holding 200 of them is shown and
// checked as the same picture without them.
TEST_F(Comprobar, APngWithManyCompressedTextsIsThePictureAlone) {
  crearPngConTextos(en("sin.png"), 1200, 900, 0);
  crearPngConTextos(en("textos.png"), 1200, 900, 200);
  ASSERT_GT(fs::file_size(en("textos.png")), fs::file_size(en("sin.png")) + 200 * 5000);
  const QImage sin = editor::imagen_para_mostrar(en("sin.png"), QSize(400, 300));
  ASSERT_EQ(sin.size(), QSize(400, 300));
  EXPECT_EQ(editor::imagen_para_mostrar(en("textos.png"), QSize(400, 300)), sin);
  EXPECT_NO_THROW(editor::comprobar_imagen_entera(en("textos.png"), std::nullopt));
}

// 64 megapixels of 16 bits a channel lie within both limits: the picture is read within the
// budget, a row at a time, and shows its colours.
TEST_F(Comprobar, ASixteenBitPngOf64MegapixelsIsRead) {
  crearPng16(en("png16.png"), 8192, 8192);
  const CabeceraImagen c = editor::comprobar_imagen(en("png16.png"));
  EXPECT_EQ(c.bitsPorCanal, 16);
  EXPECT_LT(editor::coste_mayor(c), 16 * kMiB);
  const QImage mostrada = editor::imagen_para_mostrar(en("png16.png"), QSize(360, 270));
  ASSERT_EQ(mostrada.size(), QSize(360, 270));
  // Red grows across, green down, blue stays at half.
  const QColor arriba = mostrada.pixelColor(5, 5), abajo = mostrada.pixelColor(354, 264);
  EXPECT_LT(arriba.red(), 10);
  EXPECT_LT(arriba.green(), 10);
  EXPECT_GT(abajo.red(), 245);
  EXPECT_GT(abajo.green(), 245);
  EXPECT_NEAR(arriba.blue(), 128, 1);
  EXPECT_NO_THROW(editor::comprobar_imagen_entera(en("png16.png"), std::nullopt));
}

// Every kind of JPEG and PNG the decoders are asked for directly keeps its colours: grey, RGB
// and CMYK JPEGs, grey, palette, RGB, transparent, 16-bit and interlaced PNGs.
TEST_F(Comprobar, EveryKindOfPictureKeepsItsColours) {
  const QColor azul(30, 120, 200);
  const auto conFormato = [](QImage::Format formato, QColor color, const char* tipo) {
    return [=](const fs::path& r) {
      QImage imagen(24, 16, QImage::Format_ARGB32);
      imagen.fill(color);
      ASSERT_TRUE(imagen.convertToFormat(formato).save(QString::fromStdString(r.string()), tipo, 95));
    };
  };
  const struct {
    const char* archivo;
    std::function<void(const fs::path&)> crear;
    QColor color;  // at the middle
  } casos[] = {
      {"rgb.jpg", conFormato(QImage::Format_RGB32, azul, "JPG"), azul},
      {"gris.jpg", conFormato(QImage::Format_Grayscale8, QColor(90, 90, 90), "JPG"), QColor(90, 90, 90)},
      {"cmyk.jpg", [](const fs::path& r) { herramientas::escribir_jpeg_cmyk(r, 24, 16, 0, 255, 255, 0); },
       QColor(255, 0, 0)},
      {"rgb.png", conFormato(QImage::Format_RGB32, azul, "PNG"), azul},
      {"gris.png", conFormato(QImage::Format_Grayscale8, QColor(90, 90, 90), "PNG"), QColor(90, 90, 90)},
      {"paleta.png", conFormato(QImage::Format_Indexed8, azul, "PNG"), azul},
      {"transparente.png", conFormato(QImage::Format_ARGB32, QColor(30, 120, 200, 100), "PNG"),
       QColor(30, 120, 200, 100)},
      {"png16.png", [](const fs::path& r) { crearPng16(r, 24, 16); }, QColor(128, 128, 128)},
      {"entrelazada.png", [](const fs::path& r) { crearPng16(r, 24, 16, true); }, QColor(128, 128, 128)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.archivo);
    c.crear(en(c.archivo));
    EXPECT_NO_THROW(editor::comprobar_imagen_entera(en(c.archivo), std::nullopt));
    for (const QSize caja : {QSize(24, 16), QSize(6, 4)}) {
      const QImage mostrada = editor::imagen_para_mostrar(en(c.archivo), caja);
      ASSERT_EQ(mostrada.size(), caja);
      const QColor medio = mostrada.pixelColor(caja.width() / 2, caja.height() / 2);
      EXPECT_TRUE(cerca(medio, c.color)) << medio.name(QColor::HexArgb).toStdString();
      EXPECT_NEAR(medio.alpha(), c.color.alpha(), 2);
    }
    if (fs::path(c.archivo).extension() != ".jpg") continue;
    const auto ajustada = editor::imagen_ajustada(en(c.archivo), {12, 12});
    ASSERT_TRUE(ajustada);
    const QImage guardada = QImage::fromData(reinterpret_cast<const uchar*>(ajustada->data()),
                                             static_cast<int>(ajustada->size()));
    ASSERT_EQ(guardada.size(), QSize(12, 8));
    EXPECT_TRUE(cerca(guardada.pixelColor(6, 4), c.color));
  }
}

}  // namespace
