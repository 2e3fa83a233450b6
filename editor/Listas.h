#pragma once
// The lists of the editor's windows: recordsets bound to grids, whose column 0 is the number
// of the row (its key) and whose current row is the list's selection.
#include <cstdint>
#include <optional>
#include <vector>

namespace ado {
class Recordset;
}

namespace editor {

// The number of the current row; nothing when the list is closed, has no current row, or its
// current row was just deleted.
std::optional<std::int64_t> numero_actual(const ado::Recordset& rs);
// The position of the row with that number; nothing when the list does not hold it.
std::optional<long> fila_de_numero(const ado::Recordset& rs, std::int64_t numero);
// The numbers of every row in the list's order.
std::vector<std::int64_t> numeros_de(const ado::Recordset& rs);

}  // namespace editor
