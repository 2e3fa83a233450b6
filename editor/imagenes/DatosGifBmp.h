#pragma once
// Whether the data of a GIF or BMP picture is complete and sound, read through without keeping
// a pixel: what the toolkit's decoders would make of a damaged one (a cut picture, rows of
// garbage) they do not report.
#include <cstdint>
#include <cstdio>

namespace editor {

// A GIF (an open file at its first byte): every block whole up to its trailer or the end of the
// file, at least one image, and the compressed data of every image sound (no code the decoder
// has not defined yet) and giving all of the image's pixels. Bytes after the trailer are not
// read.
bool gif_completo(std::FILE* archivo);

// A BMP (an open file at its first byte, `bytesArchivo` long): its pixel rows all within the
// file; a run-length compressed one read to its end-of-picture code (or to the end of its last
// row) with no run outside the picture. Other compressions are left to their decoder.
bool bmp_completo(std::FILE* archivo, std::int64_t bytesArchivo);

}  // namespace editor
