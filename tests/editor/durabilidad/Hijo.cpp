// The editor's own code in a process of its own, which kills itself at a chosen write of the
// one save and copy function; the kill tests start it and look at what it left.
//   durabilidad_hijo <program folder> generar <destination folder> <write>
//   durabilidad_hijo <program folder> importar <tree_nested.xml> <write>
//   durabilidad_hijo <program folder> exportar_estilo <destination folder> <write>   (the style "S")
//   durabilidad_hijo <program folder> instalar_estilo <template> <write>
//   durabilidad_hijo - nombre <prefix> 0   (prints a folder name of its own and ends)
// At write number <write> only half of the bytes are written and the process kills itself on
// the next write. 0 never kills: the process prints how many writes it made.
#include <signal.h>

#include <QApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "editor/Arranque.h"
#include "editor/medios/Escritura.h"
#include "editor/Estado.h"
#include "editor/generation/ArbolGeneracion.h"
#include "editor/generation/Ejecucion.h"
#include "editor/generation/ImportarXmlV2.h"
#include "editor/generation/PaqueteEstilo.h"
#include "platform/ado/Recordset.h"
#include "platform/settings/Ajustes.h"
#include "platform/shell/Shell.h"
#include "platform/ui/DialogosGrabados.h"

namespace {

namespace fs = std::filesystem;

std::atomic<long> escrituras{0};
long matarEn = 0;

std::size_t contar(std::size_t bytes) {
  const long n = ++escrituras;
  if (matarEn > 0 && n > matarEn) ::raise(SIGKILL);
  if (matarEn > 0 && n == matarEn) return std::max<std::size_t>(1, bytes / 2);
  return bytes;
}

// The writers need picture sizes only for the lines they write.
struct SinMedidas : editor::Medidor {
  editor::Tamano medir(const fs::path&) override { return {1, 1}; }
};

// Runs the action; true when it reports success.
bool correr(const std::string& accion, const fs::path& programa, const fs::path& objeto) {
  auto& e = editor::estado();
  if (accion == "generar") {
    SinMedidas medidas;
    const editor::Generacion g{e.conexion, programa, e.catalogoActivo, medidas, [](const QString&) {}};
    editor::ArbolGeneracion arbol(e.catalogoActivo, QStringLiteral("raiz"),
                                  editor::leer_familias(e.conexion, e.catalogoActivo));
    arbol.marcar(0, true);
    editor::generar_en(g, arbol, editor::Campos{}, objeto);
    return true;
  }
  if (accion == "importar") {
    const QString files = QString::fromStdString((objeto.parent_path() / "files").string());
    return editor::importar_xml_v2(QString::fromStdString(objeto.string()), files, files);
  }
  if (accion == "exportar_estilo") {
    editor::exportar_estilo(programa, QStringLiteral("S"), objeto);
    return true;
  }
  if (accion == "instalar_estilo") {
    editor::instalar_estilo(objeto, programa);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const fs::path programa = argv[1];
  const std::string accion = argv[2];
  const fs::path objeto = argv[3];
  matarEn = std::atol(argv[4]);
  if (accion == "nombre") {
    // A name of a run that is over once this process has ended.
    std::printf("%s\n", editor::nombre_propio(objeto.string()).c_str());
    return 0;
  }

  settings::MemoryStore ajustes;
  ui::DialogosGrabados dialogos;
  shell::ShellGrabado shell;
  editor::reiniciarEstado({&ajustes, &dialogos, &shell, programa, {}});
  editor::abrir_conexion();
  auto& e = editor::estado();
  if (!e.conexion.abierta()) return 3;
  ado::Recordset rs;
  rs.abrir("SELECT max(Ncatalog) FROM datosCatalogo", e.conexion);
  // The style actions need no catalogue.
  if (!rs.campo(0).esNulo()) e.catalogoActivo = static_cast<std::int32_t>(rs.campo(0).entero());
  rs.cerrar();

  editor::poner_gancho_escritura(contar);
  bool bien = false;
  try {
    bien = correr(accion, programa, objeto);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
  }
  std::printf("%ld\n", escrituras.load());
  return bien ? 0 : 1;
}
