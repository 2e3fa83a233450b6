/*
 * Moves a family or an article to the family chosen in the dialog's own copy of the catalogue
 * tree. The opener picks the mode after construction with mover_familia or mover_articulo, and the
 * matching button runs the move. Each refusal is checked first against the tree shown and, for
 * families, against the stored parent links as well. After the update, the catalogue window's tree
 * is rebuilt and the dialog closes. Exceptions from the buttons and from Load are reported with
 * informar_fallo.
 */
#include "editor/FormMover.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <set>
#include <stdexcept>

#include "editor/ArbolFamilias.h"
#include "editor/Avisos.h"
#include "editor/Estado.h"
#include "editor/FormDatos.h"
#include "editor/Formularios.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"
#include "platform/ado/Recordset.h"

namespace editor {
namespace {

// Whether `familia` is `movida` or lies under it in the stored tree (a stored loop ends the
// walk).
bool bajoEnLaBase(std::int64_t familia, std::int64_t movida) {
  // Walks up the Npadre links from the destination. For example, if 12's parent is 9 and 9's
  // parent is 7, then moving 7 under 12 returns true. The walk returns false when no row has the
  // current number. The visited set returns false if a number comes round again.
  std::set<std::int64_t> vistas;
  ado::Recordset rs;
  while (vistas.insert(familia).second) {
    if (familia == movida) return true;
    rs.abrir("SELECT Npadre FROM estructuraCatalogo WHERE Nfamilia = ?", estado().conexion, {ado::Valor(familia)});
    if (rs.eof()) return false;
    familia = rs.campo(0).entero();
  }
  return false;
}

}  // namespace

FormMover::FormMover() {
  auto* capa = new QVBoxLayout(this);
  Frame1 = new QGroupBox(this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  auto* marco = new QVBoxLayout(Frame1);
  estructura = new QTreeWidget(Frame1);
  estructura->setObjectName(QStringLiteral("estructura"));
  estructura->setHeaderHidden(true);
  estructura->setColumnCount(1);
  marco->addWidget(estructura);
  capa->addWidget(Frame1, 1);
  auto* fila = new QHBoxLayout;
  botonMover = new QPushButton(this);
  botonMover->setObjectName(QStringLiteral("botonMover"));
  botonMoverArticulo = new QPushButton(this);
  botonMoverArticulo->setObjectName(QStringLiteral("botonMoverArticulo"));
  fila->addStretch();
  fila->addWidget(botonMover);
  fila->addWidget(botonMoverArticulo);
  capa->addLayout(fila);
  // Wraps each button handler so an exception is reported instead of leaving the Qt slot.
  auto manejar = [this](void (FormMover::*h)()) {
    return [this, h]() {
      try {
        (this->*h)();
      } catch (const std::exception& error) {
        informar_fallo(this, error);
      }
    };
  };
  connect(botonMover, &QPushButton::clicked, this, manejar(&FormMover::botonMover_Click));
  connect(botonMoverArticulo, &QPushButton::clicked, this, manejar(&FormMover::botonMoverArticulo_Click));
  try {
    // A failing Load is reported, but the dialog still exists.
    Form_Load();
  } catch (const std::exception& error) {
    informar_fallo(this, error);
  }
}

void FormMover::Form_Load() {
  colocar_formulario(3720, 960, 5790, 7185, *this);
  botonMover->setText(palabra(4010));
  // Both buttons share word 4010; the mode setters show only one of them.
  botonMoverArticulo->setText(palabra(4010));
  Frame1->setTitle(palabra(2002));
  // The root is keyed by the catalogue's number through the same clave_nodo used for families, so
  // the dialog opens with the root selected.
  generar_estructura(clave_nodo(datos().rsDatosCatalogo.campo("Ncatalog").entero()));
}

FormDatos& FormMover::datos() {
  auto* f = qobject_cast<FormDatos*>(buscar_formulario(QStringLiteral("formDatos")));
  // Every handler that uses datos throws if the catalogue window has closed, and the wrapper
  // reports it.
  if (!f) throw FalloPropio(TextoPropio::VentanaCatalogoCerrada);
  return *f;
}

void FormMover::generar_estructura(const QString& keySel) {
  const ado::Recordset& catalogo = datos().rsDatosCatalogo;
  construir_arbol(*estructura, catalogo.campo("Ncatalog").entero(),
                  QString::fromStdString(catalogo.campo("Tcatalog").textoO()));
  QTreeWidgetItem* seleccion = buscar_nodo(*estructura, keySel);
  // If the key is not in the rebuilt tree, the tree stays filled but nothing is selected, and the
  // caller gets the exception.
  if (!seleccion) throw FalloPropio(TextoPropio::ElementoNoEncontrado);
  estructura->setCurrentItem(seleccion);
}

void FormMover::mover_familia(std::int32_t familia, const QString& nombre) {
  familia_ = familia;
  // Clearing the article keeps botonMoverArticulo_Click refusing in family mode.
  articulo_ = 0;
  botonMoverArticulo->setVisible(false);
  botonMover->setVisible(true);
  setWindowTitle(palabra(2001).replace(QStringLiteral("[FAMILIA]"), titulo_literal(nombre)));
}

void FormMover::mover_articulo(std::int32_t articulo, std::int32_t familia, const QString& referencia) {
  familia_ = familia;
  articulo_ = articulo;
  botonMover->setVisible(false);
  botonMoverArticulo->setVisible(true);
  setWindowTitle(palabra(2003).replace(QStringLiteral("[ARTICULO]"), titulo_literal(referencia)));
}

bool FormMover::es_descendiente(const QTreeWidgetItem* nodo, const QString& origen) {
  // Each step goes one level up, so the walk ends at the top of the tree.
  for (; nodo && nodo->parent(); nodo = nodo->parent())
    if (clave_de(*nodo) == origen) return true;
  return false;
}

void FormMover::rechazar(int n) { avisar(this, n, ui::Icono::Exclamacion); }

void FormMover::botonMover_Click() {
  const QTreeWidgetItem* destino = estructura->currentItem();
  const QString movida = clave_nodo(familia_);
  // Refused when nothing is selected or no family was set with mover_familia.
  if (!destino || familia_ == 0) return rechazar(5055);
  const QString claveDestino = clave_de(*destino);
  // A family cannot go into itself or anywhere below itself.
  if (claveDestino == movida || es_descendiente(destino, movida)) return rechazar(5055);
  const QTreeWidgetItem* nodo = buscar_nodo(*estructura, movida);
  if (!nodo) throw FalloPropio(TextoPropio::ElementoNoEncontrado);
  // Moving to the current parent would change nothing, so it is refused. For a top-level family,
  // the root is its parent, so selecting the root is refused.
  if (nodo->parent() && clave_de(*nodo->parent()) == claveDestino) return rechazar(5055);
  const auto numeroDestino = numero_de_clave(claveDestino);
  if (!numeroDestino) throw FalloPropio(TextoPropio::ElementoNoValido);
  // The tree shown may be older than the stored one: the stored tree decides too.
  if (bajoEnLaBase(*numeroDestino, familia_)) return rechazar(5055);
  // Only the parent and order change; the families and articles under it keep their links and so
  // move with it. The order takes a fresh generar_id value.
  const int cambiadas = estado().conexion.ejecutar(
      "UPDATE estructuraCatalogo SET Npadre = ?, Norden = ? WHERE Nfamilia = ?",
      {ado::Valor(std::int64_t{*numeroDestino}), ado::Valor(std::int64_t{generar_id()}),
       ado::Valor(std::int64_t{familia_})});
  // Anything but one changed row is reported as a missing family, and no success message is shown.
  if (cambiadas != 1) throw FalloPropio(TextoPropio::FamiliaNoExiste);
  avisar(this, 5011, ui::Icono::Informacion);
  datos().generar_estructura(movida);
  cerrar_formulario(this);
}

void FormMover::botonMoverArticulo_Click() {
  const QTreeWidgetItem* destino = estructura->currentItem();
  // Refused when nothing is selected or no article was set with mover_articulo.
  if (!destino || articulo_ == 0) return rechazar(5055);
  const QString claveDestino = clave_de(*destino);
  if (claveDestino == clave_nodo(familia_)) return rechazar(5055);
  // An article cannot go to the root: either the catalogue's key or a node with no parent gives
  // word 5027 instead of 5055.
  if (claveDestino == clave_nodo(estado().catalogoActivo) || !destino->parent()) return rechazar(5027);
  const auto numeroDestino = numero_de_clave(claveDestino);
  if (!numeroDestino) throw FalloPropio(TextoPropio::ElementoNoValido);
  const int cambiadas = estado().conexion.ejecutar(
      "UPDATE articulos SET Norden = ?, Nfamilia = ? WHERE Narticul = ?",
      {ado::Valor(std::int64_t{generar_id()}), ado::Valor(std::int64_t{*numeroDestino}),
       ado::Valor(std::int64_t{articulo_})});
  if (cambiadas != 1) throw FalloPropio(TextoPropio::ArticuloNoExiste);
  avisar(this, 5011, ui::Icono::Informacion);
  // The catalogue window reopens with the destination family selected, where the article now is.
  datos().generar_estructura(claveDestino);
  cerrar_formulario(this);
}

}  // namespace editor
