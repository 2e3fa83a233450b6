#include "platform/ado/Conexion.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/ado/Error.h"
#include "platform/ado/Vinculo.h"

namespace ado {

std::string descripcionError(sqlite3* db) {
  const char* m = db ? sqlite3_errmsg(db) : nullptr;
  return m ? m : "Unknown database error";
}

namespace {

// How long a statement waits for another connection's lock, unless set.
constexpr std::chrono::milliseconds kEsperaBloqueo{5000};

// Why the database file of `db`, which exists, cannot be written: the system's error number
// for writing the file, or for making its journal beside it; 0 when both may be written.
int causaSinEscritura(sqlite3* db) {
  const char* nombre = sqlite3_db_filename(db, "main");
  if (!nombre || !*nombre || ::access(nombre, F_OK) != 0) return 0;
  if (::access(nombre, W_OK) != 0) return errno;
  const std::filesystem::path carpeta = std::filesystem::path(nombre).parent_path();
  if (::access(carpeta.empty() ? "." : carpeta.c_str(), W_OK | X_OK) != 0) return errno;
  return 0;
}

// The engine's last failure on `db`, with its result code and the system's error number. A
// database the engine could open for reading only refuses writes with no system error of its
// own, and one whose journal cannot be made beside it with a stale one: the cause is looked up.
Error errorDe(sqlite3* db, const std::string& descripcion) {
  if (!db) return Error(descripcion, SQLITE_NOMEM);
  const int codigo = sqlite3_extended_errcode(db);
  int sistema = sqlite3_system_errno(db);
  const bool soloLectura = (codigo & 0xff) == SQLITE_READONLY && codigo != SQLITE_READONLY_DBMOVED;
  if (soloLectura || (codigo & 0xff) == SQLITE_CANTOPEN)
    if (const int causa = causaSinEscritura(db)) sistema = causa;
  return Error(descripcion, codigo, sistema);
}

Error errorDe(sqlite3* db) { return errorDe(db, descripcionError(db)); }

// The file's address in the engine's URI form with `parametros`: every byte of the path but
// letters, digits, "-._~" and "/" escaped, so that no "?", "#" or "%" of a folder's name is read as
// part of the form.
std::string uriDe(const std::filesystem::path& archivo, const char* parametros) {
  static constexpr char kCifras[] = "0123456789ABCDEF";
  std::string r = "file:";
  for (const unsigned char c : archivo.string()) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      r += static_cast<char>(c);
    } else {
      r += '%';
      r += kCifras[c >> 4];
      r += kCifras[c & 0xf];
    }
  }
  return r + "?" + parametros;
}

// Whether the file `archivo` is missing or empty (an error reading it counts as neither).
bool vacio(const std::filesystem::path& archivo) {
  std::error_code ec;
  if (!std::filesystem::exists(archivo, ec)) return !ec;
  return std::filesystem::file_size(archivo, ec) == 0 && !ec;
}

// Whether nothing can change `archivo` while it is read, by the system's mount table.
bool nadieEscribe(const std::filesystem::path& archivo) {
  struct stat st {};
  if (::stat(archivo.c_str(), &st) != 0) return false;
  std::ifstream f("/proc/self/mountinfo");
  const std::string tabla((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return nadie_escribe(tabla, major(st.st_dev), minor(st.st_dev));
}

// The ways to read a database in write-ahead log mode that the system lets this process read but
// not write (a read-only mount), where the engine cannot make the log's index beside it: with the
// index a run left (one still writing, or one killed), read through it as the engine reads any
// log, another writer's changes included. The file alone, without locks or any look at a log, only
// where nothing can write it (a read-only mount of a share may be written by another computer);
// and then only with neither a log nor a rollback journal holding anything (after a clean close
// the file holds every committed row).
std::vector<std::string> lecturasSinEscritura(const std::filesystem::path& archivo) {
  std::vector<std::string> r;
  std::error_code ec;
  if (std::filesystem::exists(archivo.string() + "-shm", ec)) r.push_back(uriDe(archivo, "readonly_shm=1"));
  if (vacio(archivo.string() + "-wal") && vacio(archivo.string() + "-journal") && nadieEscribe(archivo))
    r.push_back(uriDe(archivo, "immutable=1"));
  return r;
}

}  // namespace

bool nadie_escribe(std::string_view mountinfo, unsigned mayor, unsigned menor) {
  const std::string dispositivo = std::to_string(mayor) + ":" + std::to_string(menor);
  while (!mountinfo.empty()) {
    const std::size_t fin = mountinfo.find('\n');
    const std::string_view linea = mountinfo.substr(0, fin);
    mountinfo = fin == std::string_view::npos ? std::string_view() : mountinfo.substr(fin + 1);
    // "id parent major:minor root point options [optional...] - type source super-options"
    std::vector<std::string_view> campos;
    for (std::size_t i = 0; i < linea.size();) {
      const std::size_t j = std::min(linea.find(' ', i), linea.size());
      if (j > i) campos.push_back(linea.substr(i, j - i));
      i = j + 1;
    }
    if (campos.size() < 3 || campos[2] != dispositivo) continue;
    std::size_t guion = 6;
    while (guion < campos.size() && campos[guion] != "-") ++guion;
    if (guion + 3 >= campos.size()) return false;
    const std::string_view tipo = campos[guion + 1];
    const std::string super = "," + std::string(campos[guion + 3]) + ",";
    const bool propio = tipo == "tmpfs" || tipo == "ramfs" || (mayor != 0 && tipo != "gfs2" && tipo != "ocfs2");
    // Every mount of one device shares its file system: the first line tells.
    return propio && super.find(",ro,") != std::string::npos;
  }
  return false;
}

Conexion::Conexion() : espera_(kEsperaBloqueo) {}

void Conexion::esperaBloqueo(std::chrono::milliseconds espera) {
  espera_ = espera;
  if (db_) sqlite3_busy_timeout(db_, static_cast<int>(espera_.count()));
}
Conexion::~Conexion() { cerrar(); }

void Conexion::abrir(const std::filesystem::path& archivo, const std::string& clave, Modo modo) {
  cerrar();
  std::error_code ec;
  if (modo == Modo::LecturaEscritura && !std::filesystem::is_regular_file(archivo, ec))
    throw Error("Could not find file '" + archivo.string() + "'.", SQLITE_CANTOPEN, ec ? ec.value() : ENOENT);
  // The engine would take an empty file for a new database and write one in its place.
  if (modo == Modo::LecturaEscritura && std::filesystem::file_size(archivo, ec) == 0 && !ec)
    throw Error("The database file is empty: '" + archivo.string() + "'", SQLITE_CORRUPT);
  if (std::filesystem::exists(archivo, ec)) comprobar_log(archivo, true);
  const int flags = SQLITE_OPEN_READWRITE | (modo == Modo::Crear ? SQLITE_OPEN_CREATE : 0);
  bool soloLectura = false;
  try {
    abrirCon(archivo.string(), flags, clave, &soloLectura);
  } catch (const Error& error) {
    // Opened for reading only, it could not be read: a database in write-ahead log mode on a
    // file system that cannot be written is read as the log beside it allows; else the first
    // failure is the one told.
    if (!soloLectura || (error.codigo() & 0xff) != SQLITE_CANTOPEN) throw;
    for (const std::string& uri : lecturasSinEscritura(archivo)) {
      try {
        abrirCon(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, clave);
        return;
      } catch (const Error&) {
        // The next way, if any.
      }
    }
    throw;
  }
}

void Conexion::abrirCon(const std::string& nombre, int flags, const std::string& clave, bool* soloLectura) {
  sqlite3* db = nullptr;
  const int abierta = sqlite3_open_v2(nombre.c_str(), &db, flags, nullptr);
  if (soloLectura) *soloLectura = db && sqlite3_db_readonly(db, "main") == 1;
  if (abierta != SQLITE_OK) {
    const Error error = errorDe(db, descripcionError(db) + ": '" + nombre + "'");
    sqlite3_close(db);
    throw error;
  }
  db_ = db;
  try {
    if (sqlite3_key(db_, clave.data(), static_cast<int>(clave.size())) != SQLITE_OK) throw errorDe(db_);
    sqlite3_busy_timeout(db_, static_cast<int>(espera_.count()));
    // Reading the schema is what tells a wrong password or a file that is no database.
    ejecutarGuion("SELECT count(*) FROM sqlite_master;");
    ejecutarGuion("PRAGMA foreign_keys = ON; PRAGMA recursive_triggers = ON;");
  } catch (...) {
    cerrar();
    throw;
  }
  // A connection that writes records its log; the hook after each commit takes the place of the
  // engine's own checkpoints, which would change the file unrecorded.
  if (sqlite3_db_readonly(db_, "main") == 0) {
    archivo_ = sqlite3_db_filename(db_, "main");
    sqlite3_commit_hook(db_, &Conexion::alIrAConfirmar, this);
    sqlite3_wal_hook(db_, &Conexion::alConfirmar, this);
  }
}

namespace {

// Runs `f`, a step of the record beside the database, around a commit or a close: its failure
// does not undo what the database did; only a later start's check of the log may refuse it.
template <class F>
void sinFallar(F f) {
  try {
    f();
  } catch (const std::exception&) {
  }
}

}  // namespace

int Conexion::alIrAConfirmar(void* conexion) {
  sinFallar([&] { antes_de_confirmar(static_cast<Conexion*>(conexion)->archivo_); });
  return 0;
}

int Conexion::alConfirmar(void* conexion, sqlite3* db, const char*, int marcos) {
  sinFallar([&] { tras_confirmar(static_cast<Conexion*>(conexion)->archivo_, db, marcos); });
  return SQLITE_OK;
}

void Conexion::cerrar() {
  if (!db_) return;
  // The last connection's close moves the log into the file: told before, recorded after, in the
  // record's turn throughout.
  std::optional<TurnoVinculo> turno;
  if (!archivo_.empty()) turno.emplace(archivo_);
  std::optional<GeneracionLog> log;
  if (!archivo_.empty()) sinFallar([&] { log = antes_de_cerrar(archivo_); });
  sqlite3_close_v2(db_);
  db_ = nullptr;
  if (!archivo_.empty()) sinFallar([&] { tras_cerrar(archivo_, log); });
  archivo_.clear();
}

bool Conexion::soloLectura() const { return db_ && sqlite3_db_readonly(db_, "main") == 1; }

int Conexion::causaSoloLectura() const { return db_ ? causaSinEscritura(db_) : 0; }

bool Conexion::enTransaccion() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

sqlite3* Conexion::nativa() const {
  if (!db_) throw Error("Operation is not allowed when the connection is closed.", SQLITE_MISUSE);
  return db_;
}

int Conexion::ejecutar(const std::string& sql, const Parametros& parametros) {
  Sentencia s(nativa(), sql, parametros, true);
  while (s.paso()) {
  }
  return sqlite3_changes(db_);
}

void Conexion::ejecutarGuion(const std::string& sql) {
  char* mensaje = nullptr;
  if (sqlite3_exec(nativa(), sql.c_str(), nullptr, nullptr, &mensaje) != SQLITE_OK) {
    const Error error = errorDe(db_, mensaje ? mensaje : descripcionError(db_));
    sqlite3_free(mensaje);
    throw error;
  }
}

namespace {

// Runs `sql` on `conexion` without waiting for another connection's lock.
void sinEsperar(Conexion& conexion, const char* sql) {
  sqlite3* db = conexion.nativa();
  sqlite3_busy_timeout(db, 0);
  try {
    conexion.ejecutarGuion(sql);
  } catch (...) {
    sqlite3_busy_timeout(db, static_cast<int>(conexion.esperaBloqueo().count()));
    throw;
  }
  sqlite3_busy_timeout(db, static_cast<int>(conexion.esperaBloqueo().count()));
}

}  // namespace

Transaccion::Transaccion(Conexion& conexion, Modo modo) : conexion_(conexion), modo_(modo) {
  if (modo != Modo::SinEsperar) {
    conexion_.ejecutarGuion(modo == Modo::Inmediata ? "BEGIN IMMEDIATE;" : "BEGIN;");
    return;
  }
  sinEsperar(conexion_, "BEGIN IMMEDIATE;");
}

Transaccion::~Transaccion() {
  if (!abierta_) return;
  try {
    conexion_.ejecutarGuion("ROLLBACK;");
  } catch (const Error&) {
    // Nothing more can be done: the change was never confirmed.
  }
}

void Transaccion::confirmar() {
  if (modo_ == Modo::SinEsperar) sinEsperar(conexion_, "COMMIT;");
  else conexion_.ejecutarGuion("COMMIT;");
  abierta_ = false;
}

Sentencia::Sentencia(sqlite3* db, const std::string& sql, const Parametros& parametros, bool prestados) : db_(db) {
  if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st_, nullptr) != SQLITE_OK)
    throw errorDe(db_);
  try {
    enlazar(parametros, prestados);
  } catch (...) {
    sqlite3_finalize(st_);
    throw;
  }
}

void Sentencia::enlazar(const Parametros& parametros, bool prestados) {
  if (static_cast<int>(parametros.size()) != sqlite3_bind_parameter_count(st_))
    throw Error("Wrong number of parameters for the statement", SQLITE_RANGE);
  for (int i = 0; i < static_cast<int>(parametros.size()); ++i) {
    const Valor& v = parametros[static_cast<std::size_t>(i)];
    int r;
    if (v.esNulo()) r = sqlite3_bind_null(st_, i + 1);
    else if (v.esEntero()) r = sqlite3_bind_int64(st_, i + 1, v.entero());
    else if (v.esReal()) r = sqlite3_bind_double(st_, i + 1, v.real());
    else {
      // The engine takes its own copy unless the caller keeps the text; it is not copied before.
      const std::string& t = *v.textoPropio();
      r = sqlite3_bind_text64(st_, i + 1, t.data(), t.size(), prestados ? SQLITE_STATIC : SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (r != SQLITE_OK) throw errorDe(db_);
  }
}

void Sentencia::reiniciar(const Parametros& parametros) {
  // The outcome of the last run was told by paso(); reset only repeats it.
  sqlite3_reset(st_);
  sqlite3_clear_bindings(st_);
  enlazar(parametros);
}

Sentencia::~Sentencia() { sqlite3_finalize(st_); }

bool Sentencia::paso() {
  const int r = sqlite3_step(st_);
  if (r == SQLITE_ROW) return true;
  if (r == SQLITE_DONE) return false;
  throw errorDe(db_);
}

int Sentencia::columnas() const { return sqlite3_column_count(st_); }

bool Sentencia::esNulo(int columna) const { return sqlite3_column_type(st_, columna) == SQLITE_NULL; }

std::string_view Sentencia::texto(int columna) const {
  const int tipo = sqlite3_column_type(st_, columna);
  if (tipo == SQLITE_INTEGER || tipo == SQLITE_FLOAT) {
    // A number in the form Valor gives it, kept for the column until the next step.
    if (apoyo_.size() <= static_cast<std::size_t>(columna)) apoyo_.resize(static_cast<std::size_t>(columna) + 1);
    return apoyo_[static_cast<std::size_t>(columna)] = valor(columna).texto();
  }
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, columna));
  return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, columna))) : std::string_view();
}

std::int64_t Sentencia::entero(int columna) const { return valor(columna).entero(); }

Valor Sentencia::valor(int columna) const {
  switch (sqlite3_column_type(st_, columna)) {
    case SQLITE_NULL: return Valor();
    case SQLITE_INTEGER: return Valor(static_cast<std::int64_t>(sqlite3_column_int64(st_, columna)));
    case SQLITE_FLOAT: return Valor(sqlite3_column_double(st_, columna));
    default: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, columna));
      return Valor(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st_, columna))));
    }
  }
}

}  // namespace ado
