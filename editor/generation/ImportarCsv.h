#pragma once
// The article import from delimited text: a header line of field names, then one record per
// line, or several lines while a record has fewer fields than the header. No quoting: every
// occurrence of the separator (one or more characters) splits. The file is Windows-1252 text,
// unless it begins with a byte-order mark of UTF-8, UTF-16 or UTF-32 (either byte order): then
// its text is read as UTF-8 (the mark left out), and text that is not what the mark says is
// refused naming its line. Its lines end in CR LF, LF or CR; it is read a piece at a time, never
// whole.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "editor/Avisos.h"

namespace editor {

// How the text of a delimited file is read: its bytes as Windows-1252, or (the file begins with
// a byte-order mark) as UTF-8, decoded from UTF-16 or UTF-32 first.
enum class CodificacionCsv { Ansi, Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };
// The encoding a file's first bytes (up to four) say by their byte-order mark; Ansi without one.
CodificacionCsv codificacion_csv(std::string_view inicio);
// Whether text read in that encoding is UTF-8 (every one but Ansi).
bool en_utf8(CodificacionCsv codificacion);
// Whether bytes are UTF-8 text: every sequence whole and shortest, no surrogate, nothing beyond
// U+10FFFF.
bool utf8_valido(std::string_view texto);

// A separator as the text read holds it (Windows-1252, or UTF-8 with `utf8`). `existe` is false
// when it holds a letter the code page lacks: no file holds it, so nothing splits. An empty one
// is refused (FalloImportacion).
struct Separador {
  explicit Separador(const QString& texto, bool utf8 = false);
  std::string bytes;
  bool existe = true;
  bool utf8 = false;
  QString texto;
};

// A plain, case-sensitive split that keeps empty fields: views into `texto`.
std::vector<std::string_view> dividir(std::string_view texto, const Separador& separador);

// A record: its text (the file's text as it is read, its lines joined by CR LF), the line it
// begins on (the header is line 1), and whether that text is UTF-8 (else Windows-1252).
struct Registro {
  std::string texto;
  std::int64_t linea = 0;
  bool utf8 = false;
};

// The lines of a file's bytes, given a piece at a time: a line ends at CR LF, LF or CR; a last
// line without its end is a line, the end of the bytes after a line end is none.
class CortadorLineas {
 public:
  using Salida = std::function<void(std::string&&)>;
  void anadir(std::string_view trozo, const Salida& salida);
  void terminar(const Salida& salida);

 private:
  std::string actual_;
  bool trasCr_ = false;  // a CR ended the last line: an LF right after it belongs to it
};

// A record that the end of the file leaves with fewer fields than the header.
class RegistroIncompleto : public FalloPropio {
 public:
  RegistroIncompleto(std::int64_t linea, std::int64_t campos, std::int64_t cabecera);
  std::int64_t linea;
  std::int64_t campos;
  std::int64_t cabecera;
};

// Gathers the lines after the header into records: each line, joined with the next by CR LF
// while it splits into fewer than `campos` fields. Blank lines at the end are no record.
class ArmadorRegistros {
 public:
  using Salida = std::function<void(Registro&&)>;
  ArmadorRegistros(Separador separador, std::int64_t campos);
  void linea(std::string&& texto, const Salida& salida);
  // The end of the file: throws RegistroIncompleto when a record is left short.
  void terminar();

 private:
  void anadir(std::string&& texto, const Salida& salida);
  Separador separador_;
  std::int64_t campos_;
  std::int64_t siguienteLinea_ = 2;
  std::optional<Registro> abierto_;
  std::int64_t separadores_ = 0;  // of the open record, counted as the split finds them
  std::size_t desde_ = 0;         // where the next separator of the open record may begin
  std::vector<std::string> blancas_;  // blank lines not yet known to be followed by more
};

// Text of a line that is not what the file's byte-order mark says.
class TextoIlegible : public FalloPropio {
 public:
  TextoIlegible(std::int64_t linea, CodificacionCsv codificacion);
  std::int64_t linea;
};

// The first line of a file (its header), as its text is read (codificacion_csv: in `codificacion`
// when given); nothing for an empty file. Throws std::filesystem::filesystem_error naming the
// file when it cannot be read, TextoIlegible for a header that is not what its mark says.
std::optional<std::string> leer_cabecera(const std::filesystem::path& archivo,
                                         CodificacionCsv* codificacion = nullptr);

// The records after the header of a file, read and gathered by a helper thread a piece at a
// time while the caller takes them, their text as the file's encoding says (the separator taken
// in it); a few megabytes of them wait at most (or one record, however large). What the reading
// throws (RegistroIncompleto, TextoIlegible, filesystem_error) reaches the caller after the
// records before it.
class LectorRegistros {
 public:
  LectorRegistros(std::filesystem::path archivo, const Separador& separador, std::int64_t campos);
  ~LectorRegistros();  // stops the helper thread
  LectorRegistros(const LectorRegistros&) = delete;
  LectorRegistros& operator=(const LectorRegistros&) = delete;
  // The next record, or nothing after the last; runs `mientras` now and then while it waits.
  std::optional<Registro> siguiente(const std::function<void()>& mientras = {});

 private:
  struct Estado;
  std::unique_ptr<Estado> estado_;
  std::jthread hilo_;  // last: it stops before the state goes
};

// Which field (1-based) feeds each article field; 0 feeds none.
struct Mapeo {
  int referencia = 0;
  int nombre = 0;
  int descripcion = 0;
  int precio = 0;
  int foto = 0;
};

// A field as it is stored: Windows-1252 (UTF-8 with `utf8`) to UTF-8, each double quote as two
// single quotes, the control characters XML forbids left out.
std::string campo_guardado(std::string_view texto, bool utf8 = false);

// Stores one article per record of the file after its header in the family, under the
// progress window, with the pictures copied from `carpetaImagenes` (unchanged, once they pass
// the picture checks) and journalled, in one go: a failure leaves nothing stored or copied.
// Texts in their stored form; a field that maps nothing is stored as "". Numbers count up from
// the record-number clock, each the next free one. A failure of a record throws FalloLinea
// naming its line; others throw as they come.
void importar_articulos(const std::filesystem::path& archivo, const Separador& separador, std::int64_t campos,
                        const Mapeo& mapeo, std::int32_t familia, const QString& carpetaImagenes);

}  // namespace editor
