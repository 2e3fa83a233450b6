#pragma once
// A grid bound to a recordset: the set's rows as a table model whose column titles are set on
// the view (not by the query), and a current row kept in step both ways with the set's
// position.
#include <QAbstractTableModel>
#include <QStringList>

#include "platform/ado/Recordset.h"

class QTableView;

namespace ado {

class ModeloRecordset : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ModeloRecordset(Recordset& recordset, QObject* padre = nullptr);
  ~ModeloRecordset() override;

  // Column titles shown instead of the field names, by position.
  void setTitulos(const QStringList& titulos);

  int rowCount(const QModelIndex& padre = {}) const override;
  int columnCount(const QModelIndex& padre = {}) const override;
  QVariant data(const QModelIndex& indice, int rol = Qt::DisplayRole) const override;
  QVariant headerData(int seccion, Qt::Orientation orientacion, int rol = Qt::DisplayRole) const override;

 signals:
  // The set's position moved (by code or by the grid).
  void posicionCambiada(long fila);

 private:
  void alAviso(Recordset::Aviso aviso);

  Recordset& rs_;
  int ficha_;
  QStringList titulos_;
  int filas_ = 0;
  int columnas_ = 0;
};

// Binds a view to a recordset: a model on the set, selection of whole rows, the current row
// followed both ways, and columns sized by ajustarColumnas after every requery and change of
// titles. The model belongs to the view.
ModeloRecordset* enlazarRejilla(QTableView& vista, Recordset& recordset);

// The width a column of a grid never goes below (a window's design width), in pixels; the
// columns are sized again at once.
void anchoMinimoColumna(QTableView& vista, int columna, int pixeles);
// Sizes every shown column of a grid to the widest of its minimum, its title and its contents,
// and stretches the last one to the grid's edge, so that nothing is clipped on any font. The
// last column meets its minimum where the grid has room for it; its contents always fit.
void ajustarColumnas(QTableView& vista);

}  // namespace ado
