/*
 * Builds the pieces the fixed-size dialogs share. montar_dialogo gives the window its frame flags
 * and hands it to montar_ventana to build and load. The row builders create named widgets owned by
 * padre and return a layout that the caller must put into its own layout.
 */
#include "editor/generation/Dialogo.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "editor/Formularios.h"
#include "editor/Estado.h"
#include "editor/Procedimientos.h"
#include "editor/VentanaEdicion.h"
#include "editor/Ventanas.h"

namespace editor {

void montar_dialogo(QWidget& ventana, const std::function<void()>& crear, const std::function<void()>& cargar) {
  // These are the flags of kMarcoDialogo, set before the window is built and loaded.
  ventana.setProperty(kPropiedadMarco,
                      static_cast<int>(Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint));
  montar_ventana(ventana, crear, cargar);
}

QHBoxLayout* fila_carpeta(QWidget& padre, QLineEdit*& campo, const char* nombreCampo, QPushButton*& boton) {
  auto* fila = new QHBoxLayout;
  campo = nombrado(new QLineEdit(&padre), nombreCampo);
  boton = nombrado(new QPushButton(&padre), "botonCarpeta");
  // Stretch factor 1 gives the text box all the spare width, and the button keeps its own size.
  fila->addWidget(campo, 1);
  fila->addWidget(boton);
  return fila;
}

QHBoxLayout* fila_aceptar_cancelar(QWidget& padre, QPushButton*& aceptar, QPushButton*& cancelar) {
  auto* fila = new QHBoxLayout;
  aceptar = nombrado(new QPushButton(&padre), "botonAceptar");
  cancelar = nombrado(new QPushButton(&padre), "botonCancelar");
  // The leading stretch pushes both buttons to the right end.
  fila->addStretch();
  fila->addWidget(aceptar);
  fila->addWidget(cancelar);
  return fila;
}

void rotular_botones(QPushButton& carpeta, QPushButton& aceptar, QPushButton& cancelar) {
  carpeta.setText(palabra(4005));
  aceptar.setText(palabra(4014));
  cancelar.setText(palabra(4008));
}

}  // namespace editor
