#pragma once
// The toolkit's own texts (standard buttons, file dialogs) in the program's language, from the
// translations installed with the toolkit.
#include <QString>
#include <QStringList>

namespace ui {

struct TextosBotones;

// Installs the toolkit's translation for the first of `idiomas` (codes such as "eu", "es") that
// is installed, in place of the one installed before; when none is, its English texts stay.
// The code used, or empty.
QString traducirToolkit(const QStringList& idiomas);

// Installs the toolkit's translation for the user's language, as the system's locale gives it
// (the list of LANGUAGE first); the code used, or empty when the toolkit's English texts stay.
QString traducirToolkitAlSistema();

// The toolkit's own standard buttons (its boxes' "Yes", "No", "OK", ...) and the file dialog's
// delete question in the given texts, in front of every other translation; an empty text keeps
// the toolkit's. Installed again, the texts replace those given before.
void traducirBotones(const TextosBotones& textos);

}  // namespace ui
