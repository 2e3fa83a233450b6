#pragma once
// The editor's own texts, in Spanish and Basque, for what the word table has no word for, and
// the one way a failure becomes what the user reads. A failure is told wholly in the editor's
// language: a headline of ours naming the file, database or setting concerned, and at most a
// second line with the system's own reason (the C library's text in that language, else ours).
// The text an exception carries for diagnostics (what()) is never shown.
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
  ImagenNoLegible,
  // A chosen picture being read: over its box, and "[FILE]" when a save cannot use it yet.
  ImagenLeyendose,
  ImagenAunLeyendose,
  // "[FILE]": a file's extension.
  ExtensionNoValida,
  // "[FILE]": the database file.
  BaseNoAbre,
  BaseNoAbierta,
  BaseSoloLectura,
  BaseSinEspacio,
  BaseOcupada,
  BaseDanada,
  BaseEntradaSalida,
  BaseFallo,
  // Reasons and failures of the database that name no file.
  BaseNoValida,
  BaseMovida,
  BaseReferenciaPerdida,
  BaseDatoNoValido,
  BaseRegistroCambiado,
  // "[AJUSTE]", "[VALOR]": a per-user setting and the value it holds.
  AjusteNoValido,
  // "[FILE]": the help file looked for.
  AyudaNoEncontrada,
  // A window this version does not have.
  VentanaNoDisponible,
  // A window or list that the one in use relies on is gone.
  VentanaCatalogoCerrada,
  VentanaArticuloCerrada,
  VentanaImportacionCerrada,
  VentanaProgresoNoDisponible,
  ListaCerrada,
  // A row changed elsewhere (another window deleted it) while a window still showed it.
  EmpresaNoExiste,
  FamiliaNoExiste,
  ArticuloNoExiste,
  DocumentoNoExiste,
  SeccionNoExiste,
  ContenidoNoExiste,
  // A node of a family tree that is gone, or whose key names no row.
  ElementoNoEncontrado,
  ElementoNoValido,
  // No catalogue is open where one is needed.
  SinCatalogo,
  // No record number is left below the largest the database holds.
  NumerosAgotados,
  // The delimited-text import: a record with fewer fields than its header, a last record cut.
  CsvFaltanCampos,
  CsvRegistroIncompleto,
  CsvTextoIlegible,
  // Failures of the platform's components.
  ValorNoValido,
  ValorFueraDeRango,
  TextoIdiomaNoExiste,
  // "[FILE]": the name of the component.
  ComponenteNoDisponible,
  SinMemoria,
  // Any other failure.
  FalloGeneral,
  // A copy of the generation that failed, named by the article's reference "[REF]" (and the
  // document's name "[DOCUMENTO]").
  CopiaImagenArticulo,
  CopiaDocumentoArticulo,
  // Generation: "[FILE]" failed for the same cause as a failure told before (a full disk).
  TampocoEscrito,
  // Generation: nothing copied into the destination "[CARPETA]" because a file of the
  // catalogue, "[FILE]", could not be generated; the style not copied because its writer failed.
  CatalogoSinCopiar,
  EstiloSinCopiar,
  // An earlier style package finished now, but for the places the user changed meanwhile:
  // "[ESTILO]", "[CARPETA]", and the places kept "[FILE]".
  PaqueteConservado,
  // The start-up could not place recorded media files in the media folder "[CARPETA]"; then one
  // line for each ("[FILE]": its name), followed by what its row now shows.
  MediosSinColocar,
  MediosCarpetaNoDisponible,
  MedioNombreAjeno,
  MedioPreparadoPerdido,
  MedioNoColocado,
  MedioFilaAnterior,
  MedioFilaQuedaAnterior,
  MedioFilaSinArchivo,
  // A record of an earlier version that cannot tell whether the file of its name is the saved one.
  MedioSinComprobar,
  // "[N]": how many more files the start could not place than the message names.
  MediosYMas,
  // The editor closes while another program keeps the media work of stored changes from being
  // done in the media folder "[CARPETA]" (the database "[BASE]"): the next start does it.
  MediosPendientesAlCerrar,
  // Message-box buttons the word table has no word for.
  BotonSi,
  BotonNo,
  // The file dialog's questions before it deletes a file ("%1": its name).
  PreguntaBorrarArchivo,
  PreguntaBorrarProtegido,
};

// The text in the editor's language (Basque for the Basque word base, else Spanish).
QString texto_propio(TextoPropio texto);
// The same with "[FILE]" replaced by `archivo`.
QString texto_propio(TextoPropio texto, const QString& archivo);

// A failure whose text is already what the user reads: shown as it is.
class FalloExplicado : public std::runtime_error {
 public:
  explicit FalloExplicado(const QString& texto) : std::runtime_error(texto.toStdString()), texto_(texto) {}
  const QString& texto() const { return texto_; }

 private:
  QString texto_;
};

// A failure of the editor's own, told by one of its texts (with "[FILE]" replaced by `archivo`)
// in the editor's language where it is shown; what() holds the Spanish text.
class FalloPropio : public std::runtime_error {
 public:
  explicit FalloPropio(TextoPropio clase, const QString& archivo = {});
  TextoPropio clase() const { return clase_; }
  QString texto() const { return texto_propio(clase_, archivo_); }

 private:
  TextoPropio clase_;
  QString archivo_;
};

// The system's reason for error number `codigo`, in the editor's language: the C library's
// own text when it has that language (its Spanish locale), else ours for the usual numbers;
// empty for any other number.
QString razon_sistema(int codigo);

// What a handler shows for a failure it caught: our headline naming the file, database or
// setting concerned, and the system's reason on a second line when there is one.
QString texto_fallo(const std::exception& error);
QString texto_fallo(const std::exception_ptr& error);

// The same on one line ("headline: reason"), for a log or for the line under another
// headline; empty for a failure of no known kind, which has nothing to add.
QString detalle_fallo(const std::exception& error);
QString detalle_fallo(const std::exception_ptr& error);

// The system's reason behind a failure (a file's or the database's), empty when it has none.
QString razon_fallo(const std::exception_ptr& error);

// `titular` followed by the failure's detail on a second line (when it has one).
QString con_detalle(const QString& titular, const std::exception& error);

}  // namespace editor
