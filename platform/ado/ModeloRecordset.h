#pragma once
// A grid bound to a recordset: the set's rows as a table model whose column titles are set on
// the view (not by the query), and a current row kept in step both ways with the set's
// position.
#include <QAbstractTableModel>
#include <QStringList>
#include <initializer_list>
#include <vector>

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

// Binds a view to a recordset: a model on the set, selection of whole rows, rows of one fixed
// height, the current row followed both ways, and columns fitted to the grid (below) once after
// the changes of each event: a reload of the set, new titles, a new minimum or hidden column.
// The model belongs to the view.
ModeloRecordset* enlazarRejilla(QTableView& vista, Recordset& recordset);

// The width a column of a grid does not go below where the grid has room for it (a window's
// design width), in pixels.
void anchoMinimoColumna(QTableView& vista, int columna, int pixeles);
// Columns that the grid keeps hidden, whatever the set is reloaded with.
void ocultarColumnas(QTableView& vista, std::initializer_list<int> columnas);
// Fits the shown columns of a grid to its width now: each is measured once (its title and a
// bounded sample of its rows), and when they are wider than the grid together, the widest give
// way first (their texts end in an ellipsis) but never below their titles, so the grid needs
// no horizontal scroll bar; the last column reaches the grid's edge. A change of the grid's
// width fits them again without measuring.
void ajustarColumnas(QTableView& vista);

// What a column asks for, in pixels: its design minimum, its title and its contents.
struct AnchoColumna {
  int minimo = 0;
  int titulo = 0;
  int contenido = 0;
};
// The widths of the shown columns in a grid `disponible` pixels wide. Each wants the largest of
// its three; when they fit, the last takes what is left. When they do not, every column is cut
// to one common cap, the largest that fits, but none below its title; the last takes the
// pixels that the cap leaves over. When the titles alone do not fit, each gets its title.
std::vector<int> repartir_anchos(const std::vector<AnchoColumna>& columnas, int disponible);

}  // namespace ado
