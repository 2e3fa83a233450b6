/*
 * Writes test pictures of any size to disk. JPEGs go through libjpeg in codificar, which is driven
 * by a set of Opciones and a row generator (conGrano, degradado or a lambda). 16-bit PNGs go
 * through libpng. BMPs and GIFs are assembled byte by byte with le16/le32, crear and poner. Two
 * functions edit a JPEG already on disk: one inserts an Exif orientation block and one rewrites
 * the frame size. Failures raise std::runtime_error.
 */
#include "tools/fotos_prueba/FotosPrueba.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
// jpeglib.h needs the C library's FILE and size_t declared first.
#include <jpeglib.h>
#include <png.h>

namespace herramientas {
namespace {

namespace fs = std::filesystem;

struct CerrarArchivo {
  // Deleter for unique_ptr; unique_ptr never calls it on a null FILE*.
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// How `codificar` encodes: progressive (every component at full resolution, unless
// `muestreoCamara` keeps the camera's 4:2:0), arithmetic codes, one sequential scan per
// component; four components are CMYK when `cmyk` says so, else components of no colour space;
// a restart marker after every row of MCUs.
struct Opciones {
  bool progresivo = false;
  bool aritmetico = false;
  bool componentesAparte = false;
  bool muestreoCamara = false;
  bool cmyk = false;
  bool reinicios = false;
};

// Encodes `alto` rows of `componentes` samples each, made by `fila`, into the file.
void codificar(const fs::path& ruta, int ancho, int alto, int componentes, const Opciones& o,
               const std::function<void(int, std::vector<JSAMPLE>&)>& fila) {
  if (!ruta.parent_path().empty()) fs::create_directories(ruta.parent_path());
  // The file closes when archivo leaves scope, which is after jpeg_destroy_compress.
  const std::unique_ptr<std::FILE, CerrarArchivo> archivo(std::fopen(ruta.c_str(), "wb"));
  if (!archivo) throw std::runtime_error("Cannot write " + ruta.string());
  jpeg_compress_struct info{};
  jpeg_error_mgr errores{};
  info.err = jpeg_std_error(&errores);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, archivo.get());
  info.image_width = static_cast<JDIMENSION>(ancho);
  info.image_height = static_cast<JDIMENSION>(alto);
  info.input_components = componentes;
  // Three components are RGB and one is greyscale; four are CMYK only when o.cmyk is set. The
  // colour space must be set before jpeg_set_defaults, which reads it.
  info.in_color_space = componentes == 3 ? JCS_RGB : componentes == 1 ? JCS_GRAYSCALE : o.cmyk ? JCS_CMYK : JCS_UNKNOWN;
  jpeg_set_defaults(&info);
  if (o.cmyk) jpeg_set_colorspace(&info, JCS_CMYK);
  // Quality 80, forcing baseline-compatible quantisation tables.
  jpeg_set_quality(&info, 80, TRUE);
  info.arith_code = o.aritmetico ? TRUE : FALSE;
  // A restart interval of one MCU row.
  if (o.reinicios) info.restart_in_rows = 1;
  if (o.progresivo) {
    if (!o.muestreoCamara)
      for (int c = 0; c < componentes; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_simple_progression(&info);
  }
  // Sequential scans of one component each: the script lives until the encoder is done.
  std::vector<jpeg_scan_info> barridos;
  if (o.componentesAparte) {
    // Each entry holds one component, the full spectrum 0..63 and no successive approximation. Set
    // after jpeg_simple_progression, this script replaces the one that call made.
    for (int c = 0; c < componentes; ++c) barridos.push_back({1, {c, 0, 0, 0}, 0, 63, 0, 0});
    info.scan_info = barridos.data();
    info.num_scans = static_cast<int>(barridos.size());
  }
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> muestras(static_cast<std::size_t>(ancho) * static_cast<std::size_t>(componentes));
  while (info.next_scanline < info.image_height) {
    // next_scanline goes up by one with each jpeg_write_scanlines call, so fila is asked for rows
    // 0..alto-1 in order.
    fila(static_cast<int>(info.next_scanline), muestras);
    JSAMPROW r = muestras.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
}

// A gradient under fine noise, as a camera's sensor gives it; from row `liso` on, one flat colour.
std::function<void(int, std::vector<JSAMPLE>&)> conGrano(int ancho, int liso = std::numeric_limits<int>::max()) {
  // The mutable capture keeps the noise state between calls, so the grain carries on from row to
  // row instead of repeating.
  return [ancho, liso, ruido = std::uint32_t{2463534242u}](int y, std::vector<JSAMPLE>& m) mutable {
    if (y >= liso) {
      // Every sample of the flat rows is 90.
      std::fill(m.begin(), m.end(), JSAMPLE{90});
      return;
    }
    for (int x = 0; x < ancho; ++x) {
      // A xorshift step; its low 4 bits minus 8 give grain from -8 to 7.
      ruido ^= ruido << 13, ruido ^= ruido >> 17, ruido ^= ruido << 5;
      const int grano = static_cast<int>(ruido & 15) - 8;
      // Red rises across the row (about 127 at mid-width), green cycles through 120..135 in 16-row
      // bands, and blue stays near 200. Three samples per pixel are assumed.
      m[3 * static_cast<std::size_t>(x)] = static_cast<JSAMPLE>(std::clamp(x * 255 / ancho + grano, 0, 255));
      m[3 * static_cast<std::size_t>(x) + 1] = static_cast<JSAMPLE>(std::clamp(120 + (y & 15) + grano, 0, 255));
      m[3 * static_cast<std::size_t>(x) + 2] = static_cast<JSAMPLE>(200 + grano);
    }
  };
}

// Red at the top to blue at the bottom, without grain.
std::function<void(int, std::vector<JSAMPLE>&)> degradado(int alto) {
  return [alto](int y, std::vector<JSAMPLE>& m) {
    // With alto 5, blue is 0, 63, 127, 191 and 255 down the rows, and red is 255 minus that.
    const int azul = alto > 1 ? y * 255 / (alto - 1) : 0;
    for (std::size_t i = 0; i < m.size(); i += 3) {
      m[i] = static_cast<JSAMPLE>(255 - azul);
      m[i + 1] = 0;
      m[i + 2] = static_cast<JSAMPLE>(azul);
    }
  };
}

std::string leer(const fs::path& ruta) {
  std::ifstream entrada(ruta, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(entrada), {});
}

void escribir(const fs::path& ruta, const std::string& bytes) {
  std::ofstream salida(ruta, std::ios::binary | std::ios::trunc);
  salida << bytes;
  // flush() returns the stream, so a failed write or open shows up as a false stream state.
  if (!salida.flush()) throw std::runtime_error("Cannot write " + ruta.string());
}

// libpng error handlers must not return normally; this one throws, which unwinds out of the libpng
// call.
[[noreturn]] void fallarPng(png_structp, png_const_charp mensaje) { throw std::runtime_error(mensaje); }

}  // namespace

void escribir_png_16(const fs::path& ruta, int ancho, int alto, bool entrelazada) {
  if (!ruta.parent_path().empty()) fs::create_directories(ruta.parent_path());
  const std::unique_ptr<std::FILE, CerrarArchivo> archivo(std::fopen(ruta.c_str(), "wb"));
  if (!archivo) throw std::runtime_error("Cannot write " + ruta.string());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fallarPng, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // The deleter captures png and info by reference, so it destroys both structures on every exit
  // from here on, including throws. If png is null, unique_ptr skips the deleter.
  const std::unique_ptr<void, std::function<void(void*)>> liberar(
      png, [&](void*) { png_destroy_write_struct(&png, &info); });
  if (!info) throw std::runtime_error("No PNG encoder");
  png_init_io(png, archivo.get());
  // Each row differs from the one above by the same step: quick to write and to read.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  // 16-bit RGB: 6 bytes per pixel, as the row buffer is sized.
  png_set_IHDR(png, info, static_cast<png_uint_32>(ancho), static_cast<png_uint_32>(alto), 16, PNG_COLOR_TYPE_RGB,
               entrelazada ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Each pass of an interlaced picture walks every row again.
  const int pasadas = png_set_interlace_handling(png);
  std::vector<png_byte> fila(static_cast<std::size_t>(ancho) * 6);
  for (int i = 0; i < pasadas * alto; ++i) {
    const int y = i % alto;
    for (int x = 0; x < ancho; ++x) {
      // Big-endian samples: red across, green down, blue fixed.
      const unsigned rojo = static_cast<unsigned>(std::int64_t{x} * 65535 / ancho);
      const unsigned verde = static_cast<unsigned>(std::int64_t{y} * 65535 / alto);
      png_byte* p = &fila[static_cast<std::size_t>(x) * 6];
      p[0] = static_cast<png_byte>(rojo >> 8), p[1] = static_cast<png_byte>(rojo);
      p[2] = static_cast<png_byte>(verde >> 8), p[3] = static_cast<png_byte>(verde);
      // Blue is 0x8000 in every pixel.
      p[4] = 0x80, p[5] = 0;
    }
    png_write_row(png, fila.data());
  }
  png_write_end(png, nullptr);
}

namespace {

void le16(std::string& b, unsigned v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
void le32(std::string& b, std::uint32_t v) {
  // The low half first, so the 32-bit value is little-endian.
  le16(b, v & 0xFFFF);
  le16(b, v >> 16);
}

std::unique_ptr<std::FILE, CerrarArchivo> crear(const fs::path& ruta) {
  if (!ruta.parent_path().empty()) fs::create_directories(ruta.parent_path());
  // Opens with the same folder creation and error message as the PNG writer.
  std::unique_ptr<std::FILE, CerrarArchivo> f(std::fopen(ruta.c_str(), "wb"));
  if (!f) throw std::runtime_error("Cannot write " + ruta.string());
  return f;
}

void poner(std::FILE* f, const std::string& bytes, const fs::path& ruta) {
  // A short write is treated as failure.
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) throw std::runtime_error("Cannot write " + ruta.string());
}

}  // namespace

void escribir_bmp(const fs::path& ruta, int ancho, int alto) {
  const auto f = crear(ruta);
  // Rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, padded to 18. Width 8192
  // gives 24576, for a file of 54 + 24576·8192 = 201,326,646 bytes.
  const std::uint32_t fila = (static_cast<std::uint32_t>(ancho) * 3 + 3) / 4 * 4;
  std::string b = "BM";
  // The file header: signature, total size, a reserved field, and pixel data at offset 54 (14 +
  // 40).
  le32(b, 54 + fila * static_cast<std::uint32_t>(alto));
  // A 40-byte info header. The positive height means rows are stored bottom-up, so the first row
  // written is the bottom of the picture.
  le32(b, 0), le32(b, 54), le32(b, 40), le32(b, static_cast<std::uint32_t>(ancho)), le32(b, static_cast<std::uint32_t>(alto));
  // One plane, 24 bits per pixel, no compression, then the image size.
  le16(b, 1), le16(b, 24);
  le32(b, 0), le32(b, fila * static_cast<std::uint32_t>(alto)), le32(b, 2835), le32(b, 2835), le32(b, 0), le32(b, 0);
  poner(f.get(), b, ruta);
  // Padding bytes past 3·ancho are set to zero once and never touched again.
  std::string pixeles(fila, '\0');
  for (int y = 0; y < alto; ++y) {
    for (int x = 0; x < ancho; ++x) {
      char* p = &pixeles[3 * static_cast<std::size_t>(x)];
      // Bytes are in blue, green, red order: blue fixed at 200, green from the row, red from the
      // column.
      p[0] = static_cast<char>(200), p[1] = static_cast<char>(y * 255 / alto), p[2] = static_cast<char>(x * 255 / ancho);
    }
    poner(f.get(), pixeles, ruta);
  }
}

void escribir_gif(const fs::path& ruta, int ancho, int alto) {
  const auto f = crear(ruta);
  std::string b = "GIF89a";
  le16(b, static_cast<unsigned>(ancho)), le16(b, static_cast<unsigned>(alto));
  b += std::string("\xF1\x00\x00", 3);  // a global table of 4 colours
  b += std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12);
  b += ',';
  // The image descriptor: separator, position 0,0, and the full size.
  le16(b, 0), le16(b, 0), le16(b, static_cast<unsigned>(ancho)), le16(b, static_cast<unsigned>(alto));
  b += std::string("\x00\x02", 2);  // no local table; codes of 3 bits: clear 4, end 5
  poner(f.get(), b, ruta);
  // A clear code before every two literals keeps the codes at 3 bits.
  std::string datos;
  std::uint32_t bits = 0;
  int cuantos = 0;
  std::int64_t n = 0;
  const auto codigo = [&](unsigned c) {
    // Codes are packed least significant bit first; each full byte moves into datos and the rest
    // stays in bits.
    bits |= c << cuantos;
    cuantos += 3;
    for (; cuantos >= 8; cuantos -= 8, bits >>= 8) datos += static_cast<char>(bits & 0xFF);
  };
  const auto volcar = [&](bool todo) {
    std::string bloques;
    std::size_t i = 0;
    for (; i < datos.size() && (datos.size() - i >= 255 || todo); i += 255) {
      const std::string trozo = datos.substr(i, 255);
      bloques += static_cast<char>(trozo.size());
      bloques += trozo;
    }
    datos.erase(0, std::min(i, datos.size()));
    poner(f.get(), bloques, ruta);
  };
  for (int y = 0; y < alto; ++y) {
    for (int x = 0; x < ancho; ++x) {
      // n counts pixels over the whole image, so the clear-then-two-literals pattern runs on
      // across row ends.
      if (n++ % 2 == 0) codigo(4);
      // The colour index follows 64-pixel squares in diagonal bands: x 130, y 70 gives (2 + 1) % 4
      // = 3.
      codigo(static_cast<unsigned>((x / 64 + y / 64) % 4));
    }
    volcar(false);
  }
  codigo(5);
  // Any bits left over go out as one last partly filled byte.
  if (cuantos > 0) datos += static_cast<char>(bits & 0xFF);
  volcar(true);
  // A zero-length block ends the image data and ';' ends the file.
  poner(f.get(), std::string("\x00;", 2), ruta);
}

void escribir_jpeg_cmyk(const fs::path& ruta, int ancho, int alto, int c, int m, int y, int k) {
  // Options not named default to false: a baseline JPEG with four CMYK components.
  codificar(ruta, ancho, alto, 4, {.cmyk = true}, [=](int, std::vector<JSAMPLE>& fila) {
    for (std::size_t i = 0; i < fila.size(); i += 4) {
      // Every pixel stores 255 minus each given ink, so ink 0 is written as 255. The row number is
      // ignored.
      fila[i] = static_cast<JSAMPLE>(255 - c), fila[i + 1] = static_cast<JSAMPLE>(255 - m);
      fila[i + 2] = static_cast<JSAMPLE>(255 - y), fila[i + 3] = static_cast<JSAMPLE>(255 - k);
    }
  });
}

void anadir_orientacion_exif(const fs::path& ruta, int orientacion, bool intel) {
  std::string bytes = leer(ruta);
  // The file must start with the JPEG start-of-image marker.
  if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xD8") != 0) throw std::runtime_error("No JPEG");
  // Two bytes in the block's byte order.
  const auto dos = [intel](unsigned v) {
    const char a = static_cast<char>(v >> 8), b = static_cast<char>(v & 0xFF);
    return intel ? std::string{b, a} : std::string{a, b};
  };
  const auto cuatro = [&](unsigned v) { return intel ? dos(v & 0xFFFF) + dos(v >> 16) : dos(v >> 16) + dos(v & 0xFFFF); };
  // One IFD of one entry: the orientation, a SHORT held in its value field.
  const std::string tiff = (intel ? std::string("II") : std::string("MM")) + dos(42) + cuatro(8) + dos(1) +
                           dos(0x0112) + dos(3) + cuatro(1) + dos(static_cast<unsigned>(orientacion)) + dos(0) +
                           cuatro(0);
  const std::string contenido = std::string("Exif\0\0", 6) + tiff;
  // The big-endian segment length counts its own two bytes: a 26-byte TIFF block gives 6 + 26 + 2
  // = 34.
  const std::size_t largo = contenido.size() + 2;
  const std::string app1 = std::string("\xFF\xE1") + static_cast<char>(largo >> 8) + static_cast<char>(largo & 0xFF);
  // The APP1 segment goes right after the start marker, ahead of every other segment.
  bytes.insert(2, app1 + contenido);
  escribir(ruta, bytes);
}

void escribir_foto_camara(const fs::path& ruta, int ancho, int alto) {
  // Default options: a sequential baseline file with libjpeg's default sampling. Green repeats in
  // 16-row bands.
  codificar(ruta, ancho, alto, 3, {}, [ancho](int y, std::vector<JSAMPLE>& m) {
    for (int x = 0; x < ancho; ++x) {
      m[3 * x] = static_cast<JSAMPLE>(x * 255 / ancho);
      m[3 * x + 1] = static_cast<JSAMPLE>(120 + (y & 15));
      m[3 * x + 2] = 200;
    }
  });
}

void escribir_foto_progresiva(const fs::path& ruta, int ancho, int alto) {
  // Progressive, with every component at full resolution, and the grain pattern.
  codificar(ruta, ancho, alto, 3, {.progresivo = true}, conGrano(ancho));
}

void escribir_foto_codificada(const fs::path& ruta, int ancho, int alto, const CodificacionJpeg& c) {
  // muestreoCamara is always set here, so progressive output keeps the default sampling instead of
  // full resolution.
  codificar(ruta, ancho, alto, 3,
            {.progresivo = c.progresiva,
             .aritmetico = c.aritmetica,
             .componentesAparte = c.componentesAparte,
             .muestreoCamara = true,
             .reinicios = c.reinicios},
            c.degradado ? degradado(alto) : conGrano(ancho, c.mitadLisa ? alto / 2 : std::numeric_limits<int>::max()));
}

void escribir_bomba_progresiva(const fs::path& ruta, int ancho, int alto, int componentes) {
  // A real 16 by 16 progressive picture is encoded first, whatever size was asked for.
  codificar(ruta, 16, 16, componentes, {.progresivo = true}, [](int y, std::vector<JSAMPLE>& m) {
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<JSAMPLE>(i * 7 + static_cast<std::size_t>(y) * 13);
  });
  std::string bytes;
  {
    std::ifstream entrada(ruta, std::ios::binary);
    // The stream closes at the end of this block, before the file is rewritten below.
    bytes.assign(std::istreambuf_iterator<char>(entrada), {});
  }
  // The progressive frame's height and width, big-endian.
  const std::size_t sof = bytes.find("\xFF\xC2");
  // After the marker come the segment length (2 bytes) and the precision (1 byte), so the height
  // is at +5..6 and the width at +7..8.
  if (sof == std::string::npos || sof + 9 > bytes.size()) throw std::runtime_error("No progressive frame");
  // Only the low 16 bits of alto and ancho are written, so sizes above 65535 do not fit. The scan
  // data still describes 16 by 16 pixels.
  bytes[sof + 5] = static_cast<char>(alto >> 8);
  bytes[sof + 6] = static_cast<char>(alto & 0xFF);
  bytes[sof + 7] = static_cast<char>(ancho >> 8);
  bytes[sof + 8] = static_cast<char>(ancho & 0xFF);
  std::ofstream salida(ruta, std::ios::binary | std::ios::trunc);
  salida << bytes;
  if (!salida.flush()) throw std::runtime_error("Cannot write " + ruta.string());
}

}  // namespace herramientas
