#include <gtest/gtest.h>

#include <QApplication>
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
