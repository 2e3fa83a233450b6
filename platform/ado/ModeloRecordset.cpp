#include "platform/ado/ModeloRecordset.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QVariantList>
#include <algorithm>

#include "platform/ado/Error.h"

namespace ado {
namespace {

// The minimum widths of a grid's columns, kept on the view: a list of pixels by column.
constexpr const char* kAnchosMinimos = "tolvaneAnchosMinimos";

int minimoDe(const QTableView& vista, int columna) {
  const QVariantList minimos = vista.property(kAnchosMinimos).toList();
  return columna < minimos.size() ? minimos[columna].toInt() : 0;
}

}  // namespace

ModeloRecordset::ModeloRecordset(Recordset& recordset, QObject* padre)
    : QAbstractTableModel(padre), rs_(recordset) {
  ficha_ = rs_.suscribir([this](Recordset::Aviso a) { alAviso(a); });
  alAviso(Recordset::Aviso::Filas);
}

ModeloRecordset::~ModeloRecordset() { rs_.anular(ficha_); }

void ModeloRecordset::setTitulos(const QStringList& titulos) {
  titulos_ = titulos;
  if (columnas_ > 0) emit headerDataChanged(Qt::Horizontal, 0, columnas_ - 1);
}

void ModeloRecordset::alAviso(Recordset::Aviso aviso) {
  if (aviso != Recordset::Aviso::Posicion) {
    beginResetModel();
    const bool abierto = rs_.abierto();
    filas_ = abierto ? static_cast<int>(rs_.filas()) : 0;
    columnas_ = abierto ? rs_.numCampos() : 0;
    endResetModel();
  }
  emit posicionCambiada(rs_.abierto() ? rs_.posicion() : -1);
}

int ModeloRecordset::rowCount(const QModelIndex& padre) const { return padre.isValid() ? 0 : filas_; }
int ModeloRecordset::columnCount(const QModelIndex& padre) const { return padre.isValid() ? 0 : columnas_; }

QVariant ModeloRecordset::data(const QModelIndex& indice, int rol) const {
  if (!indice.isValid() || (rol != Qt::DisplayRole && rol != Qt::EditRole)) return {};
  const Valor& v = rs_.valorEn(static_cast<std::size_t>(indice.row()), indice.column());
  if (v.esNulo()) return {};
  return QString::fromStdString(v.texto());
}

QVariant ModeloRecordset::headerData(int seccion, Qt::Orientation orientacion, int rol) const {
  if (rol != Qt::DisplayRole) return {};
  if (orientacion == Qt::Vertical) return seccion + 1;
  if (seccion < titulos_.size()) return titulos_[seccion];
  if (seccion < columnas_) return QString::fromStdString(rs_.nombreCampo(seccion));
  return {};
}

void anchoMinimoColumna(QTableView& vista, int columna, int pixeles) {
  if (columna < 0) return;
  QVariantList minimos = vista.property(kAnchosMinimos).toList();
  while (minimos.size() <= columna) minimos.append(0);
  minimos[columna] = pixeles;
  vista.setProperty(kAnchosMinimos, minimos);
  ajustarColumnas(vista);
}

void ajustarColumnas(QTableView& vista) {
  QHeaderView* cabecera = vista.horizontalHeader();
  cabecera->setStretchLastSection(true);
  const QAbstractItemModel* modelo = vista.model();
  if (!modelo) return;
  int ultima = modelo->columnCount() - 1;
  while (ultima >= 0 && vista.isColumnHidden(ultima)) --ultima;
  for (int c = 0; c <= ultima; ++c) {
    if (vista.isColumnHidden(c)) continue;
    int ancho =
        std::max(static_cast<const QAbstractItemView&>(vista).sizeHintForColumn(c), cabecera->sectionSizeHint(c));
    // The last column stretches to the grid's edge, which meets its minimum wherever the grid has
    // room for it; only its contents may push it past that edge.
    if (c != ultima) ancho = std::max(ancho, minimoDe(vista, c));
    cabecera->resizeSection(c, ancho);
  }
}

ModeloRecordset* enlazarRejilla(QTableView& vista, Recordset& recordset) {
  auto* modelo = new ModeloRecordset(recordset, &vista);
  vista.setModel(modelo);
  vista.setWordWrap(false);
  vista.setSelectionBehavior(QAbstractItemView::SelectRows);
  vista.setSelectionMode(QAbstractItemView::SingleSelection);
  vista.setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto seleccionar = [&vista, modelo](long fila) {
    auto* sel = vista.selectionModel();
    if (fila >= 0 && fila < modelo->rowCount()) {
      const QModelIndex i = modelo->index(static_cast<int>(fila), 0);
      if (sel->currentIndex().row() != i.row())
        sel->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
      sel->clearSelection();
    }
  };
  QObject::connect(modelo, &ModeloRecordset::posicionCambiada, &vista, seleccionar);
  QObject::connect(vista.selectionModel(), &QItemSelectionModel::currentRowChanged, modelo,
                   [&recordset](const QModelIndex& actual) {
                     if (!actual.isValid() || !recordset.abierto()) return;
                     try {
                       recordset.irA(actual.row());
                     } catch (const Error&) {
                       // A pending change that cannot be written keeps the set where it was.
                     }
                   });
  // After a reset the selection model is the same object; select the set's row again.
  QObject::connect(modelo, &QAbstractItemModel::modelReset, &vista,
                   [seleccionar, &recordset]() { seleccionar(recordset.abierto() ? recordset.posicion() : -1); });
  QObject::connect(modelo, &QAbstractItemModel::modelReset, &vista, [&vista]() { ajustarColumnas(vista); });
  QObject::connect(modelo, &QAbstractItemModel::headerDataChanged, &vista, [&vista]() { ajustarColumnas(vista); });
  seleccionar(recordset.abierto() ? recordset.posicion() : -1);
  ajustarColumnas(vista);
  return modelo;
}

}  // namespace ado
