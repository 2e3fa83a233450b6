#include "tools/fotos_prueba/FotosPrueba.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
// jpeglib.h needs the C library's FILE and size_t declared first.
#include <jpeglib.h>

namespace herramientas {
namespace {

namespace fs = std::filesystem;

struct CerrarArchivo {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Encodes `alto` rows of `componentes` samples each, made by `fila`, into the file.
void codificar(const fs::path& ruta, int ancho, int alto, int componentes, bool progresivo,
               const std::function<void(int, std::vector<JSAMPLE>&)>& fila) {
  if (!ruta.parent_path().empty()) fs::create_directories(ruta.parent_path());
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
  info.in_color_space = componentes == 3 ? JCS_RGB : componentes == 1 ? JCS_GRAYSCALE : JCS_UNKNOWN;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 80, TRUE);
  if (progresivo) {
    for (int c = 0; c < componentes; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_simple_progression(&info);
  }
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> muestras(static_cast<std::size_t>(ancho) * static_cast<std::size_t>(componentes));
  while (info.next_scanline < info.image_height) {
    fila(static_cast<int>(info.next_scanline), muestras);
    JSAMPROW r = muestras.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
}

}  // namespace

void escribir_foto_camara(const fs::path& ruta, int ancho, int alto) {
  codificar(ruta, ancho, alto, 3, false, [ancho](int y, std::vector<JSAMPLE>& m) {
    for (int x = 0; x < ancho; ++x) {
      m[3 * x] = static_cast<JSAMPLE>(x * 255 / ancho);
      m[3 * x + 1] = static_cast<JSAMPLE>(120 + (y & 15));
      m[3 * x + 2] = 200;
    }
  });
}

void escribir_bomba_progresiva(const fs::path& ruta, int ancho, int alto, int componentes) {
  codificar(ruta, 16, 16, componentes, true, [](int y, std::vector<JSAMPLE>& m) {
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<JSAMPLE>(i * 7 + static_cast<std::size_t>(y) * 13);
  });
  std::string bytes;
  {
    std::ifstream entrada(ruta, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(entrada), {});
  }
  // The progressive frame's height and width, big-endian.
  const std::size_t sof = bytes.find("\xFF\xC2");
  if (sof == std::string::npos || sof + 9 > bytes.size()) throw std::runtime_error("No progressive frame");
  bytes[sof + 5] = static_cast<char>(alto >> 8);
  bytes[sof + 6] = static_cast<char>(alto & 0xFF);
  bytes[sof + 7] = static_cast<char>(ancho >> 8);
  bytes[sof + 8] = static_cast<char>(ancho & 0xFF);
  std::ofstream salida(ruta, std::ios::binary | std::ios::trunc);
  salida << bytes;
  if (!salida.flush()) throw std::runtime_error("Cannot write " + ruta.string());
}

}  // namespace herramientas
