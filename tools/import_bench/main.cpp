// Imports a version 2.0 catalogue file ("tree_nested.xml" with a "files" folder) of n articles
// in families of 20, every k-th article with an 800 by 600 picture to fit (the others without
// one) and every tenth with a document, into a fresh program folder with the editor's main
// window and the catalogue window showing. Each run reports its time, the process's peak
// memory during the import and the longest time the windows went without handling their
// events (from the call on, so the time before the progress window shows counts); then the
// median and the worst of the runs:
//   tolvane_import_bench [--articulos N] [--fotoCada K] [--veces N]
//   tolvane_import_bench --bombas N [--veces N]
// Defaults: 10,000 articles, a picture each, 3 runs. About 215 bytes of file per article:
// --articulos 100000 --fotoCada 100 is a 21 MB file, --articulos 470000 --fotoCada 100 a
// 100 MB one (goal: under 1 GB at the peak, no stall above 200 ms). --bombas N imports N
// articles, each with its own progressive JPEG of a few hundred bytes declaring 16384 x 4096
// pixels, which the decoder holds at 384 MiB whatever the scale asked (goal: under 1 GB at the
// peak); it also reports the most the picture budget held at once.
#include <malloc.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/Arranque.h"
#include "editor/Estado.h"
#include "editor/Imagenes.h"
#include "editor/Ventanas.h"
#include "editor/generation/ImportarXmlV2.h"
#include "tools/catalogo_bench/CatalogoGenerado.h"
#include "tools/fotos_prueba/FotosPrueba.h"

namespace {

namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

constexpr int kFotos = 50;  // distinct pictures, named in turn

struct Opciones {
  int articulos = 10000;
  int fotoCada = 1;
  int veces = 3;
  bool bombas = false;
};

// The file and its media folder, as the export writes them.
void escribirOrigen(const fs::path& carpeta, const Opciones& o) {
  fs::create_directories(carpeta / "files");
  QImage imagen(800, 600, QImage::Format_RGB32);
  for (int i = 0; i < kFotos; ++i) {
    const fs::path foto = carpeta / "files" / ("artimg_" + std::to_string(i) + ".jpg");
    if (o.bombas) {
      herramientas::escribir_bomba_progresiva(foto, 16384, 4096);
      continue;
    }
    imagen.fill(QColor(i * 5, 100, 200 - i * 3));
    imagen.save(QString::fromStdString(foto.string()), "JPG");
  }
  std::ofstream(carpeta / "files" / "file_1.pdf", std::ios::binary) << std::string(20000, 'p');
  std::ofstream x(carpeta / "tree_nested.xml", std::ios::binary);
  x << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<TREE_MENU_NESTED>\r\n";
  for (int a = 0; a < o.articulos; ++a) {
    const std::string f = std::to_string(a / 20);
    if (a % 20 == 0) x << "<TREE ref=\"" << f << "\">Familia " << f << " &amp;amp; \x80\r\n<TREE ref=\"" << f << "\" producto=\"1\">\r\n";
    x << "<producto>\r\n<ref>R-" << a << "</ref>\r\n<titulo>Art\xed" "culo " << a << "</titulo>\r\n<descripcion>Una l\xednea\ny otra</descripcion>\r\n"
      << "<precio>" << a << ",50 &amp;#8364;</precio>\r\n";
    if (a % o.fotoCada == 0) x << "<foto fotox=\"800\" fotoy=\"600\">artimg_" << a % kFotos << ".jpg</foto>\r\n";
    else x << "<foto fotox=\"0\" fotoy=\"0\"></foto>\r\n";
    if (a % 10 == 0)
      x << "<adjunto>\r\n<titulo_adj>Manual</titulo_adj>\r\n<descripcion_adj>PDF</descripcion_adj>\r\n<file>file_1.pdf</file>\r\n</adjunto>\r\n";
    x << "</producto>\r\n";
    if (a % 20 == 19 || a + 1 == o.articulos) x << "</TREE>\r\n</TREE>\r\n";
  }
  x << "</TREE_MENU_NESTED>\r\n";
}

// The editor started on a fresh program folder with one catalogue open in the catalogue window.
void prepararPrograma(const fs::path& programa, herramientas::ServiciosDeBanco& servicios) {
  herramientas::preparar_programa(programa, TOLVANE_ESQUEMA);
  editor::registrarVentanasEditor();
  if (!editor::Main(servicios.servicios(programa))) throw std::runtime_error("the editor did not start");
  auto& e = editor::estado();
  e.conexion.ejecutar("INSERT INTO datosEmpresa (Nempresa, Tempresa, Tlogo) VALUES (1, 'Empresa', 'jpg')");
  e.conexion.ejecutar(
      "INSERT INTO datosCatalogo (Ncatalog, Tcatalog, Nempresa, Falta, Tidioma, Testilo) "
      "VALUES (1, 'Banco', 1, '2008-05-01', 'es', 'Basico')");
  e.catalogoActivo = 1;
  if (!editor::abrir_formulario(QStringLiteral("formDatos"))) throw std::runtime_error("the catalogue window did not open");
}

// The process's resident memory: now, and at its peak since the last reset.
long kbDe(const char* campo) {
  std::ifstream estado("/proc/self/status");
  std::string linea;
  while (std::getline(estado, linea))
    if (linea.rfind(campo, 0) == 0) return std::stol(linea.substr(std::string(campo).size()));
  return 0;
}
void reiniciarPico() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

struct Vuelta {
  double segundos = 0;
  double picoMb = 0;
  double paradaMs = 0;
  double presupuestoMb = 0;  // the most the picture budget held at once, over all runs so far
};

Vuelta importar(const fs::path& raiz, const fs::path& programa, herramientas::ServiciosDeBanco& servicios) {
  prepararPrograma(programa, servicios);
  const QString files = QString::fromStdString((raiz / "origen" / "files").string());
  // The windows' heartbeat: the longest gap between two turns of their event handling.
  Reloj::duration parada{};
  Reloj::time_point ultimo;
  QTimer latido;
  QObject::connect(&latido, &QTimer::timeout, [&] {
    const auto ahora = Reloj::now();
    parada = std::max(parada, ahora - ultimo);
    ultimo = ahora;
  });
  latido.start(5);
  reiniciarPico();
  const auto inicio = Reloj::now();
  ultimo = inicio;
  if (!editor::importar_xml_v2(QString::fromStdString((raiz / "origen" / "tree_nested.xml").string()), files, files))
    throw std::runtime_error("the import failed");
  Vuelta v;
  v.segundos = std::chrono::duration<double>(Reloj::now() - inicio).count();
  QCoreApplication::processEvents();
  latido.stop();
  v.picoMb = static_cast<double>(kbDe("VmHWM:")) / 1024.0;
  v.paradaMs = std::chrono::duration<double, std::milli>(parada).count();
  v.presupuestoMb = static_cast<double>(editor::presupuesto_imagenes().maximo_en_uso()) / (1024.0 * 1024.0);
  editor::reiniciarEstado({});
  fs::remove_all(programa);
  return v;
}

double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  Opciones o;
  o.articulos = std::max(1, herramientas::opcion(argc, argv, "--articulos", o.articulos));
  o.fotoCada = std::max(1, herramientas::opcion(argc, argv, "--fotoCada", o.fotoCada));
  o.veces = std::max(1, herramientas::opcion(argc, argv, "--veces", o.veces));
  if (const int bombas = herramientas::opcion(argc, argv, "--bombas", 0); bombas > 0) {
    o.bombas = true;
    o.articulos = std::min(bombas, kFotos);
    o.fotoCada = 1;
  }
  QTemporaryDir dir;
  const fs::path raiz = dir.path().toStdString();
  escribirOrigen(raiz / "origen", o);
  herramientas::ServiciosDeBanco servicios;
  servicios.ajustes.writeText(editor::kSeccionAjustes, "ocultarAyudaInicio", "1");
  std::printf("File: %d articles, a %s every %d, %.1f MB\n", o.articulos,
              o.bombas ? "progressive 16384 x 4096 JPEG" : "picture", o.fotoCada,
              static_cast<double>(fs::file_size(raiz / "origen" / "tree_nested.xml")) / 1e6);
  std::vector<double> segundos, picos, paradas;
  try {
    for (int vez = 0; vez < o.veces; ++vez) {
      const Vuelta v = importar(raiz, raiz / ("programa" + std::to_string(vez)), servicios);
      std::printf("run %d: %.2f s (%.2f s per 1,000 articles), peak %.0f MB, longest stall %.0f ms", vez + 1,
                  v.segundos, v.segundos * 1000.0 / o.articulos, v.picoMb, v.paradaMs);
      if (o.bombas) std::printf(", picture budget held at most %.0f MiB", v.presupuestoMb);
      std::printf("\n");
      segundos.push_back(v.segundos);
      picos.push_back(v.picoMb);
      paradas.push_back(v.paradaMs);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  const auto peor = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  std::printf("median: %.2f s, peak %.0f MB, longest stall %.0f ms\n", mediana(segundos), mediana(picos),
              mediana(paradas));
  std::printf("worst:  %.2f s, peak %.0f MB, longest stall %.0f ms\n", peor(segundos), peor(picos), peor(paradas));
  return 0;
}
