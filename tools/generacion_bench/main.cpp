// Times a whole generation into a fresh folder (the three writers, the media copies and the
// copy of the working folder, every file on the disk before it counts as written) against a
// plain recursive copy of the tree it generated ("cp -r" into a fresh folder on the same disk,
// then every copied file and folder flushed to the disk, as the generation flushes its own),
// in each of several rounds:
//   tolvane_generacion_bench [--articulos N] [--familias N] [--documentos N] [--kb N] [--veces N]
// Defaults: 10,000 articles in 500 families, a 30 KB picture each, 1,000 documents, 3 rounds.
// It prints each round, then the median and the worst of the rounds. The goal is a ratio of at
// most 1.5.
//
// With --escala N it times instead, on the catalogue window benchmark's generated catalogue of N
// articles (families of 20 in three levels, a document per ten articles, long descriptions),
// the generation dialog's tree and the three writers into "salida" (as the preview runs them):
//   tolvane_generacion_bench --escala 100000 [--veces N]
// The goal at 100,000 articles is under 1.5 s for the three writers.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "editor/Arranque.h"
#include "editor/medios/Escritura.h"
#include "editor/Estado.h"
#include "editor/generation/ArbolGeneracion.h"
#include "editor/generation/Archivos.h"
#include "editor/generation/Ejecucion.h"
#include "editor/generation/MedidorFotoscan.h"
#include "platform/ado/Conexion.h"
#include "platform/com/Creacion.h"
#include "tools/Uso.h"
#include "tools/catalogo_bench/CatalogoGenerado.h"
#include "tools/dibujar_estilo/Estilo.h"

namespace {

namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

struct Opciones {
  int articulos = 10000;
  int familias = 500;
  int documentos = 1000;
  int kb = 30;
  int veces = 3;
  int escala = 0;  // articles of the generated catalogue; 0: the ratio against a copy
};

Opciones leerOpciones(int argc, char** argv) {
  using herramientas::opcion;
  Opciones o;
  o.articulos = opcion(argc, argv, "--articulos", o.articulos);
  o.familias = std::max(1, opcion(argc, argv, "--familias", o.familias));
  o.documentos = opcion(argc, argv, "--documentos", o.documentos);
  o.kb = opcion(argc, argv, "--kb", o.kb);
  o.veces = opcion(argc, argv, "--veces", o.veces);
  o.escala = opcion(argc, argv, "--escala", o.escala);
  return o;
}

// A JPEG of about `kb` kilobytes: noise compresses badly, so the size grows with the area.
QByteArray jpegDe(int kb) {
  for (int lado = 64;; lado += 8) {
    QImage imagen(lado, lado * 3 / 4, QImage::Format_RGB32);
    QRandomGenerator azar(7);
    for (int y = 0; y < imagen.height(); ++y)
      for (int x = 0; x < imagen.width(); ++x) imagen.setPixel(x, y, azar.generate() | 0xFF000000u);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    imagen.save(&b, "JPG", 85);
    if (bytes.size() >= kb * 1024) return bytes;
  }
}

void escribir(const fs::path& archivo, const QByteArray& bytes) {
  std::ofstream(archivo, std::ios::binary).write(bytes.constData(), bytes.size());
}

void llenar(const Opciones& o, const fs::path& programa) {
  auto& c = editor::estado().conexion;
  const fs::path medios = programa / "salida" / "files";
  const QByteArray foto = jpegDe(o.kb);
  const QByteArray documento(o.kb * 1024, 'd');
  ado::Transaccion t(c);
  c.ejecutar("INSERT INTO datosEmpresa (Nempresa, Tempresa, Mdirecci, Tweb, Temail, Tlogo) "
             "VALUES (1, 'Empresa', 'Calle', 'web', 'correo', 'jpg')");
  c.ejecutar("INSERT INTO datosCatalogo (Ncatalog, Tcatalog, Nempresa, Tidioma, Testilo, Mcatalog, Timagen) "
             "VALUES (2, 'Catalogo', 1, 'es', 'Basico', 'Presentacion', 'jpg')");
  for (int f = 0; f < o.familias; ++f)
    c.ejecutar("INSERT INTO estructuraCatalogo (Nfamilia, Npadre, Tfamilia, Norden, Ncatalog) VALUES (?, 2, ?, ?, 2)",
               {ado::Valor(1000 + f), ado::Valor("Familia " + std::to_string(f)), ado::Valor(f)});
  for (int a = 0; a < o.articulos; ++a) {
    const int n = 100000 + a;
    c.ejecutar("INSERT INTO articulos (Narticul, Nfamilia, Norden, Treferen, Tarticul, Marticul, Tprecio, Tfoto) "
               "VALUES (?, ?, ?, ?, ?, 'Una descripcion con <marcas> & mas', '10', 'jpg')",
               {ado::Valor(n), ado::Valor(1000 + a % o.familias), ado::Valor(a), ado::Valor("R" + std::to_string(a)),
                ado::Valor("Articulo " + std::to_string(a))});
    escribir(medios / ("artimg_" + std::to_string(n) + ".jpg"), foto);
  }
  for (int d = 0; d < o.documentos && o.articulos > 0; ++d) {
    const int n = 900000 + d;
    c.ejecutar("INSERT INTO documentos (Ndocumen, Narticul, Norden, Tdocumen, Mdocumen, Textensi) "
               "VALUES (?, ?, ?, 'Documento', 'Texto', 'pdf')",
               {ado::Valor(n), ado::Valor(100000 + d % o.articulos), ado::Valor(d)});
    escribir(medios / ("file_" + std::to_string(n) + ".pdf"), documento);
  }
  t.confirmar();
  for (const char* f : {"logo_1.jpg", "imp_logo_1.jpg", "portada_2.jpg", "nofoto.jpg"}) escribir(medios / f, foto);
  escribir(programa / "salida" / "catalogo", "viewer");
  escribir(programa / "salida" / "nofoto.jpg", foto);
  herramientas::escribir_pelicula_catalogo(programa / "salida" / "catalogo.swf");
  herramientas::escribir_estilo(programa / "estilos", herramientas::kEstiloPorDefecto);
  editor::estado().catalogoActivo = 2;
}

double segundos(Reloj::duration d) { return std::chrono::duration<double>(d).count(); }

double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
double peor(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// The reference: "cp -r" of the generated tree into a fresh folder, then every file it copied
// flushed to the disk as the generation flushes its own (many at once), and every folder.
bool copiarYVolcar(const fs::path& origen, const fs::path& copia) {
  QProcess cp;
  cp.start(QStringLiteral("cp"), {QStringLiteral("-r"), QString::fromStdString(origen.string()),
                                  QString::fromStdString(copia.string())});
  if (!cp.waitForFinished(-1) || cp.exitStatus() != QProcess::NormalExit || cp.exitCode() != 0) return false;
  std::vector<fs::path> archivos, carpetas{copia};
  for (const auto& e : fs::recursive_directory_iterator(copia)) {
    if (e.is_directory()) carpetas.push_back(e.path());
    else archivos.push_back(e.path());
  }
  editor::volcar_archivos(archivos);
  for (const fs::path& c : carpetas) editor::volcar_carpeta(c);
  return true;
}

// The generation dialog's tree and the three writers on a generated catalogue, into "salida".
int medirEscala(const Opciones& o, const fs::path& programa) {
  herramientas::Escala escala;
  escala.articulos = o.escala;
  escala.grande = std::min(2000, o.escala / 4);
  const auto cat = herramientas::generar_catalogo(editor::estado().conexion, programa / "salida" / "files", escala);
  herramientas::escribir_estilo(programa / "estilos", herramientas::kEstiloPorDefecto);
  editor::estado().catalogoActivo = static_cast<std::int32_t>(cat.catalogo);
  std::printf("Catalogue: %d articles in %d families, %d pictures, %d documents\n", o.escala, cat.familias, cat.fotos,
              cat.documentos);
  editor::MedidorFotoscan medidor(programa);
  std::size_t problemas = 0;
  const editor::Generacion g{editor::estado().conexion, programa, static_cast<std::int32_t>(cat.catalogo), medidor,
                             [&](const QString& linea) {
                               if (problemas++ == 0) std::fprintf(stderr, "%s\n", linea.toStdString().c_str());
                             }};
  Reloj::duration mejorArbol = Reloj::duration::max(), mejorEscritores = Reloj::duration::max();
  for (int vez = 0; vez < o.veces; ++vez) {
    auto inicio = Reloj::now();
    editor::ArbolGeneracion arbol(cat.catalogo, "Catalogo", editor::leer_familias(editor::estado().conexion, cat.catalogo));
    arbol.marcar(0, true);
    mejorArbol = std::min(mejorArbol, Reloj::now() - inicio);
    inicio = Reloj::now();
    editor::generar_tree_nested(g, arbol, editor::Campos{}, {});
    editor::generar_secciones(g, {});
    editor::generar_estilo(g, {});
    mejorEscritores = std::min(mejorEscritores, Reloj::now() - inicio);
  }
  if (problemas != 0) {
    std::fprintf(stderr, "The generation logged %zu problems\n", problemas);
    return 1;
  }
  std::printf("generation tree of the dialog: %.3f s\n", segundos(mejorArbol));
  std::printf("three writers into salida: %.3f s (goal at 100,000 articles: under 1.5 s)\n",
              segundos(mejorEscritores));
  std::printf("tree_nested.xml: %ju bytes\n",
              static_cast<std::uintmax_t>(fs::file_size(programa / "salida" / "tree_nested.xml")));
  return 0;
}

}  // namespace

constexpr const char* kUso =
    "usage: tolvane_generacion_bench [--articulos N] [--familias N] [--documentos N] [--kb N] [--veces N]\n"
    "       tolvane_generacion_bench --escala N [--veces N]\n"
    "Times a whole generation into a fresh folder against a plain copy of the same media brought\n"
    "to the disk (goal: a ratio of at most 1.5); defaults: 10,000 articles in 500 families, a\n"
    "30 KB picture each, 1,000 documents, 3 rounds. With --escala, the generation dialog's tree\n"
    "and the three writers on a generated catalogue of N articles (goal at 100,000: under 1.5 s).\n";

int main(int argc, char** argv) {
  if (herramientas::pide_uso(argc, argv, kUso)) return 0;
  const Opciones o = leerOpciones(argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir trabajo;
  const fs::path raiz(trabajo.path().toStdString());
  const fs::path programa = raiz / "programa";
  herramientas::preparar_programa(programa, TOLVANE_ESQUEMA);

  herramientas::ServiciosDeBanco banco;
  editor::reiniciarEstado(banco.servicios(programa));
  editor::abrir_conexion();
  if (!editor::estado().conexion.abierta()) {
    std::fprintf(stderr, "The database cannot be opened\n");
    return 1;
  }
  if (o.escala > 0) return medirEscala(o, programa);
  std::printf("Catalogue: %d articles in %d families, %d documents, pictures of %d KB\n", o.articulos, o.familias,
              o.documentos, o.kb);
  llenar(o, programa);

  editor::MedidorFotoscan medidor(programa);
  std::size_t problemas = 0;
  const editor::Generacion g{editor::estado().conexion, programa, 2, medidor, [&](const QString&) { ++problemas; }};
  editor::ArbolGeneracion arbol(2, "Catalogo", editor::leer_familias(editor::estado().conexion, 2));
  arbol.marcar(0, true);

  std::vector<double> generaciones, copias, razones;
  for (int vez = 0; vez < o.veces; ++vez) {
    const fs::path destino = raiz / ("destino" + std::to_string(vez));
    const fs::path copia = raiz / ("copia" + std::to_string(vez));
    fs::create_directories(destino);
    // Each is timed with nothing left to write back from before.
    ::sync();
    auto inicio = Reloj::now();
    editor::generar_en(g, arbol, editor::Campos{}, destino);
    generaciones.push_back(segundos(Reloj::now() - inicio));
    ::sync();
    inicio = Reloj::now();
    if (!copiarYVolcar(destino, copia)) {
      std::fprintf(stderr, "The copy of the generated tree failed\n");
      return 1;
    }
    copias.push_back(segundos(Reloj::now() - inicio));
    razones.push_back(generaciones.back() / copias.back());
    std::printf("round %d: generation %.3f s, copy %.3f s, ratio %.2f\n", vez + 1, generaciones.back(), copias.back(),
                razones.back());
    std::fflush(stdout);
    fs::remove_all(destino);
    fs::remove_all(copia);
  }
  if (problemas != 0 || !banco.dialogos.mensajes.empty()) {
    std::fprintf(stderr, "The generation logged %zu problems\n", problemas);
    return 1;
  }
  std::printf("generation into a fresh folder: median %.3f s, worst %.3f s\n", mediana(generaciones), peor(generaciones));
  std::printf("cp -r of the generated tree and the flush of its files: median %.3f s, worst %.3f s\n", mediana(copias),
              peor(copias));
  std::printf("ratio of each round: median %.2f, worst %.2f (goal: at most 1.50)\n", mediana(razones), peor(razones));
  return 0;
}
