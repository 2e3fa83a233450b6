#pragma once
// JPEG and PNG files made on the spot for tests and benchmarks.
#include <filesystem>

namespace herramientas {

// A complete, valid baseline JPEG photo of that size, as a camera writes one (4:2:0), with a
// smooth gradient: written a row at a time, so that even 64 megapixels take a moment and a
// megabyte or so. Throws std::runtime_error when the file cannot be written.
void escribir_foto_camara(const std::filesystem::path& ruta, int ancho, int alto);

// A complete, valid progressive JPEG photo of that size (every component at full resolution),
// a gradient under fine noise as a camera's sensor gives it: its decoding takes as long as a real
// photo's (a 64-megapixel one takes seconds) and keeps every coefficient (2 bytes a pixel and
// component). Throws as above.
void escribir_foto_progresiva(const std::filesystem::path& ruta, int ancho, int alto);

// How a photo is encoded: in one scan or progressive (the encoder's usual progression), with
// Huffman or arithmetic codes, or in sequential scans of one component each.
struct CodificacionJpeg {
  bool progresiva = false;
  bool aritmetica = false;
  bool componentesAparte = false;
  // The lower half one flat colour: arithmetic-coded data then ends early by design (the encoder
  // leaves out the zeros that close it).
  bool mitadLisa = false;
  // In place of the photo, a smooth gradient from red at the top to blue at the bottom, as a
  // drawing program makes it: arithmetic-coded scans of it end long before their blocks do.
  bool degradado = false;
  // A restart marker after every row of MCUs.
  bool reinicios = false;
};

// A complete, valid JPEG photo of that size as a camera samples it (4:2:0), a gradient under fine
// noise (or a smooth one), encoded as `codificacion` says. Throws as above.
void escribir_foto_codificada(const std::filesystem::path& ruta, int ancho, int alto,
                              const CodificacionJpeg& codificacion);

// A progressive JPEG of a few hundred bytes whose frame declares `ancho` by `alto` pixels in
// `componentes` components at full resolution: its scans end at once, yet the decoder keeps
// every coefficient of the declared size (2 bytes a pixel and component). Throws as above.
void escribir_bomba_progresiva(const std::filesystem::path& ruta, int ancho, int alto, int componentes = 3);

// A PNG of 16 bits a channel (RGB) of that size, with a smooth gradient (red across, green
// down, blue at half), written a row at a time (a 64-megapixel one takes a few seconds and a few
// megabytes), interlaced when asked. Throws as above.
void escribir_png_16(const std::filesystem::path& ruta, int ancho, int alto, bool entrelazada = false);

// A BMP of 24 bits a pixel of that size, uncompressed, with a smooth gradient, written a row at a
// time (a 64-megapixel one is 192 MB). Throws as above.
void escribir_bmp(const std::filesystem::path& ruta, int ancho, int alto);

// A GIF of that size in four colours (bands), its data one literal code a pixel under frequent
// clear codes, written a row at a time. Throws as above.
void escribir_gif(const std::filesystem::path& ruta, int ancho, int alto);

// A CMYK JPEG of one colour, its inks as a printer's program writes them (inverted, with the
// Adobe marker). Throws as above.
void escribir_jpeg_cmyk(const std::filesystem::path& ruta, int ancho, int alto, int c, int m, int y, int k);

// Gives a JPEG file an EXIF block (APP1, right after its start) that records `orientacion`
// (1 to 8) in the byte order of Intel (`intel`) or Motorola processors. Throws as above.
void anadir_orientacion_exif(const std::filesystem::path& ruta, int orientacion, bool intel = true);

}  // namespace herramientas
