#pragma once
// The header of a JPEG file as the JPEG decoder itself reads it, up to its first scan and
// without decoding a pixel: the size the decoder will see (which a crafted file can make differ
// from what a header walk finds) and what the decoder holds in memory whatever the scale asked.
#include <cstdint>
#include <cstdio>
#include <optional>

namespace editor {

struct CabeceraJpeg {
  std::int64_t ancho = 0;
  std::int64_t alto = 0;
  int componentes = 0;
  // Bytes of the coefficients the decoder keeps for the whole picture while it reads a file of
  // several scans (a progressive one, or one whose first scan holds only some of its
  // components): every coefficient at full size, however small the picture is asked for. 0 for
  // a file read in one scan.
  std::int64_t coeficientes = 0;
};

// Reads the header from the start of `archivo` (an open file positioned at its first byte).
// Nothing when the decoder cannot read it (no JPEG, a damaged or unsupported header). Reads no
// further than the first scan; keeps none of the file's marker segments.
std::optional<CabeceraJpeg> leer_cabecera_jpeg(std::FILE* archivo);

}  // namespace editor
