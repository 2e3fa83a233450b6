// The one save and copy function under every writer of the editor: nothing reported as saved
// that is not whole, the file it replaces kept, no temporary file left; and the names the
// sweeps take for their own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>
#include <functional>
#include <optional>
#include <tuple>

#include "Durabilidad.h"
#include "EntornoEditor.h"
#include "editor/medios/Escritura.h"
#include "editor/Estado.h"
#include "editor/medios/MediosConfirmados.h"
#include "editor/medios/MedioPendiente.h"
#include "editor/medios/Medios.h"
#include "editor/generation/Archivos.h"
#include "editor/generation/MediosPreparados.h"

namespace {

using namespace prueba;

// One row of the table both writer tests run: a name for the failure trace, the write under test,
// and which check its result must pass.
struct Escritor {
  const char* nombre;
  // Writes `destino` from `origen`; true when it reports the file saved.
  std::function<bool(const fs::path& origen, const fs::path& destino)> escribir;
  // Chooses the check after a successful write: equal to the source byte for byte, or else only a
  // JPEG whose last two bytes are the end marker, since writers that fit a picture to a box write
  // new bytes.
  bool copiaExacta;  // the file written is the source's bytes
};

// Turns a writer that reports failure by throwing into the bool an Escritor returns: any
// std::exception counts as a failed save, while other thrown types pass through.
bool informa(const std::function<void()>& f) {
  try {
    f();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Commits what `anotar` records, as the save of a row does.
void confirmar(const std::function<void()>& anotar) {
  // The transaction sits on the editor's shared connection; if anotar throws, confirmar is never
  // reached and the exception goes on to informa.
  ado::Transaccion transaccion(editor::estado().conexion);
  anotar();
  transaccion.confirmar();
}

// A save's media file: prepared, recorded with its row, placed after the commit.
void confirmarPendiente(const fs::path& origen, const fs::path& destino, std::optional<editor::Caja> caja) {
  editor::MedioPendiente medio(origen, destino, caja);
  confirmar([&] { medio.anotar(); });
  // Placed only after the commit has returned; a throw in either earlier step skips placing and
  // reaches informa as a failed save.
  medio.confirmar();
}

// Each writer writes artimg_7.jpg in its own folder from the noise picture; both table tests run
// every entry, once to succeed and once under each injected failure.
const Escritor kEscritores[] = {
    {"fitted picture", [](auto& o, auto& d) { return informa([&] { editor::escribir_medio(o, d, editor::kCajaContenido); }); }, false},
    {"copied media", [](auto& o, auto& d) { return informa([&] { editor::escribir_medio(o, d, std::nullopt); }); }, true},
    {"logo until its row is stored",
     [](auto& o, auto& d) { return informa([&] { editor::MedioNuevo(o, d, editor::kCajaLogoImpresion).colocar(); }); }, false},
    {"article picture until its row is stored",
     [](auto& o, auto& d) { return informa([&] { confirmarPendiente(o, d, editor::kCajaArticulo); }); }, false},
    {"document until its row is stored",
     [](auto& o, auto& d) { return informa([&] { confirmarPendiente(o, d, std::nullopt); }); }, true},
    {"fitting service",
     [](auto& o, auto& d) {
       // This service reports by its return value rather than by throwing; only 1 counts as saved,
       // so any other result is a failed save.
       return editor::redimensionar_imagen(QString::fromStdString(o.string()), QString::fromStdString(d.string()), 360,
                                           270) == 1;
     }, false},
    {"generation copy", [](auto& o, auto& d) { return informa([&] { editor::copiar_archivo(o, d); }); }, true},
    {"copies beside the tree writer",
     [](auto& o, auto& d) {
       editor::CopiasEnCurso copias;
       copias.copiar(o, d, 0);
       // esperar returns the failed copies; an empty list is the only success.
       return copias.esperar().empty();
     }, true},
    {"imported picture",
     [](auto& o, auto& d) {
       // Staged beside the destination; the test later expects the folder to hold nothing but
       // artimg_7.jpg, so staging must be gone after success and after failure.
       editor::MediosPreparados medios(d.parent_path());
       const auto confirmado = medios.anadir(o, d.filename().string(), editor::kCajaArticulo, 0);
       // A failed preparation returns before any row is recorded or any file placed.
       if (!medios.esperar().empty()) return false;
       return informa([&] {
         confirmar([&] { editor::anotar_confirmado(editor::estado().conexion, confirmado); });
         medios.colocar();
       });
     }, false},
    {"generated XML file",
     [](auto& o, auto& d) {
       editor::ArchivoNuevo archivo(d);
       archivo.escribir(contenido(o));
       // Only confirmar is wrapped, so the test counts on a failed write showing there and not in
       // escribir.
       return informa([&] { archivo.confirmar(); });
     }, true},
    {"save function", [](auto& o, auto& d) { return informa([&] { editor::guardar_seguro(d, contenido(o)); }); }, true},
};

class Escritores : public ::testing::Test {
 protected:
  void SetUp() override {
    aplicacion();
    origen = raiz / "origen" / "foto.jpg";
    crearRuido(origen, 800, 600);
    // The records of committed media, for the writers that wait for a row, and the row that names
    // the file they write (a file no row names is never placed).
    editor::estado().conexion.abrir(raiz / "datos.mdb", "clave", ado::Conexion::Modo::Crear);
    editor::crear_tabla_confirmados(editor::estado().conexion);
    // Article 7 with extension jpg matches the artimg_7.jpg that carpetaCon leaves in every
    // folder.
    editor::estado().conexion.ejecutarGuion(
        "CREATE TABLE articulos (Narticul INTEGER PRIMARY KEY, Tfoto TEXT); INSERT INTO articulos VALUES (7, 'jpg');");
  }
  // The connection lives in editor::estado(), outside the fixture, so it is closed here before the
  // fixture's temporary folder is removed.
  void TearDown() override { editor::estado().conexion.cerrar(); }
  // A folder holding the old file `destino`.
  fs::path carpetaCon(const char* caso) {
    const fs::path carpeta = raiz / caso;
    fs::create_directories(carpeta);
    // "viejo" is the content the failure test expects to find unchanged afterwards.
    std::ofstream(carpeta / "artimg_7.jpg") << "viejo";
    return carpeta;
  }

  // dir must stay declared before raiz: members start in declaration order, and raiz is built from
  // dir's path.
  QTemporaryDir dir;
  fs::path raiz{dir.path().toStdString()};
  fs::path origen;
};

TEST_F(Escritores, EveryWriterReplacesItsFileWhole) {
  for (const Escritor& e : kEscritores) {
    SCOPED_TRACE(e.nombre);
    const fs::path carpeta = carpetaCon(e.nombre);
    EXPECT_TRUE(e.escribir(origen, carpeta / "artimg_7.jpg"));
    const std::string escrito = contenido(carpeta / "artimg_7.jpg");
    if (e.copiaExacta) EXPECT_EQ(escrito, contenido(origen));
    else EXPECT_EQ(escrito.substr(escrito.size() - 2), "\xFF\xD9");  // a JPEG to its end marker
    // Only the final name is present, so no temporary or staging name is left beside it.
    EXPECT_EQ(nombresEn(carpeta), std::set<std::string>{"artimg_7.jpg"});
  }
}

TEST_F(Escritores, AFailedWriteIsAFailedSaveAndTheOldFileStays) {
  // With 0 the first write already fails; with 1000 a first write of, say, 4096 bytes puts only
  // 1000 bytes down and the write after it fails, so the failure comes partway through the file.
  for (const std::uint64_t tras : {0u, 1000u, 20000u}) {
    for (const Escritor& e : kEscritores) {
      SCOPED_TRACE(std::string(e.nombre) + " failing after " + std::to_string(tras) + " bytes");
      const fs::path carpeta = carpetaCon(e.nombre);
      {
        // The block ends the injected failure before the checks and before the next case's folder
        // is made.
        FalloDeEscritura lleno(tras);
        EXPECT_FALSE(e.escribir(origen, carpeta / "artimg_7.jpg"));
      }
      EXPECT_EQ(contenido(carpeta / "artimg_7.jpg"), "viejo");
      EXPECT_EQ(nombresEn(carpeta), std::set<std::string>{"artimg_7.jpg"});
    }
  }
}

TEST_F(Escritores, AFailureNamesTheFileItFailedOn) {
  const fs::path carpeta = carpetaCon("nombrado");
  // A 10 byte limit: the write that crosses it is cut at 10 bytes and the next one fails, which
  // the copy must report as no space left, naming the destination.
  FalloDeEscritura lleno(10);
  try {
    editor::copiar_archivo(origen, carpeta / "artimg_7.jpg");
    // FAIL ends the test here, so the staged part below runs only when the copy threw.
    FAIL() << "the copy reported success";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.path1(), carpeta / "artimg_7.jpg");
    EXPECT_EQ(error.code(), std::errc::no_space_on_device);
  }
  editor::MediosPreparados medios(carpeta);
  // The last argument is the tag that comes back as etiqueta on this file's failure.
  medios.anadir(origen, "artimg_1.jpg", std::nullopt, 7);
  const auto fallos = medios.esperar();
  ASSERT_EQ(fallos.size(), 1u);
  EXPECT_EQ(fallos[0].etiqueta, 7);
  // Named by its final name, not by the staging folder's.
  EXPECT_NE(fallos[0].descripcion.find((carpeta / "artimg_1.jpg").string() + "]"), std::string::npos)
      << fallos[0].descripcion;
}

// A write the disk takes only in part is carried on until the file is whole.
TEST_F(Escritores, ShortWritesAreCarriedOn) {
  // Every write is capped at 4093 bytes; the 300000 byte text then needs at least 74 writes (73
  // full ones are 298789 bytes), so a writer that treated a short write as the end would leave a
  // short file.
  editor::poner_gancho_escritura([](std::size_t n) { return std::min<std::size_t>(n, 4093); });
  const fs::path carpeta = carpetaCon("corto");
  editor::copiar_seguro(origen, carpeta / "artimg_7.jpg");
  editor::guardar_seguro(carpeta / "texto.txt", std::string(300000, 't'));
  // Cleared so that later tests in this process write whole.
  editor::poner_gancho_escritura(nullptr);
  EXPECT_EQ(contenido(carpeta / "artimg_7.jpg"), contenido(origen));
  EXPECT_EQ(contenido(carpeta / "texto.txt"), std::string(300000, 't'));
}

// A copy keeps the source's permissions (the viewer stays executable); saved media are 0644.
TEST_F(Escritores, Permissions) {
  const fs::path carpeta = carpetaCon("permisos");
  std::ofstream(carpeta / "visor") << "viewer";
  fs::permissions(carpeta / "visor", fs::perms(0755), fs::perm_options::replace);
  editor::copiar_archivo(carpeta / "visor", carpeta / "copia");
  EXPECT_EQ(fs::status(carpeta / "copia").permissions(), fs::perms(0755));
  // The source is 0600, yet the saved media must be 0644, unlike copiar_archivo, which carried the
  // source's 0755.
  fs::permissions(origen, fs::perms(0600), fs::perm_options::replace);
  editor::escribir_medio(origen, carpeta / "artimg_7.jpg", std::nullopt);
  EXPECT_EQ(fs::status(carpeta / "artimg_7.jpg").permissions(), fs::perms(0644));
}

TEST(NombresPropios, WhatTheSweepsTakeForTheirOwn) {
  using C = editor::NombrePropio::Clase;
  const editor::Marca yo = editor::marca_propia();
  ASSERT_EQ(yo.proceso, ::getpid());
  // The mark is this process's number and its start time as read from its status, so a reused
  // process number with another start reads as another run.
  ASSERT_EQ(yo.inicio, inicioDe(::getpid()));
  const std::string pid = std::to_string(yo.proceso);
  const std::string muerta = marcaMuerta(3);
  // The process number of the mark of a run that is over, used below for malformed variants that
  // must not pass as names of that run.
  const std::string pidMuerto = muerta.substr(0, muerta.find('-'));
  // Process 1 is running, so its mark with its true start is live and the same number with start
  // plus 7 is abandoned.
  const std::string init = "1-" + std::to_string(inicioDe(1));
  const struct {
    std::string nombre;
    C clase;
    std::string rol;
    bool abandonado;
  } casos[] = {
      {".tolvane-nuevo-" + muerta, C::Temporal, "nuevo", true},
      {".tolvane-nuevo-" + marcaPropia(3), C::Temporal, "nuevo", false},
      // This process's number, but another process's start: an earlier process of that number.
      {".tolvane-nuevo-" + pid + "-" + std::to_string(yo.inicio + 1) + "-3", C::Temporal, "nuevo", true},
      {".tolvane-nuevo-" + init + "-3", C::Temporal, "nuevo", false},  // a running process
      {".tolvane-nuevo-1-" + std::to_string(inicioDe(1) + 7) + "-3", C::Temporal, "nuevo", true},
      {".tolvane-listo-" + muerta, C::Preparado, "listo", true},
      {".tolvane-importando-" + muerta, C::Carpeta, "importando", true},
      {".tolvane-importando-" + marcaPropia(), C::Carpeta, "importando", false},
      {".tolvane-paquete_completo-" + muerta, C::Carpeta, "paquete_completo", true},
      {".tolvane-nuevo-" + pidMuerto + "-0-1", C::Temporal, "nuevo", true},  // no start time could be read
      // The user's own names: dates, versions, numbered copies; earlier builds' names too.
      {".respaldo.2024-05-17", C::Ajeno, "", false},
      {".copia.2023-11-30", C::Ajeno, "", false},
      {".notas.2024-05-17.nuevo", C::Ajeno, "", false},
      {".artimg_100000.jpg.2024-05-17.listo", C::Ajeno, "", false},
      {".informe.v1.2.3", C::Ajeno, "", false},
      {".v1.2.3", C::Ajeno, "", false},
      {".foto (2).jpg", C::Ajeno, "", false},
      {".foto.jpg.1", C::Ajeno, "", false},
      {".copia-1-2-3", C::Ajeno, "", false},
      {".artimg_5.jpg." + muerta + ".nuevo", C::Ajeno, "", false},
      {".artimg_5.jpg." + muerta + ".listo", C::Ajeno, "", false},
      {".importando." + muerta, C::Ajeno, "", false},
      {".paquete_completo." + muerta, C::Ajeno, "", false},
      {".nuevo_artimg_5.jpg", C::Ajeno, "", false},
      {".DS_Store", C::Ajeno, "", false},
      // Near the form, but not it whole.
      {"tolvane-nuevo-" + muerta, C::Ajeno, "", false},                 // not hidden
      {".Tolvane-nuevo-" + muerta, C::Ajeno, "", false},
      {".tolvane-nuevo-" + muerta + ".bak", C::Ajeno, "", false},
      {".tolvane-nuevo-" + muerta + "-4", C::Ajeno, "", false},
      {".tolvane-nuevo-" + muerta + " ", C::Ajeno, "", false},
      {".tolvane-nuevo-" + pidMuerto + "-1", C::Ajeno, "", false},
      {".tolvane-nuevo-0" + pidMuerto + "-1-1", C::Ajeno, "", false},  // a leading zero
      {".tolvane-nuevo-" + pidMuerto + "-01-1", C::Ajeno, "", false},
      {".tolvane-nuevo-" + pidMuerto + "-1-0", C::Ajeno, "", false},    // counters start at 1
      {".tolvane-nuevo-0-1-1", C::Ajeno, "", false},
      {".tolvane-nuevo-+1-1-1", C::Ajeno, "", false},
      {".tolvane-nuevo--1-1-1", C::Ajeno, "", false},
      {".tolvane-nuevo-1-2-99999999999999999999999", C::Ajeno, "", false},
      {".tolvane-nuevo-99999999999-1-1", C::Ajeno, "", false},
      {".tolvane--" + muerta, C::Ajeno, "", false},                      // no role
      {".tolvane-Nuevo-" + muerta, C::Ajeno, "", false},
      {".tolvane-nue vo-" + muerta, C::Ajeno, "", false},
      {".tolvane-nuevo2-" + muerta, C::Ajeno, "", false},
      {".tolvane-", C::Ajeno, "", false},
      {".", C::Ajeno, "", false},
      {"", C::Ajeno, "", false},
  };
  for (const auto& c : casos) {
    const auto n = editor::clasificar_nombre(c.nombre);
    EXPECT_EQ(n.clase, c.clase) << c.nombre;
    EXPECT_EQ(n.prefijo, c.rol) << c.nombre;
    // abandonado is what lets a sweep take a name: true only for the system's own names whose
    // process number and start match no running process.
    EXPECT_EQ(editor::abandonado(n), c.abandonado) << c.nombre;
  }
  // What the system makes reads back as its own, of this run, each name new.
  const auto nombreDe = [](const fs::path& p) { return editor::clasificar_nombre(p.filename().string()); };
  // Each name the system makes must read back with its class and role and with this process's
  // mark, so a sweep in this run leaves it alone.
  for (const auto& [n, clase, rol] :
       {std::tuple{nombreDe(editor::nombre_temporal("/a/artimg_5.jpg")), C::Temporal, "nuevo"},
        std::tuple{nombreDe(editor::nombre_preparado("/a/artimg_5.jpg")), C::Preparado, "listo"},
        std::tuple{nombreDe(editor::nombre_propio("paquete_completo")), C::Carpeta, "paquete_completo"}}) {
    EXPECT_EQ(n.clase, clase);
    EXPECT_EQ(n.prefijo, rol);
    EXPECT_EQ(n.marca, yo);
  }
  EXPECT_EQ(editor::nombre_temporal("/a/x").parent_path(), fs::path("/a"));
  // Two calls for the same file give different names, so writes running together do not share a
  // temporary.
  EXPECT_NE(editor::nombre_temporal("/a/x"), editor::nombre_temporal("/a/x"));
  // Roles outside the form the cases accept are refused when a name is made, by throwing.
  for (const char* rol : {"", "Basico", "a.b", "uno-dos", "x/y"}) EXPECT_THROW(editor::nombre_propio(rol), std::invalid_argument) << rol;
}

TEST(NombresPropios, StartTimeFromTheProcessStatus) {
  const struct {
    std::string stat;
    std::optional<std::uint64_t> inicio;
  } casos[] = {
      {"4138 (cat) R 4127 4127 17602 0 -1 4194304 123 0 0 0 0 0 0 0 20 0 1 0 61029 3133440 411 18", 61029},
      // The command name may hold spaces and parentheses.
      {"77 (a) b ) c) S 1 77 77 0 -1 4194560 1 0 0 0 0 0 0 0 20 0 1 0 123456789012 0 0\n", 123456789012},
      {"77 (x) S 1 77 77 0 -1 4194560 1 0 0 0 0 0 0 0 20 0 1 0\n", std::nullopt},
      {"77 (x) S 1 77 77 0 -1 4194560 1 0 0 0 0 0 0 0 20 0 1 0 -5 0", std::nullopt},
      {"", std::nullopt},
  };
  // The start time is field 22, counted from the state after the last ')': in the second case the
  // fields after "c) " give 123456789012, the third case stops at field 21, and the fourth holds a
  // negative value, so both of those read as no start.
  for (const auto& c : casos) EXPECT_EQ(editor::inicio_en_stat(c.stat), c.inicio) << c.stat;
}

}  // namespace
