/*
 * Reads the key column of a list's recordset. Column 0 of each row holds that row's number. The
 * current row's number, the position of a given number and the list of all numbers are each read
 * from that column.
 */
#include "editor/Listas.h"

#include <exception>

#include "platform/ado/Recordset.h"

namespace editor {

std::optional<std::int64_t> numero_actual(const ado::Recordset& rs) {
  // bof or eof means the recordset stands on no row.
  if (!rs.abierto() || rs.bof() || rs.eof()) return std::nullopt;
  try {
    return rs.campo(0).entero();
  } catch (const std::exception&) {
    return std::nullopt;  // the current row was deleted
  }
}

std::optional<long> fila_de_numero(const ado::Recordset& rs, std::int64_t numero) {
  if (!rs.abierto()) return std::nullopt;
  for (std::size_t i = 0; i < rs.filas(); ++i) {
    const ado::Valor& v = rs.valorEn(i, 0);
    // Null keys are skipped; the scan returns the first row whose number matches.
    if (!v.esNulo() && v.entero() == numero) return static_cast<long>(i);
  }
  return std::nullopt;
}

std::vector<std::int64_t> numeros_de(const ado::Recordset& rs) {
  std::vector<std::int64_t> r;
  if (!rs.abierto()) return r;
  r.reserve(rs.filas());
  for (std::size_t i = 0; i < rs.filas(); ++i) r.push_back(rs.valorEn(i, 0).entero());
  return r;
}

}  // namespace editor
