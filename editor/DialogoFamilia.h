#pragma once
// What the new-family and rename dialogs share: a name box with its caption and required
// mark, one save button, their place, and the checks on the typed name.
#include <QWidget>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace editor {

class FormDatos;

class DialogoFamilia : public QWidget {
  Q_OBJECT
 public:
  QLabel* etiquetaNombre;
  QLineEdit* Tfamilia;
  QPushButton* botonNuevaEstructura;

  virtual void botonNuevaEstructura_Click() = 0;

 protected:
  // Places the dialog and sets its captions: the window's is word `tituloPalabra`.
  explicit DialogoFamilia(int tituloPalabra);
  // Words 5021 and 5022 for an empty or over-long name; true when the name will do.
  bool nombreValido();
  // The catalogue window; throws when it is not open.
  static FormDatos& datos();
};

}  // namespace editor
