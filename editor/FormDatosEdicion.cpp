// The family and article buttons of the catalogue window: add, rename, delete and move
// families; add, change, delete and move articles.
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <stdexcept>

#include "editor/ArbolFamilias.h"
#include "editor/Avisos.h"
#include "editor/EliminarFilas.h"
#include "editor/Estado.h"
#include "editor/FormArticulo.h"
#include "editor/FormDatos.h"
#include "editor/FormMover.h"
#include "editor/Formularios.h"
#include "editor/Ventanas.h"

namespace editor {
namespace {

// A row is current only when the recordset is open and its cursor stands on a row, neither before
// the first nor past the last; an empty or closed recordset gives false.
bool hayFilaActual(const ado::Recordset& rs) { return rs.abierto() && !rs.eof() && !rs.bof(); }

// Closes the window of that name when one is open and does nothing otherwise.
void cerrarSiAbierto(const char* nombre) {
  if (QWidget* w = buscar_formulario(QString::fromLatin1(nombre))) cerrar_formulario(w);
}

}  // namespace

// Buttons are found by object name, and any name with no such child is skipped. Every existing
// receiver of a button's clicked signal is dropped before the new one is connected, so a second
// call does not run a handler twice. Each handler runs inside a try, so a std::exception is
// reported in a message instead of leaving the Qt slot.
void FormDatos::conectarBotonesEdicion() {
  const std::pair<const char*, void (FormDatos::*)()> botones[] = {
      {"botonNuevaEstructura", &FormDatos::botonNuevaEstructura_Click},
      {"botonModificarEstructura", &FormDatos::botonModificarEstructura_Click},
      {"botonEliminarEstructura", &FormDatos::botonEliminarEstructura_Click},
      {"botonMoverFamilia", &FormDatos::botonMoverFamilia_Click},
      {"botonNuevoArticulo", &FormDatos::botonNuevoArticulo_Click},
      {"botonModificarArticulo", &FormDatos::botonModificarArticulo_Click},
      {"botonEliminarArticulo", &FormDatos::botonEliminarArticulo_Click},
      {"botonMoverArticulo", &FormDatos::botonMoverArticulo_Click}};
  for (const auto& [nombre, accion] : botones) {
    auto* boton = findChild<QPushButton*>(QString::fromLatin1(nombre));
    if (!boton) continue;
    QObject::disconnect(boton, &QPushButton::clicked, nullptr, nullptr);
    connect(boton, &QPushButton::clicked, this, [this, accion = accion]() {
      try {
        (this->*accion)();
      } catch (const std::exception& error) {
        informar_fallo(this, error);
      }
    });
  }
  // A double click on the article grid does what the Modify Article button does, with the same
  // failure reporting.
  connect(rejillaArticulos, &QTableView::doubleClicked, this, [this]() {
    try {
      botonModificarArticulo_Click();
    } catch (const std::exception& error) {
      informar_fallo(this, error);
    }
  });
}

// The root node is the one whose key is built from the active catalogue's number. With no current
// node this is false.
bool FormDatos::raizSeleccionada() const {
  const QTreeWidgetItem* nodo = estructura->currentItem();
  return nodo && clave_de(*nodo) == clave_nodo(estado().catalogoActivo);
}

void FormDatos::botonNuevaEstructura_Click() {
  if (!estructura->currentItem()) return avisar(this, 5029, ui::Icono::Informacion);
  abrir_formulario(QStringLiteral("formNuevaFamilia"));
}

// An open rename dialog closes first, even when the checks below then refuse. The root stands for
// the catalogue itself and cannot be renamed.
void FormDatos::botonModificarEstructura_Click() {
  cerrarSiAbierto("formModificarFamilia");
  if (!estructura->currentItem()) return avisar(this, 5029, ui::Icono::Informacion);
  if (raizSeleccionada()) return avisar(this, 5023, ui::Icono::Informacion);
  abrir_formulario(QStringLiteral("formModificarFamilia"));
}

void FormDatos::botonEliminarEstructura_Click() {
  // Gives the tree back its focus on every way out: warnings, a declined confirmation and
  // exceptions.
  struct Foco {
    QTreeWidget* arbol;
    ~Foco() { arbol->setFocus(); }
  } foco{estructura};
  QTreeWidgetItem* nodo = estructura->currentItem();
  if (!nodo) return avisar(this, 5029, ui::Icono::Informacion);
  // Neither the root nor a node without a parent can be deleted.
  if (raizSeleccionada() || !nodo->parent()) return avisar(this, 5025, ui::Icono::Informacion);
  if (!confirmar(this, 5024)) return;
  const auto numero = numero_de_clave(clave_de(*nodo));
  // A key that does not parse to a number stops the call before anything is deleted.
  if (!numero) throw FalloPropio(TextoPropio::ElementoNoValido);
  // A failure to remove the family's files comes back as a value instead of being thrown. The tree
  // is brought in line with the database first, and the failure is raised at the end.
  const std::exception_ptr falloArchivos = eliminar_familia(*numero);
  QTreeWidgetItem* padre = nodo->parent();
  // The flag stays up while the node is removed and its parent made current.
  // simular_Estructura_Click then makes the parent's selection current in one step.
  construyendoArbol_ = true;
  delete nodo;
  estructura->setCurrentItem(padre);
  construyendoArbol_ = false;
  simular_Estructura_Click();
  if (falloArchivos) std::rethrow_exception(falloArchivos);
}

void FormDatos::botonMoverFamilia_Click() {
  const QTreeWidgetItem* nodo = estructura->currentItem();
  if (!nodo) return avisar(this, 5029, ui::Icono::Informacion);
  if (raizSeleccionada()) return avisar(this, 5054, ui::Icono::Informacion);
  // The dialog receives familiaActiva, which simular_Estructura_Click keeps equal to the selected
  // node, together with that node's caption.
  if (auto* mover = qobject_cast<FormMover*>(abrir_formulario(QStringLiteral("formMover"))))
    mover->mover_familia(familiaActiva, nodo->text(0));
}

void FormDatos::botonMoverArticulo_Click() {
  if (!hayFilaActual(rsArticulos)) return avisar(this, 5029, ui::Icono::Informacion);
  const auto articulo = static_cast<std::int32_t>(rsArticulos.campo("Narticul").entero());
  const QString referencia = QString::fromStdString(rsArticulos.campo("Treferen").textoO());
  if (auto* mover = qobject_cast<FormMover*>(abrir_formulario(QStringLiteral("formMover"))))
    mover->mover_articulo(articulo, familiaActiva, referencia);
}

void FormDatos::botonModificarArticulo_Click() {
  if (!hayFilaActual(rsArticulos)) return avisar(this, 5029, ui::Icono::Informacion);
  // Closing the open dialog resets articuloActivo, so it is set afterwards.
  cerrarSiAbierto("formArticulo");
  articuloActivo = static_cast<std::int32_t>(rsArticulos.campo("Narticul").entero());
  // Word 1411 titles the dialog for a change. A new article gets 1410 and articuloActivo 0.
  if (QWidget* dialogo = abrir_formulario(QStringLiteral("formArticulo"))) dialogo->setWindowTitle(palabra(1411));
}

void FormDatos::botonNuevoArticulo_Click() {
  // A new article needs a family selected, and the root is not a family.
  if (!estructura->currentItem()) return avisar(this, 5029, ui::Icono::Informacion);
  if (raizSeleccionada()) return avisar(this, 5027, ui::Icono::Informacion);
  cerrarSiAbierto("formArticulo");
  articuloActivo = 0;
  if (QWidget* dialogo = abrir_formulario(QStringLiteral("formArticulo"))) dialogo->setWindowTitle(palabra(1410));
}

void FormDatos::botonEliminarArticulo_Click() {
  if (!hayFilaActual(rsArticulos)) return avisar(this, 5029, ui::Icono::Informacion);
  if (!confirmar(this, 5026)) return;
  // An unsaved edit of the current row is dropped before the delete.
  if (rsArticulos.editando()) rsArticulos.cancelUpdate();
  const std::int64_t numero = rsArticulos.campo("Narticul").entero();
  // The article's media are gathered through the callbacks passed to borrar. They are removed by
  // cumplir only after the row is gone.
  MediosDeFilas archivos([numero] { return medios_del_articulo(numero); });
  // An article dialog open on this article has nothing left to save.
  if (auto* dialogo = qobject_cast<FormArticulo*>(buscar_formulario(QStringLiteral("formArticulo")));
      dialogo && dialogo->articulo() == numero)
    cerrar_formulario(dialogo);
  // The row goes by its number; its documents go with it.
  rsArticulos.borrar([&] { archivos.anotar(); }, [&] { archivos.listar(); });
  // The grid shows the next row as selected: the list stands on it too.
  rsArticulos.irA(rsArticulos.posicion());
  const std::exception_ptr falloArchivos = archivos.cumplir();
  // When the family has no articles left, the selection is made current again to refresh the list
  // and the caption.
  if (rsArticulos.recordCount() == 0) simular_Estructura_Click();
  if (falloArchivos) std::rethrow_exception(falloArchivos);
}

}  // namespace editor
