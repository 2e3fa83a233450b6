// Drives the catalogue window on a generated catalogue, as a user would, and times each step
// (the best of a few rounds), events processed included:
//   tolvane_catalogo_bench [--articulos N] [--veces N] [--carpeta DIR]
// Defaults: 100,000 articles, 3 rounds, a folder under the current one (a real disk, so the
// database's syncs count as they do for a user). Goals at 100,000 articles: opening < 0.3 s,
// a click on the family of 2,000 articles < 0.1 s, a move or a reorder < 0.1 s, deleting a
// family with 200 pictures < 0.2 s.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "editor/ArbolFamilias.h"
#include "editor/Arranque.h"
#include "editor/Estado.h"
#include "editor/FormDatos.h"
#include "editor/FormMover.h"
#include "editor/Ventanas.h"
#include "tools/Uso.h"
#include "tools/catalogo_bench/CatalogoGenerado.h"

namespace {

namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

// Defaults used when an option is absent; carpeta is where the temporary working folder is
// created.
struct Opciones {
  int articulos = 100000;
  int veces = 3;
  std::string carpeta = ".";
};

Opciones leerOpciones(int argc, char** argv) {
  Opciones o;
  o.articulos = herramientas::opcion(argc, argv, "--articulos", o.articulos);
  // At least one round, even for 0 or negative values.
  o.veces = std::max(1, herramientas::opcion(argc, argv, "--veces", o.veces));
  for (int i = 1; i + 1 < argc; ++i)
    if (!std::strcmp(argv[i], "--carpeta")) o.carpeta = argv[i + 1];
  return o;
}

// The best and the worst time of each step, in the order first timed.
class Tiempos {
 public:
  // The time also covers the events the action posts and the deferred deletes it schedules, so
  // work the editor leaves for later is counted.
  void medir(const std::string& paso, const std::function<void()>& accion) {
    const auto inicio = Reloj::now();
    accion();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const double s = std::chrono::duration<double>(Reloj::now() - inicio).count();
    // try_emplace inserts (s, s) only the first time a step appears; that first time also fixes
    // the step's place in orden_ and so its line in the printout.
    auto [it, nuevo] = tiempos_.try_emplace(paso, s, s);
    if (nuevo) orden_.push_back(paso);
    it->second.first = std::min(it->second.first, s);
    it->second.second = std::max(it->second.second, s);
  }
  void imprimir() const {
    std::printf("%-46s %8s %8s\n", "step", "best", "worst");
    for (const auto& p : orden_)
      std::printf("%-46s %7.3fs %7.3fs\n", p.c_str(), tiempos_.at(p).first, tiempos_.at(p).second);
  }

 private:
  std::vector<std::string> orden_;
  std::map<std::string, std::pair<double, double>> tiempos_;
};

// A missing node ends the process, since every later step depends on it.
QTreeWidgetItem* nodo(editor::FormDatos& f, std::int64_t numero) {
  QTreeWidgetItem* n = editor::buscar_nodo(*f.estructura, editor::clave_nodo(numero));
  if (!n) {
    std::fprintf(stderr, "No node for family %lld\n", static_cast<long long>(numero));
    std::exit(1);
  }
  return n;
}

editor::FormDatos& ventanaDatos() {
  auto* f = qobject_cast<editor::FormDatos*>(editor::buscar_formulario(QStringLiteral("formDatos")));
  if (!f) {
    std::fprintf(stderr, "The catalogue window did not open\n");
    std::exit(1);
  }
  return *f;
}

}  // namespace

constexpr const char* kUso =
    "usage: tolvane_catalogo_bench [--articulos N] [--veces N] [--carpeta DIR]\n"
    "Drives the catalogue window on a generated catalogue as a user would and times each step\n"
    "(opening, clicks on families, moves and reorders, deleting a family with pictures), the\n"
    "best of the rounds. Defaults: 100,000 articles, 3 rounds, a folder under the current one.\n";

int main(int argc, char** argv) {
  if (herramientas::pide_uso(argc, argv, kUso)) return 0;
  const Opciones o = leerOpciones(argc, argv);
  // Must be set before QApplication is constructed, because the platform plugin is chosen then.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Keeps the application running when the catalogue window is closed at the end of each round.
  app.setQuitOnLastWindowClosed(false);
  // QTemporaryDir replaces the trailing XXXXXX with a unique suffix and by default removes the
  // folder when it goes out of scope.
  QTemporaryDir trabajo(QString::fromStdString((fs::absolute(o.carpeta) / "catalogo_bench-XXXXXX").string()));
  const fs::path programa = fs::path(trabajo.path().toStdString()) / "programa";
  herramientas::preparar_programa(programa, TOLVANE_ESQUEMA);

  herramientas::ServiciosDeBanco banco;
  // Written before Main so the editor finds the setting when it starts.
  banco.ajustes.writeText("Tolvane2.0", "ocultarAyudaInicio", "1");
  editor::registrarVentanasEditor();
  if (!editor::Main(banco.servicios(programa))) {
    std::fprintf(stderr, "The editor did not start\n");
    return 1;
  }
  herramientas::Escala escala;
  escala.articulos = o.articulos;
  // A quarter of the articles, at most 2000: 100000 gives 2000 and 4000 gives 1000.
  escala.grande = std::min(2000, o.articulos / 4);
  // One picture family for each round, because round vez deletes family number vez.
  escala.familiasConFotos = o.veces;
  // Media go into the same "salida/files" folder that preparar_programa created.
  const auto cat = herramientas::generar_catalogo(editor::estado().conexion, programa / "salida" / "files", escala);
  std::printf("Catalogue: %d articles in %d families, %d pictures, %d documents\n", o.articulos, cat.familias,
              cat.fotos, cat.documentos);

  Tiempos t;
  for (int vez = 0; vez < o.veces; ++vez) {
    editor::estado().catalogoActivo = static_cast<std::int32_t>(cat.catalogo);
    t.medir("open the catalogue window", [] { editor::abrir_formulario(QStringLiteral("formDatos")); });
    editor::FormDatos& f = ventanaDatos();
    // The second tab is selected, and its events processed, outside any timed step.
    f.SSTab1->setCurrentIndex(1);
    QCoreApplication::processEvents();

    t.medir("click a family of " + std::to_string(escala.grande) + " articles",
            [&] { f.estructura->setCurrentItem(nodo(f, cat.familiaGrande)); });
    // An article in the middle of the recordset has neighbours above and below, so it can move
    // either way.
    f.rsArticulos.irA(static_cast<long>(f.rsArticulos.filas() / 2));
    QCoreApplication::processEvents();
    t.medir("reorder an article among them", [&] {
      // The direction alternates between rounds, so repeated rounds do not keep pushing the
      // article one way.
      if (vez % 2 == 0) f.SpinButton1_SpinUp();
      else f.SpinButton1_SpinDown();
    });
    t.medir("click a family of " + std::to_string(escala.porFamilia) + " articles",
            [&] { f.estructura->setCurrentItem(nodo(f, cat.familiaPequena)); });

    // A family of the third level moves under another family of the second and back.
    QTreeWidgetItem* pequena = nodo(f, cat.familiaPequena);
    // The small family is a third-level leaf, so its grandparent is a first-level family; on even
    // rounds the target is that family's last child, on odd rounds its first child, the small
    // family's original parent.
    const QTreeWidgetItem* abuelo = pequena->parent()->parent();
    const QString destino =
        editor::clave_de(*abuelo->child(vez % 2 == 0 ? abuelo->childCount() - 1 : 0));
    t.medir("open the move dialog", [&] { f.botonMoverFamilia_Click(); });
    auto* mover = qobject_cast<editor::FormMover*>(editor::buscar_formulario(QStringLiteral("formMover")));
    if (!mover) {
      std::fprintf(stderr, "The move dialog did not open\n");
      return 1;
    }
    // The destination is chosen in the dialog's own tree before the timed click.
    mover->estructura->setCurrentItem(editor::buscar_nodo(*mover->estructura, destino));
    t.medir("move a family", [&] { mover->botonMover_Click(); });

    // The middle of the three recorded siblings has a neighbour on each side for the up and down
    // moves.
    f.estructura->setCurrentItem(nodo(f, cat.hermanas.at(1)));
    QCoreApplication::processEvents();
    t.medir("reorder a family among its siblings", [&] {
      if (vez % 2 == 0) f.SpinButton4_SpinUp();
      else f.SpinButton4_SpinDown();
    });

    // Each round deletes a different picture family, indexed by vez, which is why familiasConFotos
    // was set to the number of rounds.
    f.estructura->setCurrentItem(nodo(f, cat.familiasConFotos.at(static_cast<std::size_t>(vez))));
    QCoreApplication::processEvents();
    t.medir("delete a family with " + std::to_string(escala.conFotos) + " pictures",
            [&] { f.botonEliminarEstructura_Click(); });
    editor::cerrar_formulario(&f);
    // The closed window is destroyed now, so the next round opens a fresh one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  t.imprimir();
  // Every message shown was a confirmation or "saved": anything else is a failure.
  for (const auto& m : banco.dialogos.mensajes)
    if (m.texto != editor::palabra(5024) && m.texto != editor::palabra(5011)) {
      std::fprintf(stderr, "Unexpected message: %s\n", m.texto.toStdString().c_str());
      return 1;
    }
  const fs::path medios = programa / "salida" / "files";
  std::size_t quedan = 0;
  // Counts only regular files, not subfolders; the figure printed after it is the generator's
  // article pictures plus documents.
  for (const auto& e : fs::directory_iterator(medios)) quedan += e.is_regular_file() ? 1 : 0;
  std::printf("media files left: %zu of %d\n", quedan, cat.fotos + cat.documentos);
  return 0;
}
