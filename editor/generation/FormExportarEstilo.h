#pragma once
// formExportarEstilo: writes an installed style as a style package into a chosen folder.
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace editor {

class FormExportarEstilo : public QWidget {
  Q_OBJECT
 public:
  FormExportarEstilo();  // Load

  void Testilo_Change();
  void botonCarpeta_Click();
  void botonAceptar_Click();
  void botonCancelar_Click();

  QLabel* etiquetaEstilo;
  QComboBox* Testilo;
  QLabel* imagenEstilo;
  QLabel* etiquetaCarpeta;
  QLineEdit* carpeta;
  QPushButton* botonCarpeta;
  QPushButton* botonAceptar;
  QPushButton* botonCancelar;

 private:
  void crearControles();
  void Form_Load();
};

}  // namespace editor
