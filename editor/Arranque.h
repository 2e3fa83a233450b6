#pragma once
// The editor's start-up: language, program title, help file, database, main window and the
// start-up help.
#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "editor/Estado.h"

namespace editor {

// Runs the start-up steps once with these services. A failure ends the start-up at its step
// with a message box showing its description. True when the main window is showing.
bool Main(const Servicios& servicios);

// Puts the toolkit's own texts (standard buttons, file dialogs) in the editor's language:
// Basque where the toolkit has it, else Spanish; the buttons of the editor's own boxes and file
// dialogs from the word table once the language component is there. Run at start-up and after
// a change of language.
void traducir_toolkit();

// The text that names a per-user setting whose stored value is not valid.
QString texto_ajuste_no_valido(const char* ajuste, const std::string& valor);

// Opens the one database connection, "datos/datos.mdb" under the program folder, with the
// password of the program folder's configuration. Reports its own failure in a message box
// and returns normally.
void abrir_conexion();

// The database password kept in "<program folder>/Tolvane.ini" (section "baseDatos", value
// "clave"); empty when none is set.
std::string claveBaseDatos(const std::filesystem::path& carpetaPrograma);

// The word base of a stored `idioma` value: absent or empty is Spanish; otherwise the text as a
// 16-bit number. Throws com::Error ("Type mismatch", "Overflow").
std::int16_t baseDeAjuste(const std::optional<std::string>& valor);

// Whether a stored `ocultarAyudaInicio` value (absent counts as 0) hides the start-up help.
// Throws com::Error ("Type mismatch") for a value that is not a number.
bool ocultaAyuda(const std::optional<std::string>& valor);

}  // namespace editor
