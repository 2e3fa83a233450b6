#pragma once
// The installed visual styles: a file directly in "estilos" whose name up to its first "."
// names a folder beside it.
#include <QString>
#include <filesystem>
#include <vector>

class QWidget;

namespace editor {

// The style names in the folder's file order (by name, as the original file system lists
// them); a name is listed once per file that gives it. Hidden files, links and folders give
// none.
std::vector<QString> estilos_instalados(const std::filesystem::path& carpetaEstilos);

// Fills the combo "Testilo" of a window: word 1131, then the installed styles; selects the last
// entry named `estilo` exactly, or entry 0.
void carga_estilos(const QString& estilo, QWidget& ventana);

}  // namespace editor
