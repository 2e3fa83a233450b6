#pragma once
// The catalogue import of the older version 1.0 format: families, sub-families and articles
// at fixed depths, with the pictures in a folder "img" and the documents in "fscommand".
#include <QString>

namespace editor {

// Adds to the current catalogue the families, sub-families, articles and documents of the
// file, their texts in the stored form, with new record numbers; pictures fitted into the
// article box, documents copied, each media file journalled. On any failure nothing is stored
// or left behind, the failure is shown and the result is false.
bool importar_xml_v1(const QString& archivo, const QString& carpetaImagenes, const QString& carpetaDocumentos);

}  // namespace editor
