#pragma once
// What every import shares: one transaction for the whole import with the media files it
// wrote (all kept, or all gone), record numbers that never collide, names from imported files
// kept inside their folder, and the messages of the imports that the word table lacks.
#include <QString>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/Avisos.h"
#include "editor/medios/Medios.h"
#include "editor/Procedimientos.h"
#include "editor/generation/Archivos.h"
#include "editor/generation/MediosPreparados.h"
#include "platform/ado/Conexion.h"

namespace xmldom {
struct ErrorAnalisis;
class Nodo;
}  // namespace xmldom

namespace editor {

// A refusal of an import, with the text the user is shown (in the editor's language).
class FalloImportacion : public FalloExplicado {
 public:
  using FalloExplicado::FalloExplicado;
};

// Texts of refusals that the word table has no word for, in the editor's language.
QString texto_sin_catalogo();
QString texto_ruta_fuera(const QString& nombre);
QString texto_extension_no_valida(const QString& nombre);
QString texto_separador_vacio();
QString texto_nombre_estilo(const QString& nombre);
QString texto_sin_raiz();
QString texto_campos_articulo();
QString texto_campos_documento();
QString texto_familia_sin_nombre();
QString texto_texto_sin_elemento();
// The picture `archivo` of the article `articulo` declares the size `tamano`, beyond the limit.
QString texto_imagen_grande(const QString& archivo, const QString& articulo, Tamano tamano);
// Word 5151: "Línea [LINEA]: [TXT]".
QString texto_linea(std::int64_t linea, const QString& texto);
// The file `archivo` named as the picture of the article `articulo` holds no picture.
QString texto_no_imagen(const QString& archivo, const QString& articulo);
// Its data ends early or is corrupt (word 5155).
QString texto_imagen_danada(const QString& archivo, const QString& articulo);
// Reading it would take `bytes`, more than the memory the editor gives to pictures (word 5156).
QString texto_imagen_sin_memoria(const QString& archivo, const QString& articulo, std::int64_t bytes);

// A word's text with its placeholders ("[FILE]", ...) replaced in one pass, so that a value
// holding a placeholder's name stays as it is.
struct Relleno {
  const char* nombre;
  QString valor;
};
QString rellenar(const QString& plantilla, std::initializer_list<Relleno> marcas);

// A text from a file as a message shows it: tabs and line breaks as spaces, every other
// control character as U+FFFD, and no longer than `maximo` characters (cut with "…").
QString texto_visible(const QString& texto, qsizetype maximo);

// The path of a file named by an imported file, relative to `carpeta` ("\" is a separator).
// An absolute name, a name with "..", or one that leads out of the folder through a symbolic
// link is refused (FalloImportacion).
std::filesystem::path ruta_importada(const std::filesystem::path& carpeta, const QString& nombre);

// Runs a piece of work to its end: Importacion::espera() gives one that runs it on a helper
// thread while the windows go on.
using Espera = std::function<void(const std::function<void()>&)>;

// Hands out the record numbers of one key space from a starting number upwards, each the next
// number that no stored row holds. The first search runs under `espera`: after a large import
// every number near the clock is held, and that search walks all of them; the later ones start
// above what it walked.
class Numerador {
 public:
  Numerador(EspacioClaves espacio, std::int64_t desde, Espera espera = {})
      : espacio_(espacio), siguiente_(desde), espera_(std::move(espera)) {}
  // The next free number; the one after it is looked for next.
  std::int32_t tomar();
  // The next free number, kept as the current one (taken again until avanzar()).
  std::int32_t actual();
  void avanzar(std::int64_t pasos = 1) { siguiente_ += pasos; }

 private:
  EspacioClaves espacio_;
  std::int64_t siguiente_;
  Espera espera_;  // for the first search; empty once it has run
};

// The texts of one article row, stored as given.
struct FilaArticulo {
  QString referencia;  // Treferen
  QString nombre;      // Tarticul
  QString memo;        // Marticul
  QString precio;      // Tprecio
  QString foto;        // Tfoto: the picture's extension
};

// One import: its rows in one transaction of the editor's connection and the media files it
// writes, fitted and written on every core into a staging folder while the rows are stored,
// and placed under their final names after the commit. Unless confirmar() is called, the rows
// are rolled back and no media file is left. Refuses to start (FalloImportacion) when no
// catalogue is open.
class Importacion {
 public:
  Importacion();
  ~Importacion();
  Importacion(const Importacion&) = delete;
  Importacion& operator=(const Importacion&) = delete;

  std::int32_t catalogo() const { return catalogo_; }
  // Runs `atender` now and then while the import works, on the calling thread.
  void al_atender(std::function<void()> atender) { atender_ = std::move(atender); }
  // The family a failure of the media files queued from now on is told under.
  void en_familia(const QString& nombre) { familia_ = nombre; }
  // The article (its reference, or its name without one) they are told under, and the line
  // of the imported file it comes from (0: none).
  void en_articulo(const QString& articulo, std::int64_t linea = 0) {
    articulo_ = articulo;
    linea_ = linea;
  }
  // Queues the media file prefijo + numero + "." + extension of the working folder from a
  // file that exists (fitted into the box when given, else copied), recorded to be journalled
  // with "PUT" once it is placed.
  // An extension that is not letters and digits is refused (FalloImportacion naming `nombre`).
  // An article's picture passes the picture checks first (comprobar_imagen).
  void escribir_medio(const std::filesystem::path& origen, const char* prefijo, std::int32_t numero,
                      const QString& extension, std::optional<Caja> caja, const QString& nombre);
  // escribir_medio from the file `nombre` of `carpeta` (see ruta_importada) when that file
  // exists; a file that is not there is passed over.
  void importar_medio(const std::filesystem::path& carpeta, const QString& nombre, const char* prefijo,
                      std::int32_t numero, const QString& extension, std::optional<Caja> caja);
  // The rows an import adds, each ordered by its own number; the family in this catalogue.
  // Texts are stored without the characters XML forbids (sin_caracteres_prohibidos).
  void insertar_familia(std::int32_t numero, const QString& nombre, std::int32_t padre);
  void insertar_articulo(std::int32_t numero, std::int32_t familia, const FilaArticulo& fila);
  // The same from the texts already in their stored form (UTF-8): reference, name,
  // description, price and the picture's extension.
  void insertar_articulo(std::int32_t numero, std::int32_t familia, std::array<std::string, 5>&& guardados);
  void insertar_documento(std::int32_t numero, std::int32_t articulo, const QString& nombre, const QString& memo,
                          const QString& extension);
  // Waits for the media files queued so far and throws the failure of the earliest that
  // failed, its cause in the editor's language: FalloFamilia when it was queued under a
  // family, FalloLinea under a line, else FalloImportacion. A picture beyond the size limit or
  // the memory budget, a damaged one, or a file that is no picture is told naming the file and
  // its article.
  void comprobar_medios();
  // comprobar_medios, then stores the rows and gives the media files their final names.
  void confirmar();
  // Runs `trabajo` (work on a large text, a row of it, the commit) on a helper thread while
  // the windows go on through the `atender` given; the connection is that thread's alone
  // meanwhile, since the windows only breathe. Without `atender`, runs it here.
  void en_espera(const std::function<void()>& trabajo);
  // en_espera as a function to hand on (to a Numerador).
  Espera espera() {
    return [this](const std::function<void()>& trabajo) { en_espera(trabajo); };
  }
  // The size of the texts from which work on them runs so.
  static constexpr std::size_t kFilaLarga = 1024 * 1024;

 private:
  std::int32_t catalogo_;
  std::unique_ptr<ado::Transaccion> transaccion_;
  MediosPreparados medios_;
  // What each queued media file is told under.
  struct Contexto {
    std::optional<QString> familia;
    QString articulo;
    std::int64_t linea = 0;
    QString archivo;
  };
  QString causa(const MediosPreparados::Fallo& fallo) const;

  std::vector<Contexto> contextos_;
  std::optional<QString> familia_;
  QString articulo_;
  std::int64_t linea_ = 0;
  std::function<void()> atender_;
};

// Runs `trabajo` under the progress window, busy and captioned with word 1034, which the work
// keeps responsive by calling the `atender` it is given now and then; the window closes when
// the work ends, failed or not. Without a main window to hold it, the work runs alone.
void con_progreso_importacion(const std::function<void(const std::function<void()>& atender)>& trabajo);

// Runs `trabajo` on a helper thread while the windows go on handling their events, under the
// progress window once it takes longer than a moment; rethrows what it threw.
void en_segundo_plano(const std::function<void()>& trabajo);

// A failure inside the family named `familia` of an imported file, and its cause.
struct FalloFamilia {
  QString familia;
  QString causa;
};

// A failure of the record on line `linea` of an imported file, and its cause.
struct FalloLinea {
  std::int64_t linea;
  QString causa;
};

// The frame of a catalogue import from an XML file: refuses without an open catalogue, shows
// the progress window, reads the file on a helper thread meanwhile (the windows go on handling
// their events), shows why a file does not parse, runs `recorrer` on the file's root element
// within one Importacion and keeps that import when it returns. Any failure is shown (once the
// progress window is gone) and leaves nothing stored; once the file was read, the catalogue
// window's tree is rebuilt either way. True when the import was kept.
bool importar_archivo_xml(const QString& archivo,
                          const std::function<void(Importacion& imp, const xmldom::Nodo& raiz)>& recorrer);

// The last three characters of a text (the stored extension of a picture or document).
QString ultimas_tres(const QString& texto);

// Undoes the first level of the tree writer's escaping: "&lt;", "&gt;", "&#8364;" and "&amp;"
// become "<", ">", the euro sign and "&", read left to right; everything else stays (an
// export writes a text's own "&" so that it arrives as "&amp;").
QString descodificar_xml(const QString& texto);

// Word 5080 with the reason and the line (texto_formato_xml), with the warning icon.
void avisar_formato_xml(const xmldom::ErrorAnalisis& error);
// Word 5076 naming the family, the cause on a second line, with the critical icon.
void avisar_fallo_familia(const QString& familia, const QString& causa);

// Rebuilds the catalogue window's family tree (loading that window when it is closed) and
// selects the node keyed `clave`.
void refrescar_arbol(const QString& clave);

}  // namespace editor
