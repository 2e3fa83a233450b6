/*
 * Loads a query's rows, column names and the table each column comes from into memory, then serves
 * moves, reads and edits on that copy. Edits gather in a buffer (edicion_ and cambiados_).
 * update() turns that buffer into an INSERT, or into an UPDATE matched to the held row by key or
 * by all of its table columns; borrar() deletes the same way. Each write runs inside a savepoint
 * that undoes it unless exactly one row changed, and the held rows change only after the write
 * succeeds. Each load, write and move is announced to the subscribed listeners after the state has
 * changed.
 */
#include "platform/ado/Recordset.h"

#include <sqlite3.h>

#include <algorithm>

#include "platform/ado/Error.h"

namespace ado {
namespace {

const char* const kSinFilaActual =
    "Either BOF or EOF is true, or the current row has been deleted; the operation needs a current row.";

// Quotes a table or column name for SQL, doubling any double quote inside it: a"b becomes "a""b".
std::string nombreSql(const std::string& nombre) {
  std::string r = "\"";
  for (char c : nombre) {
    r += c;
    if (c == '"') r += '"';
  }
  return r + '"';
}

}  // namespace

void Recordset::abrir(const std::string& sql, Conexion& conexion, Parametros parametros) {
  conexion.nativa();  // a closed connection fails here, before anything changes
  // A set opened again tells its listeners of the new rows only (a grid keeps its columns).
  const bool estabaAbierto = vaciar();
  sql_ = sql;
  parametros_ = std::move(parametros);
  conexion_ = &conexion;
  try {
    cargar();
  } catch (...) {
    conexion_ = nullptr;
    if (estabaAbierto) avisar(Aviso::Cerrado);
    throw;
  }
}

bool Recordset::vaciar() {
  // The edit buffers are not cleared here; with editando_ false they are never read, and asignar()
  // or addNew() reassign them before use.
  if (!conexion_) return false;
  conexion_ = nullptr;
  filas_.clear();
  columnas_.clear();
  clave_.clear();
  pos_ = -1;
  actualBorrada_ = editando_ = anadiendo_ = false;
  return true;
}

void Recordset::cerrar() {
  if (vaciar()) avisar(Aviso::Cerrado);
}

void Recordset::requery() {
  comprobarAbierto();
  // The pending change is dropped, not written, even when the load then fails; the held rows and
  // position survive a failed load because cargar() assigns its members only after every read.
  editando_ = anadiendo_ = false;
  cargar();
}

void Recordset::cargar() {
  sqlite3* db = conexion_->nativa();
  Sentencia s(db, sql_, parametros_);
  std::vector<Columna> columnas;
  std::string tabla;
  // The table is the first one any column names; only columns of that table get an origin, so
  // joined columns and expressions (which SQLite gives no table for) stay read only.
  for (int i = 0; i < s.columnas(); ++i) {
    const char* t = sqlite3_column_table_name(s.nativa(), i);
    const char* o = sqlite3_column_origin_name(s.nativa(), i);
    if (t && tabla.empty()) tabla = t;
    columnas.push_back({sqlite3_column_name(s.nativa(), i), (t && o && tabla == t) ? o : ""});
  }
  std::vector<std::vector<Valor>> filas;
  while (s.paso()) {
    std::vector<Valor> fila;
    for (int i = 0; i < s.columnas(); ++i) fila.push_back(s.valor(i));
    filas.push_back(std::move(fila));
  }
  std::vector<int> clave;
  if (!tabla.empty()) {
    Sentencia info(db, "PRAGMA table_info(" + nombreSql(tabla) + ")", {});
    while (info.paso()) {
      if (info.valor(5).entero() == 0) continue;
      const std::string nombre = info.valor(1).texto();
      auto it = std::find_if(columnas.begin(), columnas.end(), [&](const Columna& c) { return c.origen == nombre; });
      if (it == columnas.end()) {
        clave.clear();
        break;
      }
      clave.push_back(static_cast<int>(it - columnas.begin()));
    }
  }
  tabla_ = std::move(tabla);
  columnas_ = std::move(columnas);
  filas_ = std::move(filas);
  clave_ = std::move(clave);
  pos_ = filas_.empty() ? -1 : 0;
  actualBorrada_ = false;
  avisar(Aviso::Filas);
}

void Recordset::comprobarAbierto() const {
  if (!conexion_) throw Error("Operation is not allowed when the object is closed.", SQLITE_MISUSE);
}

void Recordset::comprobarFilaActual() const {
  comprobarAbierto();
  if (actualBorrada_ || pos_ < 0 || pos_ >= static_cast<long>(filas_.size())) throw Error(kSinFilaActual, SQLITE_NOTFOUND);
}

bool Recordset::bof() const {
  comprobarAbierto();
  // After borrar() both bof() and eof() are false, since the deleted row is still current.
  return !actualBorrada_ && (filas_.empty() || pos_ < 0);
}

bool Recordset::eof() const {
  comprobarAbierto();
  return !actualBorrada_ && (filas_.empty() || pos_ >= static_cast<long>(filas_.size()));
}

void Recordset::mover(long pos) {
  // Clamped to -1..filas_.size(): with 3 rows, mover(7) gives 3 (EOF), and moveLast() on an empty
  // set asks for -1 (BOF). Every call ends the deleted-row state and notifies Posicion, even when
  // pos_ did not change.
  pos_ = std::clamp<long>(pos, -1, static_cast<long>(filas_.size()));
  actualBorrada_ = false;
  avisar(Aviso::Posicion);
}

void Recordset::moveFirst() {
  comprobarAbierto();
  // A pending change is written before the move; if writing throws, the position stays where it
  // was.
  escribirPendiente();
  mover(filas_.empty() ? -1 : 0);
}

void Recordset::moveLast() {
  comprobarAbierto();
  escribirPendiente();
  mover(static_cast<long>(filas_.size()) - 1);
}

void Recordset::moveNext() {
  comprobarAbierto();
  if (!actualBorrada_ && eof()) throw Error(kSinFilaActual, SQLITE_NOTFOUND);
  escribirPendiente();
  // Erasing the deleted row moved the next one into its index, so staying on pos_ reaches it: with
  // rows 0 to 4 and row 2 deleted, the old row 3 now sits at 2.
  mover(actualBorrada_ ? pos_ : pos_ + 1);
}

void Recordset::movePrevious() {
  comprobarAbierto();
  if (!actualBorrada_ && bof()) throw Error(kSinFilaActual, SQLITE_NOTFOUND);
  escribirPendiente();
  // From a deleted row, the row before it is still at pos_ - 1.
  mover(pos_ - 1);
}

void Recordset::irA(long fila) {
  comprobarAbierto();
  // Asking for the current row neither writes a pending change nor notifies listeners.
  if (fila == pos_ && !actualBorrada_) return;
  escribirPendiente();
  mover(fila);
}

void Recordset::find(const std::string& columna, const Valor& valor) {
  comprobarAbierto();
  // The column is looked up before writing, so an unknown name throws with the change still
  // pending.
  const int c = indiceCampo(columna);
  escribirPendiente();
  // The search includes the current row, so a repeated find() stays on its match; from BOF it
  // starts at row 0, and from EOF it finds nothing and stays there.
  long i = std::max<long>(pos_, 0);
  while (i < static_cast<long>(filas_.size()) && !igualesParaBuscar(filas_[static_cast<std::size_t>(i)][c], valor)) ++i;
  mover(i);
}

long Recordset::recordCount() const {
  comprobarAbierto();
  return static_cast<long>(filas_.size());
}

int Recordset::numCampos() const {
  comprobarAbierto();
  return static_cast<int>(columnas_.size());
}

const std::string& Recordset::nombreCampo(int indice) const {
  if (indice < 0 || indice >= numCampos()) throw Error("Item cannot be found in the collection.");
  return columnas_[static_cast<std::size_t>(indice)].nombre;
}

int Recordset::indiceCampo(const std::string& nombre) const {
  comprobarAbierto();
  for (std::size_t i = 0; i < columnas_.size(); ++i)
    if (columnas_[i].nombre == nombre) return static_cast<int>(i);
  throw Error("Item cannot be found in the collection: " + nombre);
}

const Valor& Recordset::campo(const std::string& nombre) const { return campo(indiceCampo(nombre)); }

const Valor& Recordset::campo(int indice) const {
  // Checks that the set is open and the index valid before either branch.
  nombreCampo(indice);
  // During an edit or an addNew() the buffer is read, so assigned values show before update().
  if (editando_) return edicion_[static_cast<std::size_t>(indice)];
  comprobarFilaActual();
  return filas_[static_cast<std::size_t>(pos_)][static_cast<std::size_t>(indice)];
}

const Valor& Recordset::valorEn(std::size_t fila, int columna) const {
  // Reads held rows by index, ignoring the current row, any pending edit and the deleted-row
  // state.
  nombreCampo(columna);
  if (fila >= filas_.size()) throw Error(kSinFilaActual, SQLITE_NOTFOUND);
  return filas_[fila][static_cast<std::size_t>(columna)];
}

void Recordset::asignar(const std::string& nombre, const Valor& valor) { asignar(indiceCampo(nombre), valor); }

void Recordset::asignar(int indice, const Valor& valor) {
  nombreCampo(indice);
  // Columns with no origin in the table cannot be assigned.
  if (columnas_[static_cast<std::size_t>(indice)].origen.empty())
    throw Error("Field '" + columnas_[static_cast<std::size_t>(indice)].nombre + "' cannot be updated.");
  // The first assignment copies the current row into the buffer; later ones, and those after
  // addNew(), only change it. cambiados_ marks which columns will be written.
  if (!editando_) {
    comprobarFilaActual();
    edicion_ = filas_[static_cast<std::size_t>(pos_)];
    cambiados_.assign(columnas_.size(), false);
    editando_ = true;
  }
  edicion_[static_cast<std::size_t>(indice)] = valor;
  cambiados_[static_cast<std::size_t>(indice)] = true;
}

void Recordset::addNew() {
  comprobarAbierto();
  // tabla_ is empty when no column came from a table.
  if (tabla_.empty()) throw Error("The recordset cannot be updated.");
  escribirPendiente();
  // A new row starts all null with no column marked.
  edicion_.assign(columnas_.size(), Valor());
  cambiados_.assign(columnas_.size(), false);
  editando_ = anadiendo_ = true;
}

void Recordset::cancelUpdate() {
  comprobarAbierto();
  editando_ = anadiendo_ = false;
  edicion_.clear();
  cambiados_.clear();
}

void Recordset::escribirPendiente() {
  if (editando_) update();
}

std::string Recordset::condicionFila(const std::vector<Valor>& fila, Parametros& parametros) const {
  std::string condicion;
  auto anadir = [&](std::size_t i, const char* operador) {
    if (!condicion.empty()) condicion += " AND ";
    // Parameters are appended in the order their placeholders appear, after any the caller already
    // pushed (the SET values of an UPDATE).
    condicion += nombreSql(columnas_[i].origen) + operador + "?";
    parametros.push_back(fila[i]);
  };
  // With the key, equality; without it, IS on every table column, so a NULL in the held row
  // matches a NULL in the table where = would match nothing.
  if (!clave_.empty()) {
    for (int i : clave_) anadir(static_cast<std::size_t>(i), " = ");
  } else {
    for (std::size_t i = 0; i < columnas_.size(); ++i)
      if (!columnas_[i].origen.empty()) anadir(i, " IS ");
  }
  return condicion;
}

std::vector<Valor> Recordset::escribirFila() {
  sqlite3* db = conexion_->nativa();
  std::vector<std::size_t> cambiados;
  for (std::size_t i = 0; i < columnas_.size(); ++i)
    if (cambiados_[i]) cambiados.push_back(i);
  Parametros parametros;
  if (anadiendo_) {
    std::string nombres, marcas;
    // Only assigned columns are named, so the rest take the table's defaults; with none assigned
    // the row is inserted with DEFAULT VALUES.
    for (std::size_t i : cambiados) {
      nombres += (nombres.empty() ? "" : ", ") + nombreSql(columnas_[i].origen);
      marcas += marcas.empty() ? "?" : ", ?";
      parametros.push_back(edicion_[i]);
    }
    const std::string sql = "INSERT INTO " + nombreSql(tabla_) +
                            (cambiados.empty() ? " DEFAULT VALUES" : " (" + nombres + ") VALUES (" + marcas + ")");
    conexion_->ejecutar(sql, parametros);
    // Read the stored row back, so defaults and conversions of the table show.
    std::string lista;
    // Read-only columns are selected as NULL so the result's columns line up with columns_ by
    // index.
    for (const auto& c : columnas_) lista += (lista.empty() ? "" : ", ") + (c.origen.empty() ? "NULL" : nombreSql(c.origen));
    Sentencia s(db, "SELECT " + lista + " FROM " + nombreSql(tabla_) + " WHERE rowid = ?",
                {Valor(static_cast<std::int64_t>(sqlite3_last_insert_rowid(db)))});
    std::vector<Valor> fila = edicion_;
    // If no row is found by the last insert rowid, the buffer is returned as it was; read-only
    // columns keep their buffered values in any case.
    if (s.paso())
      for (std::size_t i = 0; i < columnas_.size(); ++i)
        if (!columnas_[i].origen.empty()) fila[i] = s.valor(static_cast<int>(i));
    return fila;
  }
  if (!cambiados.empty()) {
    std::string asignaciones;
    for (std::size_t i : cambiados) {
      asignaciones += (asignaciones.empty() ? "" : ", ") + nombreSql(columnas_[i].origen) + " = ?";
      parametros.push_back(edicion_[i]);
    }
    // The held row, not the edited one, builds the WHERE, so the table row must still hold the
    // values that were read.
    const std::string condicion = condicionFila(filas_[static_cast<std::size_t>(pos_)], parametros);
    cambiarUnaFila("UPDATE " + nombreSql(tabla_) + " SET " + asignaciones + " WHERE " + condicion, parametros,
                   "The row to update could not be told apart: it was changed or deleted since it was read, or "
                   "another row holds the same values.");
  }
  return edicion_;
}

void Recordset::enUnaTransaccion(const std::function<void()>& antes, const std::function<void()>& cambio,
                                 const std::function<void()>& tambien) {
  // With neither extra callback the change runs alone, still guarded by the savepoint of
  // cambiarUnaFila().
  if (!antes && !tambien) return cambio();
  // Inside a transaction of the caller, a savepoint of it; else a transaction of its own that
  // takes the write lock at once.
  const bool propia = !conexion_->enTransaccion();
  conexion_->ejecutarGuion(propia ? "BEGIN IMMEDIATE;" : "SAVEPOINT updateRecordset;");
  try {
    if (antes) antes();
    cambio();
    if (tambien) tambien();
    conexion_->ejecutarGuion(propia ? "COMMIT;" : "RELEASE updateRecordset;");
  } catch (...) {
    try {
      // Rolled back only while a transaction is still open, since a failure may have ended it
      // already.
      if (conexion_->enTransaccion())
        conexion_->ejecutarGuion(propia ? "ROLLBACK;" : "ROLLBACK TO updateRecordset; RELEASE updateRecordset;");
    } catch (const Error&) {
      // The failure that is thrown tells what went wrong; nothing was stored.
    }
    throw;
  }
}

void Recordset::update(const std::function<void()>& tambien, const std::function<void()>& antes) {
  comprobarAbierto();
  if (!editando_) return;
  std::vector<Valor> fila;
  // If this throws, the lines below are skipped: the edit stays pending and filas_ is untouched.
  enUnaTransaccion(antes, [&] { fila = escribirFila(); }, tambien);
  // Only what is stored changes the held rows.
  if (anadiendo_) {
    // A new row goes at the end and becomes current, whatever order the query had.
    filas_.push_back(std::move(fila));
    pos_ = static_cast<long>(filas_.size()) - 1;
  } else {
    filas_[static_cast<std::size_t>(pos_)] = std::move(fila);
  }
  editando_ = anadiendo_ = false;
  edicion_.clear();
  cambiados_.clear();
  // Listeners hear Filas, not Posicion, even when an addition moved the position.
  avisar(Aviso::Filas);
}

void Recordset::cambiarUnaFila(const std::string& sql, const Parametros& parametros, const char* siNoUna) {
  // A statement that would change no row or several is undone, so the table keeps its rows.
  conexion_->ejecutarGuion("SAVEPOINT filaRecordset;");
  int cambiadas = 0;
  try {
    cambiadas = conexion_->ejecutar(sql, parametros);
  } catch (...) {
    conexion_->ejecutarGuion("ROLLBACK TO filaRecordset; RELEASE filaRecordset;");
    throw;
  }
  // For example, matching by all columns when two rows hold the same values changes 2 rows; that
  // is undone and reported with siNoUna.
  if (cambiadas != 1) {
    conexion_->ejecutarGuion("ROLLBACK TO filaRecordset; RELEASE filaRecordset;");
    throw Error(siNoUna, SQLITE_NOTFOUND);
  }
  conexion_->ejecutarGuion("RELEASE filaRecordset;");
}

void Recordset::borrar(const std::function<void()>& tambien, const std::function<void()>& antes) {
  comprobarAbierto();
  // While adding, deleting only drops the unsaved new row; nothing is sent to the table.
  if (anadiendo_) {
    cancelUpdate();
    return;
  }
  comprobarFilaActual();
  if (tabla_.empty()) throw Error("The recordset cannot be updated.");
  // A pending edit of the current row is dropped, not written, before the delete.
  cancelUpdate();
  Parametros parametros;
  const std::string condicion = condicionFila(filas_[static_cast<std::size_t>(pos_)], parametros);
  enUnaTransaccion(
      antes,
      [&] {
        cambiarUnaFila("DELETE FROM " + nombreSql(tabla_) + " WHERE " + condicion, parametros,
                       "The row to delete could not be told apart: it was changed or deleted since it was read, or "
                       "another row holds the same values.");
      },
      tambien);
  // Reached only after the delete is stored: the following row slides into pos_, and the deleted
  // one stays current until the next move.
  filas_.erase(filas_.begin() + pos_);
  actualBorrada_ = true;
  avisar(Aviso::Filas);
}

int Recordset::suscribir(Oyente oyente) {
  // Tokens start at 1 and only grow, so none is reused; anular() with an unknown token does
  // nothing.
  oyentes_.emplace(siguienteFicha_, std::move(oyente));
  return siguienteFicha_++;
}

void Recordset::anular(int ficha) { oyentes_.erase(ficha); }

void Recordset::avisar(Aviso aviso) {
  // Listeners run on a copy, in token order, so one may subscribe or unsubscribe during the
  // notice; a listener removed meanwhile is still called this time.
  const auto copia = oyentes_;
  for (const auto& [ficha, oyente] : copia) oyente(aviso);
}

}  // namespace ado
