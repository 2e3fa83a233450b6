/*
 * Window that lists every company by name in a grid bound to rsEmpresas. Open closes any open
 * company dialog and opens a new one for the selected company, passing its number through
 * FormEmpresa::empresaACargar. Delete refuses a company that any catalogue still uses. Otherwise
 * it deletes the row, removes that company's logo files afterwards, moves to a nearby row and
 * refreshes the company list of any open catalogue window.
 */
#include "editor/FormAbrirEmpresa.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStringList>
#include <QTableView>
#include <QVBoxLayout>

#include "editor/Avisos.h"
#include "editor/EliminarFilas.h"
#include "editor/Estado.h"
#include "editor/FormDatos.h"
#include "editor/FormEmpresa.h"
#include "editor/Formularios.h"
#include "editor/medios/Medios.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"
#include "platform/ado/ModeloRecordset.h"

namespace editor {

FormAbrirEmpresa::FormAbrirEmpresa() {
  auto* capa = new QVBoxLayout(this);
  marco = new QGroupBox(this);
  auto* cm = new QVBoxLayout(marco);
  rejillaEmpresas = new QTableView(marco);
  rejillaEmpresas->setObjectName(QStringLiteral("rejillaEmpresas"));
  cm->addWidget(rejillaEmpresas);
  capa->addWidget(marco, 1);
  auto* botones = new QHBoxLayout;
  botonAbrir = new QPushButton(this);
  botonEliminar = new QPushButton(this);
  botonCancelar = new QPushButton(this);
  botonAbrir->setObjectName(QStringLiteral("botonAbrir"));
  botonEliminar->setObjectName(QStringLiteral("botonEliminar"));
  botonCancelar->setObjectName(QStringLiteral("botonCancelar"));
  botones->addWidget(botonAbrir);
  botones->addWidget(botonEliminar);
  botones->addStretch();
  botones->addWidget(botonCancelar);
  capa->addLayout(botones);
  // The three handlers report a failure of their own like the rest of the editor.
  auto manejar = [this](void (FormAbrirEmpresa::*h)()) {
    return [this, h]() {
      try {
        (this->*h)();
      } catch (const std::exception& error) {
        informar_fallo(this, error);
      }
    };
  };
  connect(botonAbrir, &QPushButton::clicked, this, manejar(&FormAbrirEmpresa::botonAbrir_Click));
  connect(botonEliminar, &QPushButton::clicked, this, manejar(&FormAbrirEmpresa::botonEliminar_Click));
  connect(botonCancelar, &QPushButton::clicked, this, manejar(&FormAbrirEmpresa::botonCancelar_Click));
  try {
    Form_Load();
  } catch (const std::exception& error) {
    informar_fallo(this, error);
  }
}

// The grid's model listens to the recordset: it goes before the recordset does.
FormAbrirEmpresa::~FormAbrirEmpresa() { delete rejillaEmpresas; }

void FormAbrirEmpresa::Form_Load() {
  colocar_formulario(0, 0, 8295, 7125, *this);
  setWindowTitle(palabra(1701));
  marco->setTitle(palabra(1702));
  botonAbrir->setText(palabra(4004));
  botonEliminar->setText(palabra(4003));
  botonCancelar->setText(palabra(4008));
  // An open recordset is closed first so each load starts from a fresh query.
  if (rsEmpresas.abierto()) rsEmpresas.cerrar();
  const QStringList titulos{palabra(1703), palabra(1704), palabra(1705)};
  rsEmpresas.abrir("SELECT Nempresa, Tempresa, Tlogo FROM datosEmpresa ORDER BY Tempresa", estado().conexion);
  ado::enlazarRejilla(*rejillaEmpresas, rsEmpresas)->setTitulos(titulos);
}

void FormAbrirEmpresa::botonAbrir_Click() {
  if (!rsEmpresas.abierto() || rsEmpresas.eof() || rsEmpresas.bof()) {
    avisar(this, 5029, ui::Icono::Informacion);
    return;
  }
  // Column 0 is Nempresa.
  const auto numero = static_cast<std::int32_t>(rsEmpresas.campo(0).entero());
  // Only one company dialog exists at a time; if the open one refuses to close, nothing is opened.
  if (QWidget* abierta = buscar_formulario(QStringLiteral("formEmpresa")))
    if (!cerrar_formulario(abierta)) return;
  // The number is set only around the call that builds the dialog, then set back to 0.
  FormEmpresa::empresaACargar = numero;
  QWidget* dialogo = mostrar_formulario(QStringLiteral("formEmpresa"));
  FormEmpresa::empresaACargar = 0;
  // mostrar_formulario can return null, and then there is no title to set.
  if (dialogo) dialogo->setWindowTitle(palabra(1701));
}

void FormAbrirEmpresa::botonEliminar_Click() {
  if (!rsEmpresas.abierto() || rsEmpresas.eof() || rsEmpresas.bof()) {
    avisar(this, 5029, ui::Icono::Informacion);
    return;
  }
  if (!confirmar(this, 5052)) return;
  eliminar();
}

void FormAbrirEmpresa::eliminar() {
  const ado::Valor numero = rsEmpresas.campo(0);
  ado::Recordset usos;
  // The company number is bound to the placeholder instead of being written into the SQL text.
  usos.abrir("SELECT COUNT(*) FROM datosCatalogo WHERE Nempresa = ?", estado().conexion, {numero});
  // A single catalogue that uses the company blocks the delete with notice 5053.
  if (usos.campo(0).entero() > 0) {
    avisar(this, 5053, ui::Icono::Critico);
    return;
  }
  // The row goes first (the database still refuses a company in use); then its logo files, read
  // as the delete finds them and never journalled.
  MediosDeFilas logos(
      [n = numero.entero()] {
        std::vector<std::filesystem::path> r = medio_de_fila(kLogo, n);
        for (const auto& l : medio_de_fila(kLogoImpresion, n)) r.push_back(l);
        return r;
      },
      Anotar::Nada);
  // The position is taken before the delete so a neighbouring row can be selected afterwards.
  const long fila = rsEmpresas.posicion();
  rsEmpresas.borrar([&] { logos.anotar(); }, [&] { logos.listar(); });
  // With 5 rows, deleting the one at position 4 leaves 4 and moves to min(4, 3) = 3. Deleting the
  // only row requeries instead.
  if (rsEmpresas.filas() == 0) rsEmpresas.requery();
  else rsEmpresas.irA(std::min<long>(fila, static_cast<long>(rsEmpresas.filas()) - 1));
  // The catalogue window no longer offers it.
  if (auto* datos = qobject_cast<FormDatos*>(buscar_formulario(QStringLiteral("formDatos"))))
    datos->refrescar_combo_empresa();
  // The company is gone: every logo file is tried, and the first that stays is reported after.
  informar_fallo(this, logos.cumplir());
}

// Cancel only closes the window.
void FormAbrirEmpresa::botonCancelar_Click() { cerrar_formulario(this); }

}  // namespace editor
