#pragma once
// A copy of a database file and its write-ahead log, as they are, kept beside them before a start
// applies the log: whatever the log holds, the file and the log it was opened with can be put back.
#include <filesystem>
#include <string>

namespace ado {

// The name of the `n`th copy of the database file `base` ("<file>.copiaN"), and of the copy of the
// file `<base><sufijo>` beside it ("-wal", "-shm", "-vinculo", "-paginas") that goes with it
// ("<file>.copiaN-wal"): a set that opens as the file and its log were.
std::filesystem::path nombre_copia(const std::filesystem::path& base, int n, const std::string& sufijo = {});

// Copies `base` with its log, the log's index and the record (those there are) to the first set of names
// none of whose files exists yet, each written whole under a temporary name, flushed and renamed,
// then the folder flushed; returns the copy of `base`. Where a copy cannot be made (a full disk, a
// folder that cannot be written), removes what it wrote and throws CopiaNoHecha (Error.h).
std::filesystem::path copiar_aparte(const std::filesystem::path& base);

}  // namespace ado
