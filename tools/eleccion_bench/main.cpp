// The picture choices' benchmark. In the article window a large picture is chosen N times in a
// row, a choice every P milliseconds (a user who clicks again while it reads: each choice
// replaces the reading before), then a small JPEG: the time from the small one's choice until it
// shows, the longest the window went without handling its events from the first choice on, and
// the process's peak memory; then the median and the worst of the runs. First the large picture
// is chosen alone and read to its end, to tell how long its reading takes.
//   tolvane_eleccion_bench [--tipo bmp|png|gif|jpeg] [--lado N] [--elecciones N] [--pausa P] [--veces N]
// Defaults: a 24-bit BMP of 8192 x 8192 (64 megapixels, 192 MB), 10 choices 100 ms apart, 5 runs.
// --tipo png is an interlaced 16-bit PNG, gif a GIF of lado x lado/2, jpeg a progressive JPEG.

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/Arranque.h"
#include "editor/Estado.h"
#include "editor/FormArticulo.h"
#include "editor/FormDatos.h"
#include "editor/Formularios.h"
#include "editor/Ventanas.h"
#include "tools/Memoria.h"
#include "tools/Uso.h"
#include "tools/catalogo_bench/CatalogoGenerado.h"
#include "tools/fotos_prueba/FotosPrueba.h"

namespace {

namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

constexpr std::int64_t kFamilia = 2;

struct Opciones {
  std::string tipo = "bmp";
  int lado = 8192;
  int elecciones = 10;
  int pausaMs = 100;
  int veces = 5;
};

fs::path hacerGrande(const fs::path& carpeta, const Opciones& o) {
  const fs::path ruta = carpeta / ("grande." + o.tipo);
  if (o.tipo == "bmp") herramientas::escribir_bmp(ruta, o.lado, o.lado);
  else if (o.tipo == "png") herramientas::escribir_png_16(ruta, o.lado, o.lado, true);
  else if (o.tipo == "gif") herramientas::escribir_gif(ruta, o.lado, o.lado / 2);
  else if (o.tipo == "jpeg") herramientas::escribir_foto_progresiva(ruta, o.lado, o.lado);
  else throw std::runtime_error("unknown --tipo " + o.tipo);
  return ruta;
}

// The editor started on a fresh program folder, its catalogue window open on one family, and a
// new article's window over it.
editor::FormArticulo& abrirArticulo(const fs::path& programa, herramientas::ServiciosDeBanco& servicios) {
  editor::FormDatos& datos = herramientas::abrir_catalogo_de_banco(programa, TOLVANE_ESQUEMA, servicios, kFamilia);
  datos.generar_estructura(QStringLiteral("#2#"));
  datos.botonNuevoArticulo_Click();
  auto* articulo = qobject_cast<editor::FormArticulo*>(editor::buscar_formulario(QStringLiteral("formArticulo")));
  if (!articulo) throw std::runtime_error("the article window did not open");
  return *articulo;
}

void esperarMs(int ms) {
  const auto hasta = Reloj::now() + std::chrono::milliseconds(ms);
  while (Reloj::now() < hasta) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Vuelta {
  double pequenaS = 0;  // from the small picture's choice until it shows
  double paradaMs = 0;
  double picoMb = 0;
};

Vuelta medir(editor::FormArticulo& articulo, const fs::path& grande, const fs::path& pequena, const Opciones& o) {
  Reloj::duration parada{};
  Reloj::time_point ultimo = Reloj::now();
  QTimer latido;
  QObject::connect(&latido, &QTimer::timeout, [&] {
    const auto ahora = Reloj::now();
    parada = std::max(parada, ahora - ultimo);
    ultimo = ahora;
  });
  herramientas::reiniciar_pico();
  latido.start(5);
  for (int i = 0; i < o.elecciones; ++i) {
    articulo.eleccion().leer(QString::fromStdString(grande.string()));
    esperarMs(o.pausaMs);
  }
  const auto eleccion = Reloj::now();
  const QString ruta = QString::fromStdString(pequena.string());
  articulo.eleccion().leer(ruta);
  while (articulo.eleccion().leyendo()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  Vuelta v;
  v.pequenaS = std::chrono::duration<double>(Reloj::now() - eleccion).count();
  latido.stop();
  v.paradaMs = std::chrono::duration<double, std::milli>(parada).count();
  v.picoMb = static_cast<double>(herramientas::kb_de("VmHWM:")) / 1024.0;
  if (articulo.Tfoto->text() != ruta) throw std::runtime_error("the small picture was not shown");
  return v;
}

// The large picture chosen alone and read to its end: how long it takes to show.
double leerSola(editor::FormArticulo& articulo, const fs::path& grande) {
  const auto inicio = Reloj::now();
  const QString ruta = QString::fromStdString(grande.string());
  articulo.eleccion().leer(ruta);
  while (articulo.eleccion().leyendo()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  if (articulo.Tfoto->text() != ruta) throw std::runtime_error("the large picture was not shown");
  return std::chrono::duration<double>(Reloj::now() - inicio).count();
}

double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string texto(int argc, char** argv, const char* nombre, std::string porDefecto) {
  for (int i = 1; i + 1 < argc; ++i)
    if (!std::strcmp(argv[i], nombre)) return argv[i + 1];
  return porDefecto;
}

int entero(int argc, char** argv, const char* nombre, int porDefecto) {
  const std::string t = texto(argc, argv, nombre, {});
  return t.empty() ? porDefecto : std::stoi(t);
}

constexpr const char* kUso =
    "usage: tolvane_eleccion_bench [--tipo bmp|png|gif|jpeg] [--lado N] [--elecciones N] [--pausa P] [--veces N]\n"
    "In the article window a large picture is chosen N times (default 10), one choice every P ms\n"
    "(default 100), then a small JPEG; reports for each run the time until the small one shows,\n"
    "the longest stall of the window and the peak memory, then the median and the worst.\n"
    "  --tipo   bmp: 24-bit BMP of lado x lado (default); png: interlaced 16-bit PNG of lado x lado;\n"
    "           gif: GIF of lado x lado/2; jpeg: progressive JPEG of lado x lado\n"
    "  --lado   the large picture's side (default 8192)\n"
    "  --veces  runs (default 5)\n";

}  // namespace

int main(int argc, char** argv) {
  if (herramientas::pide_uso(argc, argv, kUso)) return 0;
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  Opciones o;
  o.tipo = texto(argc, argv, "--tipo", o.tipo);
  o.lado = std::max(16, entero(argc, argv, "--lado", o.lado));
  o.elecciones = std::max(1, entero(argc, argv, "--elecciones", o.elecciones));
  o.pausaMs = std::max(0, entero(argc, argv, "--pausa", o.pausaMs));
  o.veces = std::max(1, entero(argc, argv, "--veces", o.veces));
  QTemporaryDir dir;
  const fs::path raiz = dir.path().toStdString();
  try {
    const fs::path grande = hacerGrande(raiz / "elegidas", o);
    const fs::path pequena = raiz / "elegidas" / "pequena.jpg";
    herramientas::escribir_foto_camara(pequena, 640, 480);
    std::printf("Large picture: %s, %.1f MB; %d choices %d ms apart, then a 640 x 480 JPEG\n", grande.filename().c_str(),
                static_cast<double>(fs::file_size(grande)) / 1e6, o.elecciones, o.pausaMs);
    herramientas::ServiciosDeBanco servicios;
    servicios.ajustes.writeText(editor::kSeccionAjustes, "ocultarAyudaInicio", "1");
    std::vector<double> pequenas, paradas, picos;
    {
      const fs::path programa = raiz / "programa";
      std::printf("the large picture alone: shown after %.2f s\n", leerSola(abrirArticulo(programa, servicios), grande));
      editor::reiniciarEstado({});
      fs::remove_all(programa);
    }
    for (int vez = 0; vez < o.veces; ++vez) {
      const fs::path programa = raiz / ("programa" + std::to_string(vez));
      editor::FormArticulo& articulo = abrirArticulo(programa, servicios);
      const Vuelta v = medir(articulo, grande, pequena, o);
      std::printf("run %d: small picture shown %.3f s after its choice; longest stall %.1f ms; peak %.0f MB\n", vez + 1,
                  v.pequenaS, v.paradaMs, v.picoMb);
      pequenas.push_back(v.pequenaS);
      paradas.push_back(v.paradaMs);
      picos.push_back(v.picoMb);
      editor::reiniciarEstado({});
      fs::remove_all(programa);
    }
    std::printf("median / worst: small picture shown %.3f / %.3f s; longest stall %.1f / %.1f ms; peak %.0f / %.0f MB\n",
                mediana(pequenas), *std::max_element(pequenas.begin(), pequenas.end()), mediana(paradas),
                *std::max_element(paradas.begin(), paradas.end()), mediana(picos),
                *std::max_element(picos.begin(), picos.end()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
