#pragma once
// formIdioma: switches the editor between Spanish and Basque while it runs, and for the next
// start.
#include <QWidget>
#include <array>

class QPushButton;
class QRadioButton;

namespace editor {

class FormIdioma : public QWidget {
  Q_OBJECT
 public:
  // Load: places the dialog, sets its captions and selects the language in use.
  FormIdioma();

  // The switch: nothing for the language in use; else, once the user agrees, every window but
  // the main window closes, the new language is stored and in use, and the main window shows
  // it with no catalogue open. A window that refuses to close stops the switch with the
  // language unchanged.
  void botonModificarNuevo_Click();
  void botonCancelar_Click();

  // Index 0 Basque, index 1 Spanish.
  std::array<QRadioButton*, 2> opcionIdioma;
  QPushButton* botonModificarNuevo;
  QPushButton* botonCancelar;

 private:
  void Form_Load();
};

}  // namespace editor
