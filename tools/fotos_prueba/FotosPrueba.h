#pragma once
// JPEG files made on the spot for tests and benchmarks.
#include <filesystem>

namespace herramientas {

// A complete, valid baseline JPEG photo of that size, as a camera writes one (4:2:0), with a
// smooth gradient: written a row at a time, so that even 64 megapixels take a moment and a
// megabyte or so. Throws std::runtime_error when the file cannot be written.
void escribir_foto_camara(const std::filesystem::path& ruta, int ancho, int alto);

// A progressive JPEG of a few hundred bytes whose frame declares `ancho` by `alto` pixels in
// `componentes` components at full resolution: its scans end at once, yet the decoder keeps
// every coefficient of the declared size (2 bytes a pixel and component). Throws as above.
void escribir_bomba_progresiva(const std::filesystem::path& ruta, int ancho, int alto, int componentes = 3);

}  // namespace herramientas
