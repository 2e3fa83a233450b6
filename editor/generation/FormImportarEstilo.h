#pragma once
// formImportarEstilo: installs a style package chosen by its template file.
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace editor {

class FormImportarEstilo : public QWidget {
  Q_OBJECT
 public:
  FormImportarEstilo();  // Load

  void botonCarpeta_Click();
  void botonAceptar_Click();
  void botonCancelar_Click();

  QLabel* etiquetaCarpeta;
  QLineEdit* fileXml;
  QPushButton* botonCarpeta;
  QPushButton* botonAceptar;
  QPushButton* botonCancelar;

 private:
  void crearControles();
  void Form_Load();
};

}  // namespace editor
