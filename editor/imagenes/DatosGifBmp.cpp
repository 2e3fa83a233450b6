#include "editor/imagenes/DatosGifBmp.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "editor/imagenes/Cancelacion.h"

namespace editor {
namespace {

// How many steps a check takes between two looks at whether its reading was cancelled.
constexpr unsigned kPasosSinMirar = 1u << 16;

// Counts the steps of a check; now and then stops it, throwing LecturaCancelada, once the
// thread's reading is cancelled.
class Pasos {
 public:
  void dar() {
    if (++pasos_ % kPasosSinMirar == 0 && lectura_cancelada()) throw LecturaCancelada();
  }

 private:
  unsigned pasos_ = 0;
};

// One byte, or nothing at the end of the file.
std::optional<std::uint8_t> byte(std::FILE* f) {
  const int c = std::getc(f);
  if (c == EOF) return std::nullopt;
  return static_cast<std::uint8_t>(c);
}

bool saltar(std::FILE* f, long n) {
  char trozo[4096];
  while (n > 0) {
    const std::size_t leidos = std::fread(trozo, 1, static_cast<std::size_t>(std::min<long>(n, sizeof trozo)), f);
    if (leidos == 0) return false;
    n -= static_cast<long>(leidos);
  }
  return true;
}

std::uint32_t le(const std::uint8_t* p, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The colour table that a GIF's flags byte (of its screen or of an image) announces, skipped.
bool saltarPaleta(std::FILE* f, std::uint8_t banderas) {
  return !(banderas & 0x80) || saltar(f, 3L << ((banderas & 7) + 1));
}

// The sub-blocks of a GIF block, skipped up to their terminator.
bool saltarSubbloques(std::FILE* f, Pasos& pasos) {
  for (;;) {
    pasos.dar();
    const auto n = byte(f);
    if (!n) return false;
    if (*n == 0) return true;
    if (!saltar(f, *n)) return false;
  }
}

// The compressed data of one GIF image, decoded as far as counting the pixels its codes give.
class Lzw {
 public:
  Lzw(int minimo, std::uint64_t pixeles)
      : minimo_(minimo), limpiar_(1u << minimo), faltan_(pixeles) { reiniciar(); }

  // The data's sub-blocks to their terminator; false when they end early or hold a code the
  // decoder has not defined.
  bool leer(std::FILE* f) {
    for (;;) {
      const auto n = byte(f);
      if (!n) return false;
      if (*n == 0) return sano_ && faltan_ == 0;
      for (int i = 0; i < *n; ++i) {
        pasos_.dar();
        const auto b = byte(f);
        if (!b) return false;
        if (fin_) continue;  // past the end code (or a bad one) the data is only skipped
        bits_ |= std::uint32_t{*b} << cuantos_;
        cuantos_ += 8;
        while (cuantos_ >= tamanoCodigo_ && !fin_) {
          const unsigned codigo = bits_ & ((1u << tamanoCodigo_) - 1);
          bits_ >>= tamanoCodigo_;
          cuantos_ -= tamanoCodigo_;
          codigo_(codigo);
        }
      }
    }
  }

 private:
  void reiniciar() {
    siguiente_ = limpiar_ + 2;
    tamanoCodigo_ = minimo_ + 1;
    anterior_ = -1;
  }

  void codigo_(unsigned c) {
    if (c == limpiar_) return reiniciar();
    if (c == limpiar_ + 1) {
      fin_ = true;
      return;
    }
    if (faltan_ == 0) return;  // codes past the image's last pixel give nothing shown
    std::uint64_t largo = 0;
    if (anterior_ < 0) {
      if (c >= limpiar_) return fallar();
      largo = 1;
    } else {
      if (c < limpiar_) largo = 1;
      else if (c < siguiente_) largo = largos_[c];
      else if (c == siguiente_ && siguiente_ < 4096) largo = largos_[static_cast<unsigned>(anterior_)] + 1;
      else return fallar();
      if (siguiente_ < 4096) {
        largos_[siguiente_] = largos_[static_cast<unsigned>(anterior_)] + 1;
        ++siguiente_;
        if (siguiente_ == (1u << tamanoCodigo_) && tamanoCodigo_ < 12) ++tamanoCodigo_;
      }
    }
    anterior_ = static_cast<int>(c);
    faltan_ -= std::min(faltan_, largo);
  }

  void fallar() {
    sano_ = false;
    fin_ = true;
  }

  int minimo_;
  unsigned limpiar_;
  std::uint64_t faltan_;
  unsigned siguiente_ = 0;
  int tamanoCodigo_ = 0;
  int anterior_ = -1;
  std::uint32_t bits_ = 0;
  int cuantos_ = 0;
  bool fin_ = false;
  bool sano_ = true;
  Pasos pasos_;
  std::array<std::uint32_t, 4096> largos_{[] {
    std::array<std::uint32_t, 4096> a{};
    a.fill(1);
    return a;
  }()};
};

bool imagenGif(std::FILE* f) {
  std::uint8_t d[9];
  if (std::fread(d, 1, 9, f) != 9) return false;
  if (!saltarPaleta(f, d[8])) return false;
  const auto minimo = byte(f);
  if (!minimo || *minimo < 1 || *minimo > 11) return false;
  return Lzw(*minimo, std::uint64_t{le(d + 4, 2)} * le(d + 6, 2)).leer(f);
}

// The run-length data of a BMP from its first code: to its end-of-picture code, or to the end
// of the file once every row is there (encoders leave out the last end-of-row and end-of-picture
// codes, and readers show such a picture whole). A run or a literal may reach into the padding
// of its row (encoders write a row of a width that is not a multiple of 4 (8 at 4 bits) padded
// so, and every reader leaves out what falls past the picture's width), not beyond it.
bool rleCompleto(std::FILE* f, std::int64_t ancho, std::int64_t alto, bool cuatroBits) {
  const std::int64_t relleno = cuatroBits ? (ancho + 7) / 8 * 8 : (ancho + 3) / 4 * 4;
  std::int64_t x = 0, y = 0;
  Pasos pasos;
  for (;;) {
    pasos.dar();
    const auto a = byte(f);
    if (!a) return y >= alto || (y == alto - 1 && x >= ancho);
    const auto b = byte(f);
    if (!b) return false;
    if (*a != 0) {  // a run of a pixels
      if (y >= alto || x + *a > relleno) return false;
      x += *a;
      continue;
    }
    if (*b == 0) {  // end of row
      ++y;
      x = 0;
    } else if (*b == 1) {  // end of picture
      return true;
    } else if (*b == 2) {  // move
      const auto dx = byte(f), dy = byte(f);
      if (!dx || !dy) return false;
      x += *dx;
      y += *dy;
      if (x > ancho || y > alto) return false;
    } else {  // b pixels stored as they are, padded to a whole word
      if (y >= alto || x + *b > relleno) return false;
      const long bytes = cuatroBits ? (*b + 1) / 2 : *b;
      if (!saltar(f, bytes + (bytes & 1))) return false;
      x += *b;
    }
  }
}

// Whether some reader reads pixels of that many bits in that compression: uncompressed 1, 4,
// 8, 16, 24 or 32 bits; run-length compressed 8 (RLE8) or 4 (RLE4) bits; 16 or 32 bits with
// colour masks. Anything else (a JPEG or PNG inside, 7 bits, an unknown compression) no reader
// shows.
bool legible(std::uint32_t compresion, int bits) {
  switch (compresion) {
    case 0: return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case 1: return bits == 8;
    case 2: return bits == 4;
    case 3: return bits == 16 || bits == 32;
    default: return false;
  }
}

}  // namespace

bool gif_completo(std::FILE* f) {
  std::uint8_t cabecera[13];
  if (std::fread(cabecera, 1, 13, f) != 13) return false;
  if (!saltarPaleta(f, cabecera[10])) return false;
  int imagenes = 0;
  Pasos pasos;
  for (;;) {
    const auto b = byte(f);
    // Every block whole: the file may end without its trailer.
    if (!b || *b == 0x3B) return imagenes > 0;
    if (*b == 0x21) {
      if (!byte(f) || !saltarSubbloques(f, pasos)) return false;
    } else if (*b == 0x2C) {
      if (!imagenGif(f)) return false;
      ++imagenes;
    } else {
      return false;
    }
  }
}

bool bmp_completo(std::FILE* f, std::int64_t bytesArchivo) {
  std::uint8_t h[14 + 40] = {};
  if (std::fread(h, 1, 18, f) != 18) return false;
  const std::int64_t datos = le(h + 10, 4);
  const std::uint32_t tamanoInfo = le(h + 14, 4);
  std::int64_t ancho = 0, alto = 0;
  int bits = 0;
  std::uint32_t compresion = 0;
  if (tamanoInfo == 12) {
    if (std::fread(h + 18, 1, 8, f) != 8) return false;
    ancho = le(h + 18, 2);
    alto = le(h + 20, 2);
    bits = static_cast<int>(le(h + 24, 2));
  } else {
    if (tamanoInfo < 40 || std::fread(h + 18, 1, 36, f) != 36) return false;
    ancho = static_cast<std::int32_t>(le(h + 18, 4));
    alto = std::llabs(static_cast<std::int32_t>(le(h + 22, 4)));
    bits = static_cast<int>(le(h + 28, 2));
    compresion = le(h + 30, 4);
  }
  if (ancho <= 0 || alto <= 0 || datos < 14 + std::int64_t{tamanoInfo} || datos > bytesArchivo) return false;
  if (tamanoInfo == 12 ? bits != 1 && bits != 4 && bits != 8 && bits != 24 : !legible(compresion, bits)) return false;
  if (compresion == 1 || compresion == 2) {
    // Read up to the data, never sought: the file is read once, in order.
    const std::int64_t leidos = tamanoInfo == 12 ? 26 : 54;
    if (datos < leidos || !saltar(f, static_cast<long>(datos - leidos))) return false;
    return rleCompleto(f, ancho, alto, compresion == 2);
  }
  // Every row within the file: compared by division, as the product of a row's bytes and the
  // rows can pass what 64 bits hold.
  const std::int64_t fila = (ancho * bits + 31) / 32 * 4;
  return alto <= (bytesArchivo - datos) / fila;
}

}  // namespace editor
