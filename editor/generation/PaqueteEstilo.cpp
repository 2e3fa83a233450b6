#include "editor/generation/PaqueteEstilo.h"

#include <utility>
#include <vector>

#include "editor/Barrido.h"
#include "editor/Escritura.h"
#include "editor/Formularios.h"
#include "editor/Medios.h"
#include "editor/generation/Importacion.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

bool dentroDe(const fs::path& base, const fs::path& ruta) {
  const fs::path relativa = ruta.lexically_relative(base);
  return !relativa.empty() && *relativa.begin() != "..";
}

// Copies a file unless it is the destination itself (a package installed onto itself).
void copiarArchivo(const fs::path& origen, const fs::path& destino) {
  std::error_code e;
  if (fs::exists(destino, e) && fs::equivalent(origen, destino, e)) return;
  escribir_medio(origen, destino, std::nullopt);
}

}  // namespace

bool nombre_estilo_valido(const QString& nombre) {
  return !nombre.isEmpty() && nombre != QLatin1String(".") && nombre != QLatin1String("..") &&
         !nombre.contains(QLatin1Char('/')) && !nombre.contains(QLatin1Char('\\'));
}

QString primer_archivo_ausente(const fs::path& carpeta) {
  for (const char* archivo : kArchivosEstilo)
    if (!fs::is_regular_file(carpeta / archivo)) return QString::fromLatin1(archivo);
  return QString();
}

void copiar_contenido_estilo(const fs::path& origen, const fs::path& destino) {
  // The whole plan first, so that a refused link leaves nothing copied.
  const fs::path base = fs::canonical(origen);
  std::vector<fs::path> carpetas;
  std::vector<std::pair<fs::path, fs::path>> archivos;
  for (auto it = fs::recursive_directory_iterator(origen); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relativa = it->path().lexically_relative(origen);
    const auto estado = it->symlink_status();
    if (fs::is_symlink(estado)) {
      std::error_code e;
      const fs::path real = fs::canonical(it->path(), e);
      if (e || !dentroDe(base, real) || !fs::is_regular_file(real))
        throw FalloImportacion(texto_ruta_fuera(texto_ruta(it->path())));
      archivos.emplace_back(real, destino / relativa);
    } else if (fs::is_directory(estado)) {
      carpetas.push_back(destino / relativa);
    } else if (fs::is_regular_file(estado)) {
      archivos.emplace_back(it->path(), destino / relativa);
    }
  }
  fs::create_directories(destino);
  for (const auto& c : carpetas) fs::create_directories(c);
  for (const auto& [de, a] : archivos) copiarArchivo(de, a);
}

void exportar_estilo(const fs::path& carpetaPrograma, const QString& estilo, const fs::path& destino) {
  if (!nombre_estilo_valido(estilo)) throw FalloImportacion(texto_nombre_estilo(estilo));
  const fs::path estilos = carpetaPrograma / "estilos";
  const std::string s = estilo.toStdString();
  // What an export killed earlier left in the same place goes first.
  barrer_exportacion_estilo(destino, s);
  copiarArchivo(estilos / (s + ".xml"), destino / (s + ".xml"));
  copiar_contenido_estilo(estilos / s, destino / s);
}

void instalar_estilo(const fs::path& plantilla, const fs::path& carpetaPrograma) {
  const fs::path estilos = carpetaPrograma / "estilos";
  const fs::path nombre = plantilla.stem();
  if (!nombre_estilo_valido(texto_ruta(nombre))) throw FalloImportacion(texto_nombre_estilo(texto_ruta(nombre)));
  const fs::path carpeta = plantilla.parent_path() / nombre;
  if (!fs::is_directory(fs::symlink_status(carpeta))) throw FalloImportacion(texto_ruta_fuera(texto_ruta(carpeta)));
  copiar_contenido_estilo(carpeta, estilos / nombre);
  copiarArchivo(plantilla, estilos / plantilla.filename());
}

}  // namespace editor
