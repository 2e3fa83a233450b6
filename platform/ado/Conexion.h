#pragma once
// The database connection: one encrypted database file, statements with parameters only.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/Valor.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ado {

using Parametros = std::vector<Valor>;

class Conexion {
 public:
  enum class Modo { LecturaEscritura, Crear };

  Conexion();
  ~Conexion();
  Conexion(const Conexion&) = delete;
  Conexion& operator=(const Conexion&) = delete;

  // Opens the file with its password and switches on the relations between tables. A lock of
  // another connection (another editor on the same database) is waited for a few seconds
  // before a statement gives up as busy. A file the system lets this process read but not write
  // is opened for reading, in write-ahead log mode too: with the log as a run that ended left it.
  // Throws Error with a description that never holds the password: a missing file, a wrong
  // password, a file that is no database or an empty one (a database file is never empty). A
  // write-ahead log beside the file that is not shown to be its own is kept aside unapplied
  // (LogAjeno, see Vinculo.h). With Modo::Crear a missing file is created empty.
  void abrir(const std::filesystem::path& archivo, const std::string& clave,
             Modo modo = Modo::LecturaEscritura);
  void cerrar();
  bool abierta() const { return db_ != nullptr; }
  // Whether the open database can only be read, and the system's error number telling why (0
  // when unknown).
  bool soloLectura() const;
  int causaSoloLectura() const;

  // How long a statement waits for another connection's lock before it gives up as busy (a
  // few seconds unless set; kept for this connection across reopenings).
  void esperaBloqueo(std::chrono::milliseconds espera);
  std::chrono::milliseconds esperaBloqueo() const { return espera_; }

  // Runs one statement; returns the number of rows it changed.
  int ejecutar(const std::string& sql, const Parametros& parametros = {});
  // Runs several statements without parameters (a schema file).
  void ejecutarGuion(const std::string& sql);

  // Whether a transaction is open (the database does not commit each statement by itself).
  // A failure that rolls a transaction back whole ends it.
  bool enTransaccion() const;

  // The handle for the recordsets of this layer; Error when the connection is closed.
  sqlite3* nativa() const;

 private:
  // Opens `nombre` (a path, or an address in the engine's URI form with its flag) with `flags` and
  // the password, and reads its schema. Throws Error. `soloLectura`, when given, tells whether
  // the engine opened the file for reading only, the opening failed or not.
  void abrirCon(const std::string& nombre, int flags, const std::string& clave, bool* soloLectura = nullptr);

  // Before and after each commit: the record of which log is written over the file (Vinculo.h).
  static int alIrAConfirmar(void* conexion);
  static int alConfirmar(void* conexion, sqlite3* db, const char* nombre, int marcos);

  sqlite3* db_ = nullptr;
  std::chrono::milliseconds espera_;
  std::filesystem::path archivo_;  // the database file of a connection that writes, else empty
};

// A change of several rows that either happens whole or not at all: rolled back when the
// object goes before confirmar(). A deferred one takes the database's write lock at its first
// write; an immediate one at once, so that what it reads stays so until it is confirmed (no
// other connection writes meanwhile). SinEsperar is an immediate one that never waits for
// another connection: when one holds the write lock it fails at once as busy (Error::bloqueo()),
// and so does its confirmation when a reader keeps the commit back (then nothing is stored and
// the transaction is rolled back when the object goes); the statements in between wait as usual.
class Transaccion {
 public:
  enum class Modo { Diferida, Inmediata, SinEsperar };
  explicit Transaccion(Conexion& conexion, Modo modo = Modo::Diferida);
  ~Transaccion();
  Transaccion(const Transaccion&) = delete;
  Transaccion& operator=(const Transaccion&) = delete;
  void confirmar();

 private:
  Conexion& conexion_;
  Modo modo_;
  bool abierta_ = true;
};

// A prepared statement with its parameters bound. Read-only readers that run one query many
// times (once per family, say) prepare it once and run it again with new parameters.
class Sentencia {
 public:
  // With `prestados`, the caller keeps `parametros` alive until the statement goes, and their
  // texts are bound without a copy (a text can be as large as an imported file).
  Sentencia(sqlite3* db, const std::string& sql, const Parametros& parametros, bool prestados = false);
  Sentencia(Conexion& conexion, const std::string& sql, const Parametros& parametros = {})
      : Sentencia(conexion.nativa(), sql, parametros) {}
  ~Sentencia();
  Sentencia(const Sentencia&) = delete;
  Sentencia& operator=(const Sentencia&) = delete;
  // Steps once: true while a row is ready.
  bool paso();
  // Starts the statement again from its first row with these parameters.
  void reiniciar(const Parametros& parametros);
  int columnas() const;
  Valor valor(int columna) const;
  // A column of the current row without a copy: NULL or not, and its text (UTF-8; numbers in
  // their plain form), valid until the next step.
  bool esNulo(int columna) const;
  std::string_view texto(int columna) const;
  std::int64_t entero(int columna) const;
  sqlite3_stmt* nativa() const { return st_; }

 private:
  void enlazar(const Parametros& parametros, bool prestados = false);

  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  mutable std::vector<std::string> apoyo_;  // the texts of number columns
};

// Whether nothing on any computer can change the files of the device `mayor`:`menor`, by the
// mount table `mountinfo` (the form of /proc/self/mountinfo): its file system itself is read-only
// (not merely one mount of it) and its data is this computer's own (a block device or memory), not
// a share another computer may write.
bool nadie_escribe(std::string_view mountinfo, unsigned mayor, unsigned menor);

// The description of the connection's last failure.
std::string descripcionError(sqlite3* db);

}  // namespace ado
