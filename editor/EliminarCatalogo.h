#pragma once
// Deleting the current catalogue with its media files.
#include <cstdint>
#include <filesystem>
#include <vector>

class QWidget;

namespace editor {

// The media files of a catalogue in "salida/files": content pictures, article pictures and
// documents, and the cover, each once, in that order.
std::vector<std::filesystem::path> medios_del_catalogo(std::int64_t catalogo);

// The main window's Eliminar: after word 5043 is confirmed, deletes the catalogue's row (its
// sections, contents, families, articles, documents and journal rows go with it) in one
// transaction, then its media files; closes every other window and switches the catalogue
// commands off. A failure is shown with its description; when the rows could not be deleted
// nothing is changed.
void eliminar_catalogo(QWidget* dueno);

}  // namespace editor
