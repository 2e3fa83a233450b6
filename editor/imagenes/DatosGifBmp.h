#pragma once
// Whether the data of a GIF or BMP picture is complete and sound, read through without keeping
// a pixel: what the toolkit's decoders would make of a damaged one (a cut picture, rows of
// garbage) they do not report. Both read their file in order, never seeking, and stop, throwing
// LecturaCancelada (Cancelacion.h), once the thread's reading is cancelled.
#include <cstdint>
#include <cstdio>

namespace editor {

// A GIF (an open file at its first byte): every block whole up to its trailer or the end of the
// file, at least one image, and the compressed data of every image sound (no code the decoder
// has not defined yet) and giving all of the image's pixels. Bytes after the trailer are not
// read.
bool gif_completo(std::FILE* archivo);

// A BMP (an open file at its first byte, `bytesArchivo` long) that some reader reads: its
// pixels uncompressed (1, 4, 8, 16, 24 or 32 bits), with colour masks (16 or 32 bits) or
// run-length compressed (8 or 4 bits); any other compression or bit count is no picture any
// reader shows. Its pixel rows all within the file; a run-length compressed one read to its
// end-of-picture code (or to the end of its last row, with or without the codes that close it)
// with no run beyond its row's padding.
bool bmp_completo(std::FILE* archivo, std::int64_t bytesArchivo);

}  // namespace editor
