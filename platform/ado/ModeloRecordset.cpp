#include "platform/ado/ModeloRecordset.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTimer>
#include <algorithm>

#include "platform/ado/Error.h"

namespace ado {
namespace {

// The rows a column is measured on: all of a short list, else the first rows and rows spread
// evenly over the rest.
constexpr int kMuestra = 64;

std::vector<int> filasDeMuestra(int filas) {
  std::vector<int> r;
  const int primeras = std::min(filas, kMuestra / 2);
  for (int f = 0; f < primeras; ++f) r.push_back(f);
  const int resto = filas - primeras;
  const int repartidas = std::min(resto, kMuestra - primeras);
  for (int k = 0; k < repartidas; ++k)
    r.push_back(primeras + static_cast<int>(static_cast<long long>(k) * resto / repartidas));
  return r;
}

// The column sizing of one grid, a child of its view: the minimums, the hidden columns and
// the measured widths. Measuring waits for the end of the event that asked for it, so a reload
// that also sets titles and minimums is measured once.
class AjusteColumnas : public QObject {
 public:
  static constexpr const char* kNombre = "tolvaneAjusteColumnas";

  static AjusteColumnas& de(QTableView& vista) {
    if (auto* a = dynamic_cast<AjusteColumnas*>(vista.findChild<QObject*>(kNombre, Qt::FindDirectChildrenOnly)))
      return *a;
    return *new AjusteColumnas(vista);
  }

  void minimo(int columna, int pixeles) {
    if (columna < 0) return;
    if (minimos_.size() <= static_cast<std::size_t>(columna)) minimos_.resize(static_cast<std::size_t>(columna) + 1, 0);
    minimos_[static_cast<std::size_t>(columna)] = pixeles;
    pedir();
  }

  void ocultar(std::initializer_list<int> columnas) {
    ocultas_.insert(ocultas_.end(), columnas.begin(), columnas.end());
    reaplicarOcultas();
    pedir();
  }

  // The hidden columns again, after a reset that dropped them.
  void reaplicarOcultas() {
    const int columnas = vista_.model() ? vista_.model()->columnCount() : 0;
    for (int c : ocultas_)
      if (c >= 0 && c < columnas && !vista_.isColumnHidden(c)) vista_.setColumnHidden(c, true);
  }

  // The contents or titles changed: measured again once the event is over.
  void pedir() {
    medidas_.clear();
    temporizador_.start();
  }

  void ajustarAhora() {
    temporizador_.stop();
    // Every column, the last one too, takes the width given here: the header's own stretch of
    // the last column would keep it at least at its starting width, wider than a short title.
    vista_.horizontalHeader()->setStretchLastSection(false);
    const QAbstractItemModel* modelo = vista_.model();
    if (!modelo) return;
    std::vector<int> mostradas;
    for (int c = 0; c < modelo->columnCount(); ++c)
      if (!vista_.isColumnHidden(c)) mostradas.push_back(c);
    if (medidas_.size() != mostradas.size() || mostradas_ != mostradas) medir(mostradas);
    repartir();
  }

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override {
    if (evento->type() == QEvent::Resize && !temporizador_.isActive() && !medidas_.empty()) repartir();
    return QObject::eventFilter(objeto, evento);
  }

 private:
  explicit AjusteColumnas(QTableView& vista) : QObject(&vista), vista_(vista) {
    setObjectName(QString::fromLatin1(kNombre));
    temporizador_.setSingleShot(true);
    temporizador_.setInterval(0);
    connect(&temporizador_, &QTimer::timeout, this, [this] { ajustarAhora(); });
    vista_.viewport()->installEventFilter(this);
  }

  void medir(const std::vector<int>& mostradas) {
    const QAbstractItemModel* modelo = vista_.model();
    const QHeaderView* cabecera = vista_.horizontalHeader();
    const std::vector<int> filas = filasDeMuestra(modelo->rowCount());
    const int rejilla = vista_.showGrid() ? 1 : 0;
    mostradas_ = mostradas;
    medidas_.clear();
    for (int c : mostradas) {
      AnchoColumna a;
      a.minimo = static_cast<std::size_t>(c) < minimos_.size() ? minimos_[static_cast<std::size_t>(c)] : 0;
      a.titulo = cabecera->sectionSizeHint(c);
      for (int f : filas) a.contenido = std::max(a.contenido, vista_.sizeHintForIndex(modelo->index(f, c)).width() + rejilla);
      medidas_.push_back(a);
    }
  }

  void repartir() {
    if (mostradas_.empty()) return;
    const std::vector<int> anchos = repartir_anchos(medidas_, vista_.viewport()->width());
    QHeaderView* cabecera = vista_.horizontalHeader();
    for (std::size_t i = 0; i < mostradas_.size(); ++i)
      if (cabecera->sectionSize(mostradas_[i]) != anchos[i]) cabecera->resizeSection(mostradas_[i], anchos[i]);
  }

  QTableView& vista_;
  QTimer temporizador_;
  std::vector<int> minimos_;
  std::vector<int> ocultas_;
  std::vector<int> mostradas_;
  std::vector<AnchoColumna> medidas_;
};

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
  AjusteColumnas::de(vista).minimo(columna, pixeles);
}

void ocultarColumnas(QTableView& vista, std::initializer_list<int> columnas) {
  AjusteColumnas::de(vista).ocultar(columnas);
}

void ajustarColumnas(QTableView& vista) { AjusteColumnas::de(vista).ajustarAhora(); }

std::vector<int> repartir_anchos(const std::vector<AnchoColumna>& columnas, int disponible) {
  if (columnas.empty()) return {};
  std::vector<int> natural, suelo;
  long total = 0, titulos = 0;
  int mayor = 0;
  for (const AnchoColumna& c : columnas) {
    natural.push_back(std::max({c.minimo, c.titulo, c.contenido}));
    suelo.push_back(c.titulo);
    total += natural.back();
    titulos += c.titulo;
    mayor = std::max(mayor, natural.back());
  }
  if (total <= disponible) {
    natural.back() += static_cast<int>(disponible - total);
    return natural;
  }
  if (titulos >= disponible) return suelo;
  auto conTope = [&](int tope) {
    long suma = 0;
    for (std::size_t i = 0; i < natural.size(); ++i) suma += std::max(suelo[i], std::min(natural[i], tope));
    return suma;
  };
  // conTope(0) is the titles' sum, below the width; conTope(mayor) the whole, above it.
  int dentro = 0, fuera = mayor;
  while (fuera - dentro > 1) {
    const int medio = dentro + (fuera - dentro) / 2;
    (conTope(medio) <= disponible ? dentro : fuera) = medio;
  }
  std::vector<int> r;
  for (std::size_t i = 0; i < natural.size(); ++i) r.push_back(std::max(suelo[i], std::min(natural[i], dentro)));
  r.back() += static_cast<int>(disponible - conTope(dentro));
  return r;
}

ModeloRecordset* enlazarRejilla(QTableView& vista, Recordset& recordset) {
  auto* modelo = new ModeloRecordset(recordset, &vista);
  vista.setModel(modelo);
  vista.setWordWrap(false);
  vista.setSelectionBehavior(QAbstractItemView::SelectRows);
  vista.setSelectionMode(QAbstractItemView::SingleSelection);
  vista.setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Rows of one grid have one height. The row header keeps the height each row had across a
  // reload and gives rows beyond them its default of the moment, so a row the user dragged, or a
  // default that changed with the style, would make rows of two heights: none is resizable and
  // the default is fixed now.
  QHeaderView* filas = vista.verticalHeader();
  filas->setSectionResizeMode(QHeaderView::Fixed);
  filas->setDefaultSectionSize(filas->defaultSectionSize());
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
  // A reset forgets hidden columns when the set had none meanwhile: they are hidden again at
  // once; the sizing waits for the end of the event.
  AjusteColumnas& ajuste = AjusteColumnas::de(vista);
  QObject::connect(modelo, &QAbstractItemModel::modelReset, &ajuste, [&ajuste]() {
    ajuste.reaplicarOcultas();
    ajuste.pedir();
  });
  QObject::connect(modelo, &QAbstractItemModel::headerDataChanged, &ajuste, [&ajuste]() { ajuste.pedir(); });
  seleccionar(recordset.abierto() ? recordset.posicion() : -1);
  ajuste.pedir();
  return modelo;
}

}  // namespace ado
