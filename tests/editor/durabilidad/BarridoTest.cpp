// The sweeps remove only what runs of this system that are over left, and in a folder the user
// chose only the entries the system writes there: names x folders -> removed or kept.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <map>

#include "Durabilidad.h"
#include "editor/Barrido.h"
#include "editor/Escritura.h"
#include "editor/generation/PaquetePreparado.h"

namespace {

using namespace prueba;

class Barridos : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(fuera / "lejos");
    std::ofstream(fuera / "objetivo.txt") << "outside";
    std::ofstream(fuera / (".S.xml." + marcaMuerta() + ".nuevo")) << "outside";
    fs::create_directories(fuera / (".S." + marcaMuerta()));
  }
  // Everything the sweeps must leave outside the folders they sweep.
  void fueraIntacto() {
    EXPECT_EQ(nombresEn(fuera), (std::set<std::string>{"lejos", "objetivo.txt", ".S.xml." + marcaMuerta() + ".nuevo",
                                                       ".S." + marcaMuerta()}));
  }
  // The three sweeps: the editor's start, a generation and a style export.
  void barrer() {
    editor::barrer_programa(programa, nullptr);
    editor::barrer_generacion(programa / "salida", destino);
    editor::completar_paquetes(exportado);
  }

  QTemporaryDir dir;
  fs::path raiz{dir.path().toStdString()};
  fs::path fuera = raiz / "fuera";
  fs::path programa = raiz / "programa";
  fs::path destino = raiz / "destino";
  fs::path exportado = raiz / "home";
};

TEST_F(Barridos, NamesByFolder) {
  // The folders, each by a letter: the program folder's "salida" (R), "salida/files" (P),
  // "salida/estilo" (Q) and "estilos" (E) at start-up; a generation's destination (D) with its "files" (F) and
  // "estilo" (G); a style export's chosen folder (X) and the style's folder in it (Y).
  const std::map<char, fs::path> carpetas = {
      {'R', programa / "salida"}, {'P', programa / "salida" / "files"}, {'Q', programa / "salida" / "estilo"}, {'E', programa / "estilos"},
      {'D', destino}, {'F', destino / "files"}, {'G', destino / "estilo"}, {'X', exportado}, {'Y', exportado / "S"}};
  enum Tipo { Archivo, Carpeta, EnlaceArchivo, EnlaceCarpeta };
  const std::string muerta = marcaMuerta();
  const std::string reusada = std::to_string(::getpid()) + "-" + std::to_string(inicioDe(::getpid()) + 1) + "-1";
  const struct {
    std::string nombre;
    Tipo tipo;
    std::string quitadoEn;  // the letters of the folders it is removed from
  } casos[] = {
      {".S.xml." + muerta + ".nuevo", Archivo, "RPQEDFG"},
      {".informe.odt." + muerta + ".nuevo", Archivo, "RPQEDFG"},
      {".S.xml." + marcaPropia() + ".nuevo", Archivo, ""},        // this run's
      {".S.xml." + reusada + ".nuevo", Archivo, "RPQEDFG"},      // a process number taken again
      {".S.xml.1-" + std::to_string(inicioDe(1)) + "-1.nuevo", Archivo, ""},      // a run still running
      {".S.xml." + muerta + ".listo", Archivo, ""},               // placed or removed with the rows at hand
      {"sub/.S.xml." + muerta + ".nuevo", Archivo, "QEG"},       // below: where the system writes whole trees
      {".S." + muerta, Carpeta, "RQE"},  // staging folders
      {".paquete." + muerta, Carpeta, "RQEX"},  // where a style export stages its package
      {".importando." + muerta, Carpeta, "RQE"},  // in "files", the import's: sorted out with the rows
      // The user's own names, those of the older forms among them.
      {".notas.nuevo", Archivo, ""},
      {".nuevo_presupuesto.ods", Archivo, ""},
      {".pendiente_facturas", Archivo, ""},
      {".guardando_borrador", Archivo, ""},
      {".S.xml.nuevo", Archivo, ""},
      {".S.xml." + muerta.substr(0, muerta.find('-')) + "-1.nuevo", Archivo, ""},
      {".S." + muerta + ".nuevo", Carpeta, ""},
      {".S." + marcaMuerta(3), Archivo, ""},
      // Links are neither removed nor followed.
      {".S.xml." + marcaMuerta(2) + ".nuevo", EnlaceArchivo, ""},
      {".S." + marcaMuerta(2), EnlaceCarpeta, ""},
      {"enlace", EnlaceCarpeta, ""},
  };
  for (const auto& [letra, carpeta] : carpetas) {
    for (const auto& c : casos) {
      const fs::path ruta = carpeta / c.nombre;
      fs::create_directories(ruta.parent_path());
      switch (c.tipo) {
        case Archivo: std::ofstream(ruta) << "x"; break;
        case Carpeta: fs::create_directories(ruta / "dentro"); break;
        case EnlaceArchivo: fs::create_symlink(fuera / "objetivo.txt", ruta); break;
        case EnlaceCarpeta: fs::create_directory_symlink(fuera, ruta); break;
      }
    }
  }
  barrer();
  for (const auto& [letra, carpeta] : carpetas) {
    for (const auto& c : casos) {
      const bool quitado = c.quitadoEn.find(letra) != std::string::npos;
      EXPECT_EQ(fs::exists(fs::symlink_status(carpeta / c.nombre)), !quitado) << letra << " " << c.nombre;
    }
  }
  fueraIntacto();
}

// The folders a sweep enters below one the user chose, and those of the program folder, are
// not followed when they are links: what lies where they lead stays.
TEST_F(Barridos, ALinkedFolderIsNotEntered) {
  for (const fs::path& enlace : {programa / "salida" / "files", programa / "salida" / "estilo", programa / "estilos",
                                 destino / "files", destino / "estilo", exportado / "S"}) {
    fs::create_directories(enlace.parent_path());
    fs::create_directory_symlink(fuera, enlace);
  }
  barrer();
  fueraIntacto();
  EXPECT_TRUE(fs::is_symlink(destino / "files"));
}

}  // namespace
