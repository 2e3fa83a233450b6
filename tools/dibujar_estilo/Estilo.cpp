/*
 * Writes the default style's files: an XML template, JPEG pictures painted with Qt, and tiny
 * one-frame Flash movies that are built byte by byte. pelicula_swf packs the movie rectangle
 * through Bits and writes tags with u16 and etiqueta. The picture helpers (degradado, fondo,
 * barra, demo) paint QImages that escribir saves. escribir_estilo chains every file write and
 * stops at the first one that fails. The pictures need a Qt GUI application to exist.
 */
#include "tools/dibujar_estilo/Estilo.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cstdio>
#include <fstream>

namespace herramientas {
namespace {

namespace fs = std::filesystem;

// Bits written most significant first, as the movie format packs its rectangles.
class Bits {
 public:
  // Appends the low n bits of valor, highest first; a zero byte is added whenever the last one is
  // full. For example, poner(5, 3) on an empty buffer gives 0xA0 with 5 bits still free.
  void poner(std::uint32_t valor, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (libres_ == 0) {
        bytes_.push_back(0);
        libres_ = 8;
      }
      --libres_;
      if ((valor >> i) & 1u) bytes_.back() |= static_cast<std::uint8_t>(1u << libres_);
    }
  }
  // The last byte keeps its unused low bits at zero, which pads the rectangle to a whole byte.
  std::vector<std::uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  // Free bits left in the last byte of bytes_; 0 means the next bit needs a new byte.
  int libres_ = 0;
};

// Bits that hold a signed value.
int bitsConSigno(std::int32_t v) {
  // Finds the smallest n for which v shifted right by n-1 is 0 or -1, so v fits in n
  // two's-complement bits. For 16000 that is 15 bits; for 0 it is 1.
  int n = 1;
  while ((v >> (n - 1)) != 0 && (v >> (n - 1)) != -1) ++n;
  return n;
}

void u16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void etiqueta(std::vector<std::uint8_t>& b, int codigo, int longitud) {
  // Short tag header: code in the top 10 bits and length in the low 6, so the length must stay
  // below 63.
  u16(b, static_cast<std::uint16_t>((codigo << 6) | longitud));
}

QString ruta(const fs::path& p) { return QString::fromStdString(p.string()); }

QImage degradado(int ancho, int alto, QColor de, QColor a, bool vertical) {
  QImage imagen(ancho, alto, QImage::Format_RGB32);
  QPainter p(&imagen);
  // The gradient runs top to bottom when vertical, otherwise left to right, across the whole
  // image.
  QLinearGradient g(0, 0, vertical ? 0 : ancho, vertical ? alto : 0);
  g.setColorAt(0, de);
  g.setColorAt(1, a);
  p.fillRect(imagen.rect(), g);
  return imagen;
}

QImage fondo() {
  QImage imagen = degradado(800, 600, QColor(232, 238, 246), QColor(176, 196, 222), true);
  QPainter p(&imagen);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 60));
  // Six translucent white circles, each 40 px further left, 30 px lower and 20 px smaller in
  // radius: from (700,80) with radius 160 down to (500,230) with radius 60.
  for (int i = 0; i < 6; ++i) p.drawEllipse(QPointF(700 - i * 40, 80 + i * 30), 160 - i * 20, 160 - i * 20);
  return imagen;
}

QImage barra() {
  QImage imagen = degradado(800, 40, QColor(40, 70, 120), QColor(90, 130, 190), true);
  QPainter p(&imagen);
  p.setPen(QColor(220, 230, 245));
  // A light line along the bottom row (y 39) of the 40-pixel bar.
  p.drawLine(0, 39, 799, 39);
  return imagen;
}

QImage demo() {
  // The style's look in small: the background, the bar and two page blocks.
  QImage imagen = fondo().scaled(194, 130, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QPainter p(&imagen);
  // The 800 by 40 bar is squeezed into a 194 by 14 strip at the top.
  p.drawImage(QRect(0, 0, 194, 14), barra());
  p.setPen(QColor(120, 140, 170));
  p.setBrush(Qt::white);
  p.drawRect(12, 26, 70, 90);
  p.drawRect(94, 26, 88, 60);
  return imagen;
}

bool escribir(const QImage& imagen, const fs::path& archivo, const char* formato) {
  // Quality 90 applies to JPEG; the format string is passed to Qt as given.
  if (imagen.save(ruta(archivo), formato, 90)) return true;
  std::fprintf(stderr, "Cannot write %s\n", archivo.string().c_str());
  return false;
}

bool escribirBytes(const fs::path& archivo, const std::string& texto) {
  // Binary mode keeps the template's CRLF line ends and the movie bytes unchanged.
  std::ofstream f(archivo, std::ios::binary);
  f << texto;
  if (f) return true;
  std::fprintf(stderr, "Cannot write %s\n", archivo.string().c_str());
  return false;
}

}  // namespace

std::vector<std::uint8_t> pelicula_swf(int ancho, int alto, std::uint32_t colorFondo) {
  const std::int32_t x = ancho * 20, y = alto * 20;  // twips
  // Every rectangle field uses the same width, wide enough for both x and y. For 40 by 40 pixels,
  // x = y = 800 twips needs 11 bits, so the rectangle is 5 + 4·11 = 49 bits, which takes 7 bytes.
  const int n = std::max(bitsConSigno(x), bitsConSigno(y));
  Bits rect;
  rect.poner(static_cast<std::uint32_t>(n), 5);
  // The fields are Xmin, Xmax, Ymin, Ymax, with the minimums at zero.
  for (std::int32_t v : {0, x, 0, y}) rect.poner(static_cast<std::uint32_t>(v), n);
  std::vector<std::uint8_t> cuerpo = rect.bytes();
  u16(cuerpo, 12 << 8);  // 12 frames a second, 8.8 fixed point
  u16(cuerpo, 1);        // one frame
  etiqueta(cuerpo, 9, 3);  // SetBackgroundColor
  // Red, green and blue come from the top, middle and low bytes of 0xRRGGBB; the casts keep only
  // the low 8 bits of each shift.
  cuerpo.push_back(static_cast<std::uint8_t>(colorFondo >> 16));
  cuerpo.push_back(static_cast<std::uint8_t>(colorFondo >> 8));
  cuerpo.push_back(static_cast<std::uint8_t>(colorFondo));
  etiqueta(cuerpo, 1, 0);  // ShowFrame
  etiqueta(cuerpo, 0, 0);  // End
  // Uncompressed signature and version 6, followed by the total file length, little-endian.
  std::vector<std::uint8_t> pelicula{'F', 'W', 'S', 6};
  // The length includes the 8 header bytes: 8 + 20 = 28 bytes for a 40 by 40 movie.
  const auto longitud = static_cast<std::uint32_t>(8 + cuerpo.size());
  for (int i = 0; i < 4; ++i) pelicula.push_back(static_cast<std::uint8_t>(longitud >> (8 * i)));
  pelicula.insert(pelicula.end(), cuerpo.begin(), cuerpo.end());
  return pelicula;
}

std::string plantilla_estilo(const std::string& nombre) {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
         "<estilo nombre=\"" + nombre + "\">\r\n"
         "  <catalogo idioma=\"TAG_TEXTO_IDIOMA\" entrar=\"TAG_TEXTO_ENTRAR\">\r\n"
         "    <presentacion>TAG_TEXTO_CATALOGO</presentacion>\r\n"
         "    <portada archivo=\"files/TAG_TEXTO_PORTADA\" ancho=\"TAG_FOTOX_PORTADA\" alto=\"TAG_FOTOY_PORTADA\"/>\r\n"
         "  </catalogo>\r\n"
         "  <empresa>\r\n"
         "    <direccion>TAG_TEXTO_DIRECCION</direccion>\r\n"
         "    <web>TAG_TEXTO_WEB</web>\r\n"
         "    <email>TAG_TEXTO_EMAIL</email>\r\n"
         "    <logo archivo=\"files/TAG_TEXTO_LOGO\" ancho=\"TAG_FOTOX_LOGO\" alto=\"TAG_FOTOY_LOGO\"/>\r\n"
         "  </empresa>\r\n"
         "  <apariencia fondo=\"estilo/fondo.jpg\" barra=\"estilo/barra.jpg\" adelante=\"estilo/adelante.swf\" "
         "atras=\"estilo/atras.swf\" texto=\"#1E3250\" enlace=\"#2F5FA8\"/>\r\n"
         "</estilo>\r\n";
}

bool escribir_estilo(const fs::path& carpeta, const std::string& nombre) {
  std::error_code e;
  fs::create_directories(carpeta / nombre, e);
  if (e) {
    std::fprintf(stderr, "Cannot create %s\n", (carpeta / nombre).string().c_str());
    return false;
  }
  const fs::path propia = carpeta / nombre;
  // Both buttons are 40 by 40 pixel movies that differ only in their background colour.
  auto pelicula = [](std::uint32_t color) {
    const auto b = pelicula_swf(40, 40, color);
    return std::string(b.begin(), b.end());
  };
  // The XML goes beside the style's own folder. The && chain stops at the first failed write, and
  // files already written stay in place.
  return escribirBytes(carpeta / (nombre + ".xml"), plantilla_estilo(nombre)) &&
         escribir(demo(), propia / "demo.jpg", "JPG") && escribir(barra(), propia / "barra.jpg", "JPG") &&
         escribir(fondo(), propia / "fondo.jpg", "JPG") &&
         escribirBytes(propia / "adelante.swf", pelicula(0x2F5FA8)) &&
         escribirBytes(propia / "atras.swf", pelicula(0x28467A));
}

bool escribir_pelicula_catalogo(const fs::path& archivo) {
  std::error_code e;
  // A failed directory creation is not reported here; opening the file then fails in
  // escribirBytes, which prints the error.
  fs::create_directories(archivo.parent_path(), e);
  const auto b = pelicula_swf(800, 600, 0xFFFFFF);
  return escribirBytes(archivo, std::string(b.begin(), b.end()));
}

bool escribir_modificar(const fs::path& archivo) {
  QImage imagen(16, 16, QImage::Format_RGB32);
  imagen.fill(QColor(192, 192, 192));
  QPainter p(&imagen);
  p.setRenderHint(QPainter::Antialiasing);
  // A pencil across the square.
  QPainterPath lapiz;
  lapiz.moveTo(3, 13);
  lapiz.lineTo(4, 10);
  lapiz.lineTo(11, 3);
  lapiz.lineTo(13, 5);
  lapiz.lineTo(6, 12);
  lapiz.closeSubpath();
  p.setPen(QColor(60, 60, 60));
  p.setBrush(QColor(240, 190, 60));
  p.drawPath(lapiz);
  // Ends the painter so the drawing is complete before the image is saved.
  p.end();
  return escribir(imagen, archivo, "BMP");
}

}  // namespace herramientas
