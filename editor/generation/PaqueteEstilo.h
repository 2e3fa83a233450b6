#pragma once
// Style packages: a template S + ".xml" beside a folder S with the style's files, as the
// program folder's "estilos" holds an installed style and as styles travel between
// installations.
#include <QString>
#include <filesystem>

#include "editor/generation/PaquetePreparado.h"

namespace editor {

// The files a package's folder must hold, in the order they are looked for.
inline constexpr const char* kArchivosEstilo[] = {"demo.jpg", "barra.jpg", "adelante.swf", "atras.swf", "fondo.jpg"};

// A style's name is a plain name: not empty, no "/" or "\", not "." or "..".
bool nombre_estilo_valido(const QString& nombre);

// The first file of kArchivosEstilo missing from the folder, or "" when none is.
QString primer_archivo_ausente(const std::filesystem::path& carpeta);

// Writes the installed style `estilo` as a package into `destino`: the template S + ".xml" and
// the folder S with everything in it, replacing files of the same names and keeping the others;
// the package's files change all together (PaquetePreparado), and only those. An earlier
// export of this style there that was stopped while it was placed is finished first, and
// `aviso` told what it kept of the user's; other styles' are left alone. Throws on failure,
// leaving the old package as it was.
void exportar_estilo(const std::filesystem::path& carpetaPrograma, const QString& estilo,
                     const std::filesystem::path& destino, const AvisoPaquete& aviso = {});

// What finishing an earlier package kept of the user's, as the user reads it: the style, the
// folder and the first places kept.
QString texto_paquete_conservado(const PaqueteConservado& paquete);

// Installs the package whose template is `plantilla` (its folder beside it, named after the
// template's base name) into the program folder's "estilos", as the export writes. A symbolic
// link in the package's folder that leads out of it is refused before anything is written.
// What earlier installs left unfinished is finished first (`aviso` as above). Throws on
// failure, leaving the installed style as it was.
void instalar_estilo(const std::filesystem::path& plantilla, const std::filesystem::path& carpetaPrograma,
                     const AvisoPaquete& aviso = {});

}  // namespace editor
