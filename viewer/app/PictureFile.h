#pragma once
// A small picture (a cursor, a tray icon) read from a file by its path's bytes: the toolkit's
// file names cannot hold every path.
#include <QPixmap>
#include <filesystem>

namespace catalogo {

// A null picture when the file cannot be read or is not a picture.
QPixmap LoadPictureFile(const std::filesystem::path& file);

}  // namespace catalogo
