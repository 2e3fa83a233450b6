#pragma once
// What a complete style package records of its final places when it is marked: the style it
// holds and, for each place it will take, what was there (nothing, or which file with its size
// and times). A later run that finishes the package moves a file in only where the place is
// still as recorded, so that nothing the user did there since is undone.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace editor {

// A final place as lstat sees it (a link is a place of its own kind, never followed).
struct EstadoLugar {
  enum class Tipo : char { Nada = '-', Archivo = 'f', Carpeta = 'd', Otro = 'o' };
  Tipo tipo = Tipo::Nada;
  std::uint64_t dispositivo = 0;
  std::uint64_t nodo = 0;
  std::uint64_t tamano = 0;
  std::int64_t modificado = 0;  // nanoseconds since 1970
  std::int64_t cambiado = 0;    // the status change time, which nobody can set back
  friend bool operator==(const EstadoLugar&, const EstadoLugar&) = default;
};

// The place's state now; Nada when nothing is there (or it cannot be looked at).
EstadoLugar estado_lugar(const std::filesystem::path& ruta);

// Whether a package may still take a place it recorded as `marcado`, now that it is `ahora`: a
// file place only when it is exactly as it was; a folder place when a folder is there (or was
// missing and still is, to be made).
bool lugar_intacto(const EstadoLugar& marcado, const EstadoLugar& ahora, bool carpeta);

struct EstadoPaquete {
  std::filesystem::path estilo;
  std::map<std::filesystem::path, EstadoLugar> lugares;  // relative to the package's folder
};

// The record as the package keeps it: text lines, names escaped so that any byte but NUL
// survives.
std::string texto_estado_paquete(const EstadoPaquete& estado);
// The record read back; nothing when the text is not a whole record of this form.
std::optional<EstadoPaquete> leer_estado_paquete(std::string_view texto);

}  // namespace editor
