#pragma once
// What unfinished saves, imports, generations and exports left, swept before the next one
// writes there. Only names of this system's own mark (Escritura.h) of runs that are over are
// removed; in a folder the user chose, only the entries the system itself writes there; a
// link is never followed. A file that a row names is never removed: a complete file a save
// or an import prepared takes its final name when the rows that name it were stored, and
// goes otherwise.
#include <filesystem>
#include <string>

#include "editor/generation/PaquetePreparado.h"

namespace ado {
class Conexion;
}

namespace editor {

// Sweeps "salida" (with "files" and "estilo") and "estilos" under the program folder, the
// staging folders of runs that are over included (those of imports in "files" are sorted out). Without an open connection the prepared media of saves and
// imports stay for a later start. A style install stopped while its package was placed is
// finished first; `aviso` is told what that kept of the user's. Never fails.
void barrer_programa(const std::filesystem::path& carpetaPrograma, ado::Conexion* conexion,
                     const AvisoPaquete& aviso = {});

// Sweeps what a generation writes into: the working folder "salida" with its "estilo", and the
// destination the user chose with its "files" and "estilo". Never fails.
void barrer_generacion(const std::filesystem::path& salida, const std::filesystem::path& destino);

}  // namespace editor
