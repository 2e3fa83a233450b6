// The one save and copy function under every writer of the editor: nothing reported as saved
// that is not whole, the file it replaces kept, no temporary file left; and the names the
// sweeps take for their own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>
#include <functional>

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
       medios.anadir(o, d.filename().string(), editor::kCajaArticulo, 0);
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

pid_t procesoTerminado() {
  // No process number reaches the system's limit.
  std::ifstream limite("/proc/sys/kernel/pid_max");
  pid_t n = 0;
  limite >> n;
  return n;
}

TEST(NombresPropios, WhatTheSweepsTakeForTheirOwn) {
  using C = editor::NombrePropio::Clase;
  const pid_t muerto = procesoTerminado();
  const std::string yo = std::to_string(::getpid());
  const struct {
    std::string nombre;
    C clase;
    std::optional<pid_t> proceso;
    bool abandonado;
  } casos[] = {
      {".artimg_5.jpg." + std::to_string(muerto) + "-3.nuevo", C::Temporal, muerto, true},
      {".artimg_5.jpg." + yo + "-3.nuevo", C::Temporal, ::getpid(), false},
      {".artimg_5.jpg.1-3.nuevo", C::Temporal, 1, false},  // a running process
      {".artimg_5.jpg.nuevo", C::Temporal, std::nullopt, true},  // earlier versions
      {".nuevo_artimg_5.jpg", C::Temporal, std::nullopt, true},
      {".pendiente_file_7.pdf", C::Temporal, std::nullopt, true},
      {".guardando_conimg_2.jpg", C::Temporal, std::nullopt, true},
      {".importando." + std::to_string(muerto) + "-1", C::Carpeta, muerto, true},
      {".importando." + yo + "-1", C::Carpeta, ::getpid(), false},
      {"artimg_5.jpg", C::Ajeno, std::nullopt, false},
      {"artimg_5.jpg.nuevo", C::Ajeno, std::nullopt, false},  // not hidden
      {".nuevo", C::Ajeno, std::nullopt, false},
      {".DS_Store", C::Ajeno, std::nullopt, false},
      {".config", C::Ajeno, std::nullopt, false},
      {".a.b-c", C::Ajeno, std::nullopt, false},
      {".", C::Ajeno, std::nullopt, false},
  };
  for (const auto& c : casos) {
    const auto n = editor::clasificar_nombre(c.nombre);
    EXPECT_EQ(n.clase, c.clase) << c.nombre;
    EXPECT_EQ(n.proceso, c.proceso) << c.nombre;
    EXPECT_EQ(editor::abandonado(n), c.abandonado) << c.nombre;
  }
  EXPECT_EQ(editor::clasificar_nombre(".importando.1-1").prefijo, "importando");
  EXPECT_EQ(editor::clasificar_nombre(editor::nombre_temporal("/a/artimg_5.jpg").filename().string()).proceso,
            ::getpid());
}

TEST(NombresPropios, TheSweepTakesOnlyWhatRunsThatAreOverLeft) {
  QTemporaryDir dir;
  const fs::path c(dir.path().toStdString());
  const std::string muerto = std::to_string(procesoTerminado());
  const std::set<std::string> quedan = {"artimg_1.jpg", ".keep", ".artimg_2.jpg." + std::to_string(::getpid()) + "-1.nuevo",
                                        "sub"};
  for (const std::string& n : quedan)
    if (n != "sub") std::ofstream(c / n) << "x";
  for (const std::string& n : {".artimg_3.jpg." + muerto + "-2.nuevo", std::string(".pendiente_file_4.pdf"),
                               std::string(".estilo.xml.nuevo")})
    std::ofstream(c / n) << "x";
  fs::create_directories(c / "sub");
  std::ofstream(c / "sub" / (".fondo.jpg." + muerto + "-1.nuevo")) << "x";
  // A folder of the same naming is no temporary file.
  fs::create_directories(c / (".x.nuevo"));

  editor::barrer_temporales(c);
  EXPECT_EQ(nombresEn(c), (std::set<std::string>{"artimg_1.jpg", ".keep",
                                                 ".artimg_2.jpg." + std::to_string(::getpid()) + "-1.nuevo", "sub",
                                                 ".x.nuevo"}));
  EXPECT_EQ(nombresEn(c / "sub").size(), 1u);
  editor::barrer_temporales(c, true);
  EXPECT_TRUE(nombresEn(c / "sub").empty());
}

}  // namespace
