/*
 * Switches the program between its two interface languages. The constructor builds two radio
 * buttons, then Form_Load sets the captions and checks the current language. Accepting a different
 * language asks for confirmation and closes every other window. It then stores the choice in the
 * settings, retranslates the toolkit, points to the new help file and reloads the main window's
 * texts.
 */
#include "editor/FormIdioma.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "editor/Arranque.h"
#include "editor/Estado.h"
#include "editor/FormInicio.h"
#include "editor/Formularios.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"
#include "platform/settings/Ajustes.h"

namespace editor {

FormIdioma::FormIdioma() {
  setProperty(kPropiedadMarco, kMarcoDialogo);
  auto* capa = new QVBoxLayout(this);
  auto* marco = new QGroupBox(this);
  auto* opciones = new QVBoxLayout(marco);
  // The QButtonGroup makes the two radio buttons exclusive; its ids 0 and 1 match the array
  // indices.
  auto* grupo = new QButtonGroup(this);
  for (int i = 0; i < 2; ++i) {
    opcionIdioma[i] = new QRadioButton(marco);
    opcionIdioma[i]->setObjectName(QStringLiteral("opcionIdioma%1").arg(i));
    grupo->addButton(opcionIdioma[i], i);
    opciones->addWidget(opcionIdioma[i]);
  }
  capa->addWidget(marco, 1);
  botonModificarNuevo = new QPushButton(this);
  botonModificarNuevo->setObjectName(QStringLiteral("botonModificarNuevo"));
  botonCancelar = new QPushButton(this);
  botonCancelar->setObjectName(QStringLiteral("botonCancelar"));
  auto* fila = new QHBoxLayout;
  fila->addStretch();
  fila->addWidget(botonModificarNuevo);
  fila->addWidget(botonCancelar);
  capa->addLayout(fila);
  connect(botonModificarNuevo, &QPushButton::clicked, this, [this]() {
    try {
      botonModificarNuevo_Click();
    } catch (const std::exception& error) {
      informar_fallo(this, error);
    }
  });
  connect(botonCancelar, &QPushButton::clicked, this, [this]() { botonCancelar_Click(); });
  try {
    Form_Load();
  } catch (const std::exception& error) {
    informar_fallo(this, error);
  }
}

void FormIdioma::Form_Load() {
  colocar_formulario(800, 0, 5535, 2985, *this);
  setWindowTitle(palabra(2701));
  opcionIdioma[0]->setText(palabra(2702));
  opcionIdioma[1]->setText(palabra(2703));
  botonModificarNuevo->setText(palabra(4014));
  botonCancelar->setText(palabra(4008));
  // Button 1 is checked for kBaseEspanol, button 0 for any other base.
  opcionIdioma[estado().baseIdioma == kBaseEspanol ? 1 : 0]->setChecked(true);
}

void FormIdioma::botonModificarNuevo_Click() {
  const bool euskera = opcionIdioma[0]->isChecked();
  const std::int16_t base = euskera ? kBaseEuskera : kBaseEspanol;
  Estado& e = estado();
  // Choosing the current language only closes the dialog.
  if (base == e.baseIdioma) {
    cerrar_formulario(this);
    return;
  }
  if (!confirmar(this, 5042)) return;
  // Every other window closes (this one too) while the language is still the old one, so a
  // window that refuses leaves everything as it was but the windows already closed.
  if (!cerrar_formularios_hijos()) {
    // When the catalogue window is among the closed ones, its menus are disabled to match.
    if (!formulario_abierto(QStringLiteral("formDatos"))) deshabilitar_menus_catalogo();
    return;
  }
  // The setting is written before the base changes in memory.
  e.ajustes().writeText(kSeccionAjustes, "idioma", euskera ? "11000" : "1000");
  e.baseIdioma = base;
  traducir_toolkit();
  e.archivoAyuda = ruta_ayuda(1);
  // The main window's Load runs again so that its texts appear in the new language.
  if (FormInicio* inicio = e.formInicio.data()) inicio->MDIForm_Load();
  deshabilitar_menus_catalogo();
}

void FormIdioma::botonCancelar_Click() { cerrar_formulario(this); }

}  // namespace editor
