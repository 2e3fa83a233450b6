// The sweeps remove only what runs of this system that are over left, under the system's own
// names, and in a folder the user chose only the entries the system writes there: names x
// folders -> removed or kept. The user's hidden names that merely look like the system's
// (dates, versions, numbered copies, earlier builds' forms) survive the start, a generation
// and a style export, as files and as folders.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <map>

#include "Durabilidad.h"
#include "EntornoGeneracion.h"
#include "editor/Arranque.h"
#include "editor/Barrido.h"
#include "editor/medios/Escritura.h"
#include "editor/generation/Ejecucion.h"
#include "editor/generation/PaqueteEstilo.h"
#include "editor/generation/PaquetePreparado.h"

namespace {

using namespace prueba;

class Barridos : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(fuera / "lejos");
    std::ofstream(fuera / "objetivo.txt") << "outside";
    std::ofstream(fuera / propioMuerto("nuevo")) << "outside";
  }
  // Everything the sweeps must leave outside the folders they sweep.
  void fueraIntacto() {
    EXPECT_EQ(nombresEn(fuera), (std::set<std::string>{"lejos", "objetivo.txt", propioMuerto("nuevo")}));
  }
  // The three sweeps: the editor's start (without a database), a generation and a style export.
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
  const std::string reusada = ".tolvane-nuevo-" + std::to_string(::getpid()) + "-" +
                              std::to_string(inicioDe(::getpid()) + 1) + "-1";
  const struct {
    std::string nombre;
    Tipo tipo;
    std::string quitadoEn;  // the letters of the folders it is removed from
  } casos[] = {
      {propioMuerto("nuevo"), Archivo, "RPQEDFG"},
      {propioVivo("nuevo"), Archivo, ""},  // this run's
      {reusada, Archivo, "RPQEDFG"},      // a process number taken again
      {".tolvane-nuevo-1-" + std::to_string(inicioDe(1)) + "-1", Archivo, ""},  // a run still running
      {propioMuerto("listo"), Archivo, ""},  // placed or removed with the records at hand
      {"sub/" + propioMuerto("nuevo", 2), Archivo, "QEG"},  // below: where the system writes whole trees
      {propioMuerto("paquete"), Carpeta, "EX"},  // where a style install or export stages its package
      {propioMuerto("importando"), Carpeta, ""},  // in "files", the import's: sorted out with the records
      {propioMuerto("nuevo", 3), Carpeta, ""},    // a folder is removed only by what makes its kind
      // Links are neither removed nor followed.
      {propioMuerto("nuevo", 4), EnlaceArchivo, ""},
      {propioMuerto("paquete", 4), EnlaceCarpeta, ""},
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

// The folders a sweep enters below one the user chose, and those of the program folder but its
// media folder, are not followed when they are links: what lies where they lead stays.
TEST_F(Barridos, ALinkedFolderIsNotEntered) {
  for (const fs::path& enlace : {programa / "salida" / "estilo", programa / "estilos", destino / "files",
                                 destino / "estilo", exportado / "S"}) {
    fs::create_directories(enlace.parent_path());
    fs::create_directory_symlink(fuera, enlace);
  }
  barrer();
  fueraIntacto();
  EXPECT_TRUE(fs::is_symlink(destino / "files"));
}

// The user's hidden entries in every folder the start, a generation and a style export sweep,
// as files or as folders (holding a file).
class NombresDelUsuario : public Generando {
 protected:
  void sobreviven(bool comoCarpetas) {
    ponerRequeridos();
    llenarCatalogo();
    const fs::path destino = fuera() / "catalogo";
    const fs::path exportado = fuera() / "estilos";
    const std::string muerta = marcaMuerta();
    const std::vector<std::string> nombres = {
        ".respaldo.2024-05-17", ".copia.2023-11-30", ".notas.2024-05-17.nuevo", ".presupuesto.2024-05-17.nuevo",
        ".artimg_1000.jpg.2024-05-17.listo", ".v1.2.3", ".informe.v1.2.3.nuevo", ".foto (2).jpg", ".foto.jpg.1",
        ".copia-1-2-3", ".paquete.2024-05-17",
        // The system's own earlier forms.
        ".artimg_1000.jpg." + muerta + ".nuevo", ".artimg_1000.jpg." + muerta + ".listo", ".importando." + muerta,
        ".paquete." + muerta, ".paquete_completo." + muerta, ".Prueba.xml." + muerta + ".nuevo",
    };
    const std::vector<fs::path> carpetas = {
        salida(), salida() / "files", salida() / "estilo", programa() / "estilos", programa() / "estilos" / "Prueba",
        destino, destino / "files", destino / "estilo", exportado, exportado / "Prueba"};
    const auto dentro = [&](const fs::path& entrada) { return comoCarpetas ? entrada / "nota.txt" : entrada; };
    for (const fs::path& carpeta : carpetas)
      for (const std::string& n : nombres) escribirTexto(dentro(carpeta / n), "the user's");
    const std::string foto = leerTexto(salida() / "files" / "artimg_1000.jpg");

    ASSERT_TRUE(editor::Main(entorno.servicios()));
    editor::estado().catalogoActivo = 20;
    editor::generar_en(generacion(), arbolMarcado(), editor::Campos{}, destino);
    editor::exportar_estilo(programa(), QStringLiteral("Prueba"), exportado);

    for (const fs::path& carpeta : carpetas)
      for (const std::string& n : nombres) EXPECT_EQ(bytes(dentro(carpeta / n)), "the user's") << carpeta / n;
    // The user's ".listo" file was neither placed over the article's picture nor published.
    EXPECT_EQ(leerTexto(salida() / "files" / "artimg_1000.jpg"), foto);
    EXPECT_EQ(leerTexto(destino / "files" / "artimg_1000.jpg"), foto);
    EXPECT_EQ(bytes(exportado / "Prueba" / "fondo.jpg"), "fondo");
  }
};

TEST_F(NombresDelUsuario, FilesSurviveTheStartAGenerationAndAStyleExport) { sobreviven(false); }
TEST_F(NombresDelUsuario, FoldersSurviveTheStartAGenerationAndAStyleExport) { sobreviven(true); }

}  // namespace
