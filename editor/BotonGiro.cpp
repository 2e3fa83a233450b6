/*
 * Stacks two arrow tool buttons with no margin or gap, each half the control's height, and turns
 * their clicks into SpinUp and SpinDown.
 */
#include "editor/BotonGiro.h"

#include <QToolButton>
#include <QVBoxLayout>

#include "editor/Procedimientos.h"

namespace editor {

BotonGiro::BotonGiro(QWidget* padre) : QWidget(padre), arriba_(new QToolButton(this)), abajo_(new QToolButton(this)) {
  auto* capa = new QVBoxLayout(this);
  capa->setContentsMargins(0, 0, 0, 0);
  capa->setSpacing(0);
  const int ancho = twipsAPixeles(255);
  // Each arrow gets half the pixels of 615 twips, rounded down, so an odd total loses one pixel
  // row.
  const int alto = twipsAPixeles(615) / 2;
  for (auto [boton, flecha] : {std::pair{arriba_, Qt::UpArrow}, std::pair{abajo_, Qt::DownArrow}}) {
    boton->setArrowType(flecha);
    boton->setFixedSize(ancho, alto);
    boton->setAutoRepeat(false);
    capa->addWidget(boton);
  }
  setFixedSize(ancho, 2 * alto);
  connect(arriba_, &QToolButton::clicked, this, &BotonGiro::SpinUp);
  connect(abajo_, &QToolButton::clicked, this, &BotonGiro::SpinDown);
}

}  // namespace editor
