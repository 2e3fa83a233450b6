#pragma once
// Media files whose rows are committed before the files take their final names. A save (or
// an import) writes each new file whole under a prepared name in "salida/files" first; the
// transaction that stores the rows naming it also records which prepared file those rows stand
// for (table mediosConfirmados), so that the commit is the one moment the save happens. After
// it the file takes its final name, under the database's write lock and only while its record
// stands (a save of the same name committed later has replaced it otherwise), and the record
// goes. A run killed in between leaves the record: the editor's next start places exactly the
// recorded files of runs that are over and removes every other prepared file they left. Nothing
// is ever chosen by a file's name or modification time.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ado {
class Conexion;
}

namespace editor {

// One recorded file: its final name in the media folder, and where its prepared file is, as a
// path relative to that folder: a prepared name of nombre_preparado, or, for an import, its
// final name inside the import's staging folder.
struct MedioConfirmado {
  std::string archivo;
  std::string preparado;
};

// Makes the table in a database of an earlier version that lacks it. Throws ado::Error.
void crear_tabla_confirmados(ado::Conexion& conexion);

// Records the file; to be called inside the transaction that stores the rows naming it. The
// record of an earlier save of the same name goes with it. Throws ado::Error.
void anotar_confirmado(ado::Conexion& conexion, const MedioConfirmado& medio);

// Once that transaction is committed: under the database's write lock, gives each file whose
// record still stands its final name in `medios`, flushes the folder and removes those records;
// a file whose record a later save replaced is removed instead. A file that cannot be placed
// keeps its file and record for the next start; the first such failure is thrown once the
// others are done. So is a failure to take the lock, which leaves every file for the next start.
// `mientras` runs now and then.
void colocar_confirmados(ado::Conexion& conexion, const std::filesystem::path& medios,
                         const std::vector<MedioConfirmado>& confirmados, const std::function<void()>& mientras = {});

// At the editor's start: makes the table where it is missing; then, when the media folder is
// there, places every recorded file of a run that is over, removes the records of files that
// are gone, and removes each prepared file and import staging folder of a run that is over that
// no record names. When the records cannot be read, nothing is removed. Never fails.
void recuperar_confirmados(ado::Conexion& conexion, const std::filesystem::path& medios);

}  // namespace editor
