#include "editor/CabeceraJpeg.h"

#include <csetjmp>

// jpeglib.h needs the C library's FILE and size_t declared first.
#include <jpeglib.h>

namespace editor {
namespace {

struct Errores {
  jpeg_error_mgr comunes;
  std::jmp_buf salida;
};

// The decoder's failures return to leer() instead of ending the process; its warnings go
// nowhere.
[[noreturn]] void salir(j_common_ptr info) { std::longjmp(reinterpret_cast<Errores*>(info->err)->salida, 1); }
void callar(j_common_ptr) {}

// Holds no object with a destructor: a failure of the decoder jumps back into it.
bool leer(jpeg_decompress_struct& info, Errores& errores, std::FILE* archivo) {
  if (setjmp(errores.salida)) return false;
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, archivo);
  return jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
}

std::int64_t redondeadoA(std::int64_t valor, std::int64_t multiplo) {
  return (valor + multiplo - 1) / multiplo * multiplo;
}

// The decoder reads a file of several scans into one buffer of coefficient blocks per
// component, each padded to whole groups of its sampling factors.
std::int64_t coeficientes(const jpeg_decompress_struct& info) {
  const bool variosBarridos = info.progressive_mode || info.comps_in_scan < info.num_components;
  if (!variosBarridos) return 0;
  std::int64_t bytes = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& comp = info.comp_info[c];
    bytes += redondeadoA(comp.width_in_blocks, comp.h_samp_factor) *
             redondeadoA(comp.height_in_blocks, comp.v_samp_factor) * std::int64_t{sizeof(JBLOCK)};
  }
  return bytes;
}

}  // namespace

std::optional<CabeceraJpeg> leer_cabecera_jpeg(std::FILE* archivo) {
  jpeg_decompress_struct info{};
  Errores errores{};
  info.err = jpeg_std_error(&errores.comunes);
  errores.comunes.error_exit = salir;
  errores.comunes.output_message = callar;
  std::optional<CabeceraJpeg> cabecera;
  if (leer(info, errores, archivo))
    cabecera = CabeceraJpeg{info.image_width, info.image_height, info.num_components, coeficientes(info)};
  jpeg_destroy_decompress(&info);
  return cabecera;
}

}  // namespace editor
