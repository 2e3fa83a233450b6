#pragma once
// formProgreso: where a preview, a generation or an export reports its outcome: a log of
// problems, one line each, a result label and two buttons in one place ("Detalles" shows the
// log, "Cerrar" closes). While a run is in progress the window refuses to close.
#include <QString>
#include <QWidget>
#include <chrono>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace editor {

class FormProgreso : public QWidget {
  Q_OBJECT
 public:
  FormProgreso();

  // True while a run is in progress; only the runners set it.
  bool enProgreso = false;

  // The log: every message followed by CR LF, in the order logged.
  const QString& notas() const { return notas_; }
  void anotar(const QString& mensaje);

  void botonDetalle_Click();
  void botonCancelar_Click();

  QLabel* etiquetaResultado;
  QPushButton* botonDetalle;
  QPushButton* botonCancelar;
  QPlainTextEdit* textoNotas;

 protected:
  void closeEvent(QCloseEvent* evento) override;  // Unload
  void resizeEvent(QResizeEvent* evento) override;

 private:
  QString notas_;
};

// Appends a message and CR LF to the open progress window's log; without one, nothing.
void anotar_progreso(const QString& mensaje);

// A run under the progress window: opens it afresh (an old one closes first), busy, captioned
// with word `titulo` and the waiting text, with the wait pointer. terminar() judges the run by
// the log (empty: success) and ends the busy state; a run dropped without terminar() (a
// failure) ends the busy state and closes the window.
class EjecucionProgreso {
 public:
  explicit EjecucionProgreso(int titulo);
  ~EjecucionProgreso();
  EjecucionProgreso(const EjecucionProgreso&) = delete;
  EjecucionProgreso& operator=(const EjecucionProgreso&) = delete;

  void titular(int palabra);
  void terminar();
  // Lets the windows breathe during a long run: handles the pending events, at most every few
  // hundredths of a second. From the first call until the run ends, the user reaches only the
  // progress window (whose close is refused while busy) and the message boxes it opens, and a
  // close of the main window is refused.
  void atender();

 private:
  FormProgreso* ventana() const;
  bool terminada_ = false;
  std::unique_ptr<QObject> guarda_;
  std::chrono::steady_clock::time_point ultima_{};
};

}  // namespace editor
