#pragma once
// The catalogue import of the version 2.0 format: a "tree_nested.xml" as the tree writer
// makes it, with the pictures and documents it names in a folder beside it.
#include <QString>

namespace editor {

// Adds to the current catalogue every family, article and document the file describes, with
// new record numbers, the pictures fitted into the article box and the documents copied, each
// media file journalled. All of it in one go: on any failure nothing is stored or left behind,
// the failure is shown and the result is false. The catalogue window's tree is rebuilt after
// the file was read.
bool importar_xml_v2(const QString& archivo, const QString& carpetaImagenes, const QString& carpetaDocumentos);

}  // namespace editor
