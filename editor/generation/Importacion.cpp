/*
 * Supports the editor's catalogue imports from XML files. importar_archivo_xml checks that a
 * catalogue is open, runs under the progress window, loads the file on a helper thread, then
 * builds one Importacion and hands it the document's second child as the root for `recorrer` to
 * walk. Rows go through the editor's connection inside the Importacion's transaction. Each media
 * file is queued with the index of a Contexto entry as its label, so that a later failure can be
 * told under its family, line, article and file. Any failure is held in `aviso` and shown only
 * after the progress window closes, and the catalogue tree is rebuilt whenever the file was read.
 */
#include "editor/generation/Importacion.h"

#include <chrono>
#include <cstring>
#include <future>
#include <limits>
#include <system_error>
#include <utility>

#include "editor/ArbolFamilias.h"
#include "editor/Avisos.h"
#include "editor/Estado.h"
#include "editor/FormDatos.h"
#include "editor/Formularios.h"
#include "editor/imagenes/Imagenes.h"
#include "editor/Ventanas.h"
#include "editor/generation/ErroresXml.h"
#include "editor/generation/FormProgreso.h"
#include "platform/xmldom/Documento.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

// Picks the Basque text when the editor's base language is kBaseEuskera, otherwise the Spanish
// one; both literals are read as UTF-8.
QString enIdioma(const char* espanol, const char* euskera) {
  return QString::fromUtf8(estado().baseIdioma == kBaseEuskera ? euskera : espanol);
}

// Works on the paths as written, without touching the disk. A path under `base` gives a relative
// path not starting with "..": "/a" and "/a/b" give "b", so true, while "/a" and "/c" give "../c",
// so false. An empty result means the two paths share no root, which also counts as outside.
bool dentroDe(const fs::path& base, const fs::path& ruta) {
  const fs::path relativa = ruta.lexically_relative(base);
  return !relativa.empty() && *relativa.begin() != "..";
}

}  // namespace

QString texto_sin_catalogo() {
  return enIdioma("Debe abrir un catálogo antes de importar", "Katalogo bat ireki behar duzu inportatu aurretik");
}

QString texto_ruta_fuera(const QString& nombre) {
  return enIdioma("El archivo '[FILE]' está fuera de la carpeta del archivo importado; no se ha importado nada",
                  "'[FILE]' fitxategia inportatutako fitxategiaren karpetatik kanpo dago; ez da ezer inportatu")
      .replace(QStringLiteral("[FILE]"), nombre);
}

QString texto_extension_no_valida(const QString& nombre) {
  return enIdioma("La extensión del archivo '[FILE]' solo puede tener letras y números; no se ha importado nada",
                  "'[FILE]' fitxategiaren luzapenak hizkiak eta zenbakiak baino ezin ditu izan; ez da ezer inportatu")
      .replace(QStringLiteral("[FILE]"), nombre);
}

QString texto_sin_raiz() {
  return enIdioma("El archivo XML no tiene ningún elemento después de su declaración",
                  "XML fitxategiak ez du elementurik bere adierazpenaren ondoren");
}

QString texto_campos_articulo() {
  return enIdioma("Un artículo del archivo tiene menos de cinco campos",
                  "Fitxategiko artikulu batek bost eremu baino gutxiago ditu");
}

QString texto_campos_documento() {
  return enIdioma("Un documento del archivo tiene menos de tres campos",
                  "Fitxategiko dokumentu batek hiru eremu baino gutxiago ditu");
}

QString texto_familia_sin_nombre() {
  return enIdioma("Una familia del archivo no tiene nombre", "Fitxategiko familia batek ez du izenik");
}

QString texto_texto_sin_elemento() {
  return enIdioma("El archivo tiene texto donde debería haber un elemento",
                  "Fitxategiak testua du elementu bat egon beharko litzatekeen lekuan");
}

// [MEGAS] is whole megapixels: kPixelesMaximosImagen is divided by 1024*1024 with integer
// division.
QString texto_imagen_grande(const QString& archivo, const QString& articulo, Tamano tamano) {
  return rellenar(enIdioma("La imagen '[FILE]' del artículo '[ARTICULO]' es demasiado grande: [ANCHO] x [ALTO] píxeles "
                           "(como máximo [LADO] por lado y [MEGAS] megapíxeles)",
                           "'[ARTICULO]' artikuluaren '[FILE]' irudia handiegia da: [ANCHO] x [ALTO] pixel "
                           "(gehienez [LADO] alde bakoitzean eta [MEGAS] megapixel)"),
                  {{"[FILE]", texto_visible(archivo, 100)},
                   {"[ARTICULO]", texto_visible(articulo, 100)},
                   {"[ANCHO]", QString::number(tamano.ancho)},
                   {"[ALTO]", QString::number(tamano.alto)},
                   {"[LADO]", QString::number(kLadoMaximoImagen)},
                   {"[MEGAS]", QString::number(kPixelesMaximosImagen / (1024 * 1024))}});
}

QString texto_no_imagen(const QString& archivo, const QString& articulo) {
  // Word 5153 is expected to carry the [FILE] and [ARTICULO] marks. Both names are cut to 100
  // characters and shown without control characters.
  return rellenar(palabra(5153), {{"[FILE]", texto_visible(archivo, 100)}, {"[ARTICULO]", texto_visible(articulo, 100)}});
}

QString texto_imagen_danada(const QString& archivo, const QString& articulo) {
  return rellenar(palabra(5155), {{"[FILE]", texto_visible(archivo, 100)}, {"[ARTICULO]", texto_visible(articulo, 100)}});
}

QString texto_imagen_sin_memoria(const QString& archivo, const QString& articulo, std::int64_t bytes) {
  return rellenar(palabra(5156), {{"[FILE]", texto_visible(archivo, 100)},
                                  {"[ARTICULO]", texto_visible(articulo, 100)},
                                  {"[MEGAS]", QString::number(megas_imagen(bytes))},
                                  {"[TOTAL]", QString::number(megas_imagen(kPresupuestoImagenes))}});
}

QString texto_linea(std::int64_t linea, const QString& texto) {
  return rellenar(palabra(5151), {{"[LINEA]", QString::number(linea)}, {"[TXT]", texto}});
}

// A single left-to-right pass in which inserted values are never scanned again. With [FILE] =
// "[ARTICULO]", the template "[FILE] x" gives "[ARTICULO] x". A '[' that starts no mark is copied
// as it is.
QString rellenar(const QString& plantilla, std::initializer_list<Relleno> marcas) {
  QString r;
  r.reserve(plantilla.size());
  for (qsizetype i = 0; i < plantilla.size();) {
    const Relleno* encontrada = nullptr;
    if (plantilla[i] == QLatin1Char('['))
      for (const Relleno& m : marcas)
        if (QStringView(plantilla).mid(i).startsWith(QLatin1String(m.nombre))) encontrada = &m;
    if (encontrada) {
      r += encontrada->valor;
      i += static_cast<qsizetype>(std::strlen(encontrada->nombre));
    } else {
      r += plantilla[i++];
    }
  }
  return r;
}

// The cut happens before the replacement, so a 150-character text with `maximo` 100 becomes its
// first 100 characters followed by "…", which is 101 characters in all.
QString texto_visible(const QString& texto, qsizetype maximo) {
  QString r = texto.size() > maximo ? texto.left(maximo) + QChar(0x2026) : texto;
  for (QChar& c : r) {
    const char16_t u = c.unicode();
    if (u == u'\t' || u == u'\n' || u == u'\r') c = QLatin1Char(' ');
    else if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) c = QChar(0xFFFD);
  }
  return r;
}

QString texto_separador_vacio() { return enIdioma("Debe rellenar el separador", "Bereizlea bete behar duzu"); }

QString texto_nombre_estilo(const QString& nombre) {
  return enIdioma("El nombre de estilo '[ESTILO]' no es válido", "'[ESTILO]' estilo-izena ez da baliozkoa")
      .replace(QStringLiteral("[ESTILO]"), nombre);
}

// Backslashes are turned into slashes first, so that Windows-style names get the same checks.
fs::path ruta_importada(const fs::path& carpeta, const QString& nombre) {
  QString n = nombre;
  n.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // Counts as absolute when it has a leading separator or a drive letter ("C:...").
  const bool absoluta = n.startsWith(QLatin1Char('/')) || (n.size() >= 2 && n[1] == QLatin1Char(':'));
  const fs::path relativa = ruta_texto(n);
  bool sube = false;
  // Any ".." part is refused, even one that would stay inside, such as "a/../b".
  for (const auto& parte : relativa) sube = sube || parte == "..";
  if (absoluta || sube) throw FalloImportacion(texto_ruta_fuera(nombre));
  const fs::path completa = carpeta / relativa;
  // Links are followed as far as they exist: where they lead must still be inside.
  std::error_code e1, e2;
  // weakly_canonical resolves the part that exists, links included. An error on either path
  // refuses the name.
  const fs::path base = fs::weakly_canonical(carpeta, e1);
  const fs::path real = fs::weakly_canonical(completa, e2);
  if (e1 || e2 || (real != base && !dentroDe(base, real))) throw FalloImportacion(texto_ruta_fuera(nombre));
  // Returns the joined path, not the resolved one.
  return completa;
}

// Once the numbers pass the int32 range, it refuses with NumerosAgotados and does not wrap.
std::int32_t Numerador::actual() {
  if (siguiente_ > std::numeric_limits<std::int32_t>::max()) throw FalloPropio(TextoPropio::NumerosAgotados);
  std::int32_t n = 0;
  const auto buscar = [&] { n = numero_libre(estado().conexion, espacio_, static_cast<std::int32_t>(siguiente_)); };
  // The wait is swapped out before it is called, so only the first search ever uses it, even if
  // that search throws.
  if (espera_) std::exchange(espera_, {})(buscar);
  else buscar();
  // Keeping the found number means repeated calls return it again until tomar() or avanzar() moves
  // past it.
  siguiente_ = n;
  return n;
}

std::int32_t Numerador::tomar() {
  const std::int32_t n = actual();
  // The addition is done in 64 bits: when n is INT32_MAX, siguiente_ becomes 2^31, and the next
  // actual() refuses it.
  siguiente_ = std::int64_t{n} + 1;
  return n;
}

namespace {

// Removes the characters XML forbids, then converts the text to UTF-8 for the database.
std::string guardado(const QString& texto) { return sin_caracteres_prohibidos(texto).toStdString(); }

}  // namespace

// The catalogue is captured here, so a later change of the active catalogue does not move an
// import that is already running.
Importacion::Importacion() : catalogo_(estado().catalogoActivo), medios_(carpeta_medios()) {
  if (catalogo_ == 0) throw FalloImportacion(texto_sin_catalogo());
  // The transaction is opened only after the catalogue check, so a refused import opens none.
  transaccion_ = std::make_unique<ado::Transaccion>(estado().conexion);
}

Importacion::~Importacion() = default;

void Importacion::escribir_medio(const fs::path& origen, const char* prefijo, std::int32_t numero,
                                 const QString& extension, std::optional<Caja> caja, const QString& nombre) {
  const auto destino = ruta_medio(prefijo, numero, extension);
  // An empty result from ruta_medio means the extension was not accepted, so the import is
  // refused, naming the file as it was given.
  if (!destino) throw FalloImportacion(texto_extension_no_valida(nombre));
  // The context is pushed before anadir, so its index (size − 1) is the label that causa() and
  // comprobar_medios() look up later.
  contextos_.push_back({familia_, articulo_, linea_, nombre});
  MedioConfirmado confirmado =
      medios_.anadir(origen, destino->filename().string(), caja, static_cast<int>(contextos_.size() - 1));
  // Its "PUT" goes with its placement, while a row names it (MediosConfirmados.h).
  confirmado.diario = catalogo_;
  anotar_confirmado(estado().conexion, confirmado);
}

void Importacion::importar_medio(const fs::path& carpeta, const QString& nombre, const char* prefijo,
                                 std::int32_t numero, const QString& extension, std::optional<Caja> caja) {
  // The name is checked even when the file is missing, so a name that leads outside is refused
  // either way. A missing or non-regular file is skipped without a message.
  const fs::path origen = ruta_importada(carpeta, nombre);
  if (fs::is_regular_file(origen)) escribir_medio(origen, prefijo, numero, extension, caja, nombre);
}

void Importacion::insertar_familia(std::int32_t numero, const QString& nombre, std::int32_t padre) {
  // Calls `atender_` before each row so that the windows keep handling events during long imports.
  if (atender_) atender_();
  estado().conexion.ejecutar(
      "INSERT INTO estructuraCatalogo (Nfamilia, Tfamilia, Norden, Npadre, Ncatalog) VALUES (?, ?, ?, ?, ?)",
      {numero, guardado(nombre), numero, padre, catalogo_});
}

void Importacion::insertar_articulo(std::int32_t numero, std::int32_t familia, const FilaArticulo& fila) {
  insertar_articulo(numero, familia,
                    {guardado(fila.referencia), guardado(fila.nombre), guardado(fila.memo), guardado(fila.precio),
                     guardado(fila.foto)});
}

// The values are bound in the order number, the five texts, the number again (Norden) and the
// family, which is eight in all and matches the reserve.
void Importacion::insertar_articulo(std::int32_t numero, std::int32_t familia, std::array<std::string, 5>&& guardados) {
  if (atender_) atender_();
  // The texts are moved, not copied: one of them can be as large as the imported file.
  std::size_t bytes = 0;
  ado::Parametros valores;
  valores.reserve(8);
  valores.emplace_back(numero);
  for (std::string& t : guardados) {
    bytes += t.size();
    valores.emplace_back(std::move(t));
  }
  valores.emplace_back(numero);
  valores.emplace_back(familia);
  const auto insertar = [&valores] {
    estado().conexion.ejecutar(
        "INSERT INTO articulos (Narticul, Treferen, Tarticul, Marticul, Tprecio, Tfoto, Norden, Nfamilia) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        valores);
  };
  // A row of megabytes takes the database a while.
  if (bytes >= kFilaLarga) en_espera(insertar);
  else insertar();
}

void Importacion::en_espera(const std::function<void()>& trabajo) {
  // Without `atender_`, the work runs inline on this thread.
  if (!atender_) return trabajo();
  auto hecho = std::async(std::launch::async, trabajo);
  while (hecho.wait_for(std::chrono::milliseconds(25)) != std::future_status::ready) atender_();
  // get() rethrows on the calling thread whatever `trabajo` threw.
  hecho.get();
}

void Importacion::insertar_documento(std::int32_t numero, std::int32_t articulo, const QString& nombre,
                                     const QString& memo, const QString& extension) {
  estado().conexion.ejecutar(
      "INSERT INTO documentos (Ndocumen, Tdocumen, Mdocumen, Textensi, Norden, Narticul) VALUES (?, ?, ?, ?, ?, ?)",
      {numero, guardado(nombre), guardado(memo), guardado(extension), numero, articulo});
}

QString Importacion::causa(const MediosPreparados::Fallo& fallo) const {
  const Contexto vacio;
  // A label outside `contextos_` gets an empty context, so the message is shown with blank names.
  const bool conContexto = fallo.etiqueta >= 0 && static_cast<std::size_t>(fallo.etiqueta) < contextos_.size();
  const Contexto& c = conContexto ? contextos_[static_cast<std::size_t>(fallo.etiqueta)] : vacio;
  try {
    // The stored exception is rethrown so that it can be matched by type below. The image-specific
    // catches come before std::exception so that they take precedence.
    if (fallo.error) std::rethrow_exception(fallo.error);
    return texto_fallo(std::runtime_error(fallo.descripcion));
  } catch (const ImagenDemasiadoGrande& e) {
    return texto_imagen_grande(c.archivo, c.articulo, e.tamano);
  } catch (const ImagenFueraDePresupuesto& e) {
    return texto_imagen_sin_memoria(c.archivo, c.articulo, e.bytes);
  } catch (const ImagenDanada&) {
    return texto_imagen_danada(c.archivo, c.articulo);
  } catch (const ImagenNoReconocida&) {
    return texto_no_imagen(c.archivo, c.articulo);
  } catch (const std::exception& e) {
    return texto_fallo(e);
  } catch (...) {
    return texto_fallo(std::runtime_error(fallo.descripcion));
  }
}

void Importacion::comprobar_medios() {
  const auto fallos = medios_.esperar(atender_);
  if (fallos.empty()) return;
  // Only the first failure in the list is reported. A family in its context takes precedence over
  // a line; with neither, it becomes a plain FalloImportacion.
  const auto& f = fallos.front();
  if (f.etiqueta >= 0 && static_cast<std::size_t>(f.etiqueta) < contextos_.size()) {
    const Contexto& c = contextos_[static_cast<std::size_t>(f.etiqueta)];
    if (c.familia) throw FalloFamilia{*c.familia, causa(f)};
    if (c.linea > 0) throw FalloLinea{c.linea, causa(f)};
  }
  throw FalloImportacion(causa(f));
}

void Importacion::confirmar() {
  // The media files are checked before the commit, so a failed file stops the import before any
  // row is kept. They are placed only after the commit has succeeded.
  comprobar_medios();
  // Writing out a large import takes the database a while.
  en_espera([this] { transaccion_->confirmar(); });
  medios_.colocar();
}

void con_progreso_importacion(const std::function<void(const std::function<void()>& atender)>& trabajo) {
  std::optional<EjecucionProgreso> progreso;
  // The window needs the main window. If it cannot be built, the exception is swallowed and
  // `atender` does nothing.
  if (!estado().formInicio.isNull()) {
    try {
      progreso.emplace(1034);
    } catch (const std::exception&) {
      // No progress window: the import runs all the same.
    }
  }
  // `progreso` is destroyed when this function returns or throws, which closes the window after
  // the work ends.
  trabajo([&progreso] {
    if (progreso) progreso->atender();
  });
}

void en_segundo_plano(const std::function<void()>& trabajo) {
  auto hecho = std::async(std::launch::async, trabajo);
  // Work that finishes within 100 ms never shows the progress window.
  if (hecho.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    con_progreso_importacion([&hecho](const std::function<void()>& atender) {
      while (hecho.wait_for(std::chrono::milliseconds(25)) != std::future_status::ready) atender();
    });
  }
  hecho.get();
}

// A text shorter than three characters is returned whole.
QString ultimas_tres(const QString& texto) { return texto.right(3); }

QString descodificar_xml(const QString& texto) {
  static const struct {
    QString de;
    QString a;
  } kCambios[] = {{QStringLiteral("&lt;"), QStringLiteral("<")},
                  {QStringLiteral("&gt;"), QStringLiteral(">")},
                  {QStringLiteral("&#8364;"), QString(QChar(0x20AC))},
                  {QStringLiteral("&amp;"), QStringLiteral("&")}};
  QString r;
  r.reserve(texto.size());
  // A single pass: "&amp;lt;" becomes "&lt;", not "<". Entities not in the table, such as
  // "&quot;", stay as they are.
  for (qsizetype i = 0; i < texto.size();) {
    bool cambiado = false;
    if (texto[i] == QLatin1Char('&')) {
      for (const auto& c : kCambios) {
        if (QStringView(texto).mid(i).startsWith(c.de)) {
          r += c.a;
          i += c.de.size();
          cambiado = true;
          break;
        }
      }
    }
    if (!cambiado) r += texto[i++];
  }
  return r;
}

void avisar_formato_xml(const xmldom::ErrorAnalisis& error) {
  mensaje(nullptr, texto_formato_xml(error), ui::Botones::Ok, ui::Icono::Exclamacion);
}

void avisar_fallo_familia(const QString& familia, const QString& causa) {
  QString texto = palabra(5076).replace(QStringLiteral("[FAMILIA]"), texto_visible(familia, 100));
  // An empty cause adds no second line.
  if (!causa.isEmpty()) texto += QLatin1Char('\n') + causa;
  mensaje(nullptr, texto, ui::Botones::Ok, ui::Icono::Critico);
}

namespace {

// Reads the file on a helper thread while the windows go on handling their events.
bool leerDocumento(xmldom::Documento& documento, const fs::path& archivo, const std::function<void()>& atender) {
  // The path is copied into the thread while the document is captured by reference. The polling
  // loop keeps `documento` alive until get() returns.
  auto lectura = std::async(std::launch::async, [&documento, archivo] { return documento.cargar(archivo); });
  while (lectura.wait_for(std::chrono::milliseconds(25)) != std::future_status::ready) atender();
  return lectura.get();
}

}  // namespace

bool importar_archivo_xml(const QString& archivo,
                          const std::function<void(Importacion& imp, const xmldom::Nodo& raiz)>& recorrer) {
  // Refused before any window opens, and nothing is read.
  if (estado().catalogoActivo == 0) {
    mensaje(nullptr, texto_sin_catalogo(), ui::Botones::Ok, ui::Icono::Exclamacion);
    return false;
  }
  bool resultado = false;
  // Records whether the file parsed. Only then is the tree refreshed, even if the import failed
  // afterwards.
  bool leido = false;
  // A failure is shown once the progress window is gone.
  std::function<void()> aviso;
  con_progreso_importacion([&](const std::function<void()>& atender) {
    try {
      // Held in an optional so that its tree can be released before the commit.
      std::optional<xmldom::Documento> documento(std::in_place);
      if (!leerDocumento(*documento, ruta_texto(archivo), atender)) {
        aviso = [error = documento->parseError()] { avisar_formato_xml(error); };
        return;
      }
      leido = true;
      Importacion imp;
      imp.al_atender(atender);
      // The root is taken as the second child, after the declaration, so fewer than two children
      // means there is no root.
      if (documento->hijos().size() < 2) throw FalloImportacion(texto_sin_raiz());
      try {
        recorrer(imp, documento->hijos()[1]);
      } catch (...) {
        // A media file that failed came earlier in the file than what failed now.
        imp.comprobar_medios();
        throw;
      }
      // The file's tree is not needed any more while the rows are stored.
      documento.reset();
      imp.confirmar();
      resultado = true;
    } catch (const FalloFamilia& f) {
      // Each handler only keeps a message as a closure. Showing it is left until after the
      // progress window is gone.
      aviso = [f] { avisar_fallo_familia(f.familia, f.causa); };
    } catch (const FalloImportacion& f) {
      aviso = [texto = f.texto()] { mensaje(nullptr, texto, ui::Botones::Ok, ui::Icono::Critico); };
    } catch (const std::exception&) {
      aviso = [error = std::current_exception()] { informar_fallo(nullptr, error); };
    }
  });
  // Runs after con_progreso_importacion has returned, so the message never sits under the busy
  // window.
  if (aviso) aviso();
  if (!leido) return false;
  try {
    // Rebuilds the tree keyed by the active catalogue, whether or not the import was kept.
    refrescar_arbol(clave_nodo(estado().catalogoActivo));
  } catch (const std::exception& e) {
    informar_fallo(nullptr, e);
    // A failed refresh returns false even if the rows were committed.
    return false;
  }
  return resultado;
}

void refrescar_arbol(const QString& clave) {
  QWidget* ventana = buscar_formulario(QStringLiteral("formDatos"));
  // When no catalogue window is open, it is loaded first. A window that is not a FormDatos is left
  // as it is.
  if (!ventana) ventana = mostrar_formulario(QStringLiteral("formDatos"), false);
  if (auto* datos = qobject_cast<FormDatos*>(ventana)) datos->generar_estructura(clave);
}

}  // namespace editor
