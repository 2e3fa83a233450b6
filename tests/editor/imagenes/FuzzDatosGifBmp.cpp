// Any bytes as a GIF and as a BMP: the checks read them through without reading outside them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "editor/imagenes/DatosGifBmp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
  std::vector<std::uint8_t> copia(datos, datos + tamano);
  copia.push_back(0);  // fmemopen wants a buffer of at least one byte
  for (int tipo = 0; tipo < 2; ++tipo) {
    std::FILE* f = ::fmemopen(copia.data(), tamano == 0 ? 1 : tamano, "rb");
    if (!f) return 0;
    if (tipo == 0) editor::gif_completo(f);
    else editor::bmp_completo(f, static_cast<std::int64_t>(tamano));
    std::fclose(f);
  }
  return 0;
}
