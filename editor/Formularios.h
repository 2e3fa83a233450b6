#pragma once
// What the editor's windows share: message boxes titled with the program title, the selected
// position of an editable combo, pictures shown stretched in a box, the wait pointer.
#include <QImage>
#include <QObject>
#include <QString>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "editor/medios/Medios.h"
#include "platform/ui/Dialogos.h"

class QComboBox;
class QFontMetrics;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace editor {

// A message box titled with the program title.
ui::Respuesta mensaje(QWidget* dueno, const QString& texto, ui::Botones botones, ui::Icono icono);
// Word n of the language with an OK button and the icon.
void avisar(QWidget* dueno, int palabra, ui::Icono icono);
// Word n with OK and Cancel and no icon: true on OK.
bool confirmar(QWidget* dueno, int palabra);
// One check of a form's input: when it fails, word `palabra` tells the user why.
struct Comprobacion {
  bool falla;
  int palabra;
};
// Runs the checks in order; the first that fails is shown with the exclamation icon and
// stops the rest. True when every check passes.
bool comprobar(QWidget* dueno, std::initializer_list<Comprobacion> comprobaciones);

// A failure caught by a handler, with the critical icon: a headline in the editor's language
// naming what failed, the system's reason under it (texto_fallo).
void informar_fallo(QWidget* dueno, const std::exception& error);
// The same for a failure kept to be told later; nothing when `error` is null.
void informar_fallo(QWidget* dueno, const std::exception_ptr& error);

// The button texts of message boxes and file dialogs in the editor's language: the word
// table's "Aceptar", "Cancelar", "Abrir", "Guardar" and "Eliminar", our own "Sí" and "No", and
// our own texts of the file dialog's delete question.
void poner_textos_botones();

// The entry an editable combo stands on: the current entry when the text is its text, else the
// entry whose text is exactly the typed text, else -1.
int posicion_combo(const QComboBox& combo);

// Asks for a JPEG picture. Nothing when the user cancels, or when the path's extension is not
// letters and digits (then word 5002 says so).
std::optional<QString> elegir_imagen_jpg(QWidget* dueno);
// A picture chosen in a window, read off the window's thread: while it is read the window
// answers, the box and its button show that it is busy, and a second choice replaces the first
// (whose reading is cancelled and its result dropped). Once read, it shows in the box and
// `elegida` gets its path; a file that is no picture it can show is refused with word 5157 for
// a damaged picture, word 5158 for one whose reading would not fit in the memory budget, word
// 5002 for any other, and the box keeps what it showed: a file that is no picture never replaces
// a stored one. A JPEG is also fitted into each of `ajustes` from the same decoding, for the
// window's save (imagen_elegida).
class ImagenElegida : public QObject {
  Q_OBJECT
 public:
  ImagenElegida(QWidget& ventana, QLabel& caja, QPushButton& boton, std::vector<Caja> ajustes,
                std::function<void(const QString&)> elegida);
  ~ImagenElegida() override;
  ImagenElegida(const ImagenElegida&) = delete;
  ImagenElegida& operator=(const ImagenElegida&) = delete;

  // Asks for a JPEG picture (elegir_imagen_jpg) and starts reading it.
  void elegir();
  // Starts reading `archivo`, replacing a reading that runs.
  void leer(const QString& archivo);
  // Whether a chosen picture is still being read.
  bool leyendo() const { return lectura_ != nullptr; }
  // The check before a save: true when no chosen picture is being read; otherwise says so,
  // naming the picture, and the save waits for the user to try again once it shows.
  bool lista();
  // Waits, the window answering, until no chosen picture is being read.
  void esperar();

 private:
  struct Lectura;
  void terminar(const Lectura* terminada);
  void ocupada(bool si);

  QWidget& ventana_;
  QLabel& caja_;
  QPushButton& boton_;
  std::vector<Caja> ajustes_;
  std::function<void(const QString&)> elegida_;
  QLabel* aviso_ = nullptr;  // "reading" over the box while it is busy
  std::shared_ptr<Lectura> lectura_;
};

// That refusal's text for the picture `archivo` and the failure of cargar_imagen.
QString texto_imagen_rechazada(const QString& archivo, const std::exception_ptr& fallo);

// `plantilla` with `marca` replaced by `nombre`, the name cut short ("…") so that the whole text
// fits in `ancho` pixels of `metricas`: the words and quotes around the name stay whole.
QString texto_con_nombre_ajustado(const QString& plantilla, const QString& marca, const QString& nombre,
                                  const QFontMetrics& metricas, int ancho);
// A frame's title made so, again whenever the frame's width changes; an empty `plantilla`
// clears it.
void titulo_con_nombre(QGroupBox& marco, const QString& plantilla, const QString& marca, const QString& nombre);

// A name typed by the user as a button, tab or frame caption shows it: "&" is no shortcut.
QString texto_literal(const QString& texto);
// The same for a window title: "[*]" is no placeholder.
QString titulo_literal(const QString& texto);

// A caption followed by the "*" that marks a required field, in a row of its own.
QWidget* conAsterisco(QWidget* padre, QLabel* caption);

// Shows a picture file stretched in a box, upright, read at the size the box shows; false (the
// box unchanged) when it is no picture, a damaged one, or one beyond the editor's size limit
// (tamano_admisible) or its memory budget (comprobar_imagen); why in `fallo` when given (null
// for a file that holds no picture).
bool cargar_imagen(QLabel& caja, const std::filesystem::path& archivo, std::exception_ptr* fallo = nullptr);
// Shows a decoded picture stretched in a box.
void mostrar_imagen(QLabel& caja, QImage imagen);
// Why a stored picture could not be shown: its extension makes no file name (`ruta` empty), its
// file is missing, or the file holds no picture.
std::exception_ptr fallo_de_imagen(const std::optional<std::filesystem::path>& ruta, const QString& extension);

QString texto_ruta(const std::filesystem::path& ruta);
std::filesystem::path ruta_texto(const QString& texto);

// The wait pointer over the whole program while it lives.
class CursorEspera {
 public:
  CursorEspera();
  ~CursorEspera();
  CursorEspera(const CursorEspera&) = delete;
  CursorEspera& operator=(const CursorEspera&) = delete;
};

}  // namespace editor
