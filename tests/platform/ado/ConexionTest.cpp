#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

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

// This process in a mount namespace of its own (as root, or as root of a user namespace of its
// own), where mounts made stay unseen outside: false when the system allows neither.
bool montajesPropios() {
  if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0)
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  const uid_t usuario = ::geteuid();
  const gid_t grupo = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  std::ofstream("/proc/self/setgroups") << "deny";
  std::ofstream("/proc/self/uid_map") << "0 " << usuario << " 1";
  std::ofstream("/proc/self/gid_map") << "0 " << grupo << " 1";
  return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Runs `cuerpo` in a process of its own, in a mount namespace of its own with a tmpfs mounted at
// a new temporary folder (given to it), and returns what it wrote; nothing when the system allows
// no such namespace (or `cuerpo` ends its process with 77: a mount it needs is not allowed).
std::optional<std::string> enMontajePropio(const std::function<std::string(const std::filesystem::path&)>& cuerpo) {
  namespace fs = std::filesystem;
  std::string plantilla = (fs::temp_directory_path() / "ado-XXXXXX").string();
  const fs::path montaje = ::mkdtemp(plantilla.data());
  int tubo[2];
  if (::pipe(tubo) != 0) return "pipe failed";
  std::fflush(nullptr);
  const pid_t hijo = ::fork();
  if (hijo == 0) {
    ::close(tubo[0]);
    if (!montajesPropios() || ::mount("tmpfs", montaje.c_str(), "tmpfs", 0, "size=64m") != 0) ::_exit(77);
    std::string texto;
    try {
      texto = cuerpo(montaje);
    } catch (const std::exception& e) {
      texto = std::string("failure: ") + e.what() + '\n';
    }
    ::_exit(::write(tubo[1], texto.data(), texto.size()) == static_cast<ssize_t>(texto.size()) ? 0 : 2);
  }
  ::close(tubo[1]);
  std::string texto;
  char bloque[512];
  for (ssize_t n; (n = ::read(tubo[0], bloque, sizeof bloque)) > 0;) texto.append(bloque, static_cast<std::size_t>(n));
  ::close(tubo[0]);
  int estado = 0;
  ::waitpid(hijo, &estado, 0);
  fs::remove_all(montaje);
  if (WIFEXITED(estado) && WEXITSTATUS(estado) == 77) return std::nullopt;
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) return "process failed: " + texto;
  return texto;
}

// A database in write-ahead log mode on a file system mounted read-only is read as before the
// log was used: left by a clean close, with every committed row; left by a run that ended without
// closing, with the committed rows its log holds; a write is refused with the system's cause.
// Without the log's index nothing can read that log: the opening fails with the same cause
// instead of showing the file without it. A folder name with "?", "#" and "%" stays a name.
TEST(Conexion, ADatabaseOnAReadOnlyFileSystemOpensForReading) {
  namespace fs = std::filesystem;
  const std::string leidas = "3 rows, write " + std::to_string(EROFS);
  const struct {
    const char* estado;
    const char* modo;   // journal mode of the run that wrote the rows
    bool cierra;        // whether that run closed its connection
    bool sinIndice;     // the log's index removed afterwards
    std::string leido;  // rows read and the system's cause of a refused write, or of the failed opening
  } casos[] = {
      {"rollback journal, closed", "DELETE", true, false, leidas},
      {"log, closed", "WAL", true, false, leidas},
      {"log, ended without closing", "WAL", false, false, leidas},
      {"log, ended without closing, its index gone", "WAL", false, true, "open " + std::to_string(EROFS)},
  };
  const std::string clave = "secreto-de-prueba";
  const auto texto = enMontajePropio([&](const fs::path& montaje) {
    const auto archivo = [&](std::size_t i) { return montaje / (std::to_string(i) + " datos?a#b%c") / "datos.mdb"; };
    std::ostringstream leidos;
    {
      for (std::size_t i = 0; i < std::size(casos); ++i) {
        fs::create_directories(archivo(i).parent_path());
        // The run that writes the rows, in a process of its own that ends closing or not.
        const pid_t escritor = ::fork();
        if (escritor == 0) {
          ado::Conexion c;
          c.abrir(archivo(i), clave, ado::Conexion::Modo::Crear);
          c.ejecutarGuion(std::string("PRAGMA journal_mode = ") + casos[i].modo +
                          "; CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1), (2); INSERT INTO t VALUES (3);");
          if (casos[i].cierra) c.cerrar();
          ::_exit(0);
        }
        int estado = 0;
        if (::waitpid(escritor, &estado, 0) != escritor || estado != 0) ::_exit(2);
        if (casos[i].sinIndice) fs::remove(archivo(i).string() + "-shm");
      }
      if (::mount(nullptr, montaje.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) ::_exit(77);
      for (std::size_t i = 0; i < std::size(casos); ++i) {
        ado::Conexion c;
        try {
          c.abrir(archivo(i), clave);
        } catch (const ado::Error& e) {
          leidos << "open " << e.sistema() << '\n';
          continue;
        }
        ado::Sentencia s(c, "SELECT count(*) FROM t");
        s.paso();
        leidos << s.entero(0) << " rows";
        try {
          c.ejecutar("INSERT INTO t VALUES (4)");
          leidos << ", written";
        } catch (const ado::Error& e) {
          leidos << ", write " << e.sistema();
        }
        leidos << '\n';
      }
    }
    return leidos.str();
  });
  if (!texto) GTEST_SKIP() << "no mount namespace of its own here";
  std::istringstream lineas(*texto);
  for (const auto& c : casos) {
    std::string linea;
    std::getline(lineas, linea);
    EXPECT_EQ(linea, c.leido) << c.estado;
  }
}

// The file alone is read without locks only where nothing can change it: a file system read-only
// in itself and this computer's own; never one mount of it made read-only, nor a share.
TEST(Conexion, TheFileAloneIsReadOnlyWhereNothingCanWriteIt) {
  const std::string tabla =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "30 22 0:40 / /mnt/cd ro,relatime - tmpfs tmpfs ro,size=16m\n"
      "31 22 0:41 /datos /mnt/vista ro,relatime shared:7 - tmpfs tmpfs rw,size=16m\n"
      "32 22 0:42 / /mnt/share ro,relatime - nfs4 servidor:/export ro,vers=4.2\n"
      "33 22 0:43 / /mnt/fuse ro - fuse.sshfs a@b:/c ro,user_id=0\n"
      "34 22 7:0 / /mnt/iso ro - iso9660 /dev/loop0 ro\n"
      "35 22 8:17 / /mnt/disco ro - ext4 /dev/sdb1 ro,errors=remount-ro\n"
      "36 22 8:18 / /mnt/cluster ro - gfs2 /dev/sdb2 ro\n";
  const struct {
    unsigned mayor, menor;
    bool nadie;
  } casos[] = {{8, 1, false}, {0, 40, true}, {0, 41, false}, {0, 42, false}, {0, 43, false},
               {7, 0, true},  {8, 17, true}, {8, 18, false}, {9, 9, false}};
  for (const auto& c : casos)
    EXPECT_EQ(ado::nadie_escribe(tabla, c.mayor, c.menor), c.nadie) << c.mayor << ":" << c.menor;
}

// A database reached through a read-only mount of a folder that another program writes: the
// opening never shows the rows that program deleted as current, nor fails as damaged. With no
// connection of the writer open (nothing but the file), it is not opened; with the writer's
// connection open, it is read through the writer's log index and follows its changes.
TEST(Conexion, AReadOnlyMountOfAFolderAnotherWritesNeverShowsGoneRows) {
  namespace fs = std::filesystem;
  const std::string clave = "secreto-de-prueba";
  const auto texto = enMontajePropio([&](const fs::path& montaje) {
    std::ostringstream leidos;
    {
      const fs::path escrita = montaje / "escrita", vista = montaje / "vista";
      fs::create_directories(escrita);
      fs::create_directories(vista);
      const auto rellenar = [&](ado::Conexion& c, const char* b) {
        ado::Transaccion t(c);
        c.ejecutar("DELETE FROM t");
        for (int i = 0; i < 2000; ++i) c.ejecutar("INSERT INTO t VALUES (?, ?)", {ado::Valor(i), ado::Valor(b)});
        t.confirmar();
      };
      {
        ado::Conexion c;
        c.abrir(escrita / "datos.mdb", clave, ado::Conexion::Modo::Crear);
        c.ejecutarGuion("PRAGMA journal_mode = WAL; CREATE TABLE t (a INTEGER PRIMARY KEY, b TEXT);");
        rellenar(c, "vieja");
      }
      if (::mount(escrita.c_str(), vista.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
          ::mount(nullptr, vista.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        ::_exit(77);
      // The other program, in a process of its own: opens, and at each word on `orden` rewrites
      // every row and moves its log into the file; answers on `hecho`.
      int orden[2], hecho[2];
      if (::pipe(orden) != 0 || ::pipe(hecho) != 0) ::_exit(2);
      const auto escritor = [&] {
        const pid_t p = ::fork();
        if (p != 0) return p;
        ado::Conexion c;
        c.abrir(escrita / "datos.mdb", clave);
        char b = 0;
        (void)!::write(hecho[1], "l", 1);
        while (::read(orden[0], &b, 1) == 1) {
          rellenar(c, "nueva");
          c.ejecutarGuion("PRAGMA wal_checkpoint(TRUNCATE);");
          (void)!::write(hecho[1], "h", 1);
        }
        ::_exit(0);
      };
      const auto esperar = [&] {
        char b = 0;
        return ::read(hecho[0], &b, 1) == 1;
      };
      for (const bool abierto : {false, true}) {
        pid_t p = 0;
        if (abierto && (p = escritor()) && !esperar()) ::_exit(2);
        ado::Conexion lector;
        try {
          lector.abrir(vista / "datos.mdb", clave);
        } catch (const ado::Error& e) {
          leidos << "open " << e.sistema() << '\n';
          if (!abierto) continue;
        }
        // What it read before (in its cache) is no longer current once the other program wrote.
        try {
          ado::Sentencia antes(lector, "SELECT count(*), sum(length(b)) FROM t");
          antes.paso();
        } catch (const ado::Error& e) {
          leidos << "read before: " << e.what() << '\n';
        }
        if (!abierto && (p = escritor()) && !esperar()) ::_exit(2);
        if (::write(orden[1], "r", 1) != 1 || !esperar()) ::_exit(2);
        try {
          ado::Sentencia s(lector, "SELECT count(*), sum(b = 'nueva') FROM t");
          s.paso();
          ado::Sentencia q(lector, "PRAGMA quick_check");
          q.paso();
          leidos << s.entero(0) << " rows, " << s.entero(1) << " new, " << q.valor(0).texto() << '\n';
        } catch (const ado::Error& e) {
          leidos << "read: " << e.what() << '\n';
        }
        ::kill(p, SIGKILL);
        ::waitpid(p, nullptr, 0);
      }
    }
    return leidos.str();
  });
  if (!texto) GTEST_SKIP() << "no mount namespace of its own here";
  EXPECT_EQ(*texto, "open " + std::to_string(EROFS) + "\n2000 rows, 2000 new, ok\n");
}

}  // namespace
