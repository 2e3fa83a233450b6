// Imports a version 2.0 catalogue file ("tree_nested.xml" with a "files" folder) of n articles
// in families of 20, each article with an 800 by 600 picture to fit and every tenth with a
// document, into a fresh program folder with the editor's main window showing, and reports the
// time per 1,000 articles and the longest time the window went without handling its events.
// Run with the default arguments for the 10,000-article figure.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "editor/Arranque.h"
#include "editor/Estado.h"
#include "editor/Ventanas.h"
#include "editor/generation/ImportarXmlV2.h"
#include "platform/com/Creacion.h"
#include "platform/settings/Ajustes.h"
#include "platform/shell/Shell.h"
#include "platform/ui/DialogosGrabados.h"
#include "tools/crear_base/CreadorBase.h"

namespace {

namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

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

// A program folder with its database and language component, the editor started on it with
// one catalogue open.
void prepararPrograma(const fs::path& programa, const editor::Servicios& servicios) {
  herramientas::crearBase(TOLVANE_ESQUEMA, programa / "datos" / "datos.mdb", kClave);
  fs::create_symlink(com::programFolder() / "libTolvaneIdioma.so", programa / "libTolvaneIdioma.so");
  std::ofstream(programa / "Tolvane.ini") << "[baseDatos]\nclave=" << kClave << "\n";
  editor::registrarVentanasEditor();
  if (!editor::Main(servicios)) throw std::runtime_error("the editor did not start");
  auto& e = editor::estado();
  e.conexion.ejecutar("INSERT INTO datosEmpresa (Nempresa, Tempresa, Tlogo) VALUES (1, 'Empresa', 'jpg')");
  e.conexion.ejecutar(
      "INSERT INTO datosCatalogo (Ncatalog, Tcatalog, Nempresa, Falta, Tidioma, Testilo) "
      "VALUES (1, 'Banco', 1, '2008-05-01', 'es', 'Basico')");
  e.catalogoActivo = 1;
}

void BM_ImportarV2(benchmark::State& state) {
  const int articulos = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  const fs::path raiz = dir.path().toStdString();
  escribirOrigen(raiz / "origen", articulos);
  settings::MemoryStore ajustes;
  ajustes.writeText(editor::kSeccionAjustes, "ocultarAyudaInicio", "1");
  ui::DialogosGrabados dialogos;
  shell::ShellGrabado shell;
  int vuelta = 0;
  Reloj::duration parada{};
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path programa = raiz / ("programa" + std::to_string(vuelta++));
    prepararPrograma(programa, {&ajustes, &dialogos, &shell, programa, {}});
    const QString files = QString::fromStdString((raiz / "origen" / "files").string());
    // The window's heartbeat: the longest gap between two turns of its event handling.
    Reloj::time_point ultimo = Reloj::now();
    QTimer latido;
    QObject::connect(&latido, &QTimer::timeout, [&] {
      const auto ahora = Reloj::now();
      parada = std::max(parada, ahora - ultimo);
      ultimo = ahora;
    });
    latido.start(5);
    ultimo = Reloj::now();
    state.ResumeTiming();
    if (!editor::importar_xml_v2(QString::fromStdString((raiz / "origen" / "tree_nested.xml").string()), files, files))
      state.SkipWithError("the import failed");
    state.PauseTiming();
    QCoreApplication::processEvents();
    latido.stop();
    editor::reiniciarEstado({});
    fs::remove_all(programa);
    state.ResumeTiming();
  }
  state.counters["s_per_1000_articles"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * articulos / 1000.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["longest_stall_ms"] = std::chrono::duration<double, std::milli>(parada).count();
}

BENCHMARK(BM_ImportarV2)->Arg(100)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
