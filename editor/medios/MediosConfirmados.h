#pragma once
// Media files whose rows are committed before the files take their final names. A save (or
// an import) writes each new file whole under a prepared name in "salida/files" first; the
// transaction that stores the rows naming it also records which prepared file those rows stand
// for (table mediosConfirmados), so that the commit is the one moment the save happens. After
// it the file takes its final name, under the database's write lock and only while its record
// stands (a save of the same name committed later has replaced it otherwise), and the record
// goes. A run killed in between leaves the record: the editor's next start places exactly the
// recorded files of runs that are over and removes every other prepared file they left, both
// decided under the write lock. Nothing is ever chosen by a file's name or modification time.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace ado {
class Conexion;
}

namespace editor {

// One recorded file: its final name in the media folder, and where its prepared file is, as a
// path relative to that folder: a prepared name of nombre_preparado, or, for an import, its
// final name inside the import's staging folder.
// `contenido` is the digest of the prepared file's bytes (contenido_archivo), which the file
// keeps under its final name wherever it is copied or restored: how the start tells a file placed
// by a run killed before it removed the record from one that is lost. Empty for the files of an
// import, written after their records. `identidad` is the file's number on its disk that an
// earlier version recorded instead (read, never written now).
struct MedioConfirmado {
  std::string archivo;
  std::string preparado;
  std::optional<std::uint64_t> identidad = std::nullopt;
  std::string contenido = {};
};

// The digest of a file's bytes (SHA-256, in hexadecimal), a link never followed; nothing when it
// cannot be read.
std::optional<std::string> contenido_archivo(const std::filesystem::path& archivo);

// The number of a file on its disk; nothing when it cannot be read.
std::optional<std::uint64_t> identidad_archivo(const std::filesystem::path& archivo);

// A record the start could not place, told to the user: its final name, whether a file of that
// name is there (the one before the save), and why.
struct MedioSinColocar {
  enum class Causa {
    PreparadoPerdido,     // its prepared file is gone: the record was removed
    NoColocado,           // the rename failed: file and record stay for the next start
    NombreAjeno,          // names something outside the media folder: the record was removed
    CarpetaNoDisponible,  // the media folder (behind a link) is not there: `archivo` is empty
  };
  Causa causa;
  std::string archivo;
  bool hayArchivo = false;
  std::error_code error;
  bool hayFila = false;  // a row of the database names the final name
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

// The same, for a caller that holds the write lock in a transaction of its own and commits it:
// the files placed (their records removed) and the first failure, not thrown. A recorded file
// already under its final name (a run whose transaction was lost after the rename) counts as
// placed.
struct Colocados {
  std::vector<MedioConfirmado> hechos;
  std::optional<std::filesystem::filesystem_error> fallo;
};
Colocados colocar_bajo_bloqueo(ado::Conexion& conexion, const std::filesystem::path& medios,
                               const std::vector<MedioConfirmado>& confirmados,
                               const std::function<void()>& mientras = {});

// At the editor's start: makes the table where it is missing; then, when the media folder is
// there, places every recorded file of a run that is over, removes the records of files that
// are gone or that name anything outside the folder, and removes each prepared file and import
// staging folder of a run that is over that no record names when the write lock is held. When
// the records cannot be read, nothing is removed. Never fails: what it could not place (and a
// media folder that is a link to nothing) is returned, for the user. With `esperar` false it
// does not wait for another connection's write lock: `bloqueada` then says whether that lock
// kept part of it for a later run (which does what is left: every step can run again).
struct Recuperacion {
  std::vector<MedioSinColocar> sinColocar;
  bool bloqueada = false;
};
Recuperacion recuperar_confirmados(ado::Conexion& conexion, const std::filesystem::path& medios, bool esperar = true);

}  // namespace editor
