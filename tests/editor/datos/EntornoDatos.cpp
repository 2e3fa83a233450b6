#include "EntornoDatos.h"

#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <fstream>
#include <sstream>

#include "editor/Arranque.h"
#include "editor/Estado.h"
#include "editor/Ventanas.h"
#include "tools/fotos_prueba/FotosPrueba.h"

namespace prueba {

void crearImagen(const fs::path& ruta, int ancho, int alto, const char* formato, QColor color) {
  fs::create_directories(ruta.parent_path());
  QImage imagen(ancho, alto, QImage::Format_RGB32);
  imagen.fill(color);
  ASSERT_TRUE(imagen.save(QString::fromStdString(ruta.string()), formato)) << ruta;
}

void crearBombaJpeg(const fs::path& ruta, int ancho, int alto) {
  crearImagen(ruta, 8, 8);
  std::string bytes = leerTexto(ruta);
  const std::size_t sof = bytes.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos) << ruta;
  bytes[sof + 5] = static_cast<char>(alto >> 8);
  bytes[sof + 6] = static_cast<char>(alto & 0xFF);
  bytes[sof + 7] = static_cast<char>(ancho >> 8);
  bytes[sof + 8] = static_cast<char>(ancho & 0xFF);
  escribirTexto(ruta, bytes);
}

void crearFotoCamara(const fs::path& ruta, int ancho, int alto) {
  ASSERT_NO_THROW(herramientas::escribir_foto_camara(ruta, ancho, alto)) << ruta;
}

void crearFotoProgresiva(const fs::path& ruta, int ancho, int alto) {
  ASSERT_NO_THROW(herramientas::escribir_foto_progresiva(ruta, ancho, alto)) << ruta;
}

void crearBombaProgresiva(const fs::path& ruta, int ancho, int alto, int componentes) {
  ASSERT_NO_THROW(herramientas::escribir_bomba_progresiva(ruta, ancho, alto, componentes)) << ruta;
}

void crearPng16(const fs::path& ruta, int ancho, int alto, bool entrelazada) {
  ASSERT_NO_THROW(herramientas::escribir_png_16(ruta, ancho, alto, entrelazada)) << ruta;
}

void crearFotoOrientada(const fs::path& ruta, int orientacion, int ancho, int alto, bool intel) {
  if (ancho > 0) {
    crearFotoCamara(ruta, ancho, alto);
  } else {
    fs::create_directories(ruta.parent_path());
    QImage cuadrantes(32, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x)
        cuadrantes.setPixel(x, y, y < 8 ? (x < 16 ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                        : (x < 16 ? qRgb(0, 0, 255) : qRgb(255, 255, 255)));
    ASSERT_TRUE(cuadrantes.save(QString::fromStdString(ruta.string()), "JPG", 95)) << ruta;
  }
  ASSERT_NO_THROW(herramientas::anadir_orientacion_exif(ruta, orientacion, intel)) << ruta;
}

void truncar(const fs::path& ruta, std::size_t bytes) { fs::resize_file(ruta, bytes); }

void cortarEnSuSitio(const fs::path& ruta) {
  const std::string bytes = leerTexto(ruta);
  escribirTexto(ruta, bytes.substr(0, bytes.size() / 2) + (bytes.starts_with("\xFF\xD8") ? "\xFF\xD9" : ""));
}

std::string deUnColor(int ancho, int alto, QColor color, const char* formato) {
  QImage imagen(ancho, alto, QImage::Format_RGB32);
  imagen.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  imagen.save(&buffer, formato);
  return bytes.toStdString();
}

std::string conSegmentos(const std::string& jpeg, char marcador, std::size_t n, const std::string& contenido) {
  const std::size_t largo = contenido.size() + 2;
  const std::string uno = std::string("\xFF") + marcador + static_cast<char>(largo >> 8) +
                          static_cast<char>(largo & 0xFF) + contenido;
  std::string r = jpeg.substr(0, 2);
  r.reserve(jpeg.size() + n * uno.size());
  for (std::size_t i = 0; i < n; ++i) r += uno;
  return r + jpeg.substr(2);
}

std::string progresivaLisaRepetida(int veces) {
  QImage lisa(4000, 3000, QImage::Format_RGB32);
  lisa.fill(QColor(90, 140, 60));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter progresiva(&buffer, "jpeg");
  progresiva.setProgressiveScanWrite(true);
  if (!progresiva.write(lisa)) throw std::runtime_error("no progressive JPEG");
  const std::string b = bytes.toStdString();
  const std::size_t ultimo = barridosJpeg(b).back(), fin = b.size() - 2;
  std::string r = b.substr(0, fin);
  for (int i = 0; i < veces; ++i) r += b.substr(ultimo, fin - ultimo);
  return r + "\xFF\xD9";
}

namespace {

std::size_t datosDelBarrido(const std::string& b) {
  const std::size_t sos = b.find("\xFF\xDA");
  if (sos == std::string::npos) throw std::runtime_error("no scan");
  return sos + 2 + ((static_cast<unsigned char>(b[sos + 2]) << 8) | static_cast<unsigned char>(b[sos + 3]));
}

std::string cortadaConFin(std::string b, int porCiento) {
  b.resize(b.size() * static_cast<std::size_t>(porCiento) / 100);
  return b + "\xFF\xD9";
}

std::string sobrescrita(std::string b, bool ruido) {
  const std::size_t medio = datosDelBarrido(b) + (b.size() - datosDelBarrido(b)) / 2;
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < 2000; ++i) {
    x = x * 1103515245u + 12345u;
    b[medio + i] = ruido ? static_cast<char>(x >> 16) : '\0';
  }
  return b;
}

}  // namespace

const std::vector<CambioJpeg>& cambiosJpeg() {
  static const std::vector<CambioJpeg> cambios = {
      {"cortada30.jpg", true, [](std::string b) { return cortadaConFin(std::move(b), 30); }},
      {"cortada60.jpg", true, [](std::string b) { return cortadaConFin(std::move(b), 60); }},
      {"cortada90.jpg", true, [](std::string b) { return cortadaConFin(std::move(b), 90); }},
      {"fin_en_datos.jpg", true,
       [](std::string b) {
         const std::size_t medio = datosDelBarrido(b) + (b.size() - datosDelBarrido(b)) / 2;
         b[medio] = '\xFF';
         b[medio + 1] = '\xD9';
         return b;
       }},
      {"sobrescrita.jpg", true, [](std::string b) { return sobrescrita(std::move(b), true); }},
      {"ceros.jpg", true, [](std::string b) { return sobrescrita(std::move(b), false); }},
      {"sin_final.jpg", true,
       [](std::string b) {
         b.resize(b.size() * 3 / 4);
         return b;
       }},
      {"con_cola.jpg", false, [](std::string b) { return b + std::string(5000, 'x') + "\xFF\xD8\xFF\xD9"; }},
      {"bytes_entre_segmentos.jpg", false,
       [](std::string b) {
         // Bytes between the start marker's neighbours: skipped before the next marker.
         const std::size_t dqt = b.find("\xFF\xDB");
         return b.substr(0, dqt) + std::string("\x00\x11\x22", 3) + b.substr(dqt);
       }},
  };
  return cambios;
}

void cambiarJpeg(const fs::path& origen, const fs::path& destino, const CambioJpeg& cambio) {
  escribirTexto(destino, cambio.danar(leerTexto(origen)));
}

namespace {

// The picture of bytesGif and bytesBmpRle: colour index (x / 8 + y / 8) % 4.
int indice(int x, int y) { return (x / 8 + y / 8) % 4; }

void le16(std::string& b, unsigned v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8);
}
void le32(std::string& b, std::uint32_t v) {
  le16(b, v & 0xFFFF);
  le16(b, v >> 16);
}

}  // namespace

std::string datosGif(int ancho, int alto, const std::function<unsigned(int, int)>& color) {
  std::string b = "\x02";  // codes of 3 bits: clear 4, end 5
  std::string datos;
  std::uint32_t bits = 0;
  int cuantos = 0;
  const auto codigo = [&](unsigned c) {
    bits |= c << cuantos;
    cuantos += 3;
    while (cuantos >= 8) {
      datos += static_cast<char>(bits & 0xFF);
      bits >>= 8;
      cuantos -= 8;
    }
  };
  // A clear code before every two literals keeps the codes at 3 bits.
  int n = 0;
  for (int y = 0; y < alto; ++y)
    for (int x = 0; x < ancho; ++x) {
      if (n++ % 2 == 0) codigo(4);
      codigo(color(x, y));
    }
  codigo(5);
  if (cuantos > 0) datos += static_cast<char>(bits & 0xFF);
  for (std::size_t i = 0; i < datos.size(); i += 255) {
    const std::string trozo = datos.substr(i, 255);
    b += static_cast<char>(trozo.size());
    b += trozo;
  }
  b += '\0';
  return b;
}

std::string bytesGif(int ancho, int alto) {
  std::string b = "GIF89a";
  le16(b, static_cast<unsigned>(ancho));
  le16(b, static_cast<unsigned>(alto));
  b += "\xF1";  // a global table of 4 colours
  b += std::string("\x00\x00", 2);
  b += std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12);
  b += ',';
  le16(b, 0), le16(b, 0), le16(b, static_cast<unsigned>(ancho)), le16(b, static_cast<unsigned>(alto));
  b += '\0';
  b += datosGif(ancho, alto, [](int x, int y) { return static_cast<unsigned>(indice(x, y)); });
  b += ';';
  return b;
}

std::string bytesBmpRle(int ancho, int alto) {
  std::string datos;
  for (int y = alto - 1; y >= 0; --y) {  // bottom row first
    for (int x = 0; x < ancho; x += 8) {
      datos += static_cast<char>(std::min(8, ancho - x));
      datos += static_cast<char>(indice(x, y));
    }
    datos += std::string("\x00\x00", 2);
  }
  datos += std::string("\x00\x01", 2);
  const std::string paleta("\x00\x00\xFF\x00\x00\xFF\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\x00", 16);
  std::string b = "BM";
  le32(b, static_cast<std::uint32_t>(14 + 40 + paleta.size() + datos.size()));
  le32(b, 0);
  le32(b, static_cast<std::uint32_t>(14 + 40 + paleta.size()));
  le32(b, 40);
  le32(b, static_cast<std::uint32_t>(ancho));
  le32(b, static_cast<std::uint32_t>(alto));
  le16(b, 1);
  le16(b, 8);
  le32(b, 1);  // RLE8
  le32(b, static_cast<std::uint32_t>(datos.size()));
  le32(b, 2835), le32(b, 2835), le32(b, 4), le32(b, 0);
  return b + paleta + datos;
}

std::string bytesBmpRleRelleno(int ancho, int alto, bool cuatroBits) {
  const int relleno = cuatroBits ? (ancho + 7) / 8 * 8 : (ancho + 3) / 4 * 4;
  std::string datos;
  for (int y = alto - 1; y >= 0; --y) {  // bottom row first
    for (int x = 0; x < ancho; x += 8) {
      // The last run covers the padding too, in the colour of the row's last pixels.
      const int largo = x + 8 >= ancho ? relleno - x : 8;
      const int c = indice(x, y);
      datos += static_cast<char>(largo);
      datos += static_cast<char>(cuatroBits ? c << 4 | c : c);
    }
    datos += std::string("\x00\x00", 2);
  }
  datos += std::string("\x00\x01", 2);
  // A colour table of 4 colours at 8 bits, of 16 (the first 4 used) at 4.
  std::string paleta("\x00\x00\xFF\x00\x00\xFF\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\x00", 16);
  if (cuatroBits) paleta.resize(64, '\0');
  std::string b = "BM";
  le32(b, static_cast<std::uint32_t>(14 + 40 + paleta.size() + datos.size()));
  le32(b, 0);
  le32(b, static_cast<std::uint32_t>(14 + 40 + paleta.size()));
  le32(b, 40);
  le32(b, static_cast<std::uint32_t>(ancho));
  le32(b, static_cast<std::uint32_t>(alto));
  le16(b, 1);
  le16(b, cuatroBits ? 4 : 8);
  le32(b, cuatroBits ? 2 : 1);  // RLE4 or RLE8
  le32(b, static_cast<std::uint32_t>(datos.size()));
  le32(b, 2835), le32(b, 2835), le32(b, cuatroBits ? 16 : 4), le32(b, 0);
  return b + paleta + datos;
}

std::vector<ImagenHecha> gifsYBmps() {
  const std::string gif = bytesGif(64, 48), rle = bytesBmpRle(64, 48);
  const std::string bmp = deUnColor(64, 48, QColor(30, 120, 200), "BMP");
  std::string gifCodigoMalo = gif;
  // The first literal after the first clear code turned into a code not defined yet (7).
  gifCodigoMalo[gif.find(std::string("\x02", 1), 13 + 12) + 2] = static_cast<char>(0x3C);
  std::string gifCorto = gif;
  // Its end code early: the data ends with pixels missing.
  {
    const std::size_t datos = gif.find(std::string("\x02", 1), 13 + 12) + 1;
    gifCorto = gif.substr(0, datos) + std::string("\x01\x2C\x00;", 4);  // clear (4), end (5)
  }
  std::string rleFuera = rle;
  rleFuera[14 + 40 + 16] = '\x7F';  // a run of 127 pixels in a row of 64
  // The plain BMP with another compression or bit count in its header (compression at 30, bits
  // at 28).
  const auto cambiado = [&bmp](std::uint32_t compresion, unsigned bits) {
    std::string b = bmp;
    b[28] = static_cast<char>(bits);
    for (int i = 0; i < 4; ++i) b[30 + i] = static_cast<char>(compresion >> (8 * i));
    return b;
  };
  // The plain BMP with an information header of `tamano` bytes: the 40 of the usual one and what
  // the longer ones add (colour masks, colour space) zeroed.
  const auto conCabecera = [&bmp](std::uint32_t tamano) {
    std::string b = bmp.substr(0, 54) + std::string(tamano - 40, '\0') + bmp.substr(54);
    for (const auto& [en, valor] : {std::pair{2u, static_cast<std::uint32_t>(b.size())}, {10u, 14 + tamano}, {14u, tamano}})
      for (unsigned i = 0; i < 4; ++i) b[en + i] = static_cast<char>(valor >> (8 * i));
    return b;
  };
  // Without the end-of-row and end-of-picture codes that close the last row.
  const auto sinCierre = [](const std::string& rle) { return rle.substr(0, rle.size() - 4); };
  std::string rleRelleno = bytesBmpRleRelleno(61, 48, false);
  // The last run of the first row (61 pixels, padded to 64: eight runs) one pixel past the padding.
  std::string rleTrasRelleno = rleRelleno;
  rleTrasRelleno[14 + 40 + 16 + 7 * 2] = '\x09';
  return {
      {"entera.gif", gif, false},
      {"sin_final.gif", gif.substr(0, gif.size() - 1), false},  // every block whole
      {"cortada.gif", gif.substr(0, gif.size() / 2), true},
      {"codigo_malo.gif", gifCodigoMalo, true},
      {"corta.gif", gifCorto, true},
      {"entera.bmp", bmp, false},
      {"cortada.bmp", bmp.substr(0, bmp.size() - 100), true},
      {"rle.bmp", rle, false},
      {"cortada_rle.bmp", rle.substr(0, rle.size() / 2), true},
      {"fuera_rle.bmp", rleFuera, true},
      {"rle8_61.bmp", rleRelleno, false},
      {"rle8_62.bmp", bytesBmpRleRelleno(62, 48, false), false},
      {"rle4_61.bmp", bytesBmpRleRelleno(61, 48, true), false},
      {"rle4_63.bmp", bytesBmpRleRelleno(63, 48, true), false},
      {"rle8_tras_relleno.bmp", rleTrasRelleno, true},
      {"rle8_sin_cierre.bmp", sinCierre(rleRelleno), false},
      {"rle4_sin_cierre.bmp", sinCierre(bytesBmpRleRelleno(63, 48, true)), false},
      {"rle8_sin_fin.bmp", rleRelleno.substr(0, rleRelleno.size() - 2), false},
      // The last row's last run missing as well.
      {"rle8_fila_sin_acabar.bmp", sinCierre(rleRelleno).substr(0, rleRelleno.size() - 6), true},
      // Information headers of 52 and 56 bytes no reader the editor uses shows; of 108 bytes, whole.
      {"cabecera52.bmp", conCabecera(52), true},
      {"cabecera56.bmp", conCabecera(56), true},
      {"cabecera108.bmp", conCabecera(108), false},
      {"jpeg_en_bmp.bmp", cambiado(4, 24), true},
      {"png_en_bmp.bmp", cambiado(5, 24), true},
      {"compresion_6.bmp", cambiado(6, 16), true},
      {"compresion_99.bmp", cambiado(99, 24), true},
      {"siete_bits.bmp", cambiado(0, 7), true},
  };
}

std::vector<std::size_t> barridosJpeg(const std::string& jpeg) {
  std::vector<std::size_t> r;
  // In scan data a byte 0xFF is followed by 0x00 or a restart marker: "FF DA" is a marker.
  for (std::size_t en = jpeg.find("\xFF\xDA"); en != std::string::npos; en = jpeg.find("\xFF\xDA", en + 2))
    r.push_back(en);
  return r;
}

namespace {

std::string fotoCodificada(const herramientas::CodificacionJpeg& codificacion) {
  const fs::path ruta = fs::temp_directory_path() / ("codificada-" + std::to_string(::getpid()) + ".jpg");
  herramientas::escribir_foto_codificada(ruta, 640, 480, codificacion);
  std::string bytes = leerTexto(ruta);
  fs::remove(ruta);
  return bytes;
}

// The first `porCiento` of the bytes, closed with an end marker.
std::string cortadaConFinEn(const std::string& b, int porCiento) {
  return b.substr(0, b.size() * static_cast<std::size_t>(porCiento) / 100) + "\xFF\xD9";
}

// Where the data of the scan at `barrido` begins and ends: up to the next scan, the last one up
// to the file's end marker.
std::pair<std::size_t, std::size_t> datosDe(const std::string& b, std::size_t barrido) {
  const std::size_t datos = barrido + 2 + ((static_cast<unsigned char>(b[barrido + 2]) << 8) |
                                           static_cast<unsigned char>(b[barrido + 3]));
  const std::size_t fin = b.find("\xFF\xDA", datos);
  return {datos, fin == std::string::npos ? b.size() - 2 : fin};
}

// A marker written over the middle of the data of the scan at `barrido`.
std::string marcadorEnDatos(std::string b, std::size_t barrido, char marcador) {
  const auto [datos, fin] = datosDe(b, barrido);
  const std::size_t medio = datos + (fin - datos) / 2;
  b[medio] = '\xFF';
  b[medio + 1] = marcador;
  return b;
}

// One bit turned at 45% of the data of the scan at `barrido` (in a byte that neither is nor
// follows nor becomes 0xFF).
std::string bitCambiado(std::string b, std::size_t barrido) {
  const auto [datos, fin] = datosDe(b, barrido);
  std::size_t en = datos + (fin - datos) * 45 / 100;
  while (b[en] == '\xFF' || b[en - 1] == '\xFF' || b[en] == '\xEF') ++en;
  b[en] = static_cast<char>(b[en] ^ 0x10);
  return b;
}

// The scan at `barrido` without the last 30% of its data, the scans after it kept.
// `relleno` put before every marker after the first scan whose code `antes` accepts.
std::string rellenaAntesDe(const std::string& b, const std::string& relleno, bool (*antes)(unsigned char)) {
  const std::size_t primero = barridosJpeg(b).at(0);
  std::string r = b.substr(0, primero + 2);
  for (std::size_t i = primero + 2; i < b.size(); ++i) {
    const bool marcador = static_cast<unsigned char>(b[i]) == 0xFF && i + 1 < b.size() &&
                          static_cast<unsigned char>(b[i - 1]) != 0xFF && antes(static_cast<unsigned char>(b[i + 1]));
    if (marcador) r += relleno;
    r += b[i];
  }
  return r;
}
bool esReinicio(unsigned char c) { return c >= 0xD0 && c <= 0xD7; }
bool noEsReinicio(unsigned char c) { return c != 0 && c != 0xFF && !esReinicio(c); }

std::string sinCola(const std::string& b, std::size_t barrido) {
  const auto [datos, fin] = datosDe(b, barrido);
  std::size_t corte = datos + (fin - datos) * 7 / 10;
  if (b[corte - 1] == '\xFF') --corte;  // a stuffed byte's pair
  return b.substr(0, corte) + b.substr(fin);
}

}  // namespace

namespace {

// A marker segment: its marker, its length (counting itself) and its data.
std::string segmento(char marcador, const std::string& datos) {
  const std::size_t largo = datos.size() + 2;
  return std::string("\xFF") + marcador + static_cast<char>(largo >> 8) + static_cast<char>(largo & 0xFF) + datos;
}

// The segments of `bytes` bytes in all, each `cabecera` then filler, none beyond 64 KiB.
std::string segmentos(char marcador, std::size_t bytes, const std::function<std::string(int)>& cabecera) {
  std::string r;
  for (int n = 0; r.size() < bytes; ++n) {
    const std::string c = cabecera(n);
    const std::size_t relleno = std::min<std::size_t>(65533 - c.size(), std::max<std::size_t>(bytes - r.size(), 4 + c.size()) - 4 - c.size());
    r += segmento(marcador, c + std::string(relleno, 'm'));
  }
  return r;
}

}  // namespace

std::string conMetadatos(const std::string& jpeg, std::size_t bytes, Metadatos clase) {
  if (bytes == 0) return jpeg;
  std::string m;
  if (clase == Metadatos::ExifYXmp) {
    // The EXIF block first, its thumbnail a JPEG of its own (start, frame and end markers inside
    // the block), then the XMP packet and its extension.
    m = segmento('\xE1', std::string("Exif\0\0II*\0\x08\0\0\0\0\0\0\0\0\0", 20) +
                            deUnColor(160, 120, QColor(200, 40, 40), "JPG"));
    m += segmentos('\xE1', bytes > m.size() ? bytes - m.size() : 0, [](int n) {
      return n == 0 ? std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">", 67)
                    : std::string("http://ns.adobe.com/xmp/extension/\0", 35) + std::string(32, 'A') + std::string(8, '\0');
    });
  } else {
    m = segmentos('\xE2', bytes, [](int n) {
      return std::string("ICC_PROFILE\0", 12) + static_cast<char>(n + 1) + static_cast<char>(0);
    });
  }
  return jpeg.substr(0, 2) + m + jpeg.substr(2);
}

std::vector<ImagenHecha> jpegsCodificados() {
  using herramientas::CodificacionJpeg;
  const std::string base = fotoCodificada({}), progresiva = fotoCodificada({.progresiva = true}),
                    aritmetica = fotoCodificada({.aritmetica = true}),
                    progresivaAritmetica = fotoCodificada({.progresiva = true, .aritmetica = true}),
                    aparte = fotoCodificada({.componentesAparte = true}),
                    aparteAritmetica = fotoCodificada({.aritmetica = true, .componentesAparte = true}),
                    aritmeticaReinicios = fotoCodificada({.aritmetica = true, .reinicios = true}),
                    reinicios = fotoCodificada({.reinicios = true}),
                    progresivaReinicios = fotoCodificada({.progresiva = true, .reinicios = true});
  const auto ceros = [](std::size_t n) { return std::string(n, '\0'); };
  // The last scan again, `veces` times, before the end marker.
  const auto repetida = [](const std::string& b, int veces) {
    const std::size_t ultimo = barridosJpeg(b).back(), fin = b.size() - 2;
    std::string r = b.substr(0, fin);
    for (int i = 0; i < veces; ++i) r += b.substr(ultimo, fin - ultimo);
    return r + "\xFF\xD9";
  };
  const auto sinFin = [](const std::string& b) { return b.substr(0, b.size() - 2); };
  // The scans before the one at `barrido`, closed with an end marker.
  const auto hasta = [](const std::string& b, std::size_t barrido) { return b.substr(0, barrido) + "\xFF\xD9"; };
  const std::vector<std::size_t> p = barridosJpeg(progresiva), pa = barridosJpeg(progresivaAritmetica),
                                 a = barridosJpeg(aparte), aa = barridosJpeg(aparteAritmetica);
  return {
      {"aritmetica_cortada30.jpg", cortadaConFinEn(aritmetica, 30), true},
      {"aritmetica_cortada60.jpg", cortadaConFinEn(aritmetica, 60), true},
      {"aritmetica_cortada90.jpg", cortadaConFinEn(aritmetica, 90), true},
      {"aritmetica_fin_en_datos.jpg", marcadorEnDatos(aritmetica, barridosJpeg(aritmetica)[0], '\xD9'), true},
      {"aritmetica_rst_en_datos.jpg", marcadorEnDatos(aritmetica, barridosJpeg(aritmetica)[0], '\xD3'), true},
      {"aritmetica_app_en_datos.jpg", marcadorEnDatos(aritmetica, barridosJpeg(aritmetica)[0], '\xE5'), true},
      {"progresiva_un_barrido.jpg", hasta(progresiva, p[1]), true},
      {"progresiva_sin_el_ultimo.jpg", hasta(progresiva, p.back()), true},
      {"progresiva_aritmetica_sin_el_ultimo.jpg", hasta(progresivaAritmetica, pa.back()), true},
      {"progresiva_aritmetica_cortada60.jpg", cortadaConFinEn(progresivaAritmetica, 60), true},
      {"progresiva_aritmetica_fin_en_el_ultimo.jpg", marcadorEnDatos(progresivaAritmetica, pa.back(), '\xD9'), true},
      {"aparte_sin_el_ultimo.jpg", hasta(aparte, a.back()), true},
      {"aparte_aritmetica_sin_el_ultimo.jpg", hasta(aparteAritmetica, aa.back()), true},
      // Huffman-coded: a turned bit after which the scan decodes to its end before its data
      // does; the scan padded with zeros before its end marker, as encoders pad it.
      {"bit_cambiado.jpg", bitCambiado(base, barridosJpeg(base)[0]), true},
      {"relleno_de_ceros.jpg", sinFin(base) + std::string(64, '\0') + "\xFF\xD9", false},
      {"sin_fin.jpg", sinFin(base), false},
      {"progresiva_sin_fin.jpg", sinFin(progresiva), false},
      {"aritmetica_sin_fin.jpg", sinFin(aritmetica), false},
      {"progresiva_aritmetica_sin_fin.jpg", sinFin(progresivaAritmetica), false},
      {"aparte_aritmetica_sin_fin.jpg", sinFin(aparteAritmetica), false},
      {"aritmetica_mitad_lisa.jpg", fotoCodificada({.aritmetica = true, .mitadLisa = true}), false},
      // Damage only the decoder's reading on to the end marker, or the blocks decoded past a
      // scan's data, tell.
      {"aritmetica_bit_cambiado.jpg", bitCambiado(aritmetica, barridosJpeg(aritmetica)[0]), true},
      {"aritmetica_ruido.jpg", sobrescrita(aritmetica, true), true},
      {"aritmetica_ceros.jpg", sobrescrita(aritmetica, false), true},
      {"progresiva_aritmetica_primero_sin_cola.jpg", sinCola(progresivaAritmetica, pa[0]), true},
      {"progresiva_aritmetica_tercero_sin_cola.jpg", sinCola(progresivaAritmetica, pa[2]), true},
      // A restart marker after every row of MCUs: each interval's data judged on its own.
      {"progresiva_reinicios.jpg", fotoCodificada({.progresiva = true, .reinicios = true}), false},
      {"aritmetica_reinicios.jpg", aritmeticaReinicios, false},
      {"aritmetica_reinicios_bit_cambiado.jpg", bitCambiado(aritmeticaReinicios, barridosJpeg(aritmeticaReinicios)[0]),
       true},
      // Smooth gradients, whose arithmetic-coded scans end long before their blocks do.
      {"aritmetica_degradado.jpg", fotoCodificada({.aritmetica = true, .degradado = true}), false},
      {"progresiva_aritmetica_degradado.jpg", fotoCodificada({.progresiva = true, .aritmetica = true, .degradado = true}),
       false},
      // The frame header beyond the first 64 KiB: at 72,351 bytes behind an EXIF block with its
      // thumbnail and XMP, at 70 KB behind an ICC profile.
      {"metadatos_72k.jpg", conMetadatos(base, 72351 - base.find("\xFF\xC0"), Metadatos::ExifYXmp), false},
      {"perfil_icc_70k.jpg", conMetadatos(base, 70000, Metadatos::PerfilIcc), false},
      // Huffman-coded data padded with zeros before its restart markers and after its scans, as
      // encoders pad it: the same pixels; other bytes there are data left over.
      {"reinicios_1_cero.jpg", rellenaAntesDe(reinicios, ceros(1), esReinicio), false},
      {"reinicios_2_ceros.jpg", rellenaAntesDe(reinicios, ceros(2), esReinicio), false},
      {"reinicios_7_ceros.jpg", rellenaAntesDe(reinicios, ceros(7), esReinicio), false},
      {"reinicios_16_ceros.jpg", rellenaAntesDe(reinicios, ceros(16), esReinicio), false},
      {"progresiva_reinicios_3_ceros.jpg", rellenaAntesDe(progresivaReinicios, ceros(3), esReinicio), false},
      {"progresiva_1_cero_tras_barridos.jpg", rellenaAntesDe(progresiva, ceros(1), noEsReinicio), false},
      {"progresiva_2_ceros_tras_barridos.jpg", rellenaAntesDe(progresiva, ceros(2), noEsReinicio), false},
      {"progresiva_9_ceros_tras_barridos.jpg", rellenaAntesDe(progresiva, ceros(9), noEsReinicio), false},
      {"reinicios_bytes_de_mas.jpg", rellenaAntesDe(reinicios, "\x5A", esReinicio), true},
      {"progresiva_bytes_de_mas.jpg", rellenaAntesDe(progresiva, "\x01\x00", noEsReinicio), true},
      // A scan given again: a progressive one's last, a sequential component's.
      {"progresiva_ultimo_repetido.jpg", repetida(progresiva, 3), true},
      {"aparte_ultimo_repetido.jpg", repetida(aparte, 1), true},
      {"progresiva_aritmetica_mitad_lisa.jpg", fotoCodificada({.progresiva = true, .aritmetica = true, .mitadLisa = true}),
       false},
  };
}

namespace {

std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char b : bytes) {
    c ^= static_cast<unsigned char>(b);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

std::string trozoPng(const std::string& tipo, const std::string& datos) {
  std::string b;
  for (int i = 3; i >= 0; --i) b += static_cast<char>(datos.size() >> (8 * i));
  const std::uint32_t crc = crc32(tipo + datos);
  b += tipo + datos;
  for (int i = 3; i >= 0; --i) b += static_cast<char>(crc >> (8 * i));
  return b;
}

}  // namespace

void crearPngConTextos(const fs::path& ruta, int ancho, int alto, int textos) {
  QImage ruido(ancho, alto, QImage::Format_RGB32);
  for (int y = 0; y < alto; ++y)
    for (int x = 0; x < ancho; ++x) ruido.setPixel(x, y, qRgb(x * 37 % 256, y * 91 % 256, (x * y) % 256));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(ruido.save(&buffer, "PNG"));
  // qCompress gives a zlib stream after 4 bytes of length.
  const QByteArray comprimido = qCompress(QByteArray(7'500'000, 'a'), 9).mid(4);
  const std::string zlib(comprimido.constData(), static_cast<std::size_t>(comprimido.size()));
  std::string trozos = trozoPng("iCCP", std::string("perfil\0\0", 8) + zlib);
  for (int i = 0; i < textos; ++i) trozos += trozoPng("zTXt", std::string("Comment\0\0", 9) + zlib);
  std::string bytes = png.toStdString();
  const std::size_t trasCabecera = 8 + 25;  // the signature and IHDR
  escribirTexto(ruta, bytes.substr(0, trasCabecera) + trozos + bytes.substr(trasCabecera));
}

std::vector<FotoCamara> fotosCamara(const fs::path& carpeta) {
  std::vector<FotoCamara> fotos;
  for (const auto& [ancho, alto] : {std::pair{8192, 5464}, {8192, 8192}, {16384, 4096}}) {
    const fs::path ruta = carpeta / ("foto_" + std::to_string(ancho) + "x" + std::to_string(alto) + ".jpg");
    crearFotoCamara(ruta, ancho, alto);
    fotos.push_back({ruta, ancho, alto});
  }
  return fotos;
}

bool muestraReducida(const QLabel& caja) {
  const QPixmap p = caja.pixmap();
  return !p.isNull() && p.width() <= caja.width() && p.height() <= caja.height();
}

QSize tamanoImagen(const fs::path& ruta) { return QImageReader(QString::fromStdString(ruta.string())).size(); }

QByteArray formatoImagen(const fs::path& ruta) {
  QImageReader r(QString::fromStdString(ruta.string()));
  r.setDecideFormatFromContent(true);
  return r.format();
}

void escribirTexto(const fs::path& ruta, const std::string& texto) {
  fs::create_directories(ruta.parent_path());
  std::ofstream(ruta, std::ios::binary) << texto;
}

std::string leerTexto(const fs::path& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void EditorAbierto::SetUp() {
  entorno.ajustes.writeText("Tolvane2.0", "ocultarAyudaInicio", "1");
  editor::registrarVentanasEditor();
  ASSERT_TRUE(editor::Main(entorno.servicios()));
}

ado::Conexion& EditorAbierto::base() { return editor::estado().conexion; }

ado::Valor EditorAbierto::valor(const std::string& sql, const ado::Parametros& parametros) {
  ado::Recordset rs;
  rs.abrir(sql, base(), parametros);
  return rs.eof() ? ado::Valor() : rs.campo(0);
}

long EditorAbierto::cuenta(const std::string& sql, const ado::Parametros& parametros) {
  return static_cast<long>(valor(sql, parametros).entero());
}

std::vector<QString> EditorAbierto::textos() const {
  std::vector<QString> r;
  for (const auto& m : entorno.dialogos.mensajes) r.push_back(m.texto);
  return r;
}

QString EditorAbierto::w(int palabra) const { return editor::palabra(palabra); }

std::vector<QString> EditorAbierto::abiertos() const {
  std::vector<QString> r;
  for (QWidget* v : editor::formularios_abiertos()) r.push_back(v->objectName());
  return r;
}

void EditorAbierto::insertarEmpresa(std::int64_t numero, const std::string& nombre, const std::string& logo) {
  base().ejecutar("INSERT INTO datosEmpresa (Nempresa, Tempresa, Tlogo) VALUES (?, ?, ?)",
                  {ado::Valor(numero), ado::Valor(nombre), logo.empty() ? ado::Valor() : ado::Valor(logo)});
}

void EditorAbierto::insertarCatalogo(std::int64_t numero, const std::string& nombre, std::int64_t empresa,
                                     const std::string& fecha, const std::string& portada, const std::string& estilo,
                                     const std::string& idioma) {
  base().ejecutar(
      "INSERT INTO datosCatalogo (Ncatalog, Tcatalog, Falta, Nempresa, Tidioma, Testilo, Mcatalog, Timagen) "
      "VALUES (?, ?, ?, ?, ?, ?, '', ?)",
      {ado::Valor(numero), ado::Valor(nombre), ado::Valor(fecha), ado::Valor(empresa), ado::Valor(idioma),
       ado::Valor(estilo), portada.empty() ? ado::Valor() : ado::Valor(portada)});
}

void EditorAbierto::procesar() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace prueba
