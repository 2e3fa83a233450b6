#pragma once
// Media files of the working folder "salida/files": pictures fitted into a box on the way in,
// names made of a prefix, the record's number and its stored extension, and the writing and
// deleting rules every window follows.
#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "editor/medios/Escritura.h"

namespace editor {

// Prefixes of the media names.
inline constexpr const char* kArticulo = "artimg_";
inline constexpr const char* kContenido = "conimg_";
inline constexpr const char* kPortada = "portada_";
inline constexpr const char* kLogo = "logo_";
inline constexpr const char* kLogoImpresion = "imp_logo_";
inline constexpr const char* kDocumento = "file_";

// Whether a media file's name is a picture's: article, content, cover or logo.
bool nombre_de_imagen(std::string_view nombre);

// The boxes pictures are fitted into (a height of 0 or less limits only the width).
struct Caja {
  std::int32_t ancho;
  std::int32_t alto;
};
inline constexpr Caja kCajaArticulo{360, 270};
inline constexpr Caja kCajaContenido{250, -1};
inline constexpr Caja kCajaLogo{160, 47};
inline constexpr Caja kCajaLogoImpresion{480, 141};

struct Tamano {
  std::int64_t ancho;
  std::int64_t alto;
  friend bool operator==(const Tamano&, const Tamano&) = default;
};

// The largest picture the editor reads: at most 16384 pixels on a side, as the viewer, and
// 64 megapixels in all.
inline constexpr std::int64_t kLadoMaximoImagen = 16384;
inline constexpr std::int64_t kPixelesMaximosImagen = std::int64_t{8192} * 8192;
bool tamano_admisible(Tamano t);

// A picture whose declared size passes the limit: refused before any pixel of it is decoded.
class ImagenDemasiadoGrande : public std::runtime_error {
 public:
  explicit ImagenDemasiadoGrande(Tamano t);
  Tamano tamano;
};

// The size a w x h picture takes in the box: shrunk by one ratio, never enlarged; sizes are
// rounded to the nearest integer, an exact half to the even neighbour.
Tamano tamano_ajustado(std::int64_t ancho, std::int64_t alto, Caja caja);

// imagen_ajustada (Imagenes.h) saved to the destination through the one save function. 1 when the
// destination was written whole, 0 for any failure (no message; the destination stays as it
// was).
std::int16_t redimensionar_imagen(const QString& origen, const QString& destino, std::int32_t ancho,
                                  std::int32_t alto);

// The extension a chosen file's path gives a record: its last three characters.
QString extension_de_ruta(const QString& ruta);
// Whether an extension may name a media file: one or more ASCII letters and digits only.
bool extension_valida(const QString& extension);

// The media folder "salida/files" of the program folder `carpetaPrograma`: the one folder every
// save writes through and the start-up recovers, links on the way (the user's own
// configuration, media kept on a bigger disk) followed alike by both.
std::filesystem::path carpeta_medios_de(const std::filesystem::path& carpetaPrograma);
// The same for the editor's program folder.
std::filesystem::path carpeta_medios();
// The media file of a record: prefix + number + "." + extension in "salida/files". Nothing
// for an empty or null extension (the record has no file) and for an extension that could not
// be a plain file name's.
std::optional<std::filesystem::path> ruta_medio(const char* prefijo, std::int64_t numero, const QString& extension);
// The same for writing: throws FalloPropio (ExtensionNoValida) when the extension is not letters and digits.
std::filesystem::path ruta_medio_nuevo(const char* prefijo, std::int64_t numero, const QString& extension);

// Writes a media file from a chosen file: fitted into the box when `caja` is given (a file that
// cannot be fitted is copied unchanged, one beyond the size limit refused), copied unchanged
// otherwise; with normal attributes. A picture (fitted, or named as one: nombre_de_imagen) is
// read once and what is written is what was checked: the fitting of its bytes, or its bytes
// found whole (Imagenes.h); a damaged one, or a file that is no picture, is refused
// (ImagenDanada, ImagenNoReconocida) and nothing is written.
// The new file replaces the old one only once it is complete and on the disk. Throws
// std::filesystem::filesystem_error when the source is missing or the file cannot be written.
void escribir_medio(const std::filesystem::path& origen, const std::filesystem::path& destino,
                    std::optional<Caja> caja);

// A media file written beside its final name under a temporary one, so that the file it
// replaces stays untouched until what names the new one is stored: colocar() then gives it its
// final name; one never placed is removed when the object goes.
class MedioNuevo {
 public:
  // Writes the file as escribir_medio does, under the temporary name, whole and flushed to the
  // disk (unless `sincronizar` is false: the caller flushes a batch). Throws as escribir_medio
  // does; a picture that was fitted but cannot be written is a failure, not copied unchanged.
  // A picture copied unchanged is checked from the copy unless a window's reading found those
  // very bytes whole (copiar_imagen).
  MedioNuevo(const std::filesystem::path& origen, const std::filesystem::path& destino, std::optional<Caja> caja,
             bool sincronizar = true);

  // Gives the complete file its prepared name (ArchivoTemporal::preparar). Throws.
  void preparar() { archivo_.preparar(); }
  // Leaves the file where it is when the object goes (ArchivoTemporal::conservar).
  void conservar() { archivo_.conservar(); }
  // Replaces the file of the final name by the new one and flushes the folder unless `volcar`
  // is false. Throws std::filesystem::filesystem_error.
  void colocar(bool volcar = true);
  const std::filesystem::path& destino() const { return archivo_.destino(); }
  // Where the file is until it is placed.
  const std::filesystem::path& temporal() const { return archivo_.temporal(); }

 private:
  void copiarImagen(const std::filesystem::path& origen, bool sincronizar);

  ArchivoTemporal archivo_;
};

// Deletes a media file when it exists, read-only or not; true when one was deleted. Throws
// std::filesystem::filesystem_error when it cannot be deleted.
bool borrar_medio(const std::filesystem::path& archivo);

}  // namespace editor
