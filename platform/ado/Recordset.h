#pragma once
// A client-side recordset: the rows of one query held in memory with a current row, changed
// row by row and written back to the query's table with parameters. Opened on a query whose
// columns come from one table (others, such as joined or computed columns, are read only).
//
// Position: before the first row (BOF), on a row, or after the last (EOF); an empty set is
// BOF and EOF at once. After borrar() the deleted row stays current (no field can be read)
// until the next move. A change begun by asignar() or addNew() is written by update(),
// dropped by cancelUpdate(), and written before any move, as the platform's recordsets do.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ado/Conexion.h"
#include "platform/ado/Valor.h"

namespace ado {

class Recordset {
 public:
  enum class Aviso { Posicion, Filas, Cerrado };
  using Oyente = std::function<void(Aviso)>;

  Recordset() = default;
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  void abrir(const std::string& sql, Conexion& conexion, Parametros parametros = {});
  void cerrar();
  bool abierto() const { return conexion_ != nullptr; }  // State
  // Runs the same query again and stands on the first row.
  void requery();

  bool bof() const;
  bool eof() const;
  void moveFirst();
  void moveLast();
  void moveNext();
  void movePrevious();
  // Searches from the current row forwards for the first row whose column equals the value;
  // stands after the last row (EOF) when none does.
  void find(const std::string& columna, const Valor& valor);
  long recordCount() const;

  int numCampos() const;
  const std::string& nombreCampo(int indice) const;
  int indiceCampo(const std::string& nombre) const;  // Error when the set has no such field
  const Valor& campo(const std::string& nombre) const;
  const Valor& campo(int indice) const;

  // Assigns a field of the current row (begins an edit) or of the row being added.
  void asignar(const std::string& nombre, const Valor& valor);
  void asignar(int indice, const Valor& valor);
  void addNew();
  // Writes the pending change, and with it, in the same transaction, what `tambien` writes
  // through the connection after it and what `antes` reads or writes before it: all is stored
  // or nothing. That transaction holds the database's write lock from its start (unless the
  // connection is already in one), so what `antes` reads is what the change replaces. On failure
  // (of `tambien` or `antes` too) the database and the held rows are left as they were, the change
  // stays pending and the failure is thrown.
  void update(const std::function<void()>& tambien = {}, const std::function<void()>& antes = {});
  void cancelUpdate();
  bool editando() const { return editando_; }
  // Deletes the current row from the table and from the set; with `antes` and `tambien` in one
  // transaction as update() runs them.
  void borrar(const std::function<void()>& tambien = {}, const std::function<void()>& antes = {});

  // For a grid bound to the set: the rows, and the position as a row index.
  std::size_t filas() const { return filas_.size(); }
  const Valor& valorEn(std::size_t fila, int columna) const;
  // The current row's index, or -1 before the first, filas() after the last.
  long posicion() const { return pos_; }
  void irA(long fila);

  int suscribir(Oyente oyente);
  void anular(int ficha);

 private:
  struct Columna {
    std::string nombre;
    std::string origen;  // the table's column, empty when read only
  };
  bool vaciar();  // closes without telling; false when it was closed
  void comprobarAbierto() const;
  void comprobarFilaActual() const;
  void cargar();
  void escribirPendiente();
  std::vector<Valor>& filaEditada();
  void avisar(Aviso aviso);
  void mover(long pos);
  void cambiarUnaFila(const std::string& sql, const Parametros& parametros, const char* siNoUna);
  // Runs `cambio` between `antes` and `tambien` in one transaction (see update()).
  void enUnaTransaccion(const std::function<void()>& antes, const std::function<void()>& cambio,
                        const std::function<void()>& tambien);
  // Writes the pending change to the table; the row as stored when it was added.
  std::vector<Valor> escribirFila();
  std::string condicionFila(const std::vector<Valor>& fila, Parametros& parametros) const;

  Conexion* conexion_ = nullptr;
  std::string sql_;
  Parametros parametros_;
  std::string tabla_;
  std::vector<Columna> columnas_;
  std::vector<int> clave_;  // indices of the table's key columns, empty when not selected
  std::vector<std::vector<Valor>> filas_;
  long pos_ = -1;
  bool actualBorrada_ = false;
  bool editando_ = false;
  bool anadiendo_ = false;
  std::vector<Valor> edicion_;
  std::vector<bool> cambiados_;
  std::map<int, Oyente> oyentes_;
  int siguienteFicha_ = 1;
};

}  // namespace ado
