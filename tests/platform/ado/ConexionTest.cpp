#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "BaseTemporal.h"
#include "platform/ado/Error.h"
#include "platform/ado/Recordset.h"

namespace {

std::string fallo(const std::function<void()>& f) {
  try {
    f();
  } catch (const ado::Error& e) {
    return e.what();
  }
  return "";
}

// A missing file, a wrong password and a file that is no database each fail with a description
// that never shows the password; the right password opens.
TEST(Conexion, OpeningFailuresNeverShowThePassword) {
  BaseTemporal base("CREATE TABLE t (a INTEGER);");
  base.conexion.cerrar();
  ado::Conexion c;
  const std::string ausente = fallo([&] { c.abrir(base.carpeta / "no.mdb", "secreto-de-prueba"); });
  EXPECT_NE(ausente.find("no.mdb"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(base.carpeta / "no.mdb"));

  const std::string mala = fallo([&] { c.abrir(base.archivo, "otra-clave-secreta"); });
  EXPECT_FALSE(mala.empty());
  EXPECT_EQ(mala.find("otra-clave-secreta"), std::string::npos);
  EXPECT_FALSE(c.abierta());

  {
    std::FILE* f = std::fopen((base.carpeta / "texto.mdb").c_str(), "w");
    std::fputs("esto no es una base de datos, sino un texto bastante largo para ocupar una pagina", f);
    std::fclose(f);
  }
  EXPECT_FALSE(fallo([&] { c.abrir(base.carpeta / "texto.mdb", "secreto-de-prueba"); }).empty());

  EXPECT_EQ(fallo([&] { c.abrir(base.archivo, "secreto-de-prueba"); }), "");
  EXPECT_TRUE(c.abierta());
  EXPECT_EQ(c.ejecutar("INSERT INTO t VALUES (?)", {ado::Valor(7)}), 1);
  c.cerrar();
  EXPECT_FALSE(fallo([&] { c.ejecutar("SELECT 1"); }).empty());
}

TEST(Conexion, TransactionRollsBackUnlessConfirmed) {
  BaseTemporal base("CREATE TABLE t (a INTEGER);");
  {
    ado::Transaccion t(base.conexion);
    base.conexion.ejecutar("INSERT INTO t VALUES (1)");
  }
  {
    ado::Transaccion t(base.conexion);
    base.conexion.ejecutar("INSERT INTO t VALUES (2)");
    t.confirmar();
  }
  ado::Recordset rs;
  rs.abrir("SELECT a FROM t", base.conexion);
  ASSERT_EQ(rs.recordCount(), 1);
  EXPECT_EQ(rs.campo("a").entero(), 2);
}

// Values are parameters: a text with quotes and SQL stays a text.
// A transaction that does not wait for another connection: refused at once while another holds
// the write lock; and, with a rollback journal, its commit refused at once while another reads
// (nothing stored, the transaction rolled back when the object goes), where the database's log
// lets it through.
TEST(Conexion, ANoWaitTransactionNeverWaitsForAnotherConnection) {
  for (const char* modo : {"DELETE", "WAL"}) {
    SCOPED_TRACE(modo);
    BaseTemporal base("CREATE TABLE t (a INTEGER);");
    base.conexion.ejecutarGuion(std::string("PRAGMA journal_mode = ") + modo + ";");
    ado::Conexion otra;
    otra.abrir(base.archivo, "secreto-de-prueba");
    const auto cuenta = [&] {
      ado::Sentencia s(base.conexion, "SELECT count(*) FROM t");
      s.paso();
      return s.entero(0);
    };
    otra.ejecutarGuion("BEGIN IMMEDIATE;");
    auto inicio = std::chrono::steady_clock::now();
    try {
      ado::Transaccion t(base.conexion, ado::Transaccion::Modo::SinEsperar);
      ADD_FAILURE() << "began while another held the write lock";
    } catch (const ado::Error& e) {
      EXPECT_TRUE(e.bloqueo());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(1000));
    otra.ejecutarGuion("COMMIT; BEGIN; SELECT count(*) FROM t;");
    inicio = std::chrono::steady_clock::now();
    bool guardado = true;
    try {
      ado::Transaccion t(base.conexion, ado::Transaccion::Modo::SinEsperar);
      base.conexion.ejecutar("INSERT INTO t VALUES (1)");
      t.confirmar();
    } catch (const ado::Error& e) {
      EXPECT_TRUE(e.bloqueo());
      guardado = false;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(1000));
    EXPECT_EQ(guardado, std::string(modo) == "WAL");
    EXPECT_FALSE(base.conexion.enTransaccion());
    otra.ejecutarGuion("COMMIT;");
    EXPECT_EQ(cuenta(), guardado ? 1 : 0);
  }
}

TEST(Conexion, ParametersAreNeverPartOfTheStatement) {
  BaseTemporal base("CREATE TABLE t (a TEXT);");
  const std::string raro = "x'); DROP TABLE t; --\"";
  base.conexion.ejecutar("INSERT INTO t VALUES (?)", {ado::Valor(raro)});
  ado::Recordset rs;
  rs.abrir("SELECT a FROM t WHERE a = ?", base.conexion, {ado::Valor(raro)});
  EXPECT_EQ(rs.recordCount(), 1);
  EXPECT_EQ(fallo([&] { base.conexion.ejecutar("SELECT ?", {}); }), "Wrong number of parameters for the statement");
}

// A database that can be read but not written refuses a write with the system's cause, read
// only file or folder alike. Root may write anything: then the writes are tried by a child
// process of another user.
TEST(Conexion, AWriteRefusedByTheSystemCarriesItsCause) {
  BaseTemporal base("CREATE TABLE t (a INTEGER);");
  base.conexion.cerrar();
  namespace fs = std::filesystem;
  fs::permissions(base.carpeta, fs::perms(0777));
  // The codes of the failed write, as the database layer tells them.
  const auto escribir = [&] {
    int r[2] = {-1, -1};
    const auto intentar = [&] {
      ado::Conexion c;
      try {
        c.abrir(base.archivo, "secreto-de-prueba");
        c.ejecutar("INSERT INTO t VALUES (1)");
      } catch (const ado::Error& e) {
        r[0] = e.codigo() & 0xff;
        r[1] = e.sistema();
      }
    };
    if (::geteuid() != 0) {
      intentar();
      return std::pair(r[0], r[1]);
    }
    int tubo[2];
    EXPECT_EQ(::pipe(tubo), 0);
    const pid_t hijo = ::fork();
    if (hijo == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
      intentar();
      ::_exit(::write(tubo[1], r, sizeof r) == sizeof r ? 0 : 1);
    }
    int estado = 0;
    ::waitpid(hijo, &estado, 0);
    EXPECT_EQ(::read(tubo[0], r, sizeof r), static_cast<ssize_t>(sizeof r));
    ::close(tubo[0]);
    ::close(tubo[1]);
    return std::pair(r[0], r[1]);
  };
  fs::permissions(base.archivo, fs::perms(0444));
  EXPECT_EQ(escribir(), std::pair(SQLITE_READONLY, EACCES));
  fs::permissions(base.archivo, fs::perms(0666));
  fs::permissions(base.carpeta, fs::perms(0555));
  EXPECT_EQ(escribir(), std::pair(SQLITE_CANTOPEN, EACCES));
  fs::permissions(base.carpeta, fs::perms(0755));
}

}  // namespace
