#include "editor/generation/Dialogo.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "editor/Formularios.h"
#include "editor/Estado.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"

namespace editor {

void montar_dialogo(QWidget& ventana, const std::function<void()>& crear, const std::function<void()>& cargar) {
  ventana.setProperty(kPropiedadMarco,
                      static_cast<int>(Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint));
  crear();
  try {
    cargar();
  } catch (const std::exception& error) {
    informar_fallo(&ventana, error);
  }
}

QHBoxLayout* fila_carpeta(QWidget& padre, QLineEdit*& campo, const char* nombreCampo, QPushButton*& boton) {
  auto* fila = new QHBoxLayout;
  campo = nombrar(new QLineEdit(&padre), nombreCampo);
  boton = nombrar(new QPushButton(&padre), "botonCarpeta");
  fila->addWidget(campo, 1);
  fila->addWidget(boton);
  return fila;
}

QHBoxLayout* fila_aceptar_cancelar(QWidget& padre, QPushButton*& aceptar, QPushButton*& cancelar) {
  auto* fila = new QHBoxLayout;
  aceptar = nombrar(new QPushButton(&padre), "botonAceptar");
  cancelar = nombrar(new QPushButton(&padre), "botonCancelar");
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
