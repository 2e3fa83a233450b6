#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>

#include "BaseTemporal.h"
#include "platform/ado/ModeloRecordset.h"

namespace {

// Each test has an application of its own.
class ModeloRecordset : public ::testing::Test {
 protected:
  static inline int argc = 1;
  static inline char nombre[] = "prueba";
  static inline char* argv[] = {nombre, nullptr};
  QApplication app{argc, argv};
};

// A grid bound to a set follows the set's position and moves it when its current row changes;
// titles come from the view, not from the query.
TEST_F(ModeloRecordset, GridAndSetKeepOneCurrentRow) {
  BaseTemporal base("CREATE TABLE t (n INTEGER PRIMARY KEY, texto TEXT);"
                    "INSERT INTO t VALUES (1, 'uno'), (2, 'dos'), (3, NULL);");
  ado::Recordset rs;
  rs.abrir("SELECT n, texto FROM t ORDER BY n", base.conexion);
  QTableView vista;
  auto* modelo = ado::enlazarRejilla(vista, rs);
  modelo->setTitulos({QStringLiteral("Número")});
  EXPECT_EQ(modelo->rowCount(), 3);
  EXPECT_EQ(modelo->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Número"));
  EXPECT_EQ(modelo->headerData(1, Qt::Horizontal).toString(), QStringLiteral("texto"));
  EXPECT_FALSE(modelo->data(modelo->index(2, 1)).isValid());
  EXPECT_EQ(vista.selectionModel()->currentIndex().row(), 0);

  rs.moveNext();
  EXPECT_EQ(vista.selectionModel()->currentIndex().row(), 1);
  vista.selectionModel()->setCurrentIndex(modelo->index(2, 0), QItemSelectionModel::ClearAndSelect);
  EXPECT_EQ(rs.posicion(), 2);

  rs.borrar();
  EXPECT_EQ(modelo->rowCount(), 2);
  base.conexion.ejecutar("INSERT INTO t VALUES (4, 'cuatro')");
  rs.requery();
  EXPECT_EQ(modelo->rowCount(), 3);
  EXPECT_EQ(vista.selectionModel()->currentIndex().row(), 0);
  // Opening an open set again gives the grid its new rows in one reset, without dropping its
  // columns meanwhile.
  int reinicios = 0;
  QObject::connect(modelo, &QAbstractItemModel::modelReset, [&] { ++reinicios; });
  rs.abrir("SELECT n, texto FROM t ORDER BY n DESC", base.conexion);
  EXPECT_EQ(reinicios, 1);
  EXPECT_EQ(modelo->data(modelo->index(0, 1)).toString(), QStringLiteral("cuatro"));
  rs.cerrar();
  EXPECT_EQ(modelo->rowCount(), 0);
}

}  // namespace

namespace {

TEST(RepartirAnchos, NaturalWidthsOrOneCapForTheWidest) {
  using A = ado::AnchoColumna;
  struct Caso {
    const char* que;
    std::vector<A> columnas;  // minimum, title, contents
    int disponible;
    std::vector<int> anchos;
  };
  const Caso casos[] = {
      {"all fit: each its widest, the last to the edge", {{67, 20, 50}, {67, 80, 60}, {233, 50, 100}}, 500,
       {67, 80, 353}},
      {"a long name gives way, the short columns keep theirs", {{0, 20, 75}, {0, 30, 80}, {0, 40, 400}}, 440,
       {75, 80, 285}},
      {"two wide columns share", {{0, 20, 300}, {0, 20, 300}}, 400, {200, 200}},
      {"design minimums give way like contents", {{67, 20, 30}, {233, 40, 60}}, 200, {67, 133}},
      {"never below a title", {{0, 150, 300}, {0, 20, 300}}, 260, {150, 110}},
      {"the pixels the cap leaves go to the last", {{0, 10, 103}, {0, 10, 103}, {0, 10, 10}}, 201, {95, 95, 11}},
      {"titles alone too wide: each its title", {{50, 100, 300}, {0, 100, 0}}, 150, {100, 100}},
      {"no columns", {}, 300, {}},
  };
  for (const auto& k : casos) EXPECT_EQ(ado::repartir_anchos(k.columnas, k.disponible), k.anchos) << k.que;
}

// A grid's columns fit the grid: never a horizontal scroll bar while the titles fit, every title
// whole, the short columns' texts whole, the widest column giving way; the last column reaches
// the edge; hidden columns stay hidden when the set is closed and opened again.
TEST_F(ModeloRecordset, ColumnsFitTheGridAndHiddenOnesStayHidden) {
  BaseTemporal base("CREATE TABLE t (n INTEGER PRIMARY KEY, ref TEXT, nombre TEXT, oculto TEXT);"
                    "INSERT INTO t VALUES (900000001, 'R', 'corto', 'x');");
  const char* sql = "SELECT n, ref, nombre, oculto FROM t ORDER BY n";
  ado::Recordset rs;
  rs.abrir(sql, base.conexion);
  QTableView vista;
  vista.resize(500, 300);
  auto* modelo = ado::enlazarRejilla(vista, rs);
  modelo->setTitulos({QStringLiteral("Id"), QStringLiteral("Referencia del artículo"), QStringLiteral("Nombre")});
  ado::ocultarColumnas(vista, {3});
  ado::anchoMinimoColumna(vista, 0, 67);
  ado::anchoMinimoColumna(vista, 2, 233);
  vista.show();
  QCoreApplication::processEvents();

  const QFontMetrics letras = vista.fontMetrics();
  const QHeaderView* cabecera = vista.horizontalHeader();
  auto cabe = [&](int columna, const QString& texto) { return letras.horizontalAdvance(texto) < vista.columnWidth(columna); };
  auto alBorde = [&] { return cabecera->sectionViewportPosition(2) + vista.columnWidth(2) == vista.viewport()->width(); };
  EXPECT_TRUE(cabe(0, QStringLiteral("900000001")));
  EXPECT_TRUE(cabe(1, QStringLiteral("Referencia del artículo")));
  EXPECT_GE(vista.columnWidth(0), 67);
  EXPECT_GE(vista.columnWidth(2), 233);
  EXPECT_TRUE(vista.isColumnHidden(3));
  EXPECT_TRUE(alBorde());

  const QString largo = QString(90, QLatin1Char('m'));
  base.conexion.ejecutar("INSERT INTO t VALUES (2, ?, ?, 'y')",
                         {ado::Valor(std::string(12, 'w')), ado::Valor(largo.toStdString())});
  rs.requery();
  QCoreApplication::processEvents();
  EXPECT_EQ(vista.horizontalScrollBar()->maximum(), 0);
  EXPECT_TRUE(cabe(0, QStringLiteral("900000001")));
  EXPECT_TRUE(cabe(1, QString(12, QLatin1Char('w'))));
  EXPECT_FALSE(cabe(2, largo));
  for (int c = 0; c < 3; ++c) EXPECT_GE(vista.columnWidth(c), cabecera->sectionSizeHint(c)) << c;
  EXPECT_TRUE(alBorde());

  rs.cerrar();
  EXPECT_EQ(modelo->columnCount(), 0);
  rs.abrir(sql, base.conexion);
  QCoreApplication::processEvents();
  EXPECT_TRUE(vista.isColumnHidden(3));

  // A wider grid gives the long name its room again.
  vista.resize(1400, 300);
  QCoreApplication::processEvents();
  EXPECT_TRUE(cabe(2, largo));
  EXPECT_TRUE(alBorde());
}

}  // namespace

namespace {

// A last column with a short title and short texts gets no more than the room the others leave
// it (the header's own stretch would keep it at its starting width, past the grid's edge); the
// grid stays fitted while its row header appears with the first row and widens at the tenth.
TEST_F(ModeloRecordset, AShortLastColumnEndsAtTheGridsEdge) {
  BaseTemporal base("CREATE TABLE t (n INTEGER PRIMARY KEY, nombre TEXT, fecha TEXT, idioma TEXT);");
  const char* sql = "SELECT n, nombre, fecha, idioma FROM t ORDER BY n";
  ado::Recordset rs;
  rs.abrir(sql, base.conexion);
  QTableView vista;
  vista.resize(360, 300);
  ado::enlazarRejilla(vista, rs)->setTitulos(
      {QStringLiteral("Id"), QStringLiteral("Katalogoa"), QStringLiteral("Eguna"), QStringLiteral("Hizkuntza")});
  vista.show();
  QCoreApplication::processEvents();
  auto cabe = [&](int columna, const QString& texto) {
    return vista.fontMetrics().horizontalAdvance(texto) < vista.columnWidth(columna);
  };
  auto comprobar = [&](const char* cuando) {
    // The header's new widths reach the scroll bar on the next pass of the event loop.
    QCoreApplication::processEvents();
    const int ultima = 3;
    EXPECT_EQ(vista.horizontalHeader()->sectionViewportPosition(ultima) + vista.columnWidth(ultima),
              vista.viewport()->width())
        << cuando;
    EXPECT_EQ(vista.horizontalScrollBar()->maximum(), 0) << cuando;
    EXPECT_EQ(vista.horizontalScrollBar()->value(), 0) << cuando;
    EXPECT_GE(vista.columnWidth(ultima), vista.horizontalHeader()->sectionSizeHint(ultima)) << cuando;
    if (rs.recordCount() > 0) {
      EXPECT_TRUE(cabe(0, QStringLiteral("697994950"))) << cuando;
    }
  };
  comprobar("no rows");

  const std::string largo = "Catalogo de invierno 2027 con un nombre bastante largo para probar";
  base.conexion.ejecutar("INSERT INTO t VALUES (697994950, ?, '14/12/2026', 'es')", {ado::Valor(largo)});
  rs.requery();
  QCoreApplication::processEvents();
  EXPECT_LT(vista.columnWidth(3), vista.horizontalHeader()->defaultSectionSize());
  comprobar("the first row");

  for (int i = 1; i < 10; ++i)
    base.conexion.ejecutar("INSERT INTO t VALUES (?, 'x', '14/12/2026', 'eu')", {ado::Valor(std::int64_t{i})});
  rs.requery();
  QCoreApplication::processEvents();
  comprobar("ten rows");
}

// Rows of one grid have one height: a row the user tries to drag taller stays as it is, and a
// row added later is as tall as those loaded before it.
TEST_F(ModeloRecordset, RowsOfOneGridHaveOneHeight) {
  BaseTemporal base("CREATE TABLE t (n INTEGER PRIMARY KEY, texto TEXT);"
                    "INSERT INTO t VALUES (1, 'uno'), (2, 'dos');");
  ado::Recordset rs;
  rs.abrir("SELECT n, texto FROM t ORDER BY n", base.conexion);
  QTableView vista;
  vista.resize(300, 300);
  ado::enlazarRejilla(vista, rs);
  vista.show();
  QCoreApplication::processEvents();

  // The user drags the lower edge of the first row's header down.
  QHeaderView* filas = vista.verticalHeader();
  const QPoint borde(filas->width() / 2, filas->sectionViewportPosition(0) + filas->sectionSize(0) - 1);
  auto raton = [&](QEvent::Type tipo, QPoint donde, Qt::MouseButtons botones) {
    QMouseEvent evento(tipo, donde, filas->viewport()->mapToGlobal(donde), Qt::LeftButton, botones, Qt::NoModifier);
    QCoreApplication::sendEvent(filas->viewport(), &evento);
  };
  raton(QEvent::MouseButtonPress, borde, Qt::LeftButton);
  raton(QEvent::MouseMove, borde + QPoint(0, 15), Qt::LeftButton);
  raton(QEvent::MouseButtonRelease, borde + QPoint(0, 15), Qt::NoButton);

  base.conexion.ejecutar("INSERT INTO t VALUES (3, 'tres')");
  rs.requery();
  QCoreApplication::processEvents();
  ASSERT_EQ(vista.model()->rowCount(), 3);
  for (int f = 1; f < 3; ++f) EXPECT_EQ(vista.rowHeight(f), vista.rowHeight(0)) << f;
}

}  // namespace
