/*
 * Gathers what the editor's windows share: message boxes, input checks, picture reading, fitted
 * frame titles, literal captions and path conversions. Every message box goes through the dialog
 * service held in `estado()` and carries the program title. ImagenElegida reads a chosen picture
 * on a worker thread through QtConcurrent. A QFutureWatcher brings the result back to the window's
 * thread. A shared cancellation flag lets a newer choice or the destructor stop an older reading.
 * TituloAjustado is a child and event filter of a frame, and rebuilds the frame's title on each
 * resize.
 */
#include "editor/Formularios.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QFutureWatcher>
#include <QPixmap>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>

#include "editor/Avisos.h"
#include "editor/Estado.h"
#include "editor/imagenes/Cancelacion.h"
#include "editor/imagenes/Imagenes.h"
#include "editor/medios/Medios.h"

namespace editor {

ui::Respuesta mensaje(QWidget* dueno, const QString& texto, ui::Botones botones, ui::Icono icono) {
  return estado().dialogos().mensaje(dueno, texto, estado().tituloPrograma, botones, icono);
}

void avisar(QWidget* dueno, int n, ui::Icono icono) { mensaje(dueno, palabra(n), ui::Botones::Ok, icono); }

bool confirmar(QWidget* dueno, int n) {
  return mensaje(dueno, palabra(n), ui::Botones::OkCancelar, ui::Icono::Ninguno) == ui::Respuesta::Ok;
}

std::optional<QString> elegir_imagen_jpg(QWidget* dueno) {
  const auto elegido = estado().dialogos().abrirArchivo(dueno, QString(), QStringLiteral("JPG Files (*.jpg)"));
  // A cancelled dialog and an empty path both give nothing, without any message.
  if (!elegido || elegido->isEmpty()) return std::nullopt;
  // The stored extension is the path's last three characters; only letters and digits will do.
  if (!extension_valida(extension_de_ruta(*elegido))) {
    avisar(dueno, 5002, ui::Icono::Exclamacion);
    return std::nullopt;
  }
  return elegido;
}

namespace {

// What a reading gives: the picture, or why there is none (the future carries only the
// toolkit's own exceptions).
struct Leida {
  QImage imagen;
  // Catching inside the worker means the watcher always gets a result; terminar passes `fallo` to
  // texto_imagen_rechazada, which rethrows it to choose the text.
  std::exception_ptr fallo;
};

}  // namespace

struct ImagenElegida::Lectura {
  QString archivo;
  // Held through a shared_ptr because the worker's lambda keeps its own copy, and that lambda can
  // outlive the Lectura when a later choice replaces it.
  std::shared_ptr<std::atomic<bool>> cancelada = std::make_shared<std::atomic<bool>>(false);
  QFutureWatcher<Leida> vigia;
};

// The box is the parent, so this object is deleted along with the box.
ImagenElegida::ImagenElegida(QWidget& ventana, QLabel& caja, QPushButton& boton, std::vector<Caja> ajustes,
                             std::function<void(const QString&)> elegida)
    : QObject(&caja), ventana_(ventana), caja_(caja), boton_(boton), ajustes_(std::move(ajustes)),
      elegida_(std::move(elegida)) {}

ImagenElegida::~ImagenElegida() {
  // This only raises the flag; the worker holds its own reference to the flag and ends by itself.
  if (lectura_) lectura_->cancelada->store(true);
}

void ImagenElegida::elegir() {
  if (const auto elegido = elegir_imagen_jpg(&ventana_)) leer(*elegido);
}

void ImagenElegida::leer(const QString& archivo) {
  // The earlier reading is told to stop. Replacing `lectura_` drops its last owner, so that
  // Lectura and its watcher are destroyed.
  if (lectura_) lectura_->cancelada->store(true);
  auto lectura = std::make_shared<Lectura>();
  lectura->archivo = archivo;
  lectura_ = lectura;
  ocupada(true);
  // Read at the size the box shows, within the memory budget; one beyond the size limit or the
  // budget is not decoded at all.
  const QSize tamano = caja_.size() * caja_.devicePixelRatioF();
  // The signal is connected before setFuture, so a reading that ends at once still reports. The
  // raw pointer lets terminar tell a stale reading from the current one.
  connect(&lectura->vigia, &QFutureWatcherBase::finished, this, [this, l = lectura.get()] { terminar(l); });
  lectura->vigia.setFuture(QtConcurrent::run(
      [ruta = ruta_texto(archivo), tamano, ajustes = ajustes_, cancelada = lectura->cancelada] {
        const Cancelacion cancelacion(cancelada);
        Leida leida;
        try {
          leida.imagen = imagen_elegida(ruta, tamano, ajustes);
        } catch (...) {
          leida.fallo = std::current_exception();
        }
        return leida;
      }));
}

void ImagenElegida::terminar(const Lectura* terminada) {
  // A reading replaced by a later choice is dropped (and gone with its watcher).
  if (terminada != lectura_.get()) return;
  // Moving out clears `lectura_` before any message box opens, so leyendo() turns false and
  // esperar's loop can end; the local keeps the Lectura alive until the function returns.
  const std::shared_ptr<Lectura> lectura = std::move(lectura_);
  ocupada(false);
  Leida leida = lectura->vigia.result();
  QImage& imagen = leida.imagen;
  const std::exception_ptr& fallo = leida.fallo;
  // The picture is refused: the box keeps what it showed and `elegida_` is not called.
  if (imagen.isNull()) {
    mensaje(&ventana_, texto_imagen_rechazada(lectura->archivo, fallo), ui::Botones::Ok, ui::Icono::Exclamacion);
    return;
  }
  mostrar_imagen(caja_, std::move(imagen));
  elegida_(lectura->archivo);
}

void ImagenElegida::ocupada(bool si) {
  // leer calls this again while a reading is already running; the `aviso_` guard stops a second
  // overlay from being stacked on the first.
  if (si && !aviso_) {
    aviso_ = new QLabel(texto_propio(TextoPropio::ImagenLeyendose), &caja_);
    aviso_->setObjectName(QStringLiteral("avisoLectura"));
    aviso_->setAlignment(Qt::AlignCenter);
    aviso_->setWordWrap(true);
    aviso_->setAutoFillBackground(true);
    // The geometry is set once, when the overlay is made, to cover the box's contents area.
    aviso_->setGeometry(caja_.contentsRect());
    aviso_->show();
    boton_.setCursor(Qt::BusyCursor);
    caja_.setCursor(Qt::BusyCursor);
  } else if (!si && aviso_) {
    delete aviso_;
    aviso_ = nullptr;
    boton_.unsetCursor();
    caja_.unsetCursor();
  }
}

bool ImagenElegida::lista() {
  if (!lectura_) return true;
  mensaje(&ventana_, texto_propio(TextoPropio::ImagenAunLeyendose, lectura_->archivo), ui::Botones::Ok,
          ui::Icono::Informacion);
  return false;
}

void ImagenElegida::esperar() {
  while (lectura_) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

QString texto_imagen_rechazada(const QString& archivo, const std::exception_ptr& fallo) {
  try {
    // The exception is rethrown only so that the catch clauses can choose a text by its type; a
    // null `fallo` falls through to word 5002.
    if (fallo) std::rethrow_exception(fallo);
  } catch (const ImagenDanada&) {
    return palabra(5157).replace(QStringLiteral("[FILE]"), archivo);
  } catch (const ImagenFueraDePresupuesto& e) {
    // The file's name last: it may hold a placeholder's name itself.
    return palabra(5158)
        .replace(QStringLiteral("[MEGAS]"), QString::number(megas_imagen(e.bytes)))
        .replace(QStringLiteral("[TOTAL]"), QString::number(megas_imagen(kPresupuestoImagenes)))
        .replace(QStringLiteral("[FILE]"), archivo);
  } catch (...) {
  }
  return palabra(5002);
}

QString texto_con_nombre_ajustado(const QString& plantilla, const QString& marca, const QString& nombre,
                                  const QFontMetrics& metricas, int ancho) {
  QString entero = plantilla;
  entero.replace(marca, nombre);
  if (metricas.horizontalAdvance(entero) <= ancho) return entero;
  QString resto = plantilla;
  resto.replace(marca, QString());
  // This is the width left for the name. For example, with `ancho` 300 and the text without the
  // name 120 wide, the name gets 180 px; the value never goes below 0.
  const int paraNombre = std::max(0, ancho - metricas.horizontalAdvance(resto));
  QString corto = metricas.elidedText(nombre, Qt::ElideRight, paraNombre);
  // elidedText can return an empty string when there is no room at all; a lone "…" still shows
  // that a name was there.
  if (corto.isEmpty()) corto = QString(QChar(0x2026));
  QString r = plantilla;
  return r.replace(marca, corto);
}

namespace {

// Keeps a frame's title fitted to its width: the title is made again on every resize.
class TituloAjustado : public QObject {
 public:
  // titulo_con_nombre looks up this object name to find and delete an earlier fitter before it
  // installs a new one.
  static constexpr const char* kNombre = "tituloAjustado";

  TituloAjustado(QGroupBox& marco, QString plantilla, QString marca, QString nombre)
      : QObject(&marco), marco_(marco), plantilla_(std::move(plantilla)), marca_(std::move(marca)),
        nombre_(std::move(nombre)) {
    setObjectName(kNombre);
    marco.installEventFilter(this);
    poner();
  }

  bool eventFilter(QObject* objeto, QEvent* evento) override {
    if (objeto == &marco_ && evento->type() == QEvent::Resize) poner();
    // Returning false lets the resize reach the frame as usual.
    return false;
  }

 private:
  void poner() {
    // A frame not laid out yet (on a tab not shown) has no width of its own: it gets the whole
    // title until it is shown and sized.
    if (!marco_.isVisibleTo(marco_.window())) {
      marco_.setTitle(texto_literal(QString(plantilla_).replace(marca_, nombre_)));
      return;
    }
    // The title stands inside the frame's border, a little in from each side.
    const QFontMetrics metricas(marco_.font());
    // Four average character widths are kept free for the border on both sides.
    const int ancho = marco_.width() - 4 * metricas.averageCharWidth();
    marco_.setTitle(texto_literal(texto_con_nombre_ajustado(plantilla_, marca_, nombre_, metricas, ancho)));
  }

  QGroupBox& marco_;
  QString plantilla_, marca_, nombre_;
};

}  // namespace

void titulo_con_nombre(QGroupBox& marco, const QString& plantilla, const QString& marca, const QString& nombre) {
  // Only a direct child with that name is deleted; when there is none, deleting a null pointer
  // does nothing.
  delete marco.findChild<QObject*>(QString::fromLatin1(TituloAjustado::kNombre), Qt::FindDirectChildrenOnly);
  if (plantilla.isEmpty()) {
    marco.setTitle(QString());
    return;
  }
  new TituloAjustado(marco, plantilla, marca, nombre);
}

QString texto_literal(const QString& texto) {
  QString r = texto;
  // A doubled "&" is drawn as one literal "&".
  return r.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString titulo_literal(const QString& texto) {
  QString r = texto;
  // A doubled "[*]" is shown as the text "[*]" and not taken as the window's modified marker.
  return r.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

QWidget* conAsterisco(QWidget* padre, QLabel* caption) {
  auto* fila = new QWidget(padre);
  auto* h = new QHBoxLayout(fila);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(caption);
  h->addWidget(new QLabel(QStringLiteral("*"), fila));
  h->addStretch();
  return fila;
}

bool comprobar(QWidget* dueno, std::initializer_list<Comprobacion> comprobaciones) {
  for (const auto& c : comprobaciones) {
    // Checks run in the order given; the first failure shows its word and stops the rest.
    if (c.falla) {
      avisar(dueno, c.palabra, ui::Icono::Exclamacion);
      return false;
    }
  }
  return true;
}

void informar_fallo(QWidget* dueno, const std::exception& error) {
  mensaje(dueno, texto_fallo(error), ui::Botones::Ok, ui::Icono::Critico);
}

void informar_fallo(QWidget* dueno, const std::exception_ptr& error) {
  if (error) mensaje(dueno, texto_fallo(error), ui::Botones::Ok, ui::Icono::Critico);
}

void poner_textos_botones() {
  estado().dialogos().ponerTextosBotones({palabra(4014), palabra(4008), texto_propio(TextoPropio::BotonSi),
                                          texto_propio(TextoPropio::BotonNo), palabra(4002), palabra(4006),
                                          palabra(4003), texto_propio(TextoPropio::PreguntaBorrarArchivo),
                                          texto_propio(TextoPropio::PreguntaBorrarProtegido)});
}

int posicion_combo(const QComboBox& combo) {
  const int actual = combo.currentIndex();
  // A non-editable combo gives currentIndex as it is. For an editable one with items "Uno" and
  // "Dos", standing on 0 with "Dos" typed, the exact, case-sensitive search gives 1.
  if (!combo.isEditable() || (actual >= 0 && combo.itemText(actual) == combo.currentText())) return actual;
  return combo.findText(combo.currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void mostrar_imagen(QLabel& caja, QImage imagen) {
  const qreal escala = caja.devicePixelRatioF();
  QPixmap pixmap = QPixmap::fromImage(std::move(imagen));
  // The pixmap was decoded at device-pixel size; with the box's ratio it is drawn one to one on
  // high-density screens.
  pixmap.setDevicePixelRatio(escala);
  caja.setScaledContents(true);
  caja.setPixmap(pixmap);
}

bool cargar_imagen(QLabel& caja, const std::filesystem::path& archivo, std::exception_ptr* fallo) {
  // Read at the size the box shows, within the memory budget; one beyond the size limit or the
  // budget is not decoded at all.
  QImage imagen;
  try {
    imagen = imagen_para_mostrar(archivo, caja.size() * caja.devicePixelRatioF());
  } catch (const std::exception&) {
    if (fallo) *fallo = std::current_exception();
    return false;
  }
  // A null picture with no exception returns false and leaves `*fallo` untouched.
  if (imagen.isNull()) return false;
  mostrar_imagen(caja, std::move(imagen));
  return true;
}

std::exception_ptr fallo_de_imagen(const std::optional<std::filesystem::path>& ruta, const QString& extension) {
  namespace fs = std::filesystem;
  if (!ruta) return std::make_exception_ptr(FalloPropio(TextoPropio::ExtensionNoValida, extension));
  std::error_code e;
  // The error_code form is used, so a path that cannot be inspected also counts as a missing file.
  if (!fs::is_regular_file(*ruta, e))
    return std::make_exception_ptr(fs::filesystem_error("The picture file does not exist", *ruta,
                                                        std::make_error_code(std::errc::no_such_file_or_directory)));
  return std::make_exception_ptr(FalloPropio(TextoPropio::ImagenNoLegible, texto_ruta(*ruta)));
}

QString texto_ruta(const std::filesystem::path& ruta) { return QString::fromStdString(ruta.string()); }
std::filesystem::path ruta_texto(const QString& texto) { return std::filesystem::path(texto.toStdString()); }

// Override cursors stack, so each instance pushes one cursor and its destructor pops exactly that
// one.
CursorEspera::CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
CursorEspera::~CursorEspera() { QApplication::restoreOverrideCursor(); }

}  // namespace editor
