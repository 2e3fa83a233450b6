#pragma once
// Style packages: a template S + ".xml" beside a folder S with the style's files, as the
// program folder's "estilos" holds an installed style and as styles travel between
// installations.
#include <QString>
#include <filesystem>

namespace editor {

// The files a package's folder must hold, in the order they are looked for.
inline constexpr const char* kArchivosEstilo[] = {"demo.jpg", "barra.jpg", "adelante.swf", "atras.swf", "fondo.jpg"};

// A style's name is a plain name: not empty, no "/" or "\", not "." or "..".
bool nombre_estilo_valido(const QString& nombre);

// The first file of kArchivosEstilo missing from the folder, or "" when none is.
QString primer_archivo_ausente(const std::filesystem::path& carpeta);

// Copies a folder with everything in it into `destino` (created when missing), each file
// replacing one of the same name only once its copy is complete; files only in `destino`
// stay. A symbolic link is copied as the file it names when that lies inside the folder; any
// other link is refused before anything is copied (FalloImportacion).
void copiar_contenido_estilo(const std::filesystem::path& origen, const std::filesystem::path& destino);

// Writes the installed style `estilo` as a package into `destino`, each file whole or not at
// all; temporary files an export killed earlier left there are removed first. Throws on
// failure; what was already copied stays.
void exportar_estilo(const std::filesystem::path& carpetaPrograma, const QString& estilo,
                     const std::filesystem::path& destino);

// Installs the package whose template is `plantilla` (its folder beside it, named after the
// template's base name) into the program folder's "estilos". Throws on failure.
void instalar_estilo(const std::filesystem::path& plantilla, const std::filesystem::path& carpetaPrograma);

}  // namespace editor
