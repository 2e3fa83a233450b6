// The commits of a picture save on a fresh database, as the windows make them: the rows with the
// record of the prepared file and the removal of the former one (with its "DEL"), then, without
// waiting, the placing of the file with its "PUT"; the extension changes at every save, so that
// every save also removes a file. With the database's log (as the editor opens it) and with its
// rollback journal, it reports the median and the worst time of each commit over the saves, and
// whether the placing, tried while another connection holds a read transaction, was stored or
// kept back by the reader (to be tried again):
//   tolvane_guardado_bench [--guardados N]      (default 200)
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/medios/Escritura.h"
#include "editor/medios/Medios.h"
#include "editor/medios/MediosConfirmados.h"
#include "editor/medios/MediosNombrados.h"
#include "editor/medios/MediosPorQuitar.h"
#include "platform/ado/Conexion.h"
#include "platform/ado/Error.h"
#include "tools/crear_base/CreadorBase.h"

namespace {

namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

constexpr const char* kClave = "clave";

double ms(Reloj::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Medida {
  std::vector<double> filas;
  std::vector<double> colocacion;
};

// One save of article 7 with a picture of `extension`; the time of each commit. The placing
// runs while `lector` (when given) holds a read transaction: false when that kept it back.
bool guardar(ado::Conexion& c, const fs::path& medios, const std::string& extension, Medida& m,
             ado::Conexion* lector = nullptr) {
  const std::string nombre = "artimg_7." + extension;
  const fs::path preparado = editor::nombre_preparado(medios / nombre);
  editor::guardar_seguro(preparado, std::string(30 * 1024, 'x'));
  editor::MedioConfirmado medio{nombre, preparado.filename().string(), std::nullopt,
                                *editor::contenido_archivo(preparado), 1000};
  std::vector<fs::path> porQuitar;
  const auto t0 = Reloj::now();
  {
    ado::Transaccion t(c, ado::Transaccion::Modo::Inmediata);
    const auto anterior = editor::extension_nombrada(c, editor::kArticulo, 7);
    c.ejecutar("UPDATE articulos SET Tfoto = ? WHERE Narticul = 7", {ado::Valor(extension)});
    editor::anotar_confirmado(c, medio);
    if (anterior && *anterior != extension)
      porQuitar = editor::deber_quitar(c, {medios / ("artimg_7." + *anterior)}, 1000, editor::Anotar::Intentados)
                      .archivos;
    t.confirmar();
  }
  const auto t1 = Reloj::now();
  if (lector) lector->ejecutarGuion("BEGIN; SELECT count(*) FROM articulos;");
  bool hecho = true;
  try {
    ado::Transaccion t(c, ado::Transaccion::Modo::SinEsperar);
    editor::colocar_bajo_bloqueo(c, medios, {medio});
    std::exception_ptr fallo;
    editor::quitar_debidos(c, porQuitar, fallo);
    t.confirmar();
  } catch (const ado::Error& error) {
    if (!error.bloqueo()) throw;
    hecho = false;
  }
  const auto t2 = Reloj::now();
  if (lector) lector->ejecutarGuion("COMMIT;");
  if (!hecho) {
    // Kept back: tried again once the reader is gone, as the editor does.
    ado::Transaccion t(c, ado::Transaccion::Modo::SinEsperar);
    editor::colocar_bajo_bloqueo(c, medios, {medio});
    std::exception_ptr fallo;
    editor::quitar_debidos(c, porQuitar, fallo);
    t.confirmar();
  }
  m.filas.push_back(ms(t1 - t0));
  m.colocacion.push_back(ms(t2 - t1));
  return hecho;
}

void informar(const char* que, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::printf("  %-26s median %7.2f ms, worst %7.2f ms\n", que, v[v.size() / 2], v.back());
}

void medir(const char* modo, int guardados) {
  QTemporaryDir carpeta;
  const fs::path raiz = carpeta.path().toStdString();
  const fs::path base = raiz / "datos.mdb";
  const fs::path medios = raiz / "salida" / "files";
  fs::create_directories(medios);
  herramientas::crearBase(TOLVANE_ESQUEMA, base, kClave);
  ado::Conexion c;
  c.abrir(base, kClave);
  c.ejecutarGuion(std::string("PRAGMA journal_mode = ") + modo + ";");
  c.ejecutarGuion(
      "INSERT INTO datosEmpresa (Nempresa, Tempresa) VALUES (1, 'E');"
      "INSERT INTO datosCatalogo (Ncatalog, Tcatalog, Falta, Nempresa, Tidioma, Testilo, Mcatalog) VALUES "
      "(1000, 'C', '2008-05-01', 1, 'es', 'Basico', '');"
      "INSERT INTO estructuraCatalogo (Nfamilia, Npadre, Tfamilia, Norden, Ncatalog) VALUES (1, 1000, 'F', 1, 1000);"
      "INSERT INTO articulos (Narticul, Treferen, Tarticul, Norden, Tfoto, Nfamilia) VALUES (7, 'R', 'A', 7, 'jpg', 1);");
  editor::guardar_seguro(medios / "artimg_7.jpg", std::string(30 * 1024, 'o'));
  Medida m;
  for (int i = 0; i < guardados; ++i) guardar(c, medios, i % 2 == 0 ? "png" : "jpg", m);
  ado::Conexion lector;
  lector.abrir(base, kClave);
  Medida conLector;
  const bool hecho = guardar(c, medios, guardados % 2 == 0 ? "png" : "jpg", conLector, &lector);
  std::printf("%s (%d saves):\n", modo, guardados);
  informar("commit of the rows", m.filas);
  informar("commit of the placing", m.colocacion);
  std::printf("  placing while a reader reads: %s (%.2f ms)\n", hecho ? "stored" : "kept back, stored after it",
              conLector.colocacion.front());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int guardados = 200;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--guardados") == 0) guardados = std::max(1, std::atoi(argv[i + 1]));
  try {
    for (const char* modo : {"WAL", "DELETE"}) medir(modo, guardados);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
