#pragma once
// What unfinished saves, imports and generations left in the program folder, swept when the
// editor opens it: temporary files of runs that are over go; the media an import staged
// takes its final name when the rows that name it were stored, and goes otherwise. A file
// that a row names is never touched.
#include <filesystem>

namespace ado {
class Conexion;
}

namespace editor {

// Sweeps "salida" (with "files" and "estilo") and "estilos" under the program folder. Without
// an open connection the staged media of imports stay for a later start. Never fails.
void barrer_programa(const std::filesystem::path& carpetaPrograma, ado::Conexion* conexion);

// Sweeps a folder a generation writes into: the destination with its "files" and "estilo",
// and the working folder "salida" with its "estilo". Never fails.
void barrer_generacion(const std::filesystem::path& salida, const std::filesystem::path& destino);

}  // namespace editor
