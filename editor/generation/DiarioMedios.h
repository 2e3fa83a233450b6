#pragma once
// The media journal: one pending "PUT" or "DEL" per media file of the current catalogue.
#include <QString>

namespace editor {

// Records that a media file of the working folder was written ("PUT") or deleted ("DEL"), for
// the current catalogue; any other command (letter case counts) does nothing. A failure is
// reported in a message box and the call returns normally.
void anotar_comando_ftp(const QString& comando, const QString& archivo);

// The same for callers that undo their whole change on a failure (the imports): a failure
// throws instead of being reported.
void anotar_comando(const QString& comando, const QString& archivo);

}  // namespace editor
