/*
 * Implements the progress window and EjecucionProgreso, the scoped runner that drives it. The
 * runner's constructor opens formProgreso, marks it busy and sets the wait cursor. atender pumps
 * events at a limited rate and, on its first call, installs GuardaOcupado as an application-wide
 * event filter. terminar chooses the result text by whether the log is empty. The destructor
 * clears the busy flag, closes the window if terminar was not called, and restores the cursor.
 * anotar_progreso writes to the log of whichever progress window is open, so code that logs does
 * not need the runner.
 */
#include "editor/generation/FormProgreso.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <stdexcept>

#include "editor/Avisos.h"
#include "editor/Estado.h"
#include "editor/FormInicio.h"
#include "editor/Formularios.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"

namespace editor {
namespace {

// Heights in twips: the compact one shows only the result label and a button, while the detail one
// also uncovers the log placed at 960 twips.
constexpr int kAltoCompacto = 1230;
constexpr int kAltoDetalles = 6200;

FormProgreso* progreso() { return qobject_cast<FormProgreso*>(buscar_formulario(QStringLiteral("formProgreso"))); }

QRect lugar(int izquierda, int arriba, int ancho, int alto) {
  // Every coordinate here is in twips and is converted to pixels one by one.
  return {twipsAPixeles(izquierda), twipsAPixeles(arriba), twipsAPixeles(ancho), twipsAPixeles(alto)};
}

// While a run lets the windows breathe: what the user does reaches only the progress window
// (with its frame) and windows of their own, such as the message boxes it opens; the main
// window refuses to close.
class GuardaOcupado : public QObject {
 public:
  // The filter lives exactly as long as this object, which the runner owns through guarda_.
  GuardaOcupado() { qApp->installEventFilter(this); }
  ~GuardaOcupado() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override {
    switch (evento->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Shortcut:
      case QEvent::ContextMenu:
      case QEvent::Drop:
        // Returning true drops the input event when its target is out of reach.
        return !alAlcance(objeto);
      case QEvent::Close:
        // Only the main window's close is refused, and it is consumed; other windows close
        // normally.
        if (objeto == estado().formInicio.data()) {
          evento->ignore();
          return true;
        }
        return false;
      default:
        return false;
    }
  }

 private:
  static bool alAlcance(QObject* objeto) {
    // Events on their way through the platform window arrive at the widget next.
    if (objeto->isWindowType()) return true;
    auto* w = qobject_cast<QWidget*>(objeto);
    if (!w) return false;
    QWidget* principal = estado().formInicio.data();
    // Widgets in other top-level windows, such as message boxes, are always reachable.
    if (!principal || w->window() != principal) return true;
    FormProgreso* f = progreso();
    // If the progress window sits inside a frame, the frame and everything in it count as
    // reachable, so its title bar keeps working.
    QWidget* marco = f && f->parentWidget() ? f->parentWidget() : f;
    return marco && (w == marco || marco->isAncestorOf(w));
  }
};

}  // namespace

FormProgreso::FormProgreso() {
  // Asks for a frame with only a title, a system menu and a close button.
  setProperty(kPropiedadMarco, static_cast<int>(Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint));
  etiquetaResultado = new QLabel(this);
  etiquetaResultado->setObjectName(QStringLiteral("etiquetaResultado"));
  etiquetaResultado->setWordWrap(true);
  botonDetalle = new QPushButton(this);
  botonDetalle->setObjectName(QStringLiteral("botonDetalle"));
  botonCancelar = new QPushButton(this);
  botonCancelar->setObjectName(QStringLiteral("botonCancelar"));
  textoNotas = new QPlainTextEdit(this);
  textoNotas->setObjectName(QStringLiteral("notas"));
  textoNotas->setReadOnly(true);
  textoNotas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The label reaches the shared place of the two buttons, so longer texts are not clipped.
  etiquetaResultado->setGeometry(lugar(840, 240, 4860, 615));
  botonDetalle->setGeometry(lugar(5760, 360, 1215, 345));
  // Both buttons share one place, and terminar shows exactly one of them.
  botonCancelar->setGeometry(lugar(5760, 360, 1215, 345));
  connect(botonDetalle, &QPushButton::clicked, this, &FormProgreso::botonDetalle_Click);
  connect(botonCancelar, &QPushButton::clicked, this, &FormProgreso::botonCancelar_Click);
  // Load.
  colocar_formulario(960, 960, 7425, kAltoCompacto, *this);
  botonDetalle->setText(palabra(4015));
  botonCancelar->setText(palabra(4013));
  botonDetalle->hide();
  botonCancelar->hide();
}

void FormProgreso::anotar(const QString& mensaje) {
  // notas_ keeps the CR LF text that terminar judges, apart from what the log control shows.
  notas_ += mensaje + QStringLiteral("\r\n");
  textoNotas->appendPlainText(mensaje);
}

void FormProgreso::botonDetalle_Click() {
  // Growing to the detail height uncovers the log, and the close button takes the details button's
  // place.
  colocar_formulario(960, 960, 7425, kAltoDetalles, *this);
  botonDetalle->hide();
  botonCancelar->show();
}

void FormProgreso::botonCancelar_Click() { cerrar_formulario(this); }

void FormProgreso::resizeEvent(QResizeEvent* evento) {
  QWidget::resizeEvent(evento);
  const QRect n = lugar(840, 960, 4695, 4215);
  // The log keeps a right margin of 1200 twips and is never shorter than 4215 twips, even when the
  // window is compact.
  textoNotas->setGeometry(n.left(), n.top(), width() - n.left() - twipsAPixeles(1200),
                          std::max(n.height(), height() - n.top() - twipsAPixeles(240)));
}

void FormProgreso::closeEvent(QCloseEvent* evento) {
  // While busy, a close shows the waiting text (word 5056) and is ignored.
  if (enProgreso) {
    mensaje(this, palabra(5056), ui::Botones::Ok, ui::Icono::Ninguno);
    evento->ignore();
    return;
  }
  evento->accept();
}

void anotar_progreso(const QString& mensaje) {
  if (FormProgreso* f = progreso()) f->anotar(mensaje);
}

EjecucionProgreso::EjecucionProgreso(int titulo) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FormProgreso* f = qobject_cast<FormProgreso*>(abrir_formulario(QStringLiteral("formProgreso")));
  if (!f) {
    // The destructor will not run if the constructor throws, so the cursor is restored here.
    QApplication::restoreOverrideCursor();
    throw FalloPropio(TextoPropio::VentanaProgresoNoDisponible);
  }
  f->enProgreso = true;
  f->setWindowTitle(palabra(titulo));
  f->etiquetaResultado->setText(palabra(5056));
}

EjecucionProgreso::~EjecucionProgreso() {
  if (FormProgreso* f = ventana()) {
    f->enProgreso = false;
    // A run dropped without terminar is treated as a failure, so its window closes.
    if (!terminada_) cerrar_formulario(f);
  }
  QApplication::restoreOverrideCursor();
}

FormProgreso* EjecucionProgreso::ventana() const { return progreso(); }

void EjecucionProgreso::titular(int palabraTitulo) {
  if (FormProgreso* f = ventana()) f->setWindowTitle(palabra(palabraTitulo));
}

void EjecucionProgreso::atender() {
  if (!guarda_) guarda_ = std::make_unique<GuardaOcupado>();
  const auto ahora = std::chrono::steady_clock::now();
  // ultima_ starts at the clock's epoch, so the first call always processes events. After that,
  // calls arriving every 5 ms process events only about every sixth call.
  if (ahora - ultima_ < std::chrono::milliseconds(30)) return;
  ultima_ = ahora;
  QCoreApplication::processEvents();
}

void EjecucionProgreso::terminar() {
  FormProgreso* f = ventana();
  terminada_ = true;
  if (!f) return;
  // An empty log shows word 5073 and the close button; any logged problem shows word 5074 and the
  // details button.
  const bool conProblemas = !f->notas().isEmpty();
  f->etiquetaResultado->setText(palabra(conProblemas ? 5074 : 5073));
  f->botonDetalle->setVisible(conProblemas);
  f->botonCancelar->setVisible(!conProblemas);
  // Clearing the flag lets the user close the window, which otherwise stays open with its result.
  f->enProgreso = false;
}

}  // namespace editor
