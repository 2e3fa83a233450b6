#pragma once
// What the import and export dialogs share: the fixed frame, the load whose failure is shown,
// the folder row and the accept/cancel row.
#include <QString>
#include <functional>

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace editor {

// Gives a control the object name the windows and tests look it up by.
template <class Control>
Control* nombrar(Control* control, const char* nombre) {
  control->setObjectName(QString::fromLatin1(nombre));
  return control;
}

// A window with a title bar, system menu and close button but no resizing buttons: builds its
// controls, then loads it; a failure of the load is shown and the window stays as built.
void montar_dialogo(QWidget& ventana, const std::function<void()>& crear, const std::function<void()>& cargar);

// A row with the text box `campo` (named `nombreCampo`) taking the width and "botonCarpeta" after it.
QHBoxLayout* fila_carpeta(QWidget& padre, QLineEdit*& campo, const char* nombreCampo, QPushButton*& boton);

// A row with "botonAceptar" and "botonCancelar" at its right end.
QHBoxLayout* fila_aceptar_cancelar(QWidget& padre, QPushButton*& aceptar, QPushButton*& cancelar);

// The texts of the folder, accept and cancel buttons.
void rotular_botones(QPushButton& carpeta, QPushButton& aceptar, QPushButton& cancelar);

}  // namespace editor
