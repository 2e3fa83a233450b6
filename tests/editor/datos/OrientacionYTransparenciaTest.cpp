#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "EntornoDatos.h"
#include "editor/imagenes/Imagenes.h"
#include "editor/imagenes/LecturaPng.h"
#include "editor/imagenes/OrientacionExif.h"

namespace {

using namespace prueba;

constexpr std::uint16_t kCorto = 3, kLargo = 4, kRacional = 5;

// The contents of an APP1 segment holding an EXIF block whose first IFD records the
// orientation `valor` with that type (in the value field, as the type's bytes), or records
// no orientation when `tipo` is 0.
std::vector<std::uint8_t> bloqueExif(bool intel, std::uint16_t tipo, std::uint32_t valor) {
  std::vector<std::uint8_t> b{'E', 'x', 'i', 'f', 0, 0, intel ? std::uint8_t('I') : std::uint8_t('M'),
                              intel ? std::uint8_t('I') : std::uint8_t('M')};
  const auto numero = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> 8 * (intel ? i : bytes - 1 - i)));
  };
  numero(42, 2);
  numero(8, 4);  // the first IFD's offset
  numero(1, 2);
  numero(tipo == 0 ? 0x010F : 0x0112, 2);
  numero(tipo == 0 ? kCorto : tipo, 2);
  numero(1, 4);
  if (tipo == kLargo) {
    numero(valor, 4);
  } else {
    numero(valor, 2);
    numero(0, 2);
  }
  numero(0, 4);  // no next IFD
  return b;
}

// A 32 x 16 JPEG with these APP1 segments right after its start, in this order.
void fotoConBloques(const fs::path& ruta, const std::vector<std::vector<std::uint8_t>>& bloques) {
  QImage imagen(32, 16, QImage::Format_RGB32);
  imagen.fill(Qt::red);
  ASSERT_TRUE(imagen.save(QString::fromStdString(ruta.string()), "JPG", 90));
  std::string bytes = leerTexto(ruta);
  std::string segmentos;
  for (const auto& b : bloques) {
    const std::size_t largo = b.size() + 2;
    segmentos += std::string("\xFF\xE1") + static_cast<char>(largo >> 8) + static_cast<char>(largo & 0xFF);
    segmentos.append(b.begin(), b.end());
  }
  bytes.insert(2, segmentos);
  escribirTexto(ruta, bytes);
}

// An orientation stored as a LONG (a 32-bit value) counts as one stored as a SHORT, in either
// byte order; other types and values out of range still leave the picture upright.
TEST(OrientacionExif, ALongValueCountsAsAShort) {
  for (const bool intel : {true, false})
    for (std::uint32_t o = 1; o <= 8; ++o) {
      EXPECT_EQ(editor::orientacion_exif(bloqueExif(intel, kLargo, o)), static_cast<int>(o)) << intel;
      EXPECT_EQ(editor::orientacion_exif(bloqueExif(intel, kCorto, o)), static_cast<int>(o)) << intel;
    }
  EXPECT_EQ(editor::orientacion_exif(bloqueExif(true, kLargo, 9)), 1);
  EXPECT_EQ(editor::orientacion_exif(bloqueExif(false, kLargo, 0x00060000)), 1);
  EXPECT_EQ(editor::orientacion_exif(bloqueExif(true, kRacional, 6)), 1);
}

class ImagenesVistas : public ::testing::Test {
 protected:
  fs::path carpeta = fs::temp_directory_path() / ("orientacion-" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(carpeta); }
  void TearDown() override { fs::remove_all(carpeta); }
};

// The first EXIF block is the picture's own: a later one (an editor's copy, a thumbnail's) is
// never read, whatever the first records; a block of another kind before it does not count.
TEST_F(ImagenesVistas, TheFirstExifBlockIsThePicturesOwn) {
  const std::vector<std::uint8_t> xmp{'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 0};
  const struct {
    const char* nombre;
    std::vector<std::vector<std::uint8_t>> bloques;
    QSize vista;
  } casos[] = {
      {"first says 1, second 6", {bloqueExif(true, kCorto, 1), bloqueExif(true, kCorto, 6)}, QSize(32, 16)},
      {"first without orientation", {bloqueExif(false, 0, 0), bloqueExif(true, kCorto, 8)}, QSize(32, 16)},
      {"first says 6, second 1", {bloqueExif(false, kCorto, 6), bloqueExif(true, kCorto, 1)}, QSize(16, 32)},
      {"another kind first", {xmp, bloqueExif(true, kCorto, 6)}, QSize(16, 32)},
      {"a LONG", {bloqueExif(false, kLargo, 6)}, QSize(16, 32)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const fs::path foto = carpeta / "foto.jpg";
    fotoConBloques(foto, c.bloques);
    const editor::Tamano visto = editor::tamano_visto(editor::comprobar_imagen(foto));
    EXPECT_EQ(QSize(static_cast<int>(visto.ancho), static_cast<int>(visto.alto)), c.vista);
    EXPECT_EQ(editor::imagen_para_mostrar(foto, QSize(100, 100)).size(), c.vista);
  }
}

// A picture reduced with transparent pixels beside opaque ones keeps the opaque ones' colour at
// the mean alpha: a transparent pixel's colour (black here) never darkens the edge.
TEST(Transparencia, ReducingWeighsColoursByTheirAlpha) {
  // B, G, R, A: transparent black, opaque white, half-transparent red, opaque blue.
  const std::vector<std::uint8_t> fila{0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 255, 128, 255, 0, 0, 255};
  editor::Reduccion reduccion(4, 2, QSize(2, 1));
  reduccion.fila(fila);
  reduccion.fila(fila);
  const QImage r = std::move(reduccion).resultado();
  EXPECT_EQ(r.pixelColor(0, 0), QColor(255, 255, 255, 128));
  // Red at 128 and blue at 255: (255 * 128) / 383 red, (255 * 255) / 383 blue.
  EXPECT_EQ(r.pixelColor(1, 0), QColor(85, 0, 170, 192));
  // All transparent: transparent, whatever the colours.
  editor::Reduccion vacia(2, 1, QSize(1, 1));
  vacia.fila(std::vector<std::uint8_t>{10, 20, 30, 0, 40, 50, 60, 0});
  EXPECT_EQ(std::move(vacia).resultado().pixelColor(0, 0).alpha(), 0);
}

// A GIF of `lado` x `lado` pixels in a checker of white and transparent.
void gifAjedrez(const fs::path& ruta, int lado) {
  std::string g = "GIF89a";
  const auto dos = [&](int v) { g += {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
  dos(lado), dos(lado);
  g += std::string("\xF1\0\0", 3);  // a table of 4 colours
  g += std::string("\0\0\0\xFF\xFF\xFF\0\0\0\0\0\0", 12);
  g += std::string("\x21\xF9\x04\x01\0\0\0\0", 8);  // colour 0 is transparent
  g += std::string("\x2C\0\0\0\0", 5), dos(lado), dos(lado), g += '\0';
  g += datosGif(lado, lado, [](int x, int y) { return (x + y) % 2 == 0 ? 1u : 0u; });
  g += ';';
  escribirTexto(ruta, g);
}

// The same through the window's reading of a file, PNG or GIF: a white shape on a transparent
// ground shown at half its size has white edges, not grey ones.
TEST_F(ImagenesVistas, ATransparentPictureShownSmallerKeepsItsEdgesLight) {
  QImage forma(64, 64, QImage::Format_ARGB32);
  forma.fill(Qt::transparent);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if ((x + y) % 2 == 0) forma.setPixelColor(x, y, Qt::white);
  ASSERT_TRUE(forma.save(QString::fromStdString((carpeta / "forma.png").string()), "PNG"));
  gifAjedrez(carpeta / "forma.gif", 64);
  for (const char* archivo : {"forma.png", "forma.gif"}) {
    SCOPED_TRACE(archivo);
    const QImage mostrada = editor::imagen_para_mostrar(carpeta / archivo, QSize(32, 32));
    ASSERT_EQ(mostrada.size(), QSize(32, 32));
    for (const QPoint p : {QPoint(0, 0), QPoint(15, 20), QPoint(31, 31)}) {
      const QColor c = mostrada.pixelColor(p);
      EXPECT_NEAR(c.alpha(), 128, 1);
      EXPECT_GE(c.red(), 254);
      EXPECT_GE(c.green(), 254);
      EXPECT_GE(c.blue(), 254);
    }
  }
}

}  // namespace
