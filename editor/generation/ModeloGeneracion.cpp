/*
 * Presents the ArbolGeneracion as a Qt model whose index ids are node numbers. indice builds an
 * index from a node's stored row, and nodoDe reads the number back. When the tree has nodes, the
 * invisible root has one row, node 0. Ticks from the view go through setData to marcar, which
 * repaints each node the tree's propagation reports as changed.
 */
#include "editor/generation/ModeloGeneracion.h"

#include "editor/ArbolFamilias.h"

namespace editor {

ModeloGeneracion::ModeloGeneracion(QObject* padre) : QAbstractItemModel(padre) {}

void ModeloGeneracion::poner(ArbolGeneracion arbol) {
  beginResetModel();
  arbol_ = std::move(arbol);
  endResetModel();
}

void ModeloGeneracion::marcar(int nodo, bool marcado) {
  for (int i : arbol_.marcar(nodo, marcado)) {
    const QModelIndex m = indice(i);
    emit dataChanged(m, m, {Qt::CheckStateRole});
  }
}

QModelIndex ModeloGeneracion::indice(int nodo) const {
  // An out-of-range number, such as the top node's parent, gives an invalid index, which Qt reads
  // as the root.
  if (nodo < 0 || nodo >= arbol_.size()) return {};
  return createIndex(arbol_.nodo(nodo).fila, 0, static_cast<quintptr>(nodo));
}

int ModeloGeneracion::nodoDe(const QModelIndex& i) const {
  return i.isValid() ? static_cast<int>(i.internalId()) : -1;
}

QModelIndex ModeloGeneracion::index(int fila, int columna, const QModelIndex& padre) const {
  if (columna != 0 || fila < 0) return {};
  if (!padre.isValid()) return fila == 0 && arbol_.size() > 0 ? indice(0) : QModelIndex();
  const auto& hijos = arbol_.nodo(nodoDe(padre)).hijos;
  return fila < static_cast<int>(hijos.size()) ? indice(hijos[static_cast<std::size_t>(fila)]) : QModelIndex();
}

QModelIndex ModeloGeneracion::parent(const QModelIndex& hijo) const {
  return hijo.isValid() ? indice(arbol_.nodo(nodoDe(hijo)).padre) : QModelIndex();
}

int ModeloGeneracion::rowCount(const QModelIndex& padre) const {
  if (!padre.isValid()) return arbol_.size() > 0 ? 1 : 0;
  return static_cast<int>(arbol_.nodo(nodoDe(padre)).hijos.size());
}

int ModeloGeneracion::columnCount(const QModelIndex&) const { return 1; }

QVariant ModeloGeneracion::data(const QModelIndex& i, int rol) const {
  if (!i.isValid()) return {};
  const int n = nodoDe(i);
  const auto& nodo = arbol_.nodo(n);
  switch (rol) {
    case Qt::DisplayRole: return nodo.texto;
    // The top node takes a different structure icon from every other node.
    case Qt::DecorationRole: return iconosEstructura(n == 0 ? 1 : 2);
    case Qt::CheckStateRole: return nodo.marcado ? Qt::Checked : Qt::Unchecked;
    case Qt::UserRole: return clave_nodo(nodo.numero);
    default: return {};
  }
}

bool ModeloGeneracion::setData(const QModelIndex& i, const QVariant& valor, int rol) {
  if (!i.isValid() || rol != Qt::CheckStateRole) return false;
  // Any value other than Qt::Checked, PartiallyChecked included, unticks.
  marcar(nodoDe(i), valor.toInt() == Qt::Checked);
  return true;
}

Qt::ItemFlags ModeloGeneracion::flags(const QModelIndex& i) const {
  if (!i.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

}  // namespace editor
