#pragma once
// formSeccion: creates a section of the open catalogue or renames one, through the catalogue
// window's sections list.
#include <QWidget>
#include <cstdint>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace editor {

class FormSeccion : public QWidget {
  Q_OBJECT
 public:
  // The section the next dialog renames (0: a new section): set by the opener, taken (and
  // reset to 0) by Load.
  static std::int32_t seccionACargar;

  // Load: places the dialog, sets its captions and shows the stored name of the section.
  FormSeccion();

  std::int32_t seccionActiva = 0;

  // Validates the name, adds the section or renames `seccionActiva`, and closes the dialog.
  // A refusal or failure leaves it open as typed.
  void botonGuardar_Click();

  QGroupBox* Frame1;
  QLabel* etiquetaNombre;
  QLineEdit* Tseccion;
  QPushButton* botonGuardar;

 protected:
  // The contents list follows the selected section again.
  void closeEvent(QCloseEvent* evento) override;

 private:
  void Form_Load();
  void guardar();
};

}  // namespace editor
