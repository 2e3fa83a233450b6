#pragma once
// What the import and export dialogs share: the fixed frame, the load whose failure is shown,
// the folder row and the accept/cancel row.
#include <QString>
#include <functional>

#include "editor/VentanaEdicion.h"

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace editor {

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
