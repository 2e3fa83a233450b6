#pragma once
// The folder the style export writes to and the article import reads pictures from, with the
// refusals of the editor's folder chooser.
#include <QString>
#include <filesystem>
#include <optional>

class QWidget;

namespace editor {

// Word 5072 for a path shorter than four characters, 5075 for a path inside the program folder
// (compared on canonical paths), 0 for a folder that will do.
int refusal_carpeta(const QString& carpeta, const std::filesystem::path& carpetaPrograma);

// Asks for a folder; nothing when the user cancels or the folder is refused (the refusal's
// word is then shown with the exclamation icon).
std::optional<QString> elegir_carpeta(QWidget* dueno, const QString& titulo);

}  // namespace editor
