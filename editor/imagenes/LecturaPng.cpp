#include "editor/imagenes/LecturaPng.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <memory>
#include <new>

#include "editor/imagenes/Cancelacion.h"

namespace editor {
namespace {

[[noreturn]] void fallar(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void callar(png_structp, png_const_charp) {}

struct Png {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Png() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fallar, callar);
    if (png) info = png_create_info_struct(png);
    if (!png || !info) {
      png_destroy_read_struct(&png, &info, nullptr);
      throw std::bad_alloc();
    }
  }
  ~Png() { png_destroy_read_struct(&png, &info, nullptr); }
  Png(const Png&) = delete;
  Png& operator=(const Png&) = delete;
};

// The header read and every pixel format asked as 8-bit B, G, R, A. Holds no object with a
// destructor: a failure of the decoder jumps back into it.
bool empezar(png_structp png, png_infop info, std::FILE* archivo, int& pasadas) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, archivo);
  // Texts and the colour profile are never used: their chunks are skipped unread, never
  // inflated (a few hundred compressed ones would take the decoder seconds).
  static constexpr png_byte kSinUso[] = {'t', 'E', 'X', 't', '\0', 'z', 'T', 'X', 't', '\0',
                                         'i', 'T', 'X', 't', '\0', 'i', 'C', 'C', 'P', '\0'};
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSinUso, 4);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  pasadas = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return png_get_rowbytes(png, info) == std::size_t{4} * png_get_image_width(png, info);
}

// Holds no object with a destructor (see empezar).
bool leerFila(png_structp png, png_bytep fila) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_row(png, fila, nullptr);
  return true;
}

[[noreturn]] void cancelar() { throw LecturaCancelada(); }

}  // namespace

Reduccion::Reduccion(int ancho, int alto, QSize destino)
    : ancho_(ancho), alto_(alto), columna_(static_cast<std::size_t>(ancho)),
      porColumna_(static_cast<std::size_t>(destino.width())), suma_(std::size_t{4} * destino.width()),
      imagen_(destino, QImage::Format_ARGB32) {
  if (imagen_.isNull()) throw std::bad_alloc();
  for (int x = 0; x < ancho; ++x) {
    columna_[static_cast<std::size_t>(x)] = static_cast<int>(std::int64_t{x} * destino.width() / ancho);
    ++porColumna_[static_cast<std::size_t>(columna_[static_cast<std::size_t>(x)])];
  }
}

void Reduccion::fila(std::span<const std::uint8_t> pixeles) {
  const int destino = static_cast<int>(std::int64_t{y_} * imagen_.height() / alto_);
  if (destino != filaDestino_) volcar();
  filaDestino_ = destino;
  for (int x = 0; x < ancho_; ++x) {
    std::uint64_t* s = &suma_[std::size_t{4} * static_cast<std::size_t>(columna_[static_cast<std::size_t>(x)])];
    const std::uint8_t* p = &pixeles[std::size_t{4} * static_cast<std::size_t>(x)];
    // Colours weighed by their alpha (premultiplied): a transparent pixel's colour adds nothing.
    for (int c = 0; c < 3; ++c) s[c] += std::uint64_t{p[c]} * p[3];
    s[3] += p[3];
  }
  ++filasSumadas_;
  if (++y_ == alto_) volcar();
}

void Reduccion::volcar() {
  if (filasSumadas_ == 0) return;
  std::uint8_t* salida = imagen_.scanLine(filaDestino_);
  for (std::size_t x = 0; x < porColumna_.size(); ++x) {
    const std::uint64_t n = std::uint64_t{static_cast<std::uint64_t>(porColumna_[x])} * filasSumadas_;
    std::uint64_t* suma = &suma_[4 * x];
    // The mean alpha, and the colour taken back from premultiplied by the alpha summed.
    const std::uint64_t alfa = suma[3];
    salida[4 * x + 3] = static_cast<std::uint8_t>((alfa + n / 2) / n);
    for (std::size_t c = 0; c < 3; ++c)
      salida[4 * x + c] = alfa == 0 ? 0 : static_cast<std::uint8_t>((suma[c] + alfa / 2) / alfa);
    std::fill_n(suma, 4, std::uint64_t{0});
  }
  filasSumadas_ = 0;
}

PixelesPng leer_png(std::FILE* archivo, QSize destino) {
  Png d;
  int pasadas = 1;
  if (!empezar(d.png, d.info, archivo, pasadas)) return {{}, true};
  const auto ancho = static_cast<int>(png_get_image_width(d.png, d.info));
  const auto alto = static_cast<int>(png_get_image_height(d.png, d.info));
  Reduccion reduccion(ancho, alto, destino.boundedTo(QSize(ancho, alto)));
  const std::size_t paso = std::size_t{4} * static_cast<std::size_t>(ancho);
  if (pasadas > 1) {
    // Each pass of an interlaced picture fills pixels of every row: it is held whole, not cleared
    // first (the passes together write every pixel once).
    const auto pixeles = std::make_unique_for_overwrite<std::uint8_t[]>(paso * static_cast<std::size_t>(alto));
    std::vector<png_bytep> filas(static_cast<std::size_t>(alto));
    for (std::size_t y = 0; y < filas.size(); ++y) filas[y] = pixeles.get() + paso * y;
    for (int pasada = 0; pasada < pasadas; ++pasada)
      for (const png_bytep f : filas) {
        if (lectura_cancelada()) cancelar();
        if (!leerFila(d.png, f)) return {{}, true};
      }
    for (const png_bytep f : filas) {
      if (lectura_cancelada()) cancelar();
      reduccion.fila({f, paso});
    }
  } else {
    std::vector<std::uint8_t> fila(paso);
    for (int y = 0; y < alto; ++y) {
      if (lectura_cancelada()) cancelar();
      if (!leerFila(d.png, fila.data())) return {{}, true};
      reduccion.fila(fila);
    }
  }
  return {std::move(reduccion).resultado(), false};
}

}  // namespace editor
