/*
 * Tests how the editor reorders the rows of its ordered lists through their Norden values.
 * plan_orden is checked alone on in-memory rows. It returns either an exchange of the two
 * neighbours' values or, when any shown values are equal, empty or descending, a renumbering of
 * the whole shown order from 1. The Orden fixture builds a catalogue with one family, one article
 * and one section as parents, then drives mover_fila against the database through the editor's
 * connection. ordenes reads the first three rows back as key=value pairs for comparison.
 */
#include <gtest/gtest.h>

#include "EntornoDatos.h"
#include "editor/Estado.h"
#include "editor/Orden.h"

namespace {

using namespace prueba;
using editor::FilaOrden;
using editor::NuevoOrden;
using editor::Sentido;

// In "middle later", row 2 (20) trades values with row 3 (30), so the plan sets 3 to 20 and 2 to
// 30. In "equal elsewhere", the neighbours 1 and 2 differ, yet the equal 20s of rows 2 and 3 still
// force renumbering 1 to 4 with rows 1 and 2 swapped. Here seleccion is an index into filas, so 3
// lies past the end of abc.
TEST(PlanOrden, ExchangesNeighboursOrRenumbersTheShownOrder) {
  const std::vector<FilaOrden> abc{{1, 10}, {2, 20}, {3, 30}};
  const std::vector<FilaOrden> iguales{{1, 10}, {2, 20}, {3, 20}, {4, 40}};
  const std::vector<FilaOrden> vacio{{1, 10}, {2, std::nullopt}};
  const struct {
    const char* caso;
    std::vector<FilaOrden> filas;
    std::size_t seleccion;
    Sentido sentido;
    std::vector<NuevoOrden> plan;
  } casos[] = {
      {"middle later", abc, 1, Sentido::Despues, {{3, 20}, {2, 30}}},
      {"middle earlier", abc, 1, Sentido::Antes, {{1, 20}, {2, 10}}},
      {"first earlier", abc, 0, Sentido::Antes, {}},
      {"last later", abc, 2, Sentido::Despues, {}},
      {"first later", abc, 0, Sentido::Despues, {{2, 10}, {1, 20}}},
      {"last earlier", abc, 2, Sentido::Antes, {{2, 30}, {3, 20}}},
      {"one row", {{7, 5}}, 0, Sentido::Despues, {}},
      {"empty list", {}, 0, Sentido::Antes, {}},
      {"not in the list", abc, 3, Sentido::Antes, {}},
      {"equal neighbours", iguales, 1, Sentido::Despues, {{1, 1}, {3, 2}, {2, 3}, {4, 4}}},
      {"equal elsewhere", iguales, 0, Sentido::Despues, {{2, 1}, {1, 2}, {3, 3}, {4, 4}}},
      {"an empty value", vacio, 1, Sentido::Antes, {{2, 1}, {1, 2}}},
      {"descending values", {{1, 30}, {2, 20}}, 0, Sentido::Despues, {{2, 1}, {1, 2}}},
  };
  for (const auto& c : casos) EXPECT_EQ(editor::plan_orden(c.filas, c.seleccion, c.sentido), c.plan) << c.caso;
}

class Orden : public EditorAbierto {
 protected:
  // These are the parents that every table's rows hang from: family 90 in catalogue 500, article
  // 80 in that family and section 70. Their keys are above 3, so ordenes never counts them.
  void SetUp() override {
    EditorAbierto::SetUp();
    insertarEmpresa(7, "Acme");
    insertarCatalogo(500, "Primavera", 7);
    base().ejecutar(
        "INSERT INTO estructuraCatalogo (Nfamilia, Npadre, Tfamilia, Norden, Ncatalog) VALUES (90, 500, 'F', 1, 500)");
    base().ejecutar("INSERT INTO articulos (Narticul, Tarticul, Norden, Nfamilia) VALUES (80, 'A', 1, 90)");
    base().ejecutar("INSERT INTO seccionesCatalogo (Nseccion, Tseccion, Norden, Ncatalog) VALUES (70, 'S', 1, 500)");
  }
  // Three rows 1, 2, 3 of a table with the given order values; their parent is the one above.
  void filas(const editor::ListaOrdenada& lista, std::vector<std::optional<std::int64_t>> ordenes) {
    const std::string t = lista.tabla;
    for (std::size_t i = 0; i < ordenes.size(); ++i) {
      // Keys run 1, 2, 3 in the order of the given values. A missing value leaves o as a
      // default-constructed Valor.
      const ado::Valor n(static_cast<std::int64_t>(i + 1));
      ado::Valor o;
      if (ordenes[i]) o = ado::Valor(*ordenes[i]);
      if (t == "estructuraCatalogo")
        base().ejecutar("INSERT INTO estructuraCatalogo (Nfamilia, Npadre, Norden, Ncatalog) VALUES (?, 90, ?, 500)",
                        {n, o});
      else if (t == "articulos")
        base().ejecutar("INSERT INTO articulos (Narticul, Norden, Nfamilia) VALUES (?, ?, 90)", {n, o});
      else if (t == "documentos")
        base().ejecutar("INSERT INTO documentos (Ndocumen, Norden, Narticul) VALUES (?, ?, 80)", {n, o});
      else if (t == "seccionesCatalogo")
        base().ejecutar("INSERT INTO seccionesCatalogo (Nseccion, Norden, Ncatalog) VALUES (?, ?, 500)", {n, o});
      else
        base().ejecutar("INSERT INTO contenidoSecciones (Nconteni, Norden, Nseccion) VALUES (?, ?, 70)", {n, o});
    }
  }
  // Only keys 1 to 3 are read, in key order, as in "1=10 2=30 3=20". An empty Norden reads as
  // null.
  std::string ordenes(const editor::ListaOrdenada& lista) {
    const std::string t = lista.tabla, k = lista.clave;
    return valor("SELECT group_concat(" + k + " || '=' || ifnull(Norden, 'null'), ' ') FROM (SELECT * FROM " + t +
                 " WHERE " + k + " <= 3 ORDER BY " + k + ")")
        .texto();
  }
};

TEST_F(Orden, EveryTableMovesByItsOwnKey) {
  for (const auto& lista : {editor::kOrdenFamilias, editor::kOrdenArticulos, editor::kOrdenDocumentos,
                            editor::kOrdenSecciones, editor::kOrdenContenidos}) {
    filas(lista, {10, 20, 30});
    auto& c = editor::estado().conexion;
    // Unlike plan_orden, mover_fila takes the shown keys and the selected key itself, not an
    // index.
    EXPECT_TRUE(editor::mover_fila(c, lista, {1, 2, 3}, 2, Sentido::Despues)) << lista.tabla;
    EXPECT_EQ(ordenes(lista), "1=10 2=30 3=20") << lista.tabla;
    // After the first move the list shows 1, 3, 2. Key 2 is now last, key 1 is first and key 9 is
    // not listed, so each call returns false and leaves the values as they were.
    EXPECT_FALSE(editor::mover_fila(c, lista, {1, 3, 2}, 2, Sentido::Despues)) << lista.tabla;
    EXPECT_FALSE(editor::mover_fila(c, lista, {1, 3, 2}, 1, Sentido::Antes)) << lista.tabla;
    EXPECT_FALSE(editor::mover_fila(c, lista, {1, 3, 2}, 9, Sentido::Antes)) << lista.tabla;
    EXPECT_EQ(ordenes(lista), "1=10 2=30 3=20") << lista.tabla;
  }
}

TEST_F(Orden, EqualOrEmptyValuesAreRenumberedSoTheMoveTakesEffect) {
  filas(editor::kOrdenSecciones, {20, 20, std::nullopt});
  auto& c = editor::estado().conexion;
  // Shown as 3 (empty sorts first), 1, 2.
  EXPECT_TRUE(editor::mover_fila(c, editor::kOrdenSecciones, {3, 1, 2}, 2, Sentido::Antes));
  EXPECT_EQ(ordenes(editor::kOrdenSecciones), "1=3 2=2 3=1");
  // A listed row that is gone is left out; the rest still move.
  base().ejecutar("DELETE FROM seccionesCatalogo WHERE Nseccion = 2");
  // Row 2 is gone, so the shown list acts as 3, 1. Key 1 trades values with key 3, giving 1=1 and
  // 3=3.
  EXPECT_TRUE(editor::mover_fila(c, editor::kOrdenSecciones, {3, 2, 1}, 1, Sentido::Antes));
  EXPECT_EQ(ordenes(editor::kOrdenSecciones), "1=1 3=3");
}

// A long list is read a few hundred rows a query: rows on either side of a query's edge still
// find their stored values and their neighbours.
TEST_F(Orden, ALongListMovesAcrossTheReadingsOfItsValues) {
  std::vector<std::int64_t> numeros;
  {
    ado::Transaccion t(base());
    for (std::int64_t n = 1000; n < 2200; ++n) {
      base().ejecutar("INSERT INTO articulos (Narticul, Norden, Nfamilia) VALUES (?, ?, 90)", {ado::Valor(n), ado::Valor(n * 10)});
      numeros.push_back(n);
    }
    t.confirmar();
  }
  auto& c = editor::estado().conexion;
  // Key 1499 sits at index 499 and its later neighbour 1500 at index 500, while 2199 is the last
  // row. Values are exchanged: 1499 takes 15000 and 1500 takes 14990, then 2198 takes 21990 and
  // 2199 takes 21980. That leaves exactly four rows differing from n*10.
  EXPECT_TRUE(editor::mover_fila(c, editor::kOrdenArticulos, numeros, 1499, Sentido::Despues));
  std::swap(numeros[499], numeros[500]);  // as the list shows them now
  EXPECT_TRUE(editor::mover_fila(c, editor::kOrdenArticulos, numeros, 2199, Sentido::Antes));
  EXPECT_EQ(cuenta("SELECT count(*) FROM articulos WHERE Narticul >= 1000 AND Norden <> Narticul * 10"), 4);
  EXPECT_EQ(valor("SELECT Norden FROM articulos WHERE Narticul = 1499").entero(), 15000);
  EXPECT_EQ(valor("SELECT Norden FROM articulos WHERE Narticul = 1500").entero(), 14990);
  EXPECT_EQ(valor("SELECT Norden FROM articulos WHERE Narticul = 2198").entero(), 21990);
}

TEST_F(Orden, AFailedWriteLeavesEveryValue) {
  filas(editor::kOrdenContenidos, {5, 5, 7});
  base().ejecutar(
      "CREATE TRIGGER falla BEFORE UPDATE OF Norden ON contenidoSecciones WHEN NEW.Nconteni = 3 "
      "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  // The equal 5s force renumbering of all three rows, so row 3 (7 to 3) must be written, and the
  // trigger aborts that write. The check below shows that the writes to rows 1 and 2 do not stay
  // either.
  EXPECT_THROW(editor::mover_fila(editor::estado().conexion, editor::kOrdenContenidos, {1, 2, 3}, 1, Sentido::Despues),
               std::exception);
  EXPECT_EQ(ordenes(editor::kOrdenContenidos), "1=5 2=5 3=7");
}

}  // namespace
