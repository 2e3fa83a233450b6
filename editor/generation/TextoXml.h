#pragma once
// The text escaping of the three XML writers, in one pass over the text.
#include <QString>
#include <string>
#include <string_view>

namespace editor {

// The two forms of the escaping. The catalogue's files (what the viewer's movie reads) have a
// CR LF as an LF, another CR as it is, and every "&" as "&amp;". An export, whose file the
// version 2.0 import reads back, is written so that every text reads back exactly as stored:
// every CR as the character reference "&#13;" (an XML reader keeps it, while a CR written as
// it is reads back as an LF), the white space at a text's start and end as references too
// (a reader trims the white space that stands as it is), and a "&" of the text as
// "&amp;amp;", so that the reader receives "&amp;" and the import tells it from the "&lt;",
// "&gt;" and "&#8364;" that stand for "<", ">" and the euro sign.
enum class Forma { Catalogo, Intercambio };

// The texts as the writers store them: "<" becomes "&lt;", ">" "&gt;", CR LF an LF (or as
// `forma` says), the euro sign "&#8364;", and then every "&" "&amp;", also those the first
// steps produced (the readers of these files expect that double escaping: a reader of the XML
// receives "&lt;"). The control characters that XML 1.0 forbids (below U+0020 but TAB, CR and
// LF) are dropped first, so a CR and an LF with only such characters between them are a CR LF.
QString codificar_xml(const QString& texto, Forma forma = Forma::Catalogo);

// The text without the characters XML 1.0 forbids (the C0 controls other than TAB, LF and
// CR): what the imports store of every imported text, and what a style template gives.
QString sin_caracteres_prohibidos(const QString& texto);

// The same escaping of a UTF-8 text, appended straight as the Windows-1252 bytes the writers
// put in their files: equal to the code-page conversion of codificar_xml.
void codificar_xml_ansi(std::string_view utf8, std::string& salida, Forma forma = Forma::Catalogo);

}  // namespace editor
