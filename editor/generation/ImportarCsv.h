#pragma once
// The article import from delimited text: a header line of field names, then one record per
// line, or several lines while a record has fewer fields than the header. No quoting: every
// occurrence of the separator (one or more characters) splits.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace editor {

// A delimited text file read whole (Windows-1252 text; lines end in CR LF, LF or CR).
struct ArchivoDelimitado {
  bool vacio = true;    // nothing at all to read
  QString cabecera;     // the first line
  QStringList lineas;   // the lines after it
};
// Throws std::filesystem::filesystem_error naming the file when it cannot be read.
ArchivoDelimitado leer_archivo_delimitado(const std::filesystem::path& archivo);

// A plain, case-sensitive split that keeps empty fields; an empty separator is refused
// (FalloImportacion).
QStringList dividir(const QString& texto, const QString& separador);

// The records of the lines: each line, joined with the next by CR LF while it splits into
// fewer than `campos` fields. Blank lines at the end are no record. A record that the end of
// the file leaves short throws FalloPropio (CsvRegistroIncompleto).
std::vector<QStringList> leer_registros(const QStringList& lineas, const QString& separador, int campos);

// Which field (1-based) feeds each article field; 0 feeds none.
struct Mapeo {
  int referencia = 0;
  int nombre = 0;
  int descripcion = 0;
  int precio = 0;
  int foto = 0;
};

// Stores one article per record in the family, in one go with the pictures copied from
// `carpetaImagenes` (unchanged) and journalled; texts in their stored form, a field that maps
// nothing stored as "". Numbers count up from the record-number clock, each the next free one.
// Throws on any failure, leaving nothing stored or copied (FalloImportacion for a refusal
// with its own text).
void importar_articulos(const std::vector<QStringList>& registros, const Mapeo& mapeo, std::int32_t familia,
                        const QString& carpetaImagenes);

}  // namespace editor
