// A write-ahead log is applied only to the database file it was written over.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>

#include "platform/ado/Conexion.h"
#include "platform/ado/CopiaAparte.h"
#include "platform/ado/Error.h"
#include "platform/ado/Vinculo.h"

namespace {

namespace fs = std::filesystem;
const std::string kClave = "secreto-de-prueba";

struct Carpeta {
  fs::path ruta;
  Carpeta() {
    std::string plantilla = (fs::temp_directory_path() / "vinculo-XXXXXX").string();
    ruta = ::mkdtemp(plantilla.data());
  }
  ~Carpeta() { fs::remove_all(ruta); }
};

// Runs `f` on a connection to `base` in a process of its own that ends without closing it (killed).
void matado(const fs::path& base, const std::function<void(ado::Conexion&)>& f) {
  std::fflush(nullptr);
  const pid_t hijo = ::fork();
  if (hijo == 0) {
    try {
      ado::Conexion c;
      c.abrir(base, kClave, ado::Conexion::Modo::Crear);
      c.ejecutarGuion("PRAGMA journal_mode = WAL;");
      f(c);
      ::_exit(0);  // without closing
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      ::_exit(2);
    }
  }
  int estado = 0;
  ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
  ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
}

// Ends the process as soon as the next commit is in the log, before anything after it is recorded.
void morirTrasConfirmar(ado::Conexion& c) {
  sqlite3_wal_hook(c.nativa(), [](void*, sqlite3*, const char*, int) -> int { ::_exit(0); }, nullptr);
}

// A database of `filas` rows in write-ahead log mode, closed.
void crear(const fs::path& base, int filas) {
  ado::Conexion c;
  c.abrir(base, kClave, ado::Conexion::Modo::Crear);
  c.ejecutarGuion("PRAGMA journal_mode = WAL; CREATE TABLE t (a INTEGER, b TEXT);");
  for (int i = 0; i < filas; ++i) c.ejecutar("INSERT INTO t VALUES (?, ?)", {ado::Valor(i), ado::Valor("fila")});
}

std::string leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::int64_t filas(ado::Conexion& c, const std::string& donde = "1") {
  ado::Sentencia s(c, "SELECT count(*) FROM t WHERE " + donde);
  s.paso();
  return s.entero(0);
}

TEST(Vinculo, TheRecordReadsBackAndTellsWhichLogIsTheFilesOwn) {
  const ado::GeneracionLog g{3, 0x10, 0xabcdef01};
  const ado::GeneracionLog siguiente{1, 0x11, 5};
  for (const ado::Vinculo& v : {ado::Vinculo{0x0123456789abcdefull, g, false, true, false},
                                ado::Vinculo{7, std::nullopt, true, false, true}})
    EXPECT_EQ(ado::vinculo_de_texto(ado::texto_vinculo(v)), v);
  EXPECT_FALSE(ado::vinculo_de_texto(""));
  EXPECT_FALSE(ado::vinculo_de_texto("0123456789abcdef 0000"));
  const auto con = [](std::uint64_t huella, std::optional<ado::GeneracionLog> log, bool cambiando, bool completo,
                      bool nuevo) { return std::optional(ado::Vinculo{huella, log, cambiando, completo, nuevo}); };
  const struct {
    const char* caso;
    std::optional<ado::Vinculo> v;
    ado::GeneracionLog log;
    std::uint64_t huella;
    bool suyo;
    bool aMedias = false;
  } casos[] = {
      {"no record", std::nullopt, g, 1, false},
      {"same log, same file", con(1, g, false, false, false), g, 1, true},
      {"same log, another file", con(1, g, false, false, false), g, 2, false},
      {"same log, file a checkpoint was writing", con(1, g, true, false, false), g, 2, true, true},
      {"same log, another file under a checkpoint", con(1, g, true, false, false), g, 2, false},
      {"same log, same file under a checkpoint", con(1, g, true, false, false), g, 1, true},
      {"next log over the file holding all of it", con(1, g, false, true, false), siguiente, 1, true},
      {"next log over a file that lacks part of it", con(1, g, false, false, false), siguiente, 1, false},
      {"next log over another file", con(1, g, false, true, false), siguiente, 2, false},
      {"next log while checkpointing", con(1, g, true, true, false), siguiente, 2, false},
      {"another log", con(1, g, false, true, false), {0, 0x99, 5}, 1, false},
      {"a log after a clean close", con(1, std::nullopt, false, false, false), g, 1, false},
      {"a log a commit was beginning", con(1, std::nullopt, false, false, true), g, 1, true},
      {"a log a commit was beginning over another file", con(1, std::nullopt, false, false, true), g, 2, false},
  };
  for (const auto& c : casos) EXPECT_EQ(ado::log_es_de(c.v, c.log, c.huella, c.aMedias), c.suyo) << c.caso;
}

// Only a log with a committed frame whose checksums hold has changes to apply.
TEST(Vinculo, ALogHoldsChangesOnlyWithASoundCommittedFrame) {
  Carpeta carpeta;
  const fs::path base = carpeta.ruta / "datos.mdb";
  crear(base, 3);
  matado(base, [](ado::Conexion& c) { c.ejecutar("INSERT INTO t VALUES (9, 'x')"); });
  const std::string log = leer(ado::archivo_log(base));
  ASSERT_TRUE(ado::generacion_con_cambios(log)) << log.size();
  EXPECT_FALSE(ado::generacion_con_cambios(log.substr(0, 32)));
  EXPECT_FALSE(ado::generacion_con_cambios(log.substr(0, log.size() - 1)));
  std::string danado = log;
  danado[32 + 24 + 100] ^= 1;
  EXPECT_FALSE(ado::generacion_con_cambios(danado));
  EXPECT_FALSE(ado::generacion_con_cambios(std::string(4096, '\0')));
}

// A killed run's own log is applied by the next opening, also after checkpoints moved part of it
// into the file; another database's log, and a backup put back beside a killed run's log, are each
// refused with the database file as it was and the log kept aside.
TEST(Vinculo, AnOpeningAppliesOnlyTheFilesOwnLog) {
  const std::string grande(3000, 'g');
  struct Caso {
    const char* nombre;
    std::function<void(const fs::path& base, const fs::path& otra)> preparar;
    bool suyo;
    std::int64_t filas;  // when the log is applied
  };
  const Caso casos[] = {
      {"own log of a killed run",
       [](const fs::path& base, const fs::path&) {
         matado(base, [](ado::Conexion& c) { c.ejecutar("DELETE FROM t WHERE a < 5"); });
       },
       true, 15},
      {"own log of a run killed as its first commit ended",
       [](const fs::path& base, const fs::path&) {
         matado(base, [](ado::Conexion& c) {
           morirTrasConfirmar(c);
           c.ejecutar("DELETE FROM t WHERE a < 5");
         });
       },
       true, 15},
      {"own log begun again, of a run killed as its commit ended",
       [&](const fs::path& base, const fs::path&) {
         matado(base, [&](ado::Conexion& c) {
           ado::Transaccion t(c);
           for (int i = 0; i < 1500; ++i) c.ejecutar("INSERT INTO t VALUES (?, ?)", {ado::Valor(100 + i), ado::Valor(grande)});
           t.confirmar();
           morirTrasConfirmar(c);
           c.ejecutar("DELETE FROM t WHERE a < 5");
         });
       },
       true, 1515},
      {"own log after checkpoints of a killed run",
       [&](const fs::path& base, const fs::path&) {
         // One commit of more than 1000 pages: moved into the file; the next begins the log again.
         matado(base, [&](ado::Conexion& c) {
           ado::Transaccion t(c);
           for (int i = 0; i < 1500; ++i) c.ejecutar("INSERT INTO t VALUES (?, ?)", {ado::Valor(100 + i), ado::Valor(grande)});
           t.confirmar();
           c.ejecutar("DELETE FROM t WHERE a < 5");
         });
       },
       true, 1515},
      {"another database's log",
       [](const fs::path& base, const fs::path& otra) {
         fs::copy_file(base, otra);
         matado(otra, [](ado::Conexion& c) { c.ejecutar("DELETE FROM t WHERE a < 10"); });
         fs::copy_file(ado::archivo_log(otra), ado::archivo_log(base));
         fs::copy_file(otra.string() + "-shm", base.string() + "-shm");
       },
       false, 0},
      {"a backup put back beside a killed run's log",
       [](const fs::path& base, const fs::path& otra) {
         fs::copy_file(base, otra);
         {
           ado::Conexion c;
           c.abrir(base, kClave);
           c.ejecutar("DELETE FROM t WHERE a = 3");
         }
         matado(base, [](ado::Conexion& c) { c.ejecutar("INSERT INTO t VALUES (50, 'nueva')"); });
         fs::copy_file(otra, base, fs::copy_options::overwrite_existing);
       },
       false, 0},
  };
  for (const Caso& caso : casos) {
    Carpeta carpeta;
    const fs::path base = carpeta.ruta / "datos.mdb";
    const fs::path otra = carpeta.ruta / "otra.mdb";
    crear(base, 20);
    caso.preparar(base, otra);
    const std::string antes = leer(base);
    const std::string log = leer(ado::archivo_log(base));
    const std::string indice = leer(base.string() + "-shm");
    ado::Conexion c;
    try {
      c.abrir(base, kClave);
      EXPECT_TRUE(caso.suyo) << caso.nombre;
      // Before it was applied, the file and its log were copied aside as they were.
      EXPECT_EQ(leer(ado::nombre_copia(base, 1)), antes) << caso.nombre;
      EXPECT_EQ(leer(ado::nombre_copia(base, 1, "-wal")), log) << caso.nombre;
      EXPECT_EQ(leer(ado::nombre_copia(base, 1, "-shm")), indice) << caso.nombre;
      EXPECT_EQ(filas(c), caso.filas) << caso.nombre;
      ado::Sentencia s(c, "PRAGMA integrity_check");
      s.paso();
      EXPECT_EQ(s.valor(0).texto(), "ok") << caso.nombre;
    } catch (const ado::LogAjeno& e) {
      EXPECT_FALSE(caso.suyo) << caso.nombre;
      EXPECT_EQ(leer(base), antes) << caso.nombre;
      EXPECT_EQ(e.log(), ado::archivo_log(base));
      EXPECT_EQ(leer(e.apartado()), log) << caso.nombre;
      EXPECT_FALSE(fs::exists(ado::archivo_log(base))) << caso.nombre;
      EXPECT_FALSE(fs::exists(ado::nombre_copia(base, 1))) << caso.nombre;
    }
  }
}

std::vector<std::string> nombres(const fs::path& carpeta) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(carpeta)) r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

// Runs `f` with the size any file of this process may reach set to `limite` (a write beyond it
// fails as too large, as on a full disk).
void conLimite(rlim_t limite, const std::function<void()>& f) {
  rlimit antes {};
  ::getrlimit(RLIMIT_FSIZE, &antes);
  const auto senal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit nuevo = antes;
  nuevo.rlim_cur = limite;
  ::setrlimit(RLIMIT_FSIZE, &nuevo);
  f();
  ::setrlimit(RLIMIT_FSIZE, &antes);
  std::signal(SIGXFSZ, senal);
}

// Each opening that applies a log makes one set of copies, under the next free number, and keeps
// the earlier ones; the set opens as the file did; an opening with no log to apply copies nothing.
TEST(Vinculo, EachOpeningThatAppliesALogKeepsItsOwnCopy) {
  Carpeta carpeta;
  const fs::path base = carpeta.ruta / "datos.mdb";
  crear(base, 20);
  matado(base, [](ado::Conexion& c) { c.ejecutar("DELETE FROM t WHERE a < 5"); });
  std::string primera;
  {
    ado::Conexion c;
    c.abrir(base, kClave);
    EXPECT_EQ(filas(c), 15);
    primera = leer(ado::nombre_copia(base, 1));
  }
  {
    ado::Conexion c;
    c.abrir(base, kClave);  // closed cleanly before: nothing to apply
  }
  matado(base, [](ado::Conexion& c) { c.ejecutar("DELETE FROM t WHERE a < 10"); });
  const std::string antes = leer(base);
  {
    ado::Conexion c;
    c.abrir(base, kClave);
    EXPECT_EQ(filas(c), 10);
  }
  EXPECT_EQ(leer(ado::nombre_copia(base, 1)), primera);
  EXPECT_EQ(leer(ado::nombre_copia(base, 2)), antes);
  EXPECT_FALSE(fs::exists(ado::nombre_copia(base, 3)));
  for (const char* sufijo : {"", "-wal", "-shm", "-vinculo"}) EXPECT_TRUE(fs::exists(ado::nombre_copia(base, 2, sufijo)));
  // The second set is the database as the killed run left it.
  ado::Conexion copia;
  copia.abrir(ado::nombre_copia(base, 2), kClave);
  EXPECT_EQ(filas(copia), 10);
}

// Where the copy cannot be written whole the log is not applied: the opening is refused with the
// system's reason, the file, its log and its index stay as they were, and nothing of the copy is
// left; once there is room the next opening copies and applies it.
TEST(Vinculo, ALogIsNotAppliedWhenItsCopyCannotBeMade) {
  Carpeta carpeta;
  const fs::path base = carpeta.ruta / "datos.mdb";
  crear(base, 200);
  matado(base, [](ado::Conexion& c) {
    c.ejecutar("DELETE FROM t WHERE a < 50");
    ado::Transaccion t(c);
    for (int i = 0; i < 300; ++i) c.ejecutar("INSERT INTO t VALUES (?, ?)", {ado::Valor(1000 + i), ado::Valor(std::string(3000, 'g'))});
    t.confirmar();
  });
  const std::string antes = leer(base);
  const std::string log = leer(ado::archivo_log(base));
  ASSERT_GT(log.size(), antes.size() + 1);
  const std::vector<std::string> archivos = nombres(carpeta.ruta);
  // Nothing written; the file's copy cut short; the file's copy whole and the log's cut short.
  for (const rlim_t limite : {rlim_t{0}, rlim_t(antes.size() - 1), rlim_t(antes.size() + 1)}) {
    conLimite(limite, [&] {
      ado::Conexion c;
      try {
        c.abrir(base, kClave);
        ADD_FAILURE() << "opened with a limit of " << limite;
      } catch (const ado::CopiaNoHecha& e) {
        EXPECT_EQ(e.sistema(), EFBIG);
        EXPECT_EQ(e.base(), base);
        EXPECT_EQ(e.log(), ado::archivo_log(base));
      }
    });
    EXPECT_EQ(leer(base), antes) << limite;
    EXPECT_EQ(leer(ado::archivo_log(base)), log) << limite;
    EXPECT_EQ(nombres(carpeta.ruta), archivos) << limite;
  }
  ado::Conexion c;
  c.abrir(base, kClave);
  EXPECT_EQ(filas(c), 450);
  EXPECT_EQ(leer(ado::nombre_copia(base, 1)), antes);
  EXPECT_EQ(leer(ado::nombre_copia(base, 1, "-wal")), log);
}

// A run killed while a checkpoint was moving its log into the file: the file with part of the log
// written over it (each page as it was or as the log holds it) is the log's own and opens with
// every row; a backup put back in its place is not, and is refused as it is.
TEST(Vinculo, ACheckpointCutShortIsTheLogsOwnFileAndABackupIsNot) {
  for (const bool copiaDeSeguridad : {false, true}) {
    Carpeta carpeta;
    const fs::path base = carpeta.ruta / "datos.mdb";
    const fs::path otra = carpeta.ruta / "otra.mdb";
    crear(base, 20);
    fs::copy_file(base, otra);
    {
      ado::Conexion c;
      c.abrir(base, kClave);
      c.ejecutar("DELETE FROM t WHERE a = 3");
    }
    matado(base, [](ado::Conexion& c) {
      ado::Transaccion t(c);
      for (int i = 0; i < 300; ++i) c.ejecutar("INSERT INTO t VALUES (?, ?)", {ado::Valor(100 + i), ado::Valor(std::string(3000, 'g'))});
      t.confirmar();
    });
    // The checkpoint as it begins, then the first half of the pages it writes.
    const std::string log = leer(ado::archivo_log(base));
    const std::vector<ado::PaginaLog> paginas = ado::paginas_confirmadas(log);
    ASSERT_GT(paginas.size(), 100u);
    const std::size_t largo = paginas.front().bytes.size();
    ado::Vinculo v = *ado::leer_vinculo(base);
    v.cambiando = true;
    ado::escribir_paginas(base, ado::huellas_paginas(base, largo));
    ado::escribir_vinculo(base, v);
    std::map<std::uint32_t, std::string_view> ultima;
    for (const ado::PaginaLog& p : paginas) ultima[p.numero] = p.bytes;
    {
      std::fstream f(base, std::ios::in | std::ios::out | std::ios::binary);
      auto it = ultima.begin();
      for (std::size_t i = 0; i < ultima.size() / 2; ++i, ++it) {
        f.seekp(static_cast<std::streamoff>((it->first - 1) * largo));
        f.write(it->second.data(), static_cast<std::streamsize>(largo));
      }
    }
    if (copiaDeSeguridad) fs::copy_file(otra, base, fs::copy_options::overwrite_existing);
    const std::string antes = leer(base);
    ado::Conexion c;
    try {
      c.abrir(base, kClave);
      EXPECT_FALSE(copiaDeSeguridad);
      EXPECT_EQ(filas(c), 319);
      ado::Sentencia s(c, "PRAGMA integrity_check");
      s.paso();
      EXPECT_EQ(s.valor(0).texto(), "ok");
    } catch (const ado::LogAjeno& e) {
      EXPECT_TRUE(copiaDeSeguridad) << e.what();
      EXPECT_EQ(leer(base), antes);
      EXPECT_EQ(leer(e.apartado()), log);
    }
  }
}

// The record's looks at the database's files keep this program's locks: another editor (a process
// of its own, started before) that opens the database, saves and closes finds this one still
// connected, and leaves its log where it is.
TEST(Vinculo, AnotherEditorsCloseLeavesTheLogOfAConnectionStillOpen) {
  Carpeta carpeta;
  const fs::path base = carpeta.ruta / "datos.mdb";
  crear(base, 3);
  int senal[2];
  ASSERT_EQ(::pipe(senal), 0);
  std::fflush(nullptr);
  const pid_t hijo = ::fork();
  if (hijo == 0) {
    char c = 0;
    if (::read(senal[0], &c, 1) != 1) ::_exit(3);
    try {
      ado::Conexion otra;
      otra.abrir(base, kClave);
      otra.ejecutar("INSERT INTO t VALUES (9, 'z')");
      otra.cerrar();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  ado::Conexion c;
  c.abrir(base, kClave);
  c.ejecutarGuion("PRAGMA journal_mode = WAL;");
  c.ejecutar("INSERT INTO t VALUES (4, 'x')");  // the commit's record reads the file
  ASSERT_EQ(::write(senal[1], "x", 1), 1);
  int estado = 0;
  ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
  ::close(senal[0]);
  ::close(senal[1]);
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
  EXPECT_TRUE(fs::exists(ado::archivo_log(base)));
  c.ejecutar("INSERT INTO t VALUES (5, 'y')");
  EXPECT_EQ(filas(c), 6);
}

// An empty file is no database: refused, and left as it is.
TEST(Vinculo, AnEmptyDatabaseFileIsRefused) {
  Carpeta carpeta;
  const fs::path base = carpeta.ruta / "datos.mdb";
  std::ofstream{base};
  ado::Conexion c;
  try {
    c.abrir(base, kClave);
    ADD_FAILURE() << "opened";
  } catch (const ado::Error& e) {
    EXPECT_EQ(e.codigo(), 11);
  }
  EXPECT_EQ(fs::file_size(base), 0u);
}

}  // namespace
