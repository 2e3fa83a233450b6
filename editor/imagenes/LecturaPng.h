#pragma once
// PNG pictures decoded a row at a time and brought to the size they are needed as the rows
// arrive: 8 bits a channel whatever the file holds, so that a 64-megapixel picture of 16 bits
// a channel takes a few rows of memory, not gigabytes.
#include <QImage>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

namespace editor {

// Rows of `ancho` pixels in 4 channels of 8 bits, `alto` of them in all, averaged into a
// picture of `destino` (no larger on either side) as they come: each pixel of the result is
// the mean of the block of rows and columns that falls on it, its colours weighed by their
// alpha (so that the colour of transparent pixels never darkens an edge).
class Reduccion {
 public:
  Reduccion(int ancho, int alto, QSize destino);
  // The next row (4 * ancho bytes). Throws std::bad_alloc when the result cannot be held.
  void fila(std::span<const std::uint8_t> pixeles);
  // The result (Format_ARGB32: B, G, R, A in memory), once every row was given.
  QImage resultado() && { return std::move(imagen_); }

 private:
  void volcar();

  int ancho_;
  int alto_;
  int y_ = 0;          // rows given
  int filaDestino_ = 0;
  int filasSumadas_ = 0;
  std::vector<int> columna_;       // the result's column of each column
  std::vector<int> porColumna_;    // the columns that fall on each of the result's
  std::vector<std::uint64_t> suma_;
  QImage imagen_;
};

// The PNG picture in `archivo` (an open file at its first byte) brought to `destino` pixels
// (no larger than the picture on either side). `danada` when the decoder failed on its header
// or its data: a file cut short, a corrupt chunk. Interlaced pictures are decoded whole (at 8
// bits a channel) first. Throws std::bad_alloc when the pixels cannot be held.
struct PixelesPng {
  QImage imagen;
  bool danada = false;
};
PixelesPng leer_png(std::FILE* archivo, QSize destino);

}  // namespace editor
