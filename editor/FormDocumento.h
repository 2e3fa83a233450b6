#pragma once
// formDocumento: the name, description and file of one document of the article open in the
// article dialog. It writes through the article dialog's documents list, so its grid shows a
// save at once; the file is copied into "salida/files" as "file_" + number + "." + extension.
#include <QWidget>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace editor {

class FormArticulo;

class FormDocumento : public QWidget {
  Q_OBJECT
 public:
  // Load: the document `formArticulo.documentoActivo` (0: a new one).
  FormDocumento();

  void botonCambiarDocumento_Click();
  void botonVer_Click();
  // Validates, stores the row (and a newly chosen file) and closes the dialog.
  void botonModificarNuevo_Click();
  void botonCancelar_Click();

  QLineEdit* Tdocumen;
  QPlainTextEdit* Mdocumen;
  QLineEdit* ficheroNuevo;
  QLineEdit* Textensi;  // hidden: empty, the stored extension, or a chosen file's full path
  QPushButton* botonCambiarDocumento;
  QPushButton* botonVer;
  QPushButton* botonModificarNuevo;
  QPushButton* botonCancelar;

 private:
  void crearControles();
  void Form_Load();
  void guardar();
  // The extension the document's row stores.
  QString extensionGuardada();
  static FormArticulo& articulo();
  // Stands the documents list on this dialog's document; throws when it is gone.
  void irAlDocumento(FormArticulo& dialogo);

  std::int32_t documento_ = 0;
};

}  // namespace editor
