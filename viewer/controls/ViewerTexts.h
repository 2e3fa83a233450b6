#pragma once
// The viewer's own texts (its boxes, notices and prompts) in the customer's language, from the
// translations carried in the program: Spanish and Basque; English in any other language.
#include <QString>
#include <QStringList>

namespace catalogo {

// The context of every text of the viewer in its translations.
inline constexpr const char* kViewerTexts = "catalogo";

// Installs the viewer's translation for the first of `languages` (codes such as "eu", "es_ES")
// that it carries, in place of the one installed before; the code used, or empty when the texts
// stay in English.
QString TranslateViewer(const QStringList& languages);

// The same for the user's languages, as the system's locale gives them (the list of LANGUAGE
// first), as the toolkit's own texts are chosen.
QString TranslateViewerToTheSystem();

// The viewer's text `english`, in the language of the translation installed.
QString ViewerText(const char* english);

// A message made in English where no translation may be looked at (on a reader thread), in the
// language installed when it is shown: the whole text, or a text "<words>: <name>" as the words
// "<words>: %1" with the name. Anything else is shown as it is.
QString ShownText(const QString& message);

}  // namespace catalogo
