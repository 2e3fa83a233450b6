/*
 * Window that lists the stored catalogues in a grid bound to rsCatalogos. Form_Load reopens that
 * recordset each time it runs. Open asks before closing every other open window except the start
 * window. It then records the selected row's number as the active catalogue, opens formDatos,
 * enables the catalogue menus and closes itself.
 */
#include "editor/FormAbrirCatalogo.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "editor/Estado.h"
#include "editor/FormInicio.h"
#include "editor/Formularios.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"
#include "platform/ado/ModeloRecordset.h"

namespace editor {

FormAbrirCatalogo::FormAbrirCatalogo() {
  // A fixed tool window: a title bar with its close button, neither minimize nor maximize.
  setProperty(kPropiedadMarco, static_cast<int>(Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint));
  auto* capa = new QVBoxLayout(this);
  Frame1 = new QGroupBox(this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  auto* cm = new QVBoxLayout(Frame1);
  rejillaCatalogos = new QTableView(Frame1);
  rejillaCatalogos->setObjectName(QStringLiteral("rejillaCatalogos"));
  cm->addWidget(rejillaCatalogos);
  // Stretch 1 gives the frame, and so the grid, all the spare height.
  capa->addWidget(Frame1, 1);
  botonAbrir = new QPushButton(this);
  botonAbrir->setObjectName(QStringLiteral("botonAbrir"));
  auto* fila = new QHBoxLayout;
  fila->addStretch();
  fila->addWidget(botonAbrir);
  capa->addLayout(fila);
  // A failure in the handler is shown in this window instead of leaving the slot.
  connect(botonAbrir, &QPushButton::clicked, this, [this]() {
    try {
      botonAbrir_Click();
    } catch (const std::exception& error) {
      informar_fallo(this, error);
    }
  });
  try {
    Form_Load();
  } catch (const std::exception& error) {
    informar_fallo(this, error);
  }
}

// The grid's model listens to the recordset: it goes before the recordset does.
FormAbrirCatalogo::~FormAbrirCatalogo() { delete rejillaCatalogos; }

void FormAbrirCatalogo::Form_Load() {
  colocar_formulario(0, 0, 8295, 7125, *this);
  setWindowTitle(palabra(1601));
  Frame1->setTitle(palabra(1602));
  botonAbrir->setText(palabra(4002));
  // A recordset still open from an earlier load is closed so abrir starts fresh.
  if (rsCatalogos.abierto()) rsCatalogos.cerrar();
  // The query rewrites only values matching the GLOB, so "2024-03-05" shows as "05/03/2024" and
  // anything else shows as stored. ORDER BY names the table column, so it sorts by the stored
  // text, with rowid breaking ties.
  const QStringList titulos{palabra(1603), palabra(1604), palabra(1605), palabra(1606)};
  // Dates are stored as yyyy-mm-dd, so they sort as text; they are shown as dd/mm/yyyy.
  rsCatalogos.abrir(
      "SELECT Ncatalog, Tcatalog, "
      "CASE WHEN Falta GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' "
      "THEN substr(Falta, 9, 2) || '/' || substr(Falta, 6, 2) || '/' || substr(Falta, 1, 4) ELSE Falta END "
      "AS Falta, Tidioma FROM datosCatalogo ORDER BY datosCatalogo.Falta DESC, datosCatalogo.rowid",
      estado().conexion);
  // The four words title the grid's four columns in query order.
  ado::enlazarRejilla(*rejillaCatalogos, rsCatalogos)->setTitulos(titulos);
}

void FormAbrirCatalogo::botonAbrir_Click() {
  // Without a current row there is no catalogue to open, so only a notice is shown.
  if (!rsCatalogos.abierto() || rsCatalogos.eof() || rsCatalogos.bof()) {
    avisar(this, 5029, ui::Icono::Informacion);
    return;
  }
  // The list is rebuilt on each call because closing one window can change which windows remain
  // open.
  auto otras = [this]() {
    std::vector<QWidget*> r;
    for (QWidget* w : formularios_abiertos())
      if (w != this && w != static_cast<QWidget*>(estado().formInicio.data())) r.push_back(w);
    return r;
  };
  if (!otras().empty()) {
    if (!confirmar(this, 5042)) return;
    // Each pass closes the first remaining window and reads the list again. Any window that
    // refuses to close stops the whole open, with no catalogue changed.
    for (auto abiertas = otras(); !abiertas.empty(); abiertas = otras())
      if (!cerrar_formulario(abiertas.front())) return;
  }
  // Column 0 is Ncatalog, narrowed to the 32-bit type of the active catalogue.
  estado().catalogoActivo = static_cast<std::int32_t>(rsCatalogos.campo(0).entero());
  abrir_formulario(QStringLiteral("formDatos"));
  habilitar_menus_catalogo();
  // This window closes only after the catalogue window has been opened.
  cerrar_formulario(this);
}

}  // namespace editor
