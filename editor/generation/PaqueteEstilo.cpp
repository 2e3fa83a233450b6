#include "editor/generation/PaqueteEstilo.h"

#include <QStringList>
#include <algorithm>
#include <utility>
#include <vector>

#include "editor/Avisos.h"
#include "editor/Formularios.h"
#include "editor/generation/Importacion.h"
#include "editor/generation/PaquetePreparado.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

bool dentroDe(const fs::path& base, const fs::path& ruta) {
  const fs::path relativa = ruta.lexically_relative(base);
  return !relativa.empty() && *relativa.begin() != "..";
}

// What a style's folder holds, relative to it: the folders, and each file with where it is read
// from. A symbolic link is read as the file it names when that lies inside the folder; any
// other link is refused (FalloImportacion), so that a package is checked whole before anything
// is written.
struct Plan {
  std::vector<fs::path> carpetas;
  std::vector<std::pair<fs::path, fs::path>> archivos;
};

Plan planDe(const fs::path& origen) {
  const fs::path base = fs::canonical(origen);
  Plan plan;
  for (auto it = fs::recursive_directory_iterator(origen); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relativa = it->path().lexically_relative(origen);
    const auto estado = it->symlink_status();
    if (fs::is_symlink(estado)) {
      std::error_code e;
      const fs::path real = fs::canonical(it->path(), e);
      if (e || !dentroDe(base, real) || !fs::is_regular_file(real))
        throw FalloImportacion(texto_ruta_fuera(texto_ruta(it->path())));
      plan.archivos.emplace_back(real, relativa);
    } else if (fs::is_directory(estado)) {
      plan.carpetas.push_back(relativa);
    } else if (fs::is_regular_file(estado)) {
      plan.archivos.emplace_back(it->path(), relativa);
    }
  }
  return plan;
}

// Writes a package into `carpeta`: the template under `nombrePlantilla`, the style's folder
// as `estilo`, whole or not at all, after what an earlier package left there
// (completar_paquetes; in a folder the user chose, `deUsuario`, only a package of this style).
void escribirPaquete(const fs::path& carpeta, const fs::path& plantilla, const fs::path& nombrePlantilla,
                     const fs::path& estilo, const Plan& plan, bool deUsuario, const AvisoPaquete& aviso) {
  PaqueteSiguiente siguiente{estilo, {nombrePlantilla, estilo}};
  for (const fs::path& c : plan.carpetas) siguiente.lugares.insert(estilo / c);
  for (const auto& [de, relativa] : plan.archivos) siguiente.lugares.insert(estilo / relativa);
  completar_paquetes(carpeta, &siguiente, deUsuario, aviso);
  PaquetePreparado paquete(carpeta, estilo);
  paquete.anadir(plantilla, nombrePlantilla);
  paquete.anadir_carpeta(estilo);
  for (const fs::path& c : plan.carpetas) paquete.anadir_carpeta(estilo / c);
  for (const auto& [de, relativa] : plan.archivos) paquete.anadir(de, estilo / relativa);
  paquete.colocar();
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

QString texto_paquete_conservado(const PaqueteConservado& paquete) {
  constexpr std::size_t kNombrados = 10;
  QStringList lugares;
  for (std::size_t i = 0; i < std::min(kNombrados, paquete.lugares.size()); ++i) lugares << texto_ruta(paquete.lugares[i]);
  if (paquete.lugares.size() > kNombrados) lugares << QStringLiteral("\u2026");
  return texto_propio(TextoPropio::PaqueteConservado)
      .replace(QStringLiteral("[ESTILO]"), texto_ruta(paquete.estilo))
      .replace(QStringLiteral("[CARPETA]"), texto_ruta(paquete.carpeta))
      .replace(QStringLiteral("[FILE]"), lugares.join(QLatin1Char('\n')));
}

void exportar_estilo(const fs::path& carpetaPrograma, const QString& estilo, const fs::path& destino,
                     const AvisoPaquete& aviso) {
  if (!nombre_estilo_valido(estilo)) throw FalloImportacion(texto_nombre_estilo(estilo));
  const fs::path estilos = carpetaPrograma / "estilos";
  const fs::path s = ruta_texto(estilo);
  const Plan plan = planDe(estilos / s);
  escribirPaquete(destino, estilos / (s.string() + ".xml"), s.string() + ".xml", s, plan, true, aviso);
}

void instalar_estilo(const fs::path& plantilla, const fs::path& carpetaPrograma, const AvisoPaquete& aviso) {
  const fs::path nombre = plantilla.stem();
  if (!nombre_estilo_valido(texto_ruta(nombre))) throw FalloImportacion(texto_nombre_estilo(texto_ruta(nombre)));
  const fs::path carpeta = plantilla.parent_path() / nombre;
  if (!fs::is_directory(fs::symlink_status(carpeta))) throw FalloImportacion(texto_ruta_fuera(texto_ruta(carpeta)));
  const Plan plan = planDe(carpeta);
  escribirPaquete(carpetaPrograma / "estilos", plantilla, plantilla.filename(), nombre, plan, false, aviso);
}

}  // namespace editor
