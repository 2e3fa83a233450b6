/*
 * Adds a section to the catalogue window's section list, or renames one. The mode comes from the
 * static seccionACargar, which the opener sets before construction: 0 means new, any other number
 * means the section to edit. Saving validates the name, writes through the catalogue window's
 * rsSecciones recordset and closes. Closing, saved or not, asks the catalogue window to follow its
 * section again.
 */
#include "editor/FormSeccion.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "editor/Avisos.h"
#include "editor/Estado.h"
#include "editor/FormDatos.h"
#include "editor/Formularios.h"
#include "editor/Listas.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"

namespace editor {
namespace {

// Counts code points, not UTF-16 units, so a character outside the Basic Multilingual Plane counts
// once toward the 255 limit, not twice.
qsizetype caracteres(const QString& texto) { return texto.toUcs4().size(); }

FormDatos& ventanaDatos() {
  auto* datos = qobject_cast<FormDatos*>(buscar_formulario(QStringLiteral("formDatos")));
  if (!datos) throw FalloPropio(TextoPropio::VentanaCatalogoCerrada);
  return *datos;
}

}  // namespace

std::int32_t FormSeccion::seccionACargar = 0;

FormSeccion::FormSeccion() {
  setProperty(kPropiedadMarco, kMarcoDialogo);
  // The pending number is consumed and reset, so the next dialog opens as new unless the opener
  // sets it again.
  seccionActiva = seccionACargar;
  seccionACargar = 0;
  auto* capa = new QVBoxLayout(this);
  Frame1 = new QGroupBox(this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  auto* rejilla = new QGridLayout(Frame1);
  etiquetaNombre = new QLabel(Frame1);
  etiquetaNombre->setObjectName(QStringLiteral("etiquetaNombre"));
  auto* obligatorio = new QLabel(QStringLiteral("*"), Frame1);
  auto* fila = new QHBoxLayout;
  fila->addWidget(obligatorio);
  fila->addWidget(etiquetaNombre);
  fila->addStretch();
  rejilla->addLayout(fila, 0, 0, 1, 2);
  Tseccion = new QLineEdit(Frame1);
  Tseccion->setObjectName(QStringLiteral("Tseccion"));
  Tseccion->setFixedWidth(twipsAPixeles(3495));
  botonGuardar = new QPushButton(Frame1);
  botonGuardar->setObjectName(QStringLiteral("botonGuardar"));
  rejilla->addWidget(Tseccion, 1, 0);
  rejilla->addWidget(botonGuardar, 1, 1, Qt::AlignLeft);
  rejilla->setColumnStretch(1, 1);
  capa->addWidget(Frame1);
  // Focusing the dialog puts the cursor in the name field.
  setFocusProxy(Tseccion);
  connect(botonGuardar, &QPushButton::clicked, this, [this]() { botonGuardar_Click(); });
  // Enter in the name field saves, the same as the button.
  connect(Tseccion, &QLineEdit::returnPressed, this, [this]() { botonGuardar_Click(); });
  try {
    Form_Load();
  } catch (const std::exception& error) {
    informar_fallo(this, error);
  }
}

void FormSeccion::Form_Load() {
  // At the place of the catalogue window's new-section button.
  colocar_formulario(6360, 840, 6165, 1625, *this);
  if (seccionActiva != 0) {
    setWindowTitle(palabra(1802));
    const ado::Recordset& rs = ventanaDatos().rsSecciones;
    // The row is found by section number in the catalogue window's list, and column 1 gives the
    // name shown.
    const auto fila = fila_de_numero(rs, seccionActiva);
    if (!fila) throw FalloPropio(TextoPropio::SeccionNoExiste);
    Tseccion->setText(QString::fromStdString(rs.valorEn(static_cast<std::size_t>(*fila), 1).textoO()));
  } else {
    setWindowTitle(palabra(1801));
  }
  botonGuardar->setText(palabra(4006));
  etiquetaNombre->setText(palabra(1805));
}

void FormSeccion::botonGuardar_Click() {
  const QString nombre = Tseccion->text();
  // Word 5044 refuses an empty name, and word 5045 refuses a name of more than 255 characters.
  if (!comprobar(this, {{nombre.isEmpty(), 5044}, {caracteres(nombre) > 255, 5045}})) return;
  try {
    guardar();
  } catch (const std::exception& error) {
    // A failed save is reported and the dialog stays open with the typed name.
    informar_fallo(this, error);
    return;
  }
  cerrar_formulario(this);
}

void FormSeccion::guardar() {
  ado::Recordset& rs = ventanaDatos().rsSecciones;
  if (!rs.abierto()) throw FalloPropio(TextoPropio::ListaCerrada);
  try {
    if (seccionActiva == 0) {
      // A new section takes its number from the sections' key space for both Nseccion and Norden,
      // in the active catalogue.
      const std::int32_t numero = nuevo_numero(EspacioClaves::Secciones);
      rs.addNew();
      rs.asignar("Nseccion", ado::Valor(std::int64_t{numero}));
      rs.asignar("Norden", ado::Valor(std::int64_t{numero}));
      rs.asignar("Ncatalog", ado::Valor(std::int64_t{estado().catalogoActivo}));
    } else {
      // The section the dialog was opened for, wherever the selection is now.
      const auto fila = fila_de_numero(rs, seccionActiva);
      if (!fila) throw FalloPropio(TextoPropio::SeccionNoExiste);
      rs.irA(*fila);
    }
    // The name is stored in its codificar_sql form, in both new and edit modes.
    rs.asignar("Tseccion", ado::Valor(codificar_sql(Tseccion->text()).toStdString()));
    rs.update();
  } catch (...) {
    // No half-made row stays behind in the list.
    if (rs.abierto() && rs.editando()) rs.cancelUpdate();
    throw;
  }
}

void FormSeccion::closeEvent(QCloseEvent* evento) {
  if (auto* datos = qobject_cast<FormDatos*>(buscar_formulario(QStringLiteral("formDatos")))) {
    try {
      // A failure here is reported against the catalogue window, and the close still goes ahead.
      datos->seguir_seccion();
    } catch (const std::exception& error) {
      informar_fallo(datos, error);
    }
  }
  evento->accept();
}

}  // namespace editor
