#pragma once
// The media journal: one pending "PUT" or "DEL" per media file of the current catalogue.
#include <QString>
#include <cstdint>
#include <vector>

namespace ado {
class Conexion;
}

namespace editor {

// Records that a media file of the working folder was written ("PUT") or deleted ("DEL"), for
// the current catalogue; any other command (letter case counts) does nothing. Either drops the
// pending "PUT" of the name in another letter case (the record's former extension). A failure is
// reported in a message box and the call returns normally.
void anotar_comando_ftp(const QString& comando, const QString& archivo);

// The same command for several files in one transaction: each line written as one call would
// write it. A line that fails is reported by its own message and leaves the others written.
void anotar_comandos_ftp(const QString& comando, const std::vector<QString>& archivos);

// The same for callers that undo their whole change on a failure (the imports): a failure
// throws instead of being reported.
void anotar_comando(const QString& comando, const QString& archivo);
// The same for the catalogue `catalogo` (work done after the catalogue window moved on).
void anotar_comando(std::int64_t catalogo, const QString& comando, const QString& archivo);
// The same through `conexion` (another editor's, in the tests), in its transaction when one is open.
void anotar_comando(ado::Conexion& conexion, std::int64_t catalogo, const QString& comando, const QString& archivo);
// The same inside the transaction open on `conexion`, the line whole or not at all: false when it
// could not be written (the caller tells it once the transaction is stored). A failure that ends
// the transaction is thrown.
bool anotar_en_transaccion(ado::Conexion& conexion, std::int64_t catalogo, const QString& comando,
                           const QString& archivo);
// The message that tells a line of the journal could not be written for `archivo`.
void avisar_diario_fallido(const QString& archivo);

}  // namespace editor
