#pragma once
// The editor's own texts, in Spanish and Basque, for what the word table has no word for: a
// file that could not be copied, a setting that is not valid, a missing help file, and the
// headline of every failure a handler shows. A failure is shown in the editor's language,
// naming the file or setting; the library's own text may follow on a second line.
#include <QString>
#include <exception>
#include <stdexcept>

namespace editor {

enum class TextoPropio {
  // "[FILE]": a chosen file that was gone at save time; the rest was saved.
  ArchivoNoCopiado,
  // "[FILE]": a chosen file that was gone at save time; nothing was saved, another is needed.
  ArchivoNoCopiadoNadaGuardado,
  // "[FILE]": a file or folder the failure names.
  ArchivoNoExiste,
  ArchivoSinPermiso,
  ArchivoSinEspacio,
  ArchivoFallo,
  // "[FILE]": the database file.
  BaseNoAbre,
  BaseNoAbierta,
  BaseReferenciaPerdida,
  BaseFallo,
  // "[AJUSTE]", "[VALOR]": a per-user setting and the value it holds.
  AjusteNoValido,
  // "[FILE]": the help file looked for.
  AyudaNoEncontrada,
  // A window this version does not have.
  VentanaNoDisponible,
  // Any other failure.
  FalloGeneral,
  // Message-box buttons the word table has no word for.
  BotonSi,
  BotonNo,
};

// The text in the editor's language (Basque for the Basque word base, else Spanish).
QString texto_propio(TextoPropio texto);
// The same with "[FILE]" replaced by `archivo`.
QString texto_propio(TextoPropio texto, const QString& archivo);

// A failure whose text is already what the user reads: shown as it is.
class FalloExplicado : public std::runtime_error {
 public:
  explicit FalloExplicado(const QString& texto) : std::runtime_error(texto.toStdString()) {}
};

// What a handler shows for a failure it caught: a headline in the editor's language naming the
// file, database or setting concerned, then the library's text on a second line (a
// FalloExplicado is shown as it is).
QString texto_fallo(const std::exception& error);

// `titular` followed by the library's text of `error` on a second line.
QString con_detalle(const QString& titular, const std::exception& error);

}  // namespace editor
