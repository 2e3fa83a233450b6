#pragma once
// Which media files the database names: a row (an article's picture, a content's picture, a
// catalogue's cover, a company's logos, a document) by its number and stored extension, or a
// committed record still waiting for its file (MediosConfirmados.h). A stored file is removed
// only when nothing names it, decided under the database's write lock, so that no save
// committed meanwhile by this editor or another loses the file its row names.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Whether a row or a committed record names the file `archivo` of the media folder: by its very
// name, or by another name that is the same file (a folder whose names ignore letter case).
// Throws ado::Error.
bool medio_nombrado(ado::Conexion& conexion, const std::filesystem::path& archivo);
// The same, by the rows alone (not the committed records). Throws ado::Error.
bool fila_nombra(ado::Conexion& conexion, const std::filesystem::path& archivo);

// The files a removal tried (each existed and nothing named it) and those of them it removed.
struct MediosQuitados {
  std::vector<std::filesystem::path> intentados;
  std::vector<std::filesystem::path> quitados;
};

// Removes, among `archivos` (files of the media folder), each one that exists and that nothing
// names, under the database's write lock taken once for them all. Every file is tried; the
// first failure goes to `fallo`. When the lock cannot be taken nothing is removed and that
// failure goes to `fallo`.
MediosQuitados quitar_medios_sin_nombre(ado::Conexion& conexion, const std::vector<std::filesystem::path>& archivos,
                                        std::exception_ptr& fallo);
// The same, for a caller that holds the write lock in a transaction of its own.
MediosQuitados quitar_bajo_bloqueo(ado::Conexion& conexion, const std::vector<std::filesystem::path>& archivos,
                                   std::exception_ptr& fallo);

}  // namespace editor
