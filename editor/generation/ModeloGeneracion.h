#pragma once
// The generation tree as a Qt item model: what the dialog's tree view shows and ticks. A tick
// the user changes goes through the tree's propagation, and every node it changed is
// repainted.
#include <QAbstractItemModel>

#include "editor/generation/ArbolGeneracion.h"

namespace editor {

class ModeloGeneracion final : public QAbstractItemModel {
  Q_OBJECT
 public:
  explicit ModeloGeneracion(QObject* padre = nullptr);

  const ArbolGeneracion& arbol() const { return arbol_; }
  // Replaces the whole tree.
  void poner(ArbolGeneracion arbol);
  // Changes a node's tick as the user would, with the propagation.
  void marcar(int nodo, bool marcado);
  QModelIndex indice(int nodo) const;
  int nodoDe(const QModelIndex& indice) const;

  QModelIndex index(int fila, int columna, const QModelIndex& padre = {}) const override;
  QModelIndex parent(const QModelIndex& hijo) const override;
  int rowCount(const QModelIndex& padre = {}) const override;
  int columnCount(const QModelIndex& padre = {}) const override;
  QVariant data(const QModelIndex& indice, int rol) const override;
  bool setData(const QModelIndex& indice, const QVariant& valor, int rol) override;
  Qt::ItemFlags flags(const QModelIndex& indice) const override;

 private:
  ArbolGeneracion arbol_;
};

}  // namespace editor
