/*
 * Maps a media file's name to the row that can name it and checks that row in the database.
 * kFuentes pairs each prefix with its table, number column and extension column; leer_nombre_medio
 * splits a name by prefix and keeps it only when rebuilding it from the parsed number and
 * extension gives the same text. fila_nombra then reads every extension stored for that number and
 * compares each rebuilt name with the file, while extension_nombrada returns the first one.
 */
#include "editor/medios/MediosNombrados.h"

#include <QString>
#include <charconv>
#include <system_error>

#include "editor/medios/Medios.h"
#include "platform/ado/Conexion.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

// The row that gives a prefix's files: its table, number and extension columns.
struct Fuente {
  const char* prefijo;
  const char* tabla;
  const char* numero;
  const char* extension;
};
// leer_nombre_medio stops at the first entry whose prefix begins the name and gives nothing if the
// rest then fails, so the order here decides between prefixes where one begins another.
constexpr Fuente kFuentes[] = {
    {kArticulo, "articulos", "Narticul", "Tfoto"},
    {kContenido, "contenidoSecciones", "Nconteni", "Timagen"},
    {kPortada, "datosCatalogo", "Ncatalog", "Timagen"},
    {kLogo, "datosEmpresa", "Nempresa", "Tlogo"},
    {kLogoImpresion, "datosEmpresa", "Nempresa", "Tlogo"},
    {kDocumento, "documentos", "Ndocumen", "Textensi"},
};

const Fuente* fuenteDe(const char* prefijo) {
  for (const Fuente& f : kFuentes)
    if (std::string_view(f.prefijo) == prefijo) return &f;
  return nullptr;
}

std::string nombreDe(const char* prefijo, std::int64_t numero, std::string_view extension) {
  return std::string(prefijo) + std::to_string(numero) + "." + std::string(extension);
}

// The extensions the rows of a prefix and number store.
ado::Sentencia extensiones(ado::Conexion& conexion, const Fuente& f, std::int64_t numero) {
  // Table and column names are the constants above; the number is a parameter.
  return ado::Sentencia(conexion,
                        std::string("SELECT ") + f.extension + " FROM " + f.tabla + " WHERE " + f.numero + " = ?",
                        {ado::Valor(numero)});
}

// Whether the row of the file's prefix and number names it.
bool filaLoNombra(ado::Conexion& conexion, const fs::path& archivo, const NombreMedio& n) {
  // Dereferenced without a check: the prefix of a NombreMedio from leer_nombre_medio always comes
  // from kFuentes.
  ado::Sentencia s = extensiones(conexion, *fuenteDe(n.prefijo), n.numero);
  const std::string propio = archivo.filename().string();
  while (s.paso()) {
    // A null or invalid extension only skips that row; a later row of the same number can still
    // name the file.
    if (s.esNulo(0)) continue;
    const std::string_view extension = s.texto(0);
    if (!extension_valida(QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size())))) continue;
    const std::string nombrado = nombreDe(n.prefijo, n.numero, extension);
    std::error_code e;
    // The error code is swallowed, so a missing file simply does not match.
    if (nombrado == propio || fs::equivalent(archivo.parent_path() / nombrado, archivo, e)) return true;
  }
  return false;
}

}  // namespace

std::optional<NombreMedio> leer_nombre_medio(std::string_view nombre) {
  for (const Fuente& f : kFuentes) {
    const std::string_view prefijo(f.prefijo);
    if (nombre.substr(0, prefijo.size()) != prefijo) continue;
    const std::string_view resto = nombre.substr(prefijo.size());
    const std::size_t punto = resto.find('.');
    if (punto == std::string_view::npos) return std::nullopt;
    const std::string_view cifras = resto.substr(0, punto);
    std::int64_t numero = 0;
    // The digits are everything before the first dot; a leading minus parses, and any other
    // character there rejects the name.
    const auto [fin, error] = std::from_chars(cifras.data(), cifras.data() + cifras.size(), numero);
    if (error != std::errc() || fin != cifras.data() + cifras.size()) return std::nullopt;
    // Everything after the first dot is the extension. Digits "007" parse to 7 and rebuild as "7",
    // so such a name is rejected.
    std::string extension(resto.substr(punto + 1));
    // Only the name the row's number and extension give, character for character.
    if (nombreDe(f.prefijo, numero, extension) != nombre || !extension_valida(QString::fromStdString(extension)))
      return std::nullopt;
    return NombreMedio{f.prefijo, numero, std::move(extension)};
  }
  return std::nullopt;
}

bool fila_nombra(ado::Conexion& conexion, const fs::path& archivo) {
  const auto n = leer_nombre_medio(archivo.filename().string());
  return n && filaLoNombra(conexion, archivo, *n);
}

std::optional<std::string> extension_nombrada(ado::Conexion& conexion, const char* prefijo, std::int64_t numero) {
  const Fuente* f = fuenteDe(prefijo);
  if (!f) return std::nullopt;
  ado::Sentencia s = extensiones(conexion, *f, numero);
  // Only the first row is read; no row or a null extension gives nothing.
  if (!s.paso() || s.esNulo(0)) return std::nullopt;
  std::string extension(s.texto(0));
  if (!extension_valida(QString::fromStdString(extension))) return std::nullopt;
  return extension;
}

}  // namespace editor
