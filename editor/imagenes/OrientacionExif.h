#pragma once
// The orientation a camera records in a JPEG's EXIF block (how the stored pixels must be turned
// to stand as the camera showed them), and the picture turned so.
#include <QImage>
#include <cstdint>
#include <span>

namespace editor {

// Whether the contents of an APP1 marker segment are an EXIF block (they begin "Exif\0\0"). A
// picture's first EXIF block is its own: one after it (an editor's copy, a thumbnail's) is not.
bool es_bloque_exif(std::span<const std::uint8_t> app1);

// The orientation (1 to 8, as EXIF numbers them) in the contents of an APP1 marker segment
// (from "Exif\0\0" on), stored as a SHORT or a LONG; 1 (stored upright) when it holds no EXIF
// block, no orientation, or one out of range or beyond the segment's end.
int orientacion_exif(std::span<const std::uint8_t> app1);

// Whether the orientation swaps width and height (5 to 8: a quarter turn).
bool orientacion_traspone(int orientacion);

// The picture turned and mirrored as the orientation says, pixel for pixel.
QImage imagen_orientada(QImage imagen, int orientacion);

}  // namespace editor
