#pragma once
// Which media files the rows of the database name: an article's picture, a content's picture, a
// catalogue's cover, a company's logos, a document, by its number and stored extension. A stored
// file is removed only when no row names it (MediosPorQuitar.h), and a recorded one placed only
// while a row does (MediosConfirmados.h), each decided under the database's write lock, so that
// no save or delete committed meanwhile by this editor or another ends with a file its row does
// not name or without the one it does.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ado {
class Conexion;
}

namespace editor {

// A media file's name taken apart: one of the media prefixes (Medios.h), the record's number
// in its plain decimal form and an extension of letters and digits.
struct NombreMedio {
  const char* prefijo;
  std::int64_t numero;
  std::string extension;
  friend bool operator==(const NombreMedio& a, const NombreMedio& b) {
    return std::string_view(a.prefijo) == b.prefijo && a.numero == b.numero && a.extension == b.extension;
  }
};
// Nothing for a name no row could give a file.
std::optional<NombreMedio> leer_nombre_medio(std::string_view nombre);

// Whether a row names the file `archivo` of the media folder: by its very name, or by another
// name that is the same file (a folder whose names ignore letter case). Throws ado::Error.
bool fila_nombra(ado::Conexion& conexion, const std::filesystem::path& archivo);
// The extension the row of that prefix and number stores, when it can name a file. Throws
// ado::Error.
std::optional<std::string> extension_nombrada(ado::Conexion& conexion, const char* prefijo, std::int64_t numero);

}  // namespace editor
