/*
 * Checks a destination folder before a generation and, once the writers have run, copies what they
 * left in "salida" into it, logging each file that is missing or fails. generar_en gives the
 * order: preparar_destino clears leftovers and makes "files", the three writers write, then
 * copiar_catalogo copies. A failed copy is logged through anotar_archivo_fallido. That function
 * asks causa_dicha whether the cause (a full disk, an exceeded quota or a read-only file system)
 * was already told for the same file system, and if so logs only a short line.
 */
#include "editor/generation/Ejecucion.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "editor/Avisos.h"
#include "editor/Barrido.h"
#include "editor/Estado.h"
#include "editor/Formularios.h"
#include "editor/generation/Archivos.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

// The elements of a path made canonical as far as it exists, without empty trailing ones.
std::vector<fs::path> elementos(const fs::path& ruta) {
  std::error_code e;
  // weakly_canonical resolves links and ".." over the part of the path that exists. If it fails,
  // the path is only normalised lexically, so the comparison in rechazo_destino can still run.
  fs::path r = fs::weakly_canonical(fs::absolute(ruta, e), e);
  if (e) r = fs::absolute(ruta).lexically_normal();
  std::vector<fs::path> v;
  // A trailing separator yields an empty last element; dropping it makes "a/b/" and "a/b" compare
  // equal.
  for (const auto& parte : r)
    if (!parte.empty()) v.push_back(parte);
  return v;
}

void anotar_falta(const Generacion& g, const QString& ruta) {
  g.anotar(palabra_con(5062, QStringLiteral("[FOTO]"), ruta));
}

// A copy that failed, named by the file it failed on.
FalloDeCopia anotar_fallo(const Generacion& g) {
  // The lambda holds `g` by reference, so the callback must not be used after that Generacion is
  // gone.
  return [&g](const std::exception& error) { anotar_archivo_fallido(g, error); };
}

// The file system that holds a file: that of the nearest folder above it that exists.
std::uint64_t dispositivoDe(fs::path ruta) {
  struct stat datos {};
  // Walks up from the file's parent and returns the device of the first ancestor that stat can
  // read. It stops at a path with no relative part, that is, at the root.
  while (ruta.has_relative_path() && ruta.has_parent_path()) {
    ruta = ruta.parent_path();
    if (::stat(ruta.c_str(), &datos) == 0) return datos.st_dev;
  }
  // No ancestor could be read, so every such path shares the key 0.
  return 0;
}

// Whether a file that the writers write into "salida" is missing after them: its writer
// failed, and has told why (a writer that fails removes its file).
bool sinGenerar(const fs::path& archivo) {
  const fs::path nombre = archivo.filename();
  std::error_code e;
  // symlink_status does not follow links, so a dangling link still counts as present.
  return (nombre == "tree_nested.xml" || nombre == "secciones.xml" || nombre == "estilo.xml") &&
         !fs::exists(fs::symlink_status(archivo, e));
}

QString enDestino(TextoPropio texto, const fs::path& destino, const QString& archivo = {}) {
  // An empty `archivo` removes the "[FILE]" placeholder from the text.
  return texto_propio(texto).replace(QStringLiteral("[CARPETA]"), texto_ruta(destino)).replace(QStringLiteral("[FILE]"), archivo);
}

}  // namespace

bool causa_dicha(const Generacion& g, const std::exception& error) {
  const auto* f = dynamic_cast<const fs::filesystem_error*>(&error);
  if (!f) return false;
  const std::error_code c = f->code();
  // Only these three causes are told once; any other error is always logged in full.
  if (c != std::errc::no_space_on_device && c.value() != EDQUOT && c != std::errc::read_only_file_system) return false;
  // The key is the pair (error number, device), and emplace's second is false when that pair was
  // already present. For example, the first ENOSPC on device 42 is inserted and gets a full
  // message; the next one on device 42 returns true.
  return !g.causasDichas.emplace(c.value(), dispositivoDe(f->path1())).second;
}

void anotar_archivo_fallido(const Generacion& g, const std::exception& error) {
  const auto* f = dynamic_cast<const fs::filesystem_error*>(&error);
  if (!f) return;
  if (causa_dicha(g, error)) g.anotar(texto_propio(TextoPropio::TampocoEscrito, texto_ruta(f->path1())));
  else g.anotar(detalle_fallo(error));
}

std::optional<int> rechazo_destino(const QString& destino, const fs::path& carpetaPrograma) {
  // Example: "C:/" has three characters and gets 5072.
  if (destino.size() < 4) return 5072;
  const auto d = elementos(ruta_texto(destino));
  const auto a = elementos(carpetaPrograma);
  // The paths are compared element by element, so /opt/p/out is refused for the program folder
  // /opt/p but /opt/pp is not. The program folder itself is refused too.
  if (a.size() <= d.size() && std::equal(a.begin(), a.end(), d.begin())) return 5075;
  return std::nullopt;
}

std::vector<fs::path> archivos_requeridos(const fs::path& carpetaPrograma) {
  const fs::path s = carpetaPrograma / "salida";
  return {s / "catalogo", s / "catalogo.swf", s / "estilo.xml", s / "secciones.xml", s / "files" / "nofoto.jpg",
          s / "tree_nested.xml"};
}

void preparar_destino(const Generacion& g, const fs::path& destino) {
  barrer_generacion(g.salida(), destino);
  if (!carpeta_real(destino / "files")) fs::create_directory(destino / "files");
}

void copiar_catalogo(const Generacion& g, const fs::path& destino) {
  bool completos = true;
  // Only the first missing file is logged; the `break` stops the loop, and `completos` then keeps
  // every file of "salida" from being copied.
  for (const fs::path& requerido : archivos_requeridos(g.carpetaPrograma)) {
    if (archivo_real(requerido)) continue;
    // A file the writers did not generate is their failure, told already: the program folder
    // is whole.
    if (sinGenerar(requerido))
      g.anotar(enDestino(TextoPropio::CatalogoSinCopiar, destino, texto_ruta(requerido.filename())));
    else
      anotar_falta(g, texto_ruta(requerido));
    completos = false;
    break;
  }
  if (completos) copiar_archivos_de(g.salida(), destino, anotar_fallo(g));
  const fs::path estilo = g.salida() / "estilo";
  // The style folder is tried even when required files were missing.
  if (carpeta_real(estilo)) copiar_carpeta(estilo, destino, anotar_fallo(g));
  else if (sinGenerar(g.salida() / "estilo.xml")) g.anotar(enDestino(TextoPropio::EstiloSinCopiar, destino));
  else anotar_falta(g, texto_ruta(estilo) + QLatin1Char('/'));
}

void copiar_exportacion(const Generacion& g, const fs::path& destino) {
  const fs::path arbol = g.salida() / "tree_nested.xml";
  // The generation check comes first, so a writer's failure is not also logged as a missing file.
  if (sinGenerar(arbol)) return g.anotar(enDestino(TextoPropio::CatalogoSinCopiar, destino, texto_ruta(arbol.filename())));
  if (!archivo_real(arbol)) return anotar_falta(g, texto_ruta(arbol));
  try {
    copiar_archivo(arbol, destino / "tree_nested.xml");
  } catch (const std::exception& error) {
    anotar_fallo(g)(error);
  }
}

void generar_en(const Generacion& g, const ArbolGeneracion& arbol, const Campos& campos, const fs::path& destino) {
  // Leftovers are removed and "files" exists before the tree writer queues its media copies into
  // it.
  preparar_destino(g, destino);
  generar_tree_nested(g, arbol, campos, destino);
  generar_secciones(g, destino);
  generar_estilo(g, destino);
  copiar_catalogo(g, destino);
}

}  // namespace editor
