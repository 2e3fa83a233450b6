#pragma once
// Message boxes, common file dialogs and help, as the editor's windows ask for them.
// DialogosQt shows them over the window they belong to; DialogosGrabados
// (DialogosGrabados.h) records them for tests.
#include <QString>
#include <optional>

class QWidget;

namespace ui {

enum class Botones { Ok, OkCancelar, SiNo, SiNoCancelar };
enum class Icono { Ninguno, Critico, Pregunta, Exclamacion, Informacion };
enum class Respuesta { Ok, Cancelar, Si, No };

// The window a box or dialog asked for by `pedido` stands over: `pedido` itself while its
// window is showing; otherwise (a window still loading, a hidden one, none given) the active
// window of the program, else the main window that is showing. Null when no window shows.
QWidget* duenoVisible(QWidget* pedido);

// The texts of the standard buttons in the program's language (the toolkit may have no
// translation for it); an empty text keeps the toolkit's own. The last three are the file
// dialog's own question before it deletes a file, "%1" standing for the file's name: its title,
// and its text for a file that may be written and for one that is protected.
struct TextosBotones {
  QString aceptar;
  QString cancelar;
  QString si;
  QString no;
  QString abrir;
  QString guardar;
  QString borrar;
  QString preguntaBorrar;
  QString preguntaProtegido;
};

class Dialogos {
 public:
  virtual ~Dialogos() = default;
  // The button texts of every later box and file dialog.
  virtual void ponerTextosBotones(const TextosBotones& textos) = 0;
  // A modal message box titled `titulo`, its text shown as written (no markup); the button
  // chosen (closing the box counts as Cancel or No where there is one).
  virtual Respuesta mensaje(QWidget* dueno, const QString& texto, const QString& titulo, Botones botones,
                            Icono icono) = 0;
  // The file chosen to open or to save, or nothing when cancelled. `filtro` in the toolkit's
  // form, e.g. "Imágenes (*.jpg *.jpeg)".
  virtual std::optional<QString> abrirArchivo(QWidget* dueno, const QString& titulo, const QString& filtro) = 0;
  virtual std::optional<QString> guardarArchivo(QWidget* dueno, const QString& titulo, const QString& filtro) = 0;
  virtual std::optional<QString> elegirCarpeta(QWidget* dueno, const QString& titulo) = 0;
  // Opens a help file with the desktop's program. Topics of compiled help cannot be reached
  // on this platform: the file opens at its start.
  virtual void ayuda(const QString& archivo, int tema) = 0;
};

class DialogosQt final : public Dialogos {
 public:
  // Also the toolkit's own boxes (such as the file dialog's delete question) take these texts,
  // through a translation installed in front of the toolkit's.
  void ponerTextosBotones(const TextosBotones& textos) override;
  Respuesta mensaje(QWidget* dueno, const QString& texto, const QString& titulo, Botones botones,
                    Icono icono) override;
  std::optional<QString> abrirArchivo(QWidget* dueno, const QString& titulo, const QString& filtro) override;
  std::optional<QString> guardarArchivo(QWidget* dueno, const QString& titulo, const QString& filtro) override;
  std::optional<QString> elegirCarpeta(QWidget* dueno, const QString& titulo) override;
  void ayuda(const QString& archivo, int tema) override;

 private:
  std::optional<QString> elegir(QWidget* dueno, const QString& titulo, const QString& filtro, bool guardar,
                                bool carpeta);
  TextosBotones textos_;
};

}  // namespace ui
