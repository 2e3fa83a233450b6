// Imports a version 2.0 catalogue file ("tree_nested.xml" with a "files" folder) of n articles
// in families of 20, each article with a picture to fit and every tenth with a document, into
// a fresh database, and reports the time per 1,000 articles. Run with the default arguments
// for the 10,000-article figure.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>

#include "editor/Estado.h"
#include "editor/generation/ImportarXmlV2.h"
#include "platform/settings/Ajustes.h"
#include "platform/shell/Shell.h"
#include "platform/ui/DialogosGrabados.h"
#include "tools/crear_base/CreadorBase.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFotos = 50;  // distinct pictures, named in turn
constexpr const char* kClave = "clave-de-banco";

// The file and its media folder, as the export writes them.
void escribirOrigen(const fs::path& carpeta, int articulos) {
  fs::create_directories(carpeta / "files");
  QImage imagen(800, 600, QImage::Format_RGB32);
  for (int i = 0; i < kFotos; ++i) {
    imagen.fill(QColor(i * 5, 100, 200 - i * 3));
    imagen.save(QString::fromStdString((carpeta / "files" / ("artimg_" + std::to_string(i) + ".jpg")).string()), "JPG");
  }
  std::ofstream(carpeta / "files" / "file_1.pdf", std::ios::binary) << std::string(20000, 'p');
  std::ofstream x(carpeta / "tree_nested.xml", std::ios::binary);
  x << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<TREE_MENU_NESTED>\r\n";
  for (int a = 0; a < articulos; ++a) {
    const std::string f = std::to_string(a / 20);
    if (a % 20 == 0) x << "<TREE ref=\"" << f << "\">Familia " << f << " &amp;amp; \x80\r\n<TREE ref=\"" << f << "\" producto=\"1\">\r\n";
    x << "<producto>\r\n<ref>R-" << a << "</ref>\r\n<titulo>Art\xed" "culo " << a << "</titulo>\r\n<descripcion>Una l\xednea\ny otra</descripcion>\r\n"
      << "<precio>" << a << ",50 &amp;#8364;</precio>\r\n<foto fotox=\"800\" fotoy=\"600\">artimg_" << a % kFotos << ".jpg</foto>\r\n";
    if (a % 10 == 0)
      x << "<adjunto>\r\n<titulo_adj>Manual</titulo_adj>\r\n<descripcion_adj>PDF</descripcion_adj>\r\n<file>file_1.pdf</file>\r\n</adjunto>\r\n";
    x << "</producto>\r\n";
    if (a % 20 == 19 || a + 1 == articulos) x << "</TREE>\r\n</TREE>\r\n";
  }
  x << "</TREE_MENU_NESTED>\r\n";
}

void BM_ImportarV2(benchmark::State& state) {
  const int articulos = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  const fs::path raiz = dir.path().toStdString();
  escribirOrigen(raiz / "origen", articulos);
  settings::MemoryStore ajustes;
  ui::DialogosGrabados dialogos;
  shell::ShellGrabado shell;
  int vuelta = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path programa = raiz / ("programa" + std::to_string(vuelta++));
    herramientas::crearBase(TOLVANE_ESQUEMA, programa / "datos" / "datos.mdb", kClave);
    editor::reiniciarEstado({&ajustes, &dialogos, &shell, programa, {}});
    auto& e = editor::estado();
    e.conexion.abrir(programa / "datos" / "datos.mdb", kClave);
    e.conexion.ejecutar("INSERT INTO datosCatalogo (Ncatalog, Tcatalog) VALUES (1, 'Banco')");
    e.catalogoActivo = 1;
    const QString files = QString::fromStdString((raiz / "origen" / "files").string());
    state.ResumeTiming();
    if (!editor::importar_xml_v2(QString::fromStdString((raiz / "origen" / "tree_nested.xml").string()), files, files))
      state.SkipWithError("the import failed");
    state.PauseTiming();
    editor::reiniciarEstado({});
    fs::remove_all(programa);
    state.ResumeTiming();
  }
  state.counters["s_per_1000_articles"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * articulos / 1000.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ImportarV2)->Arg(100)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
