#pragma once
// Why an XML file cannot be imported, told in the editor's words: the parser's error number
// becomes a word of ours (the usual ones by name, any other by a general word with its
// number), never the parser's own English text.
#include <QString>

namespace xmldom {
struct ErrorAnalisis;
}

namespace editor {

// The reason, in the editor's language; for a file that cannot be read, the system's reason
// follows on a second line when there is one.
QString razon_error_xml(const xmldom::ErrorAnalisis& error);

// A line of a file as a message shows it: without control characters and bytes that are no
// letter, tabs as spaces, at most `maximo` characters (cut with "…").
QString texto_imprimible(const QString& texto, qsizetype maximo);

// The whole message: word 5080 ending in the reason, then, when the failure lies on a line,
// word 5151 with that line's number and printable text.
QString texto_formato_xml(const xmldom::ErrorAnalisis& error);

}  // namespace editor
