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
#include "editor/Escritura.h"
#include "editor/MedioPendiente.h"
#include "editor/Medios.h"
#include "editor/generation/Archivos.h"
#include "editor/generation/MediosPreparados.h"

namespace {

using namespace prueba;

struct Escritor {
  const char* nombre;
  // Writes `destino` from `origen`; true when it reports the file saved.
  std::function<bool(const fs::path& origen, const fs::path& destino)> escribir;
  bool copiaExacta;  // the file written is the source's bytes
};

bool informa(const std::function<void()>& f) {
  try {
    f();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

const Escritor kEscritores[] = {
    {"fitted picture", [](auto& o, auto& d) { return informa([&] { editor::escribir_medio(o, d, editor::kCajaContenido); }); }, false},
    {"copied media", [](auto& o, auto& d) { return informa([&] { editor::escribir_medio(o, d, std::nullopt); }); }, true},
    {"logo until its row is stored",
     [](auto& o, auto& d) { return informa([&] { editor::MedioNuevo(o, d, editor::kCajaLogoImpresion).colocar(); }); }, false},
    {"article picture until its row is stored",
     [](auto& o, auto& d) { return informa([&] { editor::MedioPendiente(o, d, editor::kCajaArticulo).confirmar(); }); }, false},
    {"document until its row is stored",
     [](auto& o, auto& d) { return informa([&] { editor::MedioPendiente(o, d, std::nullopt).confirmar(); }); }, true},
    {"fitting service",
     [](auto& o, auto& d) {
       return editor::redimensionar_imagen(QString::fromStdString(o.string()), QString::fromStdString(d.string()), 360,
                                           270) == 1;
     }, false},
    {"generation copy", [](auto& o, auto& d) { return informa([&] { editor::copiar_archivo(o, d); }); }, true},
    {"copies beside the tree writer",
     [](auto& o, auto& d) {
       editor::CopiasEnCurso copias;
       copias.copiar(o, d, 0);
       return copias.esperar().empty();
     }, true},
    {"imported picture",
     [](auto& o, auto& d) {
       editor::MediosPreparados medios(d.parent_path());
       medios.anadir(o, d.filename().string(), editor::kCajaArticulo, true, 0);
       if (!medios.esperar().empty()) return false;
       return informa([&] { medios.colocar(); });
     }, false},
    {"generated XML file",
     [](auto& o, auto& d) {
       editor::ArchivoNuevo archivo(d);
       archivo.escribir(contenido(o));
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
  }
  // A folder holding the old file `destino`.
  fs::path carpetaCon(const char* caso) {
    const fs::path carpeta = raiz / caso;
    fs::create_directories(carpeta);
    std::ofstream(carpeta / "destino.jpg") << "viejo";
    return carpeta;
  }

  QTemporaryDir dir;
  fs::path raiz{dir.path().toStdString()};
  fs::path origen;
};

TEST_F(Escritores, EveryWriterReplacesItsFileWhole) {
  for (const Escritor& e : kEscritores) {
    SCOPED_TRACE(e.nombre);
    const fs::path carpeta = carpetaCon(e.nombre);
    EXPECT_TRUE(e.escribir(origen, carpeta / "destino.jpg"));
    const std::string escrito = contenido(carpeta / "destino.jpg");
    if (e.copiaExacta) EXPECT_EQ(escrito, contenido(origen));
    else EXPECT_EQ(escrito.substr(escrito.size() - 2), "\xFF\xD9");  // a JPEG to its end marker
    EXPECT_EQ(nombresEn(carpeta), std::set<std::string>{"destino.jpg"});
  }
}

TEST_F(Escritores, AFailedWriteIsAFailedSaveAndTheOldFileStays) {
  for (const std::uint64_t tras : {0u, 1000u, 20000u}) {
    for (const Escritor& e : kEscritores) {
      SCOPED_TRACE(std::string(e.nombre) + " failing after " + std::to_string(tras) + " bytes");
      const fs::path carpeta = carpetaCon(e.nombre);
      {
        FalloDeEscritura lleno(tras);
        EXPECT_FALSE(e.escribir(origen, carpeta / "destino.jpg"));
      }
      EXPECT_EQ(contenido(carpeta / "destino.jpg"), "viejo");
      EXPECT_EQ(nombresEn(carpeta), std::set<std::string>{"destino.jpg"});
    }
  }
}

TEST_F(Escritores, AFailureNamesTheFileItFailedOn) {
  const fs::path carpeta = carpetaCon("nombrado");
  FalloDeEscritura lleno(10);
  try {
    editor::copiar_archivo(origen, carpeta / "destino.jpg");
    FAIL() << "the copy reported success";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.path1(), carpeta / "destino.jpg");
    EXPECT_EQ(error.code(), std::errc::no_space_on_device);
  }
  editor::MediosPreparados medios(carpeta);
  medios.anadir(origen, "artimg_1.jpg", std::nullopt, false, 7);
  const auto fallos = medios.esperar();
  ASSERT_EQ(fallos.size(), 1u);
  EXPECT_EQ(fallos[0].etiqueta, 7);
  // Named by its final name, not by the staging folder's.
  EXPECT_NE(fallos[0].descripcion.find((carpeta / "artimg_1.jpg").string() + "]"), std::string::npos)
      << fallos[0].descripcion;
}

// A write the disk takes only in part is carried on until the file is whole.
TEST_F(Escritores, ShortWritesAreCarriedOn) {
  editor::poner_gancho_escritura([](std::size_t n) { return std::min<std::size_t>(n, 4093); });
  const fs::path carpeta = carpetaCon("corto");
  editor::copiar_seguro(origen, carpeta / "destino.jpg");
  editor::guardar_seguro(carpeta / "texto.txt", std::string(300000, 't'));
  editor::poner_gancho_escritura(nullptr);
  EXPECT_EQ(contenido(carpeta / "destino.jpg"), contenido(origen));
  EXPECT_EQ(contenido(carpeta / "texto.txt"), std::string(300000, 't'));
}

// A copy keeps the source's permissions (the viewer stays executable); saved media are 0644.
TEST_F(Escritores, Permissions) {
  const fs::path carpeta = carpetaCon("permisos");
  std::ofstream(carpeta / "visor") << "viewer";
  fs::permissions(carpeta / "visor", fs::perms(0755), fs::perm_options::replace);
  editor::copiar_archivo(carpeta / "visor", carpeta / "copia");
  EXPECT_EQ(fs::status(carpeta / "copia").permissions(), fs::perms(0755));
  fs::permissions(origen, fs::perms(0600), fs::perm_options::replace);
  editor::escribir_medio(origen, carpeta / "destino.jpg", std::nullopt);
  EXPECT_EQ(fs::status(carpeta / "destino.jpg").permissions(), fs::perms(0644));
}

TEST(NombresPropios, WhatTheSweepsTakeForTheirOwn) {
  using C = editor::NombrePropio::Clase;
  const std::string muerta = marcaMuerta(3);
  const editor::Marca yo = editor::marca_propia();
  ASSERT_EQ(yo.proceso, ::getpid());
  ASSERT_EQ(yo.inicio, inicioDe(::getpid()));
  const std::string reusado = std::to_string(yo.proceso) + "-" + std::to_string(yo.inicio + 1) + "-3";
  const std::string init = "1-" + std::to_string(inicioDe(1));
  const struct {
    std::string nombre;
    C clase;
    std::string prefijo;
    bool abandonado;
  } casos[] = {
      {".artimg_5.jpg." + muerta + ".nuevo", C::Temporal, "artimg_5.jpg", true},
      {".artimg_5.jpg." + marcaPropia(3) + ".nuevo", C::Temporal, "artimg_5.jpg", false},
      // This process's number, but another process's start: an earlier process of that number.
      {".artimg_5.jpg." + reusado + ".nuevo", C::Temporal, "artimg_5.jpg", true},
      {".artimg_5.jpg." + init + "-3.nuevo", C::Temporal, "artimg_5.jpg", false},  // a running process
      {".artimg_5.jpg.1-" + std::to_string(inicioDe(1) + 7) + "-3.nuevo", C::Temporal, "artimg_5.jpg", true},
      {".artimg_5.jpg." + muerta + ".listo", C::Preparado, "artimg_5.jpg", true},
      {".a.b." + muerta + ".nuevo", C::Temporal, "a.b", true},
      {".importando." + muerta, C::Carpeta, "importando", true},
      {".importando." + marcaPropia(), C::Carpeta, "importando", false},
      {".Basico.viejo." + muerta, C::Carpeta, "Basico.viejo", true},
      // The user's own names, earlier builds' names among them, are nobody's.
      {".artimg_5.jpg.nuevo", C::Ajeno, "", false},
      {".artimg_5.jpg." + marcaMuerta(3).substr(0, marcaMuerta(3).find('-')) + "-3.nuevo", C::Ajeno, "", false},
      {".nuevo_artimg_5.jpg", C::Ajeno, "", false},
      {".pendiente_file_7.pdf", C::Ajeno, "", false},
      {".guardando_conimg_2.jpg", C::Ajeno, "", false},
      {".notas.nuevo", C::Ajeno, "", false},
      {".nuevo_presupuesto.ods", C::Ajeno, "", false},
      {".pendiente_facturas", C::Ajeno, "", false},
      {".guardando_borrador", C::Ajeno, "", false},
      {"artimg_5.jpg." + muerta + ".nuevo", C::Ajeno, "", false},  // not hidden
      {"." + muerta + ".nuevo", C::Ajeno, "", false},               // no name before the mark
      {"." + muerta, C::Ajeno, "", false},
      {".x.0-1-1.nuevo", C::Ajeno, "", false},
      {".x.1-2-3x.nuevo", C::Ajeno, "", false},
      {".x.1--3.nuevo", C::Ajeno, "", false},
      {".x.+1-2-3", C::Ajeno, "", false},
      {".x.1-2-99999999999999999999999", C::Ajeno, "", false},
      {".nuevo", C::Ajeno, "", false},
      {".listo", C::Ajeno, "", false},
      {".DS_Store", C::Ajeno, "", false},
      {".a.b-c", C::Ajeno, "", false},
      {".", C::Ajeno, "", false},
  };
  for (const auto& c : casos) {
    const auto n = editor::clasificar_nombre(c.nombre);
    EXPECT_EQ(n.clase, c.clase) << c.nombre;
    EXPECT_EQ(n.prefijo, c.prefijo) << c.nombre;
    EXPECT_EQ(editor::abandonado(n), c.abandonado) << c.nombre;
  }
  const auto nombreDe = [](const fs::path& p) { return editor::clasificar_nombre(p.filename().string()); };
  for (const auto& [n, clase, prefijo] :
       {std::tuple{nombreDe(editor::nombre_temporal("/a/artimg_5.jpg")), C::Temporal, "artimg_5.jpg"},
        std::tuple{nombreDe(editor::nombre_preparado("/a/artimg_5.jpg")), C::Preparado, "artimg_5.jpg"},
        std::tuple{nombreDe(editor::nombre_propio("Basico")), C::Carpeta, "Basico"}}) {
    EXPECT_EQ(n.clase, clase);
    EXPECT_EQ(n.prefijo, prefijo);
    EXPECT_EQ(n.marca, yo);
  }
  EXPECT_NE(editor::nombre_temporal("/a/x"), editor::nombre_temporal("/a/x"));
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
  for (const auto& c : casos) EXPECT_EQ(editor::inicio_en_stat(c.stat), c.inicio) << c.stat;
}

}  // namespace
