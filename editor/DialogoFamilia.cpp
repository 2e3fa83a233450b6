/*
 * Lays out the shared family dialog: a required-marked caption, a name box with the save button
 * beside it, and a stretch below. Clicking the button, or pressing Enter in the box, runs the
 * subclass's botonNuevaEstructura_Click and shows any failure it throws. nombreValido and datos
 * serve that handler.
 */
#include "editor/DialogoFamilia.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "editor/Avisos.h"
#include "editor/Estado.h"
#include "editor/FormDatos.h"
#include "editor/Formularios.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"

namespace editor {

DialogoFamilia::DialogoFamilia(int tituloPalabra) {
  auto* capa = new QVBoxLayout(this);
  etiquetaNombre = new QLabel(this);
  etiquetaNombre->setObjectName(QStringLiteral("etiquetaNombre"));
  capa->addWidget(conAsterisco(this, etiquetaNombre));
  auto* fila = new QHBoxLayout;
  Tfamilia = new QLineEdit(this);
  Tfamilia->setObjectName(QStringLiteral("Tfamilia"));
  botonNuevaEstructura = new QPushButton(this);
  botonNuevaEstructura->setObjectName(QStringLiteral("botonNuevaEstructura"));
  fila->addWidget(Tfamilia, 1);
  fila->addWidget(botonNuevaEstructura);
  capa->addLayout(fila);
  setFocusProxy(Tfamilia);
  capa->addStretch();
  connect(botonNuevaEstructura, &QPushButton::clicked, this, [this]() {
    try {
      botonNuevaEstructura_Click();
    } catch (const std::exception& error) {
      informar_fallo(this, error);
    }
  });
  connect(Tfamilia, &QLineEdit::returnPressed, botonNuevaEstructura, &QPushButton::click);
  // If placement or a caption fails, the dialog stays built but unplaced or partly untitled, and
  // the failure is shown.
  try {
    colocar_formulario(3720, 960, 6165, 1625, *this);
    setWindowTitle(palabra(tituloPalabra));
    etiquetaNombre->setText(palabra(1305));
    botonNuevaEstructura->setText(palabra(4006));
  } catch (const std::exception& error) {
    informar_fallo(this, error);
  }
}

bool DialogoFamilia::nombreValido() {
  // Length is counted in code points, so a character outside the BMP counts once, not twice as in
  // UTF-16.
  return comprobar(this, {{Tfamilia->text().isEmpty(), 5021}, {Tfamilia->text().toUcs4().size() > 255, 5022}});
}

FormDatos& DialogoFamilia::datos() {
  auto* f = qobject_cast<FormDatos*>(buscar_formulario(QStringLiteral("formDatos")));
  // Throws rather than returning null, so the caller's catch shows the closed-window text.
  if (!f) throw FalloPropio(TextoPropio::VentanaCatalogoCerrada);
  return *f;
}

}  // namespace editor
