#pragma once
// The JPEG decoder used directly. The header of a JPEG file as the decoder itself reads it, up
// to its first scan and without decoding a pixel: the size the decoder will see (which a crafted
// file can make differ from what a header walk finds), what the decoder holds in memory whatever
// the scale asked, and the camera's orientation. And the pixels, decoded at a reduced scale from
// the file's bytes in memory, with whether the picture was whole: every block decoded from the
// file's data and every coefficient given all of its scans.
#include <QImage>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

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
  // The EXIF orientation (OrientacionExif.h): 1 when the file records none.
  int orientacion = 1;
  friend bool operator==(const CabeceraJpeg&, const CabeceraJpeg&) = default;
};

// Reads the header from the start of `archivo` (an open file positioned at its first byte), or
// from the bytes of a whole file. Nothing when the decoder cannot read it (no JPEG, a damaged or
// unsupported header) or when the header holds more than a picture's metadata may (64 MiB
// before the first scan, or 65,536 APPn and COM segments). Reads no further than the first scan,
// in time that grows with its bytes alone, and keeps of its segments only the first EXIF block
// (its orientation). Throws LecturaCancelada when the thread's reading was cancelled
// (Cancelacion.h).
std::optional<CabeceraJpeg> leer_cabecera_jpeg(std::FILE* archivo);
std::optional<CabeceraJpeg> leer_cabecera_jpeg(std::span<const std::uint8_t> bytes);

// Whether a warning of the decoder (its message code) leaves every pixel as it is: bytes
// skipped before a marker (but see leer_pixeles_jpeg for those after a scan), an unknown JFIF
// revision. Every other warning refuses the picture.
bool advertencia_inocua(int codigo);

// The pixels of the JPEG picture in `bytes` (a whole file) decoded at 1/escala of its size (1,
// 2, 4 or 8) as they are stored, without turning them (BGR888; grey, RGB, CMYK and YCCK files
// alike). `danada` unless the picture was whole, whatever the decoder warned or left unsaid:
// - the decoder failed, or warned that its data is corrupt or incomplete (advertencia_inocua
//   aside);
// - a scan's data ended (a marker met) while blocks were still to come that the data would
//   have had to give: with Huffman codes the decoder says so itself; arithmetic-coded data may
//   end early by design (an encoder leaves out the zeros that close it), so there, in every
//   scan and restart interval, blocks decoded from zeros alone that repeat neither their left
//   nor their upper neighbour and cost decisions at uneven odds are damage;
// - bytes left unread after a scan, the last one too (the decoder reads on to the end marker):
//   any after arithmetic-coded data, any but zeros (an encoder's padding) after Huffman-coded
//   data;
// - a coefficient of a progressive picture missed some of its scans, or a component of a
//   picture of several scans had none (an end marker after the first scans leaves it blurred);
// - the file ended twice: past its end the decoder still wanted bytes;
// - a sequential file gave a component a second scan.
// The reading ends at the first of these it meets (a file of repeated scans costs no more than
// the picture can hold).
// A file that ends without its end marker after whole data is whole. Throws std::bad_alloc when
// the pixels cannot be held, LecturaCancelada when the thread's reading was cancelled
// (Cancelacion.h).
struct PixelesJpeg {
  QImage imagen;
  bool danada = false;
};
PixelesJpeg leer_pixeles_jpeg(std::span<const std::uint8_t> bytes, int escala);

}  // namespace editor
