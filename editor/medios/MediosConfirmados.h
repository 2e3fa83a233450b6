#pragma once
// Media files whose rows are committed before the files take their final names. A save (or
// an import) writes each new file whole under a prepared name in "salida/files" first; the
// transaction that stores the rows naming it also records which prepared file those rows stand
// for (table mediosConfirmados), and which catalogue's media journal gets its "PUT", so that the
// commit is the one moment the save happens. After it the file takes its final name, under the
// database's write lock and only while its record stands (a save of the same name committed
// later has replaced it otherwise) and a row still names it (a delete or another save committed
// since has made it nobody's otherwise); its "PUT" and the removal of the record are stored in
// that same transaction. A run killed or closed in between leaves the record: the editor's next
// start places exactly the recorded files of runs that are over, with their journal lines, and
// removes every other prepared file they left, all decided under the write lock. Nothing is ever
// chosen by a file's name or modification time.
#include <QString>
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
// earlier version recorded instead (read, never written now). `diario` is the catalogue whose
// media journal gets "PUT" for the file once it is placed (none for covers and logos, and in the
// records of an earlier version).
struct MedioConfirmado {
  std::string archivo;
  std::string preparado;
  std::optional<std::uint64_t> identidad = std::nullopt;
  std::string contenido = {};
  std::optional<std::int64_t> diario = std::nullopt;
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
    PreparadoIncierto,    // the same, but a file of the final name is there that an earlier
                          // version's record cannot tell from the one before the save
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

// Makes the table (and that of the removals a commit owes, MediosPorQuitar.h) in a database of
// an earlier version that lacks it, or its newer columns. Throws ado::Error.
void crear_tabla_confirmados(ado::Conexion& conexion);

// Records the file; to be called inside the transaction that stores the rows naming it. The
// record of an earlier save of the same name goes with it. Throws ado::Error.
void anotar_confirmado(ado::Conexion& conexion, const MedioConfirmado& medio);

// Once that transaction is committed: under the database's write lock, gives each file whose
// record still stands and that a row names its final name in `medios`, journals it, flushes the
// folder and removes those records; a file whose record a later save replaced, or that no row
// names any more, is removed instead (and so is its record). A file that cannot be placed
// keeps its file and record for the next start; the first such failure is thrown once the
// others are done. So is a failure to take the lock, which leaves every file for the next start.
// `mientras` runs now and then.
void colocar_confirmados(ado::Conexion& conexion, const std::filesystem::path& medios,
                         const std::vector<MedioConfirmado>& confirmados, const std::function<void()>& mientras = {});

// The same, for a caller that holds the write lock in a transaction of its own and commits it:
// the files placed (their records removed, each with the catalogue of its "PUT", written in that
// transaction), those no row names any more (dropped with their records), the names whose
// journal line failed, and the first failure, not thrown. A recorded file already under its
// final name (a run whose transaction was lost after the rename) counts as placed. Every step can
// run again: a transaction whose commit fails leaves what it renamed to count as placed.
struct Colocados {
  std::vector<MedioConfirmado> hechos;
  std::vector<MedioConfirmado> descartados;
  std::vector<QString> sinDiario;
  std::optional<std::filesystem::filesystem_error> fallo;
};
Colocados colocar_bajo_bloqueo(ado::Conexion& conexion, const std::filesystem::path& medios,
                               const std::vector<MedioConfirmado>& confirmados,
                               const std::function<void()>& mientras = {});

// The file that shows what the row naming `archivo` (a file of the media folder) stands for: while
// a committed save of that name waits to be placed, its prepared file; else `archivo` itself.
// Never fails (a database that cannot be read gives `archivo`).
std::filesystem::path archivo_a_mostrar(ado::Conexion& conexion, const std::filesystem::path& archivo);

// At the editor's start: makes the tables where they are missing; then, when the media folder is
// there, places every recorded file of a run that is over that a row names, with its "PUT" (a
// run killed after the rename has it written now), drops the records of files that are gone,
// that no row names or that name anything outside the folder, removes every file whose removal
// a commit recorded and no row names, and removes each prepared file and import staging folder
// of a run that is over that no record names, all under the write lock. When the records cannot
// be read, nothing is removed. Never fails: what it could not place for a row that names it (and
// a media folder that is a link to nothing) is returned, for the user; a record no row names any
// more goes without a word, its file there or not; a record whose journal line failed stays for
// a later start. With `esperar` false it does not wait for another connection's write lock:
// `bloqueada` then says whether that lock kept part of it for a later run (which does what is
// left: every step can run again).
struct Recuperacion {
  std::vector<MedioSinColocar> sinColocar;
  bool bloqueada = false;
};
Recuperacion recuperar_confirmados(ado::Conexion& conexion, const std::filesystem::path& medios, bool esperar = true);

}  // namespace editor
