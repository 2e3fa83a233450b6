#pragma once
// Creation of the catalogue database from its schema file, encrypted with its password.
#include <filesystem>
#include <string>

namespace herramientas {

enum class Resultado { Creada, YaExistia };

// Creates `destino` from the statements of `esquema`. An existing file is left untouched
// (it holds the user's data). The new file is written beside the destination and renamed
// into place only when complete. Throws std::runtime_error on failure.
Resultado crearBase(const std::filesystem::path& esquema, const std::filesystem::path& destino,
                    const std::string& clave);

// The database password kept in the program folder's configuration "Tolvane.ini"
// (section "baseDatos", value "clave"); empty when none is set.
std::string leerClave(const std::filesystem::path& configuracion);

}  // namespace herramientas
