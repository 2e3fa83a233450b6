#pragma once
// Deleting a family (with its subfamilies, articles and documents) or an article (with its
// documents): the rows go first, in one transaction, then the media files they named and nothing
// names any more; the deleted files are journalled "DEL" in one transaction.
#include <cstdint>
#include <filesystem>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "editor/medios/MediosEnEspera.h"

namespace editor {

// The family and every family under it, read by one query: the family first and each parent
// before its children; a stored loop is walked once.
std::vector<std::int64_t> familias_bajo(std::int64_t familia);

// The media files that the rows of a family and every family under it name (documents and
// article pictures), and those of one article, in "salida/files".
std::vector<std::filesystem::path> medios_bajo(std::int64_t familia);
std::vector<std::filesystem::path> medios_del_articulo(std::int64_t articulo);

// Deletes each file that exists (read-only or not) and that no row and no committed record names
// at that moment, deciding under the database's write lock (MediosNombrados.h): a save committed
// since the caller read its rows keeps its file. Every file is tried; the first failure is
// returned (null when every file went).
std::exception_ptr borrar_medios(const std::vector<std::filesystem::path>& archivos);
// The same, journalling "DEL" as `anotar` says (MediosEnEspera.h), the lines in the transaction
// that removes the files; a missing or still named file gets no entry. Both run now, or as soon
// as another connection's write lock allows: what waits is not a failure.
std::exception_ptr borrar_medios_anotados(const std::vector<std::filesystem::path>& archivos,
                                          Anotar anotar = Anotar::Intentados);

// Deletes a family with everything under it: the rows in one transaction (nothing changes when
// that fails, and the error is thrown), then the files. Returns the first file failure.
std::exception_ptr eliminar_familia(std::int64_t familia);

}  // namespace editor
