#pragma once
// A decoded picture brought to the size it is shown or stored at: fitted (bicubic) and encoded
// as a JPEG in memory, or scaled for a window.
#include <QImage>
#include <optional>
#include <string>

#include "editor/imagenes/Imagenes.h"

namespace editor::imagenes {

// The decoded picture fitted to `t` and encoded in memory: the file is written by the one save
// function, whose every write is checked (the library's own save to a path can report success
// after a short write). Nothing when it cannot be fitted or encoded, or when the decoded picture
// is larger than `original`.
std::optional<std::string> ajustarYCodificar(QImage decodificada, Tamano original, Tamano t);

// Whether a picture is fitted when stored (a JPEG) or copied unchanged.
bool seAjusta(const CabeceraImagen& c);

// A decoded picture brought to `destino`.
QImage llevado(QImage imagen, Tamano destino);

}  // namespace editor::imagenes
