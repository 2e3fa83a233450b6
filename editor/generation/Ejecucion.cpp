#include "editor/generation/Ejecucion.h"

#include <algorithm>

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
  fs::path r = fs::weakly_canonical(fs::absolute(ruta, e), e);
  if (e) r = fs::absolute(ruta).lexically_normal();
  std::vector<fs::path> v;
  for (const auto& parte : r)
    if (!parte.empty()) v.push_back(parte);
  return v;
}

void anotar_falta(const Generacion& g, const QString& ruta) {
  g.anotar(palabra_con(5062, QStringLiteral("[FOTO]"), ruta));
}

// A copy that failed, named by the file it failed on.
FalloDeCopia anotar_fallo(const Generacion& g) {
  return [&g](const std::exception& error) { g.anotar(detalle_fallo(error)); };
}

}  // namespace

void anotar_archivo_fallido(const Generacion& g, const std::exception& error) {
  if (dynamic_cast<const fs::filesystem_error*>(&error)) g.anotar(detalle_fallo(error));
}

std::optional<int> rechazo_destino(const QString& destino, const fs::path& carpetaPrograma) {
  if (destino.size() < 4) return 5072;
  const auto d = elementos(ruta_texto(destino));
  const auto a = elementos(carpetaPrograma);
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
  for (const fs::path& requerido : archivos_requeridos(g.carpetaPrograma)) {
    if (archivo_real(requerido)) continue;
    anotar_falta(g, texto_ruta(requerido));
    completos = false;
    break;
  }
  if (completos) copiar_archivos_de(g.salida(), destino, anotar_fallo(g));
  const fs::path estilo = g.salida() / "estilo";
  if (carpeta_real(estilo)) copiar_carpeta(estilo, destino, anotar_fallo(g));
  else anotar_falta(g, texto_ruta(estilo) + QLatin1Char('/'));
}

void copiar_exportacion(const Generacion& g, const fs::path& destino) {
  const fs::path arbol = g.salida() / "tree_nested.xml";
  if (!archivo_real(arbol)) return anotar_falta(g, texto_ruta(arbol));
  try {
    copiar_archivo(arbol, destino / "tree_nested.xml");
  } catch (const std::exception& error) {
    anotar_fallo(g)(error);
  }
}

void generar_en(const Generacion& g, const ArbolGeneracion& arbol, const Campos& campos, const fs::path& destino) {
  preparar_destino(g, destino);
  generar_tree_nested(g, arbol, campos, destino);
  generar_secciones(g, destino);
  generar_estilo(g, destino);
  copiar_catalogo(g, destino);
}

}  // namespace editor
