#pragma once
// Media files a commit owes the removal of: the files of the rows it deleted, of a picture it
// took away, of the extension a save replaced. The transaction that changes the rows records
// them (table mediosPorQuitar) with the "DEL" lines of the media journal they call for, so that
// those lines are stored with the change, before any file goes. After the commit each file is
// removed under the database's write lock, only while no row names it (a save committed since
// by this editor or another keeps its file), and its record goes in the same transaction. A run
// killed or closed before that leaves the record: the next start removes the file. Every step
// can run again.
#include <QString>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <vector>

namespace ado {
class Conexion;
}

namespace editor {

// Which removals the media journal gets "DEL" for: none (covers, logos, the rows of a whole
// catalogue), each file that was there (the rows of a family or an article are gone, so their
// published copies go even where a local file cannot), or only the files that can go (a section's
// or a content's pictures: not a folder in a file's place).
enum class Anotar { Nada, Intentados, Quitados };

// Makes the table in a database of an earlier version that lacks it. Throws ado::Error.
void crear_tabla_por_quitar(ado::Conexion& conexion);

// What deber_quitar recorded: the files to remove after the commit, and the names whose journal
// line could not be written (told once the change is stored, as the journal's failures are).
struct PorQuitar {
  std::vector<std::filesystem::path> archivos;
  std::vector<QString> sinDiario;
};

// Inside the transaction that changed the rows, once they are changed (it holds the write lock):
// each file among `archivos` (files of the media folder) that is there, or that a committed save
// still waits to place, and that no row names now, is recorded for removal, and gets "DEL" in the
// journal of `catalogo` as `anotar` says. Throws ado::Error.
PorQuitar deber_quitar(ado::Conexion& conexion, const std::vector<std::filesystem::path>& archivos,
                       std::int64_t catalogo, Anotar anotar);

// The files a removal tried: each was there, its record stood and no row named it.
struct MediosQuitados {
  std::vector<std::filesystem::path> intentados;
};

// In a transaction that holds the write lock: removes each file among `archivos` whose record
// stands and that no row names, and removes those records. A file that cannot be removed goes to
// `fallo` (the first one) and its record goes too, unless `conservarFallidos` keeps it for a
// later run. Throws ado::Error.
MediosQuitados quitar_debidos(ado::Conexion& conexion, const std::vector<std::filesystem::path>& archivos,
                              std::exception_ptr& fallo, bool conservarFallidos = false);

// The files every record names, in the media folder `medios` (names no row could give are
// dropped with their records). Throws ado::Error.
std::vector<std::filesystem::path> por_quitar_en(ado::Conexion& conexion, const std::filesystem::path& medios);

// Whether a removal waits for the file `archivo` (its record stands). Throws ado::Error.
bool por_quitar(ado::Conexion& conexion, const std::filesystem::path& archivo);

}  // namespace editor
