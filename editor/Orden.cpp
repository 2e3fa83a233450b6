/*
 * Moves one row of an ordered list one place. mover_fila opens a transaction, reads the stored
 * Norden values of the listed rows with ordenes_guardados, and drops rows that are gone. It then
 * asks plan_orden for the writes and applies them before confirmar. mover_en_rejilla takes the row
 * numbers and the current row from a recordset, calls mover_fila, reloads, and returns to the
 * moved row.
 */
#include "editor/Orden.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_map>

#include "editor/Listas.h"
#include "platform/ado/Recordset.h"

namespace editor {
namespace {

// An empty list rises strictly. Any empty value, or any value not above the one before it (3, 5,
// 5), means it does not.
bool subeEstrictamente(const std::vector<FilaOrden>& filas) {
  for (std::size_t i = 0; i < filas.size(); ++i) {
    if (!filas[i].orden) return false;
    if (i > 0 && *filas[i].orden <= *filas[i - 1].orden) return false;
  }
  return true;
}

// The stored order value of each listed row that exists (none for an empty value).
std::unordered_map<std::int64_t, std::optional<std::int64_t>> ordenes_guardados(
    ado::Conexion& conexion, const ListaOrdenada& lista, const std::vector<std::int64_t>& numeros) {
  // Bounds the placeholders in one IN list. For example, 1200 numbers take three queries of 500,
  // 500 and 200.
  constexpr std::size_t kPorConsulta = 500;
  std::unordered_map<std::int64_t, std::optional<std::int64_t>> r;
  for (std::size_t desde = 0; desde < numeros.size(); desde += kPorConsulta) {
    const std::size_t cuantos = std::min(kPorConsulta, numeros.size() - desde);
    std::string sql = std::string("SELECT ") + lista.clave + ", Norden FROM " + lista.tabla + " WHERE " + lista.clave +
                      " IN (?";
    for (std::size_t k = 1; k < cuantos; ++k) sql += ", ?";
    ado::Parametros parametros;
    for (std::size_t k = 0; k < cuantos; ++k) parametros.emplace_back(numeros[desde + k]);
    ado::Sentencia s(conexion, sql + ")", parametros);
    while (s.paso()) r[s.entero(0)] = s.esNulo(1) ? std::nullopt : std::optional<std::int64_t>(s.entero(1));
  }
  return r;
}

}  // namespace

std::vector<NuevoOrden> plan_orden(const std::vector<FilaOrden>& filas, std::size_t seleccion, Sentido sentido) {
  if (seleccion >= filas.size()) return {};
  if (sentido == Sentido::Antes && seleccion == 0) return {};
  // Antes at row 0 has already returned, so seleccion - 1 cannot wrap. Despues at the last row
  // gives filas.size(), which the next test rejects.
  const std::size_t vecino = sentido == Sentido::Despues ? seleccion + 1 : seleccion - 1;
  if (vecino >= filas.size()) return {};
  const FilaOrden& a = filas[seleccion];
  const FilaOrden& b = filas[vecino];
  // Every value is present here, so the dereferences hold. For example, a at 10 and b at 20 become
  // a at 20 and b at 10.
  if (subeEstrictamente(filas)) return {{b.numero, *a.orden}, {a.numero, *b.orden}};
  // Values that cannot tell the rows apart: the shown order, with the move made, becomes 1..n.
  std::vector<std::size_t> posiciones(filas.size());
  std::iota(posiciones.begin(), posiciones.end(), std::size_t{0});
  // With three rows, seleccion 0 and Despues, the positions become 1, 0, 2. Row 1 gets 1, row 0
  // gets 2 and row 2 gets 3.
  std::swap(posiciones[seleccion], posiciones[vecino]);
  std::vector<NuevoOrden> r;
  r.reserve(filas.size());
  for (std::size_t k = 0; k < posiciones.size(); ++k)
    r.push_back({filas[posiciones[k]].numero, static_cast<std::int64_t>(k + 1)});
  return r;
}

bool mover_fila(ado::Conexion& conexion, const ListaOrdenada& lista, const std::vector<std::int64_t>& numeros,
                std::int64_t numero, Sentido sentido) {
  const std::string tabla = lista.tabla;
  const std::string clave = lista.clave;
  ado::Transaccion transaccion(conexion);
  // The values as stored now, read a few hundred rows a query; a listed row that is gone is
  // left out.
  const auto guardados = ordenes_guardados(conexion, lista, numeros);
  std::vector<FilaOrden> filas;
  std::optional<std::size_t> seleccion;
  for (std::int64_t n : numeros) {
    const auto it = guardados.find(n);
    // A row deleted since the list was shown is skipped, so the neighbour is the next row that
    // still exists.
    if (it == guardados.end()) continue;
    if (n == numero) seleccion = filas.size();
    filas.push_back({n, it->second});
  }
  // These early returns leave before confirmar, so none of the UPDATEs have run.
  if (!seleccion) return false;
  const auto plan = plan_orden(filas, *seleccion, sentido);
  if (plan.empty()) return false;
  for (const auto& cambio : plan)
    conexion.ejecutar("UPDATE " + tabla + " SET Norden = ? WHERE " + clave + " = ?",
                      {ado::Valor(cambio.orden), ado::Valor(cambio.numero)});
  // Confirmed only after every write of the plan, so the exchange or renumbering is stored whole.
  transaccion.confirmar();
  return true;
}

bool mover_en_rejilla(ado::Conexion& conexion, ado::Recordset& rs, const ListaOrdenada& lista, Sentido sentido,
                      const std::function<void()>& recargar) {
  const auto numero = numero_actual(rs);
  if (!numero) return false;
  if (!mover_fila(conexion, lista, numeros_de(rs), *numero, sentido)) return false;
  recargar();
  // The reload can change positions, so the row is found again by its number. When it is no longer
  // listed, the row recargar left current stays current.
  if (const auto fila = fila_de_numero(rs, *numero)) rs.irA(*fila);
  return true;
}

}  // namespace editor
