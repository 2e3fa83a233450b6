// The import benchmark. Each run imports into a fresh program folder with the editor's main
// window and the catalogue window showing, and reports its time, the process's peak memory
// (and what it rose by from before the import, also as a multiple of the file's size) and the
// longest time the windows went without handling their events (from the call on, so the time
// before the progress window shows counts); then the median and the worst of the runs. An
// import that ends with a success message ends there; what the catalogue window does after it
// is reported on its own.
//
// A version 2.0 catalogue file ("tree_nested.xml" with a "files" folder) of n articles in
// families of 20, every k-th article with an 800 by 600 picture to fit (the others without one)
// and every tenth with a document:
//   tolvane_import_bench [--articulos N] [--fotoCada K] [--veces N]
//   tolvane_import_bench --bombas N [--veces N]
// Defaults: 10,000 articles, a picture each, 3 runs. About 215 bytes of file per article:
// --articulos 100000 --fotoCada 100 is a 21 MB file, --articulos 470000 --fotoCada 100 a
// 100 MB one (goal: under 1 GB at the peak, no stall above 200 ms). --bombas N imports N
// articles, each with its own progressive JPEG of a few hundred bytes declaring 16384 x 4096
// pixels, which the decoder holds at 384 MiB whatever the scale asked (goal: under 1 GB at the
// peak); it also reports the most the picture budget held at once.
//
// A delimited text file of articles imported into one family through the windows, as a user
// does it: the catalogue import dialog opens the delimited-text window, which reads the header,
// then that window's accept runs the import:
//   tolvane_import_bench --delimitado [--filas N | --lineaMb M] [--fotoCada K] [--veces N]
// Defaults: 100,000 rows of about 104 bytes (--filas 970000 is a 100.9 MB file), no pictures
// (with --fotoCada K every k-th row names one, copied unchanged), 3 runs. --lineaMb M imports
// instead one record whose description is M MB (a single line). Goals: the peak at most 3
// times the file's size, no stall above 200 ms.

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/ArbolFamilias.h"
#include "editor/Arranque.h"
#include "editor/Estado.h"
#include "editor/imagenes/Imagenes.h"
#include "editor/Ventanas.h"
#include "editor/generation/FormImportarCatalogo.h"
#include "editor/generation/FormImportarCsv.h"
#include "editor/generation/ImportarXmlV2.h"
#include "platform/ui/DialogosGrabados.h"
#include "tools/Memoria.h"
#include "tools/Uso.h"
#include "tools/catalogo_bench/CatalogoGenerado.h"
#include "tools/fotos_prueba/FotosPrueba.h"

namespace {

namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

constexpr int kFotos = 50;  // distinct pictures, named in turn
constexpr std::int64_t kFamilia = 2;

struct Opciones {
  bool delimitado = false;
  int articulos = 10000;
  int filas = 100000;
  int lineaMb = 0;
  int fotoCada = 1;  // 0: none
  int veces = 3;
  bool bombas = false;
};

// The pictures the files name in turn: 800 by 600, or progressive JPEG bombs.
void escribirFotos(const fs::path& carpeta, bool bombas) {
  fs::create_directories(carpeta);
  QImage imagen(800, 600, QImage::Format_RGB32);
  for (int i = 0; i < kFotos; ++i) {
    const fs::path foto = carpeta / ("artimg_" + std::to_string(i) + ".jpg");
    if (bombas) {
      herramientas::escribir_bomba_progresiva(foto, 16384, 4096);
      continue;
    }
    imagen.fill(QColor(i * 5, 100, 200 - i * 3));
    imagen.save(QString::fromStdString(foto.string()), "JPG");
  }
}

// The file and its media folder, as the export writes them.
void escribirXml(const fs::path& carpeta, const Opciones& o) {
  escribirFotos(carpeta / "files", o.bombas);
  std::ofstream(carpeta / "files" / "file_1.pdf", std::ios::binary) << std::string(20000, 'p');
  std::ofstream x(carpeta / "tree_nested.xml", std::ios::binary);
  x << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<TREE_MENU_NESTED>\r\n";
  for (int a = 0; a < o.articulos; ++a) {
    const std::string f = std::to_string(a / 20);
    if (a % 20 == 0) x << "<TREE ref=\"" << f << "\">Familia " << f << " &amp;amp; \x80\r\n<TREE ref=\"" << f << "\" producto=\"1\">\r\n";
    x << "<producto>\r\n<ref>R-" << a << "</ref>\r\n<titulo>Art\xed" "culo " << a << "</titulo>\r\n<descripcion>Una l\xednea\ny otra</descripcion>\r\n"
      << "<precio>" << a << ",50 &amp;#8364;</precio>\r\n";
    if (o.fotoCada > 0 && a % o.fotoCada == 0) x << "<foto fotox=\"800\" fotoy=\"600\">artimg_" << a % kFotos << ".jpg</foto>\r\n";
    else x << "<foto fotox=\"0\" fotoy=\"0\"></foto>\r\n";
    if (a % 10 == 0)
      x << "<adjunto>\r\n<titulo_adj>Manual</titulo_adj>\r\n<descripcion_adj>PDF</descripcion_adj>\r\n<file>file_1.pdf</file>\r\n</adjunto>\r\n";
    x << "</producto>\r\n";
    if (a % 20 == 19 || a + 1 == o.articulos) x << "</TREE>\r\n</TREE>\r\n";
  }
  x << "</TREE_MENU_NESTED>\r\n";
}

// The delimited file (Windows-1252, CR LF) and its picture folder.
void escribirDelimitado(const fs::path& carpeta, const Opciones& o) {
  if (o.fotoCada > 0) escribirFotos(carpeta / "fotos", false);
  fs::create_directories(carpeta);
  std::ofstream x(carpeta / "articulos.txt", std::ios::binary);
  x << "ref;nombre;descripcion;precio;foto\r\n";
  if (o.lineaMb > 0) {
    x << "R-1;Largo;" << std::string(static_cast<std::size_t>(o.lineaMb) << 20, 'd') << ";1,50;\r\n";
    return;
  }
  char fila[256];
  for (int i = 0; i < o.filas; ++i) {
    const std::string foto = o.fotoCada > 0 && i % o.fotoCada == 0 ? "artimg_" + std::to_string(i % kFotos) + ".jpg" : "";
    std::snprintf(fila, sizeof fila, "R-%07d;Art\xed" "culo n\xfamero %d;Una descripci\xf3n de prueba, con \"comillas\" y un euro \x80 al fin;%d,50;%s\r\n",
                  i, i, i % 1000, foto.c_str());
    x << fila;
  }
}

struct Vuelta {
  double segundos = 0;
  double picoMb = 0;
  double subidaMb = 0;  // the peak less the memory before the import
  double paradaMs = 0;
  // After the delimited import's success message, the catalogue window shows the family it
  // filled: how long that took, and the process's peak at its end.
  double ventanaMs = 0;
  double picoVentanaMb = 0;
  double presupuestoMb = 0;  // the most the picture budget held at once, over all runs so far
};

// Runs `importar` with the windows' heartbeat: the longest gap between two turns of their event
// handling. The import ends with its success message when it shows one.
Vuelta medir(const std::function<void()>& importar, ui::DialogosGrabados& dialogos) {
  Reloj::duration parada{};
  Reloj::time_point ultimo;
  QTimer latido;
  QObject::connect(&latido, &QTimer::timeout, [&] {
    const auto ahora = Reloj::now();
    parada = std::max(parada, ahora - ultimo);
    ultimo = ahora;
  });
  latido.start(5);
  herramientas::reiniciar_pico();
  const double antes = static_cast<double>(herramientas::kb_de("VmRSS:")) / 1024.0;
  const auto inicio = Reloj::now();
  ultimo = inicio;
  Vuelta v;
  std::optional<Reloj::time_point> mensaje;
  dialogos.alMensaje = [&](const ui::DialogosGrabados::Mensaje&) {
    if (mensaje) return;
    mensaje = Reloj::now();
    v.paradaMs = std::chrono::duration<double, std::milli>(std::max(parada, *mensaje - ultimo)).count();
    v.picoMb = static_cast<double>(herramientas::kb_de("VmHWM:")) / 1024.0;
    v.segundos = std::chrono::duration<double>(*mensaje - inicio).count();
  };
  importar();
  const auto fin = Reloj::now();
  dialogos.alMensaje = nullptr;
  QCoreApplication::processEvents();
  latido.stop();
  const double pico = static_cast<double>(herramientas::kb_de("VmHWM:")) / 1024.0;
  if (mensaje) {
    v.ventanaMs = std::chrono::duration<double, std::milli>(fin - *mensaje).count();
    v.picoVentanaMb = pico;
  } else {
    v.segundos = std::chrono::duration<double>(fin - inicio).count();
    v.picoMb = pico;
    v.paradaMs = std::chrono::duration<double, std::milli>(parada).count();
  }
  v.subidaMb = v.picoMb - antes;
  v.presupuestoMb = static_cast<double>(editor::presupuesto_imagenes().maximo_en_uso()) / (1024.0 * 1024.0);
  return v;
}

void importarXml(const fs::path& origen) {
  const QString files = QString::fromStdString((origen / "files").string());
  if (!editor::importar_xml_v2(QString::fromStdString((origen / "tree_nested.xml").string()), files, files))
    throw std::runtime_error("the import failed");
}

// As the user does it: the catalogue import dialog, the delimited-text window, its accept.
void importarDelimitado(const fs::path& origen, const Opciones& o, herramientas::ServiciosDeBanco& servicios) {
  auto* importar = qobject_cast<editor::FormImportarCatalogo*>(editor::abrir_formulario(QStringLiteral("formImportarCatalogo")));
  if (!importar) throw std::runtime_error("the import dialog did not open");
  importar->Option1[2]->click();
  importar->fileXml->setText(QString::fromStdString((origen / "articulos.txt").string()));
  importar->separador->setText(QStringLiteral(";"));
  importar->botonAceptar_Click();
  auto* csv = qobject_cast<editor::FormImportarCsv*>(editor::buscar_formulario(QStringLiteral("formImportarCsv")));
  if (!csv) throw std::runtime_error("the delimited-text window did not open");
  csv->estructura->setCurrentItem(editor::buscar_nodo(*csv->estructura, editor::clave_nodo(kFamilia)));
  const std::pair<QComboBox*, int> campos[] = {{csv->Treferen, 1}, {csv->Tarticul, 2}, {csv->Marticul, 3},
                                               {csv->Tprecio, 4}, {csv->Tfoto, o.fotoCada > 0 ? 5 : 0}};
  for (const auto& [lista, valor] : campos) lista->setCurrentIndex(lista->findData(valor));
  csv->carpeta->setText(QString::fromStdString((origen / "fotos").string()));
  servicios.dialogos.mensajes.clear();
  csv->botonAceptar_Click();
  if (servicios.dialogos.mensajes.empty() || servicios.dialogos.mensajes.back().texto != editor::palabra(5093))
    throw std::runtime_error("the import failed: " +
                             (servicios.dialogos.mensajes.empty() ? std::string("no message")
                                                                  : servicios.dialogos.mensajes.back().texto.toStdString()));
}

double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool bandera(int argc, char** argv, const char* nombre) {
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], nombre)) return true;
  return false;
}

constexpr const char* kUso =
    "usage: tolvane_import_bench [--articulos N] [--fotoCada K] [--veces N]\n"
    "       tolvane_import_bench --bombas N [--veces N]\n"
    "       tolvane_import_bench --delimitado [--filas N | --lineaMb M] [--fotoCada K] [--veces N]\n"
    "Imports into a fresh program folder, with the editor's windows showing, and reports each\n"
    "run's time, peak memory (and its rise over the memory before, also against the file's size)\n"
    "and longest stall of the windows, then the median and the worst of the runs.\n"
    "  (default)     a version 2.0 catalogue file of N articles (default 10,000), every K-th with a\n"
    "                picture to fit (default 1), every tenth with a document\n"
    "  --bombas N    N articles (at most 50), each with a progressive JPEG of a few hundred bytes\n"
    "                declaring 16384 x 4096 pixels; also the most the picture budget held\n"
    "  --delimitado  a delimited text file of N rows (default 100,000; 970,000 rows are 100.9 MB)\n"
    "                or one record of an M MB description, through the import windows; every\n"
    "                K-th row with a picture (default none)\n"
    "  --veces N     runs (default 3)\n";

}  // namespace

int main(int argc, char** argv) {
  if (herramientas::pide_uso(argc, argv, kUso)) return 0;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  Opciones o;
  o.delimitado = bandera(argc, argv, "--delimitado");
  o.articulos = std::max(1, herramientas::opcion(argc, argv, "--articulos", o.articulos));
  o.filas = std::max(1, herramientas::opcion(argc, argv, "--filas", o.filas));
  o.lineaMb = std::max(0, herramientas::opcion(argc, argv, "--lineaMb", 0));
  o.fotoCada = std::max(0, herramientas::opcion(argc, argv, "--fotoCada", o.delimitado ? 0 : 1));
  o.veces = std::max(1, herramientas::opcion(argc, argv, "--veces", o.veces));
  if (const int bombas = herramientas::opcion(argc, argv, "--bombas", 0); bombas > 0) {
    o.bombas = true;
    o.articulos = std::min(bombas, kFotos);
    o.fotoCada = 1;
  }
  QTemporaryDir dir;
  const fs::path raiz = dir.path().toStdString();
  const fs::path origen = raiz / "origen";
  fs::path archivo;
  if (o.delimitado) {
    escribirDelimitado(origen, o);
    archivo = origen / "articulos.txt";
    std::printf("File: %s, a picture every %d rows (0: none), %.1f MB\n",
                o.lineaMb > 0 ? "one record of one line" : (std::to_string(o.filas) + " rows").c_str(), o.fotoCada,
                static_cast<double>(fs::file_size(archivo)) / 1e6);
  } else {
    escribirXml(origen, o);
    archivo = origen / "tree_nested.xml";
    std::printf("File: %d articles, a %s every %d, %.1f MB\n", o.articulos,
                o.bombas ? "progressive 16384 x 4096 JPEG" : "picture", o.fotoCada,
                static_cast<double>(fs::file_size(archivo)) / 1e6);
  }
  const double archivoMb = static_cast<double>(fs::file_size(archivo)) / (1024.0 * 1024.0);
  herramientas::ServiciosDeBanco servicios;
  servicios.ajustes.writeText(editor::kSeccionAjustes, "ocultarAyudaInicio", "1");
  std::vector<double> segundos, picos, subidas, paradas, ventanas;
  try {
    for (int vez = 0; vez < o.veces; ++vez) {
      const fs::path programa = raiz / ("programa" + std::to_string(vez));
      herramientas::abrir_catalogo_de_banco(programa, TOLVANE_ESQUEMA, servicios, kFamilia);
      const Vuelta v = medir(
          [&] {
            if (o.delimitado) importarDelimitado(origen, o, servicios);
            else importarXml(origen);
          },
          servicios.dialogos);
      editor::reiniciarEstado({});
      fs::remove_all(programa);
      std::printf("run %d: %.2f s, peak %.0f MB (%.1fx the file), rise %.0f MB (%.1fx), longest stall %.0f ms", vez + 1,
                  v.segundos, v.picoMb, v.picoMb / archivoMb, v.subidaMb, v.subidaMb / archivoMb, v.paradaMs);
      if (o.bombas) std::printf(", picture budget held at most %.0f MiB", v.presupuestoMb);
      std::printf("\n");
      if (o.delimitado)
        std::printf("       then the catalogue window shows the family: %.0f ms, peak %.0f MB\n", v.ventanaMs,
                    v.picoVentanaMb);
      segundos.push_back(v.segundos);
      picos.push_back(v.picoMb);
      subidas.push_back(v.subidaMb);
      paradas.push_back(v.paradaMs);
      ventanas.push_back(v.ventanaMs);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  const auto peor = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  std::printf("median: %.2f s, peak %.0f MB (%.1fx the file), rise %.0f MB, longest stall %.0f ms\n", mediana(segundos),
              mediana(picos), mediana(picos) / archivoMb, mediana(subidas), mediana(paradas));
  std::printf("worst:  %.2f s, peak %.0f MB (%.1fx the file), rise %.0f MB, longest stall %.0f ms\n", peor(segundos),
              peor(picos), peor(picos) / archivoMb, peor(subidas), peor(paradas));
  if (o.delimitado)
    std::printf("the catalogue window showing the family afterwards: median %.0f ms, worst %.0f ms\n", mediana(ventanas),
                peor(ventanas));
  return 0;
}
