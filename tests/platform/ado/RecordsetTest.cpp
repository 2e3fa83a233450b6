#include <gtest/gtest.h>

#include <chrono>

#include "BaseTemporal.h"
#include "platform/ado/Error.h"
#include "platform/ado/Recordset.h"

namespace {

using ado::Valor;

const char* const kEsquema = R"(
  CREATE TABLE articulos (
    Narticul INTEGER PRIMARY KEY NOT NULL,
    Tarticul TEXT CHECK (length(Tarticul) <= 5),
    Tprecio TEXT,
    Norden INTEGER DEFAULT 9);
  CREATE TABLE sinclave (a TEXT, b INTEGER);
)";

class Recordset : public ::testing::Test {
 protected:
  BaseTemporal base{kEsquema};
  ado::Recordset rs;

  void SetUp() override {
    for (int n : {1, 2, 3, 4})
      base.conexion.ejecutar("INSERT INTO articulos (Narticul, Tarticul, Tprecio, Norden) VALUES (?, ?, ?, ?)",
                             {Valor(n), Valor(n % 2 ? "par" : "non"), Valor(std::to_string(n * 10)), Valor(n)});
  }
  void abrirTodos() { rs.abrir("SELECT Narticul, Tarticul, Tprecio, Norden FROM articulos ORDER BY Norden", base.conexion); }
  long filasEnTabla() {
    ado::Recordset c;
    c.abrir("SELECT count(*) FROM articulos", base.conexion);
    return static_cast<long>(c.campo(0).entero());
  }
};

TEST_F(Recordset, EmptySetIsBothBofAndEof) {
  rs.abrir("SELECT Narticul FROM articulos WHERE Narticul > ?", base.conexion, {Valor(100)});
  EXPECT_TRUE(rs.bof());
  EXPECT_TRUE(rs.eof());
  EXPECT_EQ(rs.recordCount(), 0);
  EXPECT_THROW(rs.campo(0), ado::Error);
  EXPECT_THROW(rs.moveNext(), ado::Error);
  EXPECT_THROW(rs.movePrevious(), ado::Error);
  rs.moveFirst();
  EXPECT_TRUE(rs.eof());
}

TEST_F(Recordset, MovesBetweenBofAndEof) {
  abrirTodos();
  EXPECT_FALSE(rs.bof());
  EXPECT_EQ(rs.campo("Narticul").entero(), 1);
  rs.movePrevious();
  EXPECT_TRUE(rs.bof());
  EXPECT_FALSE(rs.eof());
  rs.moveLast();
  EXPECT_EQ(rs.campo(0).entero(), 4);
  rs.moveNext();
  EXPECT_TRUE(rs.eof());
  EXPECT_THROW(rs.campo(0), ado::Error);
  rs.movePrevious();
  EXPECT_EQ(rs.campo(0).entero(), 4);
  EXPECT_EQ(rs.nombreCampo(2), "Tprecio");
  EXPECT_THROW(rs.campo("Nada"), ado::Error);
}

// Find searches from the current row forwards; a number matches its text.
TEST_F(Recordset, FindFromTheCurrentRowForwards) {
  abrirTodos();
  struct Caso {
    long desde;
    const char* columna;
    Valor valor;
    long encontrada;  // index, 4 = EOF
  };
  const Caso casos[] = {
      {0, "Tarticul", Valor("non"), 1}, {1, "Tarticul", Valor("non"), 1}, {2, "Tarticul", Valor("non"), 3},
      {0, "Narticul", Valor("3"), 2},   {0, "Tprecio", Valor(40), 3},     {3, "Narticul", Valor(1), 4},
      {0, "Tarticul", Valor("NON"), 4}, {0, "Tarticul", Valor(), 4},
  };
  for (const auto& c : casos) {
    rs.irA(c.desde);
    rs.find(c.columna, c.valor);
    EXPECT_EQ(rs.posicion(), c.encontrada) << c.columna << " from " << c.desde;
    EXPECT_EQ(rs.eof(), c.encontrada == 4);
  }
}

TEST_F(Recordset, AddNewThenUpdateStoresTheRowAndStandsOnIt) {
  abrirTodos();
  rs.addNew();
  rs.asignar("Narticul", Valor(50));
  rs.asignar("Tarticul", Valor("nuevo"));
  EXPECT_EQ(rs.campo("Tarticul"), Valor("nuevo"));
  rs.update();
  EXPECT_EQ(rs.recordCount(), 5);
  EXPECT_EQ(rs.campo("Narticul").entero(), 50);
  EXPECT_EQ(rs.campo("Norden").entero(), 9);  // the table's default, read back
  EXPECT_TRUE(rs.campo("Tprecio").esNulo());
  EXPECT_EQ(filasEnTabla(), 5);
}

// A failed update leaves the table and the held rows as they were; the change stays pending
// until it is cancelled.
TEST_F(Recordset, FailedUpdateKeepsNothingHalfWritten) {
  abrirTodos();
  rs.addNew();
  rs.asignar("Narticul", Valor(60));
  rs.asignar("Tarticul", Valor("demasiado largo"));
  EXPECT_THROW(rs.update(), ado::Error);
  EXPECT_TRUE(rs.editando());
  EXPECT_EQ(rs.recordCount(), 4);
  EXPECT_EQ(filasEnTabla(), 4);
  EXPECT_THROW(rs.moveNext(), ado::Error);  // a move writes the change first
  rs.cancelUpdate();
  EXPECT_EQ(rs.recordCount(), 4);

  rs.irA(1);
  rs.asignar("Tprecio", Valor("99"));
  rs.asignar("Tarticul", Valor("muy largo"));
  EXPECT_THROW(rs.update(), ado::Error);
  rs.cancelUpdate();
  EXPECT_EQ(rs.campo("Tprecio"), Valor("20"));
  rs.requery();
  rs.find("Narticul", Valor(2));
  EXPECT_EQ(rs.campo("Tprecio"), Valor("20"));
  EXPECT_EQ(rs.campo("Tarticul"), Valor("non"));
}

// What is written with a row's update is stored with it or not at all: a failure of either
// leaves the table, the other table and the held rows as they were.
TEST_F(Recordset, AnUpdateAndWhatIsWrittenWithItAreOneTransaction) {
  base.conexion.ejecutarGuion("CREATE TABLE anotados (a TEXT CHECK (length(a) <= 5));");
  const auto anotar = [&](const char* a) { return [this, a] { base.conexion.ejecutar("INSERT INTO anotados VALUES (?)", {Valor(a)}); }; };
  const auto anotados = [&] {
    ado::Recordset c;
    c.abrir("SELECT count(*) FROM anotados", base.conexion);
    return c.campo(0).entero();
  };
  abrirTodos();
  const struct {
    const char* nombre;
    bool nueva;
    const char* articulo;  // what the row's update writes
    const char* anotado;   // what is written with it
    bool guardado;
  } casos[] = {
      {"new row", true, "nuevo", "sí", true},
      {"new row, what goes with it fails", true, "nuevo", "demasiado", false},
      {"new row fails", true, "demasiado", "sí", false},
      {"changed row", false, "otro", "sí", true},
      {"changed row, what goes with it fails", false, "otro", "demasiado", false},
  };
  std::int64_t numero = 70;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const long filas = rs.recordCount();
    const std::int64_t antes = anotados();
    if (c.nueva) {
      rs.addNew();
      rs.asignar("Narticul", Valor(++numero));
    } else {
      rs.irA(0);
    }
    const Valor viejo = c.nueva ? Valor() : rs.campo("Tarticul");
    rs.asignar("Tarticul", Valor(c.articulo));
    if (c.guardado) {
      rs.update(anotar(c.anotado));
    } else {
      EXPECT_THROW(rs.update(anotar(c.anotado)), ado::Error);
      EXPECT_TRUE(rs.editando());
      rs.cancelUpdate();
    }
    EXPECT_FALSE(base.conexion.enTransaccion());
    EXPECT_EQ(anotados(), antes + (c.guardado ? 1 : 0));
    EXPECT_EQ(rs.recordCount(), filas + (c.nueva && c.guardado ? 1 : 0));
    EXPECT_EQ(filasEnTabla(), rs.recordCount());
    if (!c.nueva) {
      EXPECT_EQ(rs.campo("Tarticul"), c.guardado ? Valor(c.articulo) : viejo);
    }
  }
  // Inside a transaction of the caller's, it is the caller's to keep or to undo.
  {
    ado::Transaccion t(base.conexion);
    rs.irA(1);
    rs.asignar("Tprecio", Valor("77"));
    rs.update(anotar("en"));
    EXPECT_TRUE(base.conexion.enTransaccion());
  }
  EXPECT_EQ(anotados(), 2);
}

// What runs before a change (reading what it replaces) and after it share its transaction, which
// holds the write lock from its start: another connection can neither write between the reading
// and the change nor take the lock meanwhile; a failure of either undoes all of it. The same for
// a delete.
TEST_F(Recordset, WhatIsReadBeforeAChangeIsWhatItReplaces) {
  ado::Conexion otra;
  otra.abrir(base.archivo, "secreto-de-prueba");
  otra.esperaBloqueo(std::chrono::milliseconds(0));
  abrirTodos();
  rs.irA(0);
  rs.asignar("Tarticul", Valor("otro"));
  std::string leido;
  bool otraEscribio = true;
  rs.update([] {}, [&] {
    ado::Recordset c;
    c.abrir("SELECT Tarticul FROM articulos WHERE Narticul = 1", base.conexion);
    leido = c.campo(0).texto();
    try {
      otra.ejecutar("UPDATE articulos SET Tarticul = 'suya' WHERE Narticul = 1");
    } catch (const ado::Error& e) {
      otraEscribio = !e.bloqueo();
    }
  });
  EXPECT_EQ(leido, "par");
  EXPECT_FALSE(otraEscribio);
  EXPECT_EQ(rs.campo("Tarticul"), Valor("otro"));
  EXPECT_FALSE(base.conexion.enTransaccion());
  // A failure before the change: nothing of it is stored, the change stays pending.
  rs.asignar("Tarticul", Valor("uno"));
  EXPECT_THROW(rs.update({}, [&] { base.conexion.ejecutar("INSERT INTO articulos (Narticul, Tarticul) VALUES (9, 'demasiado')"); }),
               ado::Error);
  EXPECT_TRUE(rs.editando());
  rs.cancelUpdate();
  EXPECT_EQ(filasEnTabla(), 4);
  // A delete with what goes before and after it.
  std::int64_t antes = 0;
  rs.irA(1);
  rs.borrar([&] { base.conexion.ejecutar("INSERT INTO sinclave VALUES ('borrado', ?)", {Valor(antes)}); },
            [&] {
              ado::Recordset c;
              c.abrir("SELECT count(*) FROM articulos", base.conexion);
              antes = c.campo(0).entero();
            });
  EXPECT_EQ(antes, 4);
  EXPECT_EQ(filasEnTabla(), 3);
  EXPECT_EQ(rs.recordCount(), 3);
  // Undone whole when what goes after it fails: the row stays, in the table and in the set.
  rs.irA(0);
  EXPECT_THROW(rs.borrar([&] { base.conexion.ejecutar("INSERT INTO articulos (Narticul, Tarticul) VALUES (9, 'demasiado')"); }),
               ado::Error);
  EXPECT_EQ(filasEnTabla(), 3);
  EXPECT_EQ(rs.recordCount(), 3);
  ado::Recordset anotado;
  anotado.abrir("SELECT a, b FROM sinclave", base.conexion);
  EXPECT_EQ(anotado.campo(0), Valor("borrado"));
}

TEST_F(Recordset, EditWritesOnlyThatRowAndFailsWhenItChangedMeanwhile) {
  abrirTodos();
  rs.irA(2);
  rs.asignar("Tprecio", Valor("35"));
  rs.moveFirst();  // the move writes the change
  rs.requery();
  rs.find("Narticul", Valor(3));
  EXPECT_EQ(rs.campo("Tprecio"), Valor("35"));

  base.conexion.ejecutar("DELETE FROM articulos WHERE Narticul = 4");
  rs.moveLast();
  rs.asignar("Tprecio", Valor("1"));
  EXPECT_THROW(rs.update(), ado::Error);
}

TEST_F(Recordset, NullIsNotTheEmptyText) {
  base.conexion.ejecutar("INSERT INTO sinclave VALUES (?, 1), (?, 2)", {Valor(""), Valor()});
  rs.abrir("SELECT a, b FROM sinclave ORDER BY b", base.conexion);
  EXPECT_TRUE(rs.campo("a").esTexto());
  EXPECT_EQ(rs.campo("a").texto(), "");
  rs.moveNext();
  EXPECT_TRUE(rs.campo("a").esNulo());
  EXPECT_THROW(rs.campo("a").texto(), ado::Error);
  EXPECT_EQ(rs.campo("a").textoO("-"), "-");
  // Without a key, a row is found by all its values, NULL included.
  rs.asignar("a", Valor("x"));
  rs.update();
  rs.moveFirst();
  rs.find("a", Valor(""));
  EXPECT_EQ(rs.posicion(), 0);
  rs.requery();
  rs.find("a", Valor("x"));
  EXPECT_EQ(rs.campo("b").entero(), 2);
}

// Without a key, a row that another row equals cannot be told apart: changing or deleting it
// fails and neither row changes.
TEST_F(Recordset, RowsThatCannotBeToldApartAreLeftAlone) {
  base.conexion.ejecutar("INSERT INTO sinclave VALUES ('igual', 1), ('igual', 1), ('otra', 2)");
  rs.abrir("SELECT a, b FROM sinclave ORDER BY b", base.conexion);
  rs.asignar("b", Valor(5));
  EXPECT_THROW(rs.update(), ado::Error);
  rs.cancelUpdate();
  EXPECT_THROW(rs.borrar(), ado::Error);
  ado::Recordset todas;
  todas.abrir("SELECT count(*) FROM sinclave WHERE b = 1", base.conexion);
  EXPECT_EQ(todas.campo(0).entero(), 2);
  rs.moveLast();
  rs.borrar();
  todas.requery();
  EXPECT_EQ(todas.campo(0).entero(), 2);
}

// After a delete the row stays current without fields until the next move.
TEST_F(Recordset, DeleteLeavesACurrentRowWithoutFields) {
  abrirTodos();
  rs.irA(1);
  rs.borrar();
  EXPECT_THROW(rs.campo(0), ado::Error);
  EXPECT_FALSE(rs.eof());
  EXPECT_EQ(rs.recordCount(), 3);
  rs.moveNext();
  EXPECT_EQ(rs.campo(0).entero(), 3);
  EXPECT_EQ(filasEnTabla(), 3);

  rs.moveLast();
  rs.borrar();
  rs.moveNext();
  EXPECT_TRUE(rs.eof());
  rs.moveFirst();
  rs.borrar();
  rs.movePrevious();
  EXPECT_TRUE(rs.bof());
  EXPECT_EQ(filasEnTabla(), 1);
}

TEST_F(Recordset, RequeryCloseAndReadOnlyColumns) {
  rs.abrir("SELECT Narticul, Tarticul || '!' AS marcado FROM articulos ORDER BY Narticul", base.conexion);
  EXPECT_THROW(rs.asignar("marcado", Valor("y")), ado::Error);
  base.conexion.ejecutar("INSERT INTO articulos (Narticul) VALUES (10)");
  EXPECT_EQ(rs.recordCount(), 4);
  rs.moveLast();
  rs.requery();
  EXPECT_EQ(rs.recordCount(), 5);
  EXPECT_EQ(rs.posicion(), 0);
  EXPECT_TRUE(rs.abierto());
  rs.cerrar();
  EXPECT_FALSE(rs.abierto());
  EXPECT_THROW(rs.bof(), ado::Error);
  EXPECT_THROW(rs.abrir("SELECT nada FROM ninguna", base.conexion), ado::Error);
  EXPECT_FALSE(rs.abierto());
}

TEST(Valor, ConversionsAndSearchEquality) {
  EXPECT_EQ(Valor("42").entero(), 42);
  EXPECT_EQ(Valor(2.5).entero(), 2);
  EXPECT_EQ(Valor(3.5).entero(), 4);
  EXPECT_EQ(Valor(7).texto(), "7");
  EXPECT_THROW(Valor("4x").entero(), ado::Error);
  EXPECT_TRUE(ado::igualesParaBuscar(Valor(5), Valor("5")));
  EXPECT_TRUE(ado::igualesParaBuscar(Valor(5), Valor(5.0)));
  EXPECT_FALSE(ado::igualesParaBuscar(Valor(), Valor("")));
  EXPECT_FALSE(ado::igualesParaBuscar(Valor("a"), Valor(1)));
}

}  // namespace
