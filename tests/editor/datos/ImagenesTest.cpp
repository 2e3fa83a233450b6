#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "EntornoDatos.h"
#include "editor/Imagenes.h"
#include "editor/PresupuestoMemoria.h"
#include "fotoscan/CImageInfo.h"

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
  std::thread grande([&] {
    auto r = p.reservar(70);
    turnoGrande = ++orden;
  });
  while (p.en_uso() != 60) std::this_thread::yield();
  std::this_thread::sleep_for(20ms);
  std::thread pequena([&] {
    auto r = p.reservar(10);
    turnoPequena = ++orden;
  });
  std::this_thread::sleep_for(50ms);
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
      {"PNG read whole", png, {240, 180}, {240, 180}, 512 * kMiB, 520 * kMiB},
      {"16-bit PNG read whole", png16, {240, 180}, {240, 180}, 1024 * kMiB, 1040 * kMiB},
  };
  for (const auto& c : casos) {
    const std::int64_t coste = editor::coste_lectura(c.cabecera, c.minimo, c.destino);
    EXPECT_GE(coste, c.desde) << c.nombre;
    EXPECT_LE(coste, c.hasta) << c.nombre;
  }
  EXPECT_LT(editor::coste_mayor(bomba), editor::kPresupuestoImagenes);
  EXPECT_GT(editor::coste_mayor(png16), editor::kPresupuestoImagenes);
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

  enum Resultado { Bien, NoImagen, Grande, NoAbre };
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
      {"diez.jpg", Grande, {8192, 8192}},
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
    } catch (const fs::filesystem_error&) {
      EXPECT_EQ(c.resultado, NoAbre);
    }
  }
}

// Eight progressive bombs fitted at once, one thread each, by a budget that holds two: never
// more than the budget is held, each waits its turn and is fitted; one that could never fit is
// refused at once, before it is decoded.
TEST_F(Comprobar, ProgressiveBombsAreFittedWithinTheBudget) {
  crearBombaProgresiva(en("bomba.jpg"), 2048, 1024);  // 12 MiB of coefficients
  CabeceraImagen cabecera = editor::comprobar_imagen(en("bomba.jpg"));
  const std::int64_t coste = editor::coste_lectura(cabecera, {720, 360}, {360, 180});
  PresupuestoMemoria presupuesto(coste * 5 / 2);
  std::vector<std::optional<std::string>> resultados(8);
  std::vector<std::thread> hilos;
  for (auto& r : resultados)
    hilos.emplace_back([&] { r = editor::imagen_ajustada(en("bomba.jpg"), editor::kCajaArticulo, presupuesto); });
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
  EXPECT_THROW(editor::imagen_ajustada(en("bomba.jpg"), editor::kCajaArticulo, pequeno), editor::ImagenDemasiadoGrande);
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 1s);
  EXPECT_EQ(pequeno.maximo_en_uso(), 0);
}

}  // namespace
