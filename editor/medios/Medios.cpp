/*
 * Fits pictures into boxes, builds media paths from a prefix, a record number and an extension,
 * and writes and deletes media files. MedioNuevo first checks that the chosen file exists, then
 * writes the temporary file in one of three ways: fitted bytes, a picture copy that has been
 * checked, or a plain copy. Each way ends with archivo_.completar; colocar later gives the file
 * its final name, and escribir_medio does both steps at once.
 */
#include "editor/medios/Medios.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "editor/Avisos.h"
#include "editor/Estado.h"
#include "editor/imagenes/Imagenes.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

// The nearest integer, an exact half to the even neighbour.
std::int64_t cercano(double x) {
  // nearbyint follows the current rounding mode, so the mode is forced to nearest (2.5 gives 2,
  // 3.5 gives 4) and the caller's mode is restored afterwards.
  const int modo = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(x);
  std::fesetround(modo);
  return static_cast<std::int64_t>(r);
}

Tamano escalado(std::int64_t w, std::int64_t h, double r) {
  return {cercano(r * static_cast<double>(w)), cercano(static_cast<double>(h) * r)};
}

fs::path rutaDe(const QString& texto) { return fs::path(texto.toStdString()); }

// The destination, once the chosen file is known to exist.
const fs::path& trasComprobar(const fs::path& origen, const fs::path& destino) {
  if (!fs::is_regular_file(origen))
    throw fs::filesystem_error("The chosen file does not exist", origen,
                               std::make_error_code(std::errc::no_such_file_or_directory));
  return destino;
}

}  // namespace

Tamano tamano_ajustado(std::int64_t w, std::int64_t h, Caja caja) {
  const auto W = static_cast<double>(caja.ancho);
  const auto H = static_cast<double>(caja.alto);
  // Both sides are scaled by one ratio. For example, 800x600 in the 360x270 box uses 0.45 and
  // gives 360x270, while 400x600 first gives 360x540, which is too tall, so H/h = 0.45 gives
  // 180x270.
  if (caja.alto > 0) {
    if (w <= caja.ancho && h <= caja.alto) return {w, h};
    Tamano t = escalado(w, h, W / static_cast<double>(w));
    if (t.alto > caja.alto) t = escalado(w, h, H / static_cast<double>(h));
    return t;
  }
  // A box with a height of 0 or less limits only the width: 1000x500 in the 250 box gives 250x125.
  if (w > caja.ancho) return escalado(w, h, W / static_cast<double>(w));
  return {w, h};
}

bool tamano_admisible(Tamano t) {
  // The product is evaluated only after both sides pass the 16384 check, so it fits in int64.
  return t.ancho <= kLadoMaximoImagen && t.alto <= kLadoMaximoImagen && t.ancho * t.alto <= kPixelesMaximosImagen;
}

ImagenDemasiadoGrande::ImagenDemasiadoGrande(Tamano t)
    : std::runtime_error("The picture is too large: " + std::to_string(t.ancho) + " x " + std::to_string(t.alto) +
                         " pixels"),
      tamano(t) {}

std::int16_t redimensionar_imagen(const QString& origen, const QString& destino, std::int32_t ancho,
                                  std::int32_t alto) {
  // Every failure ends as 0: no fitted picture, a picture that is too large, or a write error.
  try {
    const auto jpeg = imagen_ajustada(rutaDe(origen), {ancho, alto});
    if (!jpeg) return 0;
    guardar_seguro(rutaDe(destino), *jpeg);
    return 1;
  } catch (...) {
    return 0;
  }
}

// "foto.jpeg" gives "peg"; a path shorter than three characters is returned whole.
QString extension_de_ruta(const QString& ruta) { return ruta.right(3); }

bool extension_valida(const QString& extension) {
  // Because only ASCII letters and digits are accepted, no separator or dot can reach the built
  // file name.
  if (extension.isEmpty()) return false;
  for (QChar c : extension) {
    const char16_t u = c.unicode();
    const bool ascii = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
    if (!ascii) return false;
  }
  return true;
}

fs::path carpeta_medios_de(const fs::path& carpetaPrograma) { return carpetaPrograma / "salida" / "files"; }

fs::path carpeta_medios() { return carpeta_medios_de(estado().carpetaPrograma()); }

std::optional<fs::path> ruta_medio(const char* prefijo, std::int64_t numero, const QString& extension) {
  if (!extension_valida(extension)) return std::nullopt;
  return carpeta_medios() / (std::string(prefijo) + std::to_string(numero) + "." + extension.toStdString());
}

fs::path ruta_medio_nuevo(const char* prefijo, std::int64_t numero, const QString& extension) {
  auto ruta = ruta_medio(prefijo, numero, extension);
  if (!ruta)
    throw FalloPropio(TextoPropio::ExtensionNoValida, extension);
  return *ruta;
}

bool nombre_de_imagen(std::string_view nombre) {
  for (const char* prefijo : {kArticulo, kContenido, kPortada, kLogo, kLogoImpresion})
    if (nombre.starts_with(prefijo)) return true;
  return false;
}

MedioNuevo::MedioNuevo(const fs::path& origen, const fs::path& destino, std::optional<Caja> caja, bool sincronizar)
    : archivo_(trasComprobar(origen, destino)) {
  if (const std::optional<std::string> ajustada = caja ? imagen_ajustada(origen, *caja) : std::nullopt) {
    archivo_.escribir(*ajustada);
    archivo_.completar(sincronizar);
  } else if (caja || nombre_de_imagen(destino.filename().string())) {
    copiarImagen(origen, sincronizar);
  } else {
    archivo_.copiar_de(origen);
    archivo_.completar(sincronizar);
  }
}

void MedioNuevo::copiarImagen(const fs::path& origen, bool sincronizar) {
  // completar runs before the check, so the check reads the complete temporary file.
  const bool comprobada = copiar_imagen(origen, [this](std::string_view bytes) { archivo_.escribir(bytes); });
  archivo_.completar(sincronizar);
  if (comprobada) return;
  // The copy is what is stored: it is what is checked, named by the chosen file.
  try {
    comprobar_imagen_entera(archivo_.temporal(), std::nullopt);
  } catch (const ImagenDanada&) {
    throw ImagenDanada(origen);
  } catch (const ImagenNoReconocida&) {
    throw ImagenNoReconocida(origen);
  }
}

void MedioNuevo::colocar(bool volcar) { archivo_.colocar(volcar); }

void escribir_medio(const fs::path& origen, const fs::path& destino, std::optional<Caja> caja) {
  // The new file takes its name only once it is complete.
  MedioNuevo(origen, destino, caja).colocar();
}

bool borrar_medio(const fs::path& archivo) {
  // symlink_status keeps a link from being followed; false means nothing of that name was there.
  const auto estado = fs::symlink_status(archivo);
  if (!fs::exists(estado)) return false;
  // A read-only file goes like any other (its folder decides); a folder in the way is no
  // media file and fails; a link is removed itself, never what it points to.
  if (fs::is_directory(estado))
    throw fs::filesystem_error("The file cannot be deleted", archivo,
                               std::make_error_code(std::errc::is_a_directory));
  fs::remove(archivo);
  return true;
}

}  // namespace editor
