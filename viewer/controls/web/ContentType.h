#pragma once
// The content type that the browser's door gives a file it hands to the web engine.
#include <QByteArray>

namespace catalogo {

// The content type for a file of type `type` (guessed from its name and first bytes): a page or
// text file that declares no character set (no byte order mark, and for a page no "<meta" tag
// naming one in its first 1,024 bytes, comments aside) and whose bytes are UTF-8 beyond plain
// ASCII, or plain ASCII with more to come, is said to be UTF-8, as the engine finds by itself in
// the files it reads from the disk (for files handed to it, it guesses only among older character
// sets, from the first bytes). `firstBytes` are the file's first bytes, `whole` whether they are
// all of it (else a character cut at their end is no fault).
QByteArray ServedContentType(const QByteArray& type, const QByteArray& firstBytes, bool whole);

}  // namespace catalogo
