#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

#include "BaseTemporal.h"
#include "platform/ado/ModeloRecordset.h"

namespace {

// A grid bound to a set follows the set's position and moves it when its current row changes;
// titles come from the view, not from the query.
TEST(ModeloRecordset, GridAndSetKeepOneCurrentRow) {
  static int argc = 1;
  static char nombre[] = "prueba";
  static char* argv[] = {nombre, nullptr};
  QApplication app(argc, argv);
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
  rs.cerrar();
  EXPECT_EQ(modelo->rowCount(), 0);
}

}  // namespace

namespace {

// Columns never clip on the fonts at hand: each is as wide as its minimum, its title and its
// longest text, also after a requery brings longer texts; the last one reaches the grid's edge.
TEST(ModeloRecordset, ColumnsFitTheirContentsAndTheLastStretches) {
  static int argc = 1;
  static char nombre[] = "prueba";
  static char* argv[] = {nombre, nullptr};
  QApplication app(argc, argv);
  BaseTemporal base("CREATE TABLE t (n INTEGER PRIMARY KEY, ref TEXT, nombre TEXT, oculto TEXT);"
                    "INSERT INTO t VALUES (900000001, 'R', 'corto', 'x');");
  ado::Recordset rs;
  rs.abrir("SELECT n, ref, nombre, oculto FROM t ORDER BY n", base.conexion);
  QTableView vista;
  vista.resize(700, 300);
  ado::enlazarRejilla(vista, rs)->setTitulos(
      {QStringLiteral("Id"), QStringLiteral("Referencia del artículo"), QStringLiteral("Nombre")});
  vista.setColumnHidden(3, true);
  ado::anchoMinimoColumna(vista, 0, 67);
  ado::anchoMinimoColumna(vista, 2, 233);
  vista.show();

  const QFontMetrics letras = vista.fontMetrics();
  auto cabe = [&](int columna, const QString& texto) { return letras.horizontalAdvance(texto) < vista.columnWidth(columna); };
  EXPECT_TRUE(cabe(0, QStringLiteral("900000001")));
  EXPECT_TRUE(cabe(1, QStringLiteral("Referencia del artículo")));
  EXPECT_GE(vista.columnWidth(0), 67);
  EXPECT_GE(vista.columnWidth(2), 233);
  EXPECT_TRUE(vista.isColumnHidden(3));
  const QHeaderView* cabecera = vista.horizontalHeader();
  EXPECT_EQ(cabecera->sectionViewportPosition(2) + vista.columnWidth(2), vista.viewport()->width());

  const QString largo = QString(60, QLatin1Char('m'));
  base.conexion.ejecutar("INSERT INTO t VALUES (2, ?, ?, 'y')",
                         {ado::Valor(std::string(30, 'w')), ado::Valor(largo.toStdString())});
  rs.requery();
  EXPECT_TRUE(cabe(1, QString(30, QLatin1Char('w'))));
  EXPECT_TRUE(cabe(2, largo));
  EXPECT_TRUE(vista.isColumnHidden(3));
}

}  // namespace
