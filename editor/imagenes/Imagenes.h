#pragma once
// Reading pictures: the one check that every window and every import makes before a picture is
// read or stored, what reading a picture takes in memory (from its header alone), and reading it
// at the reduced size it is needed (scaled decoding) within one memory budget that every reading
// of the editor shares, however many run at once. A picture's file is read once for each use:
// the bytes checked are the bytes decoded, fitted and stored, whatever replaces the file
// meanwhile.
#include <QImage>
#include <QSize>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "editor/medios/Medios.h"
#include "editor/imagenes/PresupuestoMemoria.h"

namespace editor {

// The memory that the pictures being read at any moment may take in all (decoder, decoded and
// scaled pixels, re-encoded result): what the editor needs besides stays below a gigabyte.
inline constexpr std::int64_t kPresupuestoImagenes = std::int64_t{768} << 20;
PresupuestoMemoria& presupuesto_imagenes();

// A file that holds no picture the editor reads: not a PNG, GIF, BMP or JPEG by its header, a
// header with no size or one out of its format's range, or a JPEG whose header the decoder
// cannot read.
class ImagenNoReconocida : public std::runtime_error {
 public:
  explicit ImagenNoReconocida(const std::filesystem::path& archivo);
  const std::filesystem::path& archivo() const { return archivo_; }

 private:
  std::filesystem::path archivo_;
};

// A picture whose data ends before the picture does, or is corrupt, or that no reader shows:
// what a decoder would make of it (grey rows, a blurred or cut picture) is never shown or
// stored. Also a file that changed while it was read.
class ImagenDanada : public std::runtime_error {
 public:
  explicit ImagenDanada(const std::filesystem::path& archivo);
  const std::filesystem::path& archivo() const { return archivo_; }

 private:
  std::filesystem::path archivo_;
};

// A picture within the size limit whose reading would take more memory than the whole budget
// (a JPEG of many scans keeps every coefficient of its full size): refused before it is decoded.
class ImagenFueraDePresupuesto : public std::runtime_error {
 public:
  ImagenFueraDePresupuesto(Tamano tamano, std::int64_t bytes);
  Tamano tamano;
  std::int64_t bytes;  // what its reading would take
};

enum class FormatoImagen { Gif, Jpeg, Png, Bmp };

// What a picture file declares, and what its decoding depends on.
struct CabeceraImagen {
  FormatoImagen formato = FormatoImagen::Jpeg;
  Tamano tamano{0, 0};
  int bitsPorCanal = 8;            // PNG: 16 for a 16-bit picture
  int componentes = 0;             // JPEG: its colour components
  std::int64_t coeficientes = 0;   // JPEG: what the decoder holds whatever the scale (LecturaJpeg.h)
  std::int64_t bytesArchivo = 0;   // the file's length: the decoders keep its marker segments
  bool entrelazada = false;        // PNG: interlaced (decoded whole)
  int orientacion = 1;             // JPEG: its EXIF orientation (OrientacionExif.h)
  friend bool operator==(const CabeceraImagen&, const CabeceraImagen&) = default;
};

// The size of a JPEG picture as its decoder reads the header, wherever metadata put its frame;
// none for a file that does not start as a JPEG or whose header the decoder cannot read.
std::optional<Tamano> tamano_jpeg(const std::filesystem::path& archivo);

// The picture check. Reads the file's header, a JPEG's as the JPEG decoder reads it (however
// much metadata comes before its frame), another's as the image-header reader does, and gives
// it; throws, before any pixel is decoded:
// - std::filesystem::filesystem_error when the file cannot be opened (missing, no access);
// - ImagenNoReconocida when it is no regular file or no picture the editor reads;
// - ImagenDemasiadoGrande when its size is beyond the limit (tamano_admisible);
// - ImagenFueraDePresupuesto when reading it for a window or a fitting would not fit in the
//   memory budget.
CabeceraImagen comprobar_imagen(const std::filesystem::path& archivo);

// The picture check of a picture about to be stored from a file into `caja` (none: copied
// unchanged): comprobar_imagen, and, unless imagen_ajustada will fit it (decoding it whole), its
// whole data, read once, decoded at its smallest reading within the budget (a GIF or BMP read
// through, DatosGifBmp.h, and decoded as a window shows it: what no window shows is refused on
// every road). Throws as comprobar_imagen does, and ImagenDanada.
void comprobar_imagen_entera(const std::filesystem::path& archivo, std::optional<Caja> caja,
                             PresupuestoMemoria& presupuesto = presupuesto_imagenes());

// Bytes in whole megabytes (MiB), rounded up: how the messages tell memory.
std::int64_t megas_imagen(std::int64_t bytes);

// The size a picture stands at once its orientation is applied.
Tamano tamano_visto(const CabeceraImagen& cabecera);

// The denominator (1, 2, 4 or 8) of the JPEG decoder's reduced scale for reading `original` at
// no less than `minimo` on each side: the largest that keeps both.
int escala_jpeg(Tamano original, Tamano minimo);
// The bytes that reading the picture takes when it is decoded at no less than `minimo` (the
// JPEG decoder's reduced scale) and brought to `destino` pixels (fitted or shown): an upper
// bound of what the decoder, the decoded and scaled pixels and the encoded result hold at once.
std::int64_t coste_lectura(const CabeceraImagen& cabecera, Tamano minimo, Tamano destino);
// What comprobar_imagen weighs against the budget: the largest reading the editor makes.
std::int64_t coste_mayor(const CabeceraImagen& cabecera);

// Loads the source as a JPEG picture, turns it upright by its EXIF orientation, fits it into the
// box (bicubic) and encodes it as a JPEG at the encoder's best quality, also when its size
// stays: the bytes of the new file. Nothing when the source is no JPEG the decoder reads, or
// cannot be fitted or encoded. Refused (ImagenDemasiadoGrande, ImagenFueraDePresupuesto) before
// it is decoded when comprobar_imagen refuses it; its bytes read once and decoded at the
// reduced scale that keeps at least twice the fitted size, once its cost is reserved in
// `presupuesto` (waiting while other readings hold too much); refused (ImagenDanada) unless the
// picture is whole. A window's reading of the same bytes (imagen_elegida) gives its fitting
// without a decoding. Safe to call from several threads.
std::optional<std::string> imagen_ajustada(const std::filesystem::path& origen, Caja caja,
                                           PresupuestoMemoria& presupuesto = presupuesto_imagenes());

// The picture of a file for a window to show in `caja` pixels, upright: decoded at a reduced
// scale (a PNG a row at a time at 8 bits a channel) and brought to that size (or left smaller
// when it is smaller), within the budget. A null image when the file is missing or no picture;
// throws as comprobar_imagen does, and ImagenDanada.
QImage imagen_para_mostrar(const std::filesystem::path& archivo, QSize caja,
                           PresupuestoMemoria& presupuesto = presupuesto_imagenes());

// A picture chosen in a window: imagen_para_mostrar, and a JPEG fitted for each of `ajustes`
// from the same decoding (the boxes its save fits it into). The bytes read, found whole, are
// known by their digest with those fittings, so that a save of the same bytes neither checks nor
// decodes them again (imagen_ajustada, copiar_imagen). Throws as imagen_para_mostrar does, and
// LecturaCancelada (Cancelacion.h): every step stops soon once the reading is cancelled, also a
// wait for the budget.
QImage imagen_elegida(const std::filesystem::path& archivo, QSize caja, const std::vector<Caja>& ajustes,
                      PresupuestoMemoria& presupuesto = presupuesto_imagenes());

// Copies the picture file `origen` as it is through `escribir`, a piece at a time, the file read
// once, and says whether the bytes copied are ones a window's reading found whole
// (imagen_elegida); otherwise the caller checks the copy itself (comprobar_imagen_entera), so
// that what is stored is what was checked. Throws std::filesystem::filesystem_error when the file
// cannot be read, ImagenNoReconocida when it is no regular file.
bool copiar_imagen(const std::filesystem::path& origen, const std::function<void(std::string_view)>& escribir);

}  // namespace editor
