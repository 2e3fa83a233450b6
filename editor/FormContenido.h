#pragma once
// formContenido: one content page of a section, with a title, a text and an optional picture,
// written through the catalogue window's contents list.
#include <QWidget>
#include <cstdint>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace editor {

class FormDatos;
class ImagenElegida;

class FormContenido : public QWidget {
  Q_OBJECT
 public:
  // The content the next dialog edits (0: a new content of the selected section): set by the
  // opener, taken (and reset to 0) by Load.
  static std::int32_t contenidoACargar;

  // Load: places the dialog, sets its captions and shows the content's stored title, text and
  // picture. A failure (a stored picture that cannot be shown) is reported; the dialog stays.
  FormContenido();

  std::int32_t contenidoActivo = 0;

  // Asks for a JPEG picture and shows it; it is stored by the save.
  void botonCambiarImagen_Click();
  // The picture chosen, read off the window's thread.
  ImagenElegida& eleccion() { return *eleccion_; }
  // Deletes the stored picture at once (the row first, then its file, journalled DEL).
  void botonEliminarFoto_Click();
  // Validates, writes the picture and the row, and closes the dialog. A refusal or failure
  // leaves it open as typed, with nothing half-stored.
  void botonModificarNuevo_Click();
  void botonCancelar_Click();

  QGroupBox* Frame1;
  QLineEdit* Tconteni;
  QPlainTextEdit* Mconteni;
  QLabel* fotoContenido;
  QLineEdit* Timagen;  // hidden: empty, the stored extension, or a chosen picture's full path
  QPushButton* botonCambiarImagen;
  QPushButton* botonEliminarFoto;
  QPushButton* botonModificarNuevo;
  QPushButton* botonCancelar;

 private:
  ImagenElegida* eleccion_ = nullptr;
  void crearControles();
  void Form_Load();
  void guardar(FormDatos& datos);
  void eliminarFoto();

  // The section a new content goes to: the one selected when the dialog opened.
  std::int64_t seccion_ = 0;
};

}  // namespace editor
