#pragma once
// What binds a database file to the write-ahead log beside it. The engine applies any log it finds
// next to a file, whoever wrote it; a log left by a killed run is applied by the next opening. So
// every connection that writes records, in a small file beside the database ("<file>-vinculo"),
// which log it writes and the digest of the database file under it; an opening applies a log that
// holds committed changes only when that record says the log is this file's.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace ado {

// One generation of a log, as its header names it: the engine starts a new one (a new header)
// each time the log begins again from its start.
struct GeneracionLog {
  std::uint32_t secuencia = 0;  // the checkpoint sequence
  std::uint32_t sal1 = 0;
  std::uint32_t sal2 = 0;
  bool operator==(const GeneracionLog&) const = default;
};

// A page image in a log: the page's number in the file, and its bytes.
struct PaginaLog {
  std::uint32_t numero = 0;
  std::string_view bytes;
};

// The pages of the log whose bytes are `log` that the engine would apply, in the log's order: the
// frames of a sound header's generation whose checksums hold, up to its last commit frame.
std::vector<PaginaLog> paginas_confirmadas(std::string_view log);

// The generation of a log whose bytes are `log`, when it holds at least one committed change that
// the engine would apply (a sound header and, after it, a commit frame whose checksums hold);
// nothing for a log that holds none. Linear in the log.
std::optional<GeneracionLog> generacion_con_cambios(std::string_view log);
// The generation a sound header of `log` names, whatever follows it.
std::optional<GeneracionLog> generacion_de_cabecera(std::string_view log);

// The record beside a database.
struct Vinculo {
  std::uint64_t huella = 0;                 // digest of the database file
  std::optional<GeneracionLog> generacion;  // the log written over that file, if any
  bool cambiando = false;  // a checkpoint was under way: the file may hold part of the log already
  bool completo = false;   // the file holds the whole of that log (a checkpoint moved it all)
  bool nuevo = false;      // a commit was beginning a new log over the file
  bool operator==(const Vinculo&) const = default;
};

std::string texto_vinculo(const Vinculo& v);
std::optional<Vinculo> vinculo_de_texto(std::string_view texto);

// Whether a log of generation `log` was written over a database file of digest `huella`, by the
// record `v`: the same generation over the same file (or over a file a checkpoint was writing it
// into); the generation that follows it (the engine begins the log again only once every change
// is in the file) over the file that holds all of it; any log a commit was beginning over the
// same file. A checkpoint under way counts only when it left the file `aMedias` (below).
bool log_es_de(const std::optional<Vinculo>& v, const GeneracionLog& log, std::uint64_t huella, bool aMedias = false);

// The digest of a file's bytes; Error when it cannot be read.
std::uint64_t huella_archivo(const std::filesystem::path& archivo);
// The digest of each `pagina` bytes of a file (the last may be shorter); Error when it cannot be read.
std::vector<std::uint64_t> huellas_paginas(const std::filesystem::path& archivo, std::size_t pagina);
// Whether the file `archivo` is the one whose pages had the digests `antes` as a checkpoint of
// `log` cut short leaves it: every page as it was, or as one of the log's committed images of it,
// or (beyond the former end) zeros.
bool a_medias(const std::filesystem::path& archivo, const std::vector<std::uint64_t>& antes, std::string_view log);

std::filesystem::path archivo_log(const std::filesystem::path& base);
std::filesystem::path archivo_vinculo(const std::filesystem::path& base);
// The digests of the file's pages as a checkpoint found them ("<file>-paginas"), written before
// the record says that a checkpoint begins; empty when missing or unreadable.
std::filesystem::path archivo_paginas(const std::filesystem::path& base);
void escribir_paginas(const std::filesystem::path& base, const std::vector<std::uint64_t>& paginas);
std::vector<std::uint64_t> leer_paginas(const std::filesystem::path& base);

// The generation of the log beside `base` that holds committed changes, if any; Error when the
// log exists but cannot be read.
std::optional<GeneracionLog> log_con_cambios(const std::filesystem::path& base);

// The generation the header of the log beside `base` names, if it has a sound one.
std::optional<GeneracionLog> generacion_log(const std::filesystem::path& base);

// Reads and writes the record beside `base`. Writing is one write of a fixed length over the
// record in place, so that a killed process leaves the old record or the new one. Error when
// it cannot be written.
std::optional<Vinculo> leer_vinculo(const std::filesystem::path& base);
void escribir_vinculo(const std::filesystem::path& base, const Vinculo& v);

// Opening `base`, which exists: when a log beside it holds committed changes that are not shown
// to be its own, moves the log and its index aside (never deleting them) and throws LogAjeno;
// the database file is left as it is. When they are its own and the file can be written, copies
// the file, the log and its index aside first (copiar_aparte), or throws CopiaNoHecha. Unless another program's connection is using the log,
// `registrar` then records the file and its log as they are, where the record can be written (an
// opening that may write).
void comprobar_log(const std::filesystem::path& base, bool registrar);

// The record's turn: while an object lives, no other connection to `base`, in this program or
// another, reads or writes the record (the steps below and a start's check each take it), so
// that one editor's record of a checkpoint is not overwritten by another's commit meanwhile.
// Where the record's file cannot be opened, nothing is waited for.
class TurnoVinculo {
 public:
  explicit TurnoVinculo(const std::filesystem::path& base);
  ~TurnoVinculo();
  TurnoVinculo(const TurnoVinculo&) = delete;
  TurnoVinculo& operator=(const TurnoVinculo&) = delete;

 private:
  int fd_;
};

// What a connection that writes records, with `db` its engine handle on `base`: before each commit
// (a commit that begins a new log tells so first); after each commit in write-ahead log mode,
// which log it wrote, and, once the log holds `marcos` >= 1000 pages, the move of its changes into
// the file (told before, recorded after); and around its close, which may move the log into the
// file. Each takes the record's turn but the close's two steps, whose caller takes it around the
// close. Errors are left to the caller.
void antes_de_confirmar(const std::filesystem::path& base);
void tras_confirmar(const std::filesystem::path& base, sqlite3* db, int marcos);
std::optional<GeneracionLog> antes_de_cerrar(const std::filesystem::path& base);
void tras_cerrar(const std::filesystem::path& base, const std::optional<GeneracionLog>& log);

}  // namespace ado
