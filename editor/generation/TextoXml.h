#pragma once
// The text escaping of the three XML writers, in one pass over the text.
#include <QString>
#include <string>
#include <string_view>

namespace editor {

// How the escaping writes a CR. The catalogue's files (what the viewer's movie reads) have a CR
// LF as an LF and another CR as it is. An export, whose file the version 2.0 import reads back,
// has every CR as the character reference "&#13;", which an XML reader keeps (a CR written as it
// is reads back as an LF), so that every line break reads back as it was stored.
enum class Cr { ComoLf, Referencia };

// The texts as the writers store them: "<" becomes "&lt;", ">" "&gt;", CR LF an LF (or every CR
// "&#13;", as `cr` says), the euro sign "&#8364;", and then every "&" "&amp;", also those the
// first steps produced (the readers of these files expect that double escaping: a reader of
// the XML receives "&lt;"). The control characters that XML 1.0 forbids (below U+0020 but TAB,
// CR and LF) are dropped first, so a CR and an LF with only such characters between them are a
// CR LF.
QString codificar_xml(const QString& texto, Cr cr = Cr::ComoLf);

// The text without the characters XML 1.0 forbids (the C0 controls other than TAB, LF and
// CR): what the imports store of every imported text, and what a style template gives.
QString sin_caracteres_prohibidos(const QString& texto);

// The same escaping of a UTF-8 text, appended straight as the Windows-1252 bytes the writers
// put in their files: equal to the code-page conversion of codificar_xml.
void codificar_xml_ansi(std::string_view utf8, std::string& salida, Cr cr = Cr::ComoLf);

}  // namespace editor
