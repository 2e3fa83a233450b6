#pragma once
// Display order: every list of the editor is shown by its rows' `Norden` ascending, and a spin
// button beside it moves the selected row one place by exchanging its value with the
// neighbour's. One move is one transaction; a list whose shown values do not rise strictly
// (equal neighbours, empty values) is first renumbered 1, 2, 3, ... in its shown order so that
// the move always takes effect.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/ado/Conexion.h"

namespace ado {
class Recordset;
}

namespace editor {

// SpinUp moves the row one place later (towards the end of the list, down in a grid);
// SpinDown one place earlier.
enum class Sentido { Despues, Antes };

// A table with a display order: its name and its key column.
struct ListaOrdenada {
  const char* tabla;
  const char* clave;
};
inline constexpr ListaOrdenada kOrdenFamilias{"estructuraCatalogo", "Nfamilia"};
inline constexpr ListaOrdenada kOrdenArticulos{"articulos", "Narticul"};
inline constexpr ListaOrdenada kOrdenDocumentos{"documentos", "Ndocumen"};
inline constexpr ListaOrdenada kOrdenSecciones{"seccionesCatalogo", "Nseccion"};
inline constexpr ListaOrdenada kOrdenContenidos{"contenidoSecciones", "Nconteni"};

// One row of a list as shown: its number and its order value (none when the field is empty).
struct FilaOrden {
  std::int64_t numero;
  std::optional<std::int64_t> orden;
};
// One value to write.
struct NuevoOrden {
  std::int64_t numero;
  std::int64_t orden;
  friend bool operator==(const NuevoOrden&, const NuevoOrden&) = default;
};

// The writes that move row `seleccion` of `filas` (in shown order) one place: none when it
// has no neighbour that way; the two exchanged values when the shown values rise strictly;
// else every row renumbered from 1 in the new order.
std::vector<NuevoOrden> plan_orden(const std::vector<FilaOrden>& filas, std::size_t seleccion, Sentido sentido);

// Moves the row numbered `numero` one place in the list whose rows are `numeros` in shown
// order: reads their stored order values, writes the plan in one transaction. False when
// nothing moved (the row is not listed or has no neighbour that way). Throws on failure, with
// nothing written.
bool mover_fila(ado::Conexion& conexion, const ListaOrdenada& lista, const std::vector<std::int64_t>& numeros,
                std::int64_t numero, Sentido sentido);

// The spin-button press on a list bound to a recordset whose column 0 is the key: moves the
// current row, runs `recargar` (which reopens the recordset), and makes the moved row current
// again, found by its number. Nothing happens without a current row or a neighbour. True when
// the row moved.
bool mover_en_rejilla(ado::Conexion& conexion, ado::Recordset& rs, const ListaOrdenada& lista, Sentido sentido,
                      const std::function<void()>& recargar);

}  // namespace editor
