#pragma once
// Deleting rows that name media files (a family with its subfamilies, articles and documents; an
// article with its documents; a picture; a section's contents): the transaction that deletes the
// rows lists their files before they go and records, once they are gone, the removal of those
// nothing names any more with their "DEL" lines; the files go after the commit.
#include <cstdint>
#include <filesystem>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/medios/MediosEnEspera.h"
#include "editor/medios/MediosPorQuitar.h"

namespace editor {

// The family and every family under it, read by one query: the family first and each parent
// before its children; a stored loop is walked once.
std::vector<std::int64_t> familias_bajo(std::int64_t familia);

// The media files that the rows of a family and every family under it name (documents and
// article pictures), and those of one article, in "salida/files".
std::vector<std::filesystem::path> medios_bajo(std::int64_t familia);
std::vector<std::filesystem::path> medios_del_articulo(std::int64_t articulo);
// The media file the row of that prefix and number names now (none when it names none).
std::vector<std::filesystem::path> medio_de_fila(const char* prefijo, std::int64_t numero);

// The media files of the rows one change deletes or changes, and what its commit owes for them.
class MediosDeFilas {
 public:
  // `listar` gives the files the rows name; the journal of the current catalogue gets "DEL" for
  // them as `anotar` says.
  MediosDeFilas(std::function<std::vector<std::filesystem::path>()> listar, Anotar anotar = Anotar::Intentados);
  // In the change's transaction (which holds the write lock), before the rows change: lists the
  // files, so that they are those of the rows the change removes, whatever a window showed.
  void listar();
  // In it, once the rows have changed: records the removal of each listed file that is there and
  // that no row names, with its journal line (deber_quitar). Throws ado::Error.
  void anotar();
  // After the commit: removes those files (read-only or not) that no row names, now or as soon as
  // another connection's write lock allows (MediosEnEspera.h); what waits is not a failure. The
  // first failure of the removals done now (null when every file went); journal lines that could
  // not be written are told.
  std::exception_ptr cumplir();

 private:
  std::function<std::vector<std::filesystem::path>()> listar_;
  Anotar anotar_;
  std::vector<std::filesystem::path> archivos_;
  PorQuitar porQuitar_;
};

// Deletes a family with everything under it: the rows in one transaction with what it owes the
// media folder (nothing changes when that fails, and the error is thrown), then the files.
// Returns the first file failure.
std::exception_ptr eliminar_familia(std::int64_t familia);

}  // namespace editor
