#pragma once
// What unfinished saves, imports, generations and exports left, swept before the next one
// writes there. Only the system's own names (Escritura.h) of runs that are over are removed;
// in a folder the user chose, only the entries the system itself writes there; a link inside a
// swept folder is never followed. A complete file that a save or an import prepared takes its
// final name when a committed record names it, and goes otherwise (MediosConfirmados.h).
#include <QString>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/medios/MediosConfirmados.h"
#include "editor/generation/PaquetePreparado.h"

namespace ado {
class Conexion;
}

namespace editor {

// Sweeps "salida" (with "estilo") and "estilos" under the program folder, where style packages
// a killed install left are completed or removed, and the media folder "salida/files" reached
// as the saves reach it (carpeta_medios_de), where what killed saves and imports left is placed
// or removed. Without an open connection the prepared media of saves and imports stay for a
// later start. `aviso` is told what finishing a style package kept of the user's. Never fails:
// the recorded media files it could not place are returned (recuperar_confirmados). With
// `bloqueada`, the media are not waited for while another connection holds the database's write
// lock: it says whether that lock held part of them back (to be run again: recuperar_confirmados).
std::vector<MedioSinColocar> barrer_programa(const std::filesystem::path& carpetaPrograma, ado::Conexion* conexion,
                                             const AvisoPaquete& aviso = {}, bool* bloqueada = nullptr);

// What the user is told of the recorded media files the start could not place in the media
// folder `medios`: one text, a paragraph for each of the first ten files with what its row now
// shows and the system's reason, then how many more there are.
QString texto_medios_sin_colocar(const std::vector<MedioSinColocar>& medios, const std::filesystem::path& carpeta);

// A count with its thousands marked by dots, as Spanish and Basque write them: "9.990".
QString numero_con_miles(std::uint64_t n);

// Sweeps what a generation writes into: the working folder "salida" with its "estilo", and the
// destination the user chose with its "files" and "estilo". Never fails.
void barrer_generacion(const std::filesystem::path& salida, const std::filesystem::path& destino);

}  // namespace editor
