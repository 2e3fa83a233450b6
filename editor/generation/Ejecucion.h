#pragma once
// The runs of the generation: the checks of a destination folder, and what a generation or an
// export leaves in it besides the media the writers copy.
#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

#include "editor/generation/Generacion.h"

namespace editor {

// Why a chosen folder is refused: word 5072 when its path is shorter than four characters,
// word 5075 when it is the program folder or lies inside it (both made canonical first, so
// links and ".." cannot hide it). Nothing when it will do.
std::optional<int> rechazo_destino(const QString& destino, const std::filesystem::path& carpetaPrograma);

// What "salida" must hold before a generated catalogue is copied, in the order tested.
std::vector<std::filesystem::path> archivos_requeridos(const std::filesystem::path& carpetaPrograma);

// Makes the destination's "files" folder when it is missing, and removes the temporary files
// that a generation killed earlier left there and in "salida".
void preparar_destino(const Generacion& g, const std::filesystem::path& destino);

// After the writers of a generation: when every required file exists, every file directly in
// "salida" is copied into the destination (else the first missing one is logged and none is
// copied); then "salida/estilo" is copied into it (or logged as missing). A file that cannot
// be copied is logged with its full path in the destination, and the copy goes on.
void copiar_catalogo(const Generacion& g, const std::filesystem::path& destino);

// After the tree writer of an export: "tree_nested.xml" into the destination (or logged as
// missing; a failed copy is logged as above).
void copiar_exportacion(const Generacion& g, const std::filesystem::path& destino);

// A whole generation into a folder, as the folder chooser runs it: the three writers, then the
// copy of the catalogue folder. Problems go to the log; other failures throw.
void generar_en(const Generacion& g, const ArbolGeneracion& arbol, const Campos& campos,
                const std::filesystem::path& destino);

}  // namespace editor
