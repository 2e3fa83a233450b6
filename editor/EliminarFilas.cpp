#include "editor/EliminarFilas.h"

#include <QString>
#include <map>
#include <set>

#include "editor/Estado.h"
#include "editor/medios/Medios.h"
#include "editor/medios/MediosNombrados.h"
#include "platform/ado/Conexion.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

// The family and every family under it, however deep: a stored loop is walked once.
constexpr const char* kBajo =
    "WITH RECURSIVE bajo(n) AS (SELECT ? UNION SELECT e.Nfamilia FROM estructuraCatalogo e JOIN bajo "
    "ON e.Npadre = bajo.n) ";

QString textoDe(const ado::Sentencia& s, int columna) {
  const std::string_view t = s.texto(columna);
  return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

void anadir(std::vector<fs::path>& lista, std::optional<fs::path> ruta) {
  if (ruta) lista.push_back(*ruta);
}

// The media files named by the rows a query gives: a document (number, extension) or an
// article picture, by the first column.
void mediosDe(ado::Sentencia& s, std::vector<fs::path>& lista) {
  while (s.paso())
    anadir(lista, ruta_medio(s.texto(0) == "d" ? kDocumento : kArticulo, s.entero(1), textoDe(s, 2)));
}

}  // namespace

std::vector<std::int64_t> familias_bajo(std::int64_t familia) {
  // The subtree's rows by one query, then walked from the top.
  std::map<std::int64_t, std::vector<std::int64_t>> hijas;
  ado::Sentencia s(estado().conexion,
                   std::string(kBajo) + "SELECT e.Nfamilia, e.Npadre FROM estructuraCatalogo e WHERE e.Nfamilia IN bajo "
                                        "ORDER BY e.Norden, e.Nfamilia",
                   {ado::Valor(familia)});
  while (s.paso()) hijas[s.entero(1)].push_back(s.entero(0));
  std::vector<std::int64_t> r{familia};
  std::set<std::int64_t> vistas{familia};
  for (std::size_t i = 0; i < r.size(); ++i)
    for (std::int64_t hija : hijas[r[i]])
      if (vistas.insert(hija).second) r.push_back(hija);
  return r;
}

std::vector<fs::path> medios_bajo(std::int64_t familia) {
  // The documents of all the articles, then the articles' pictures: two queries in all.
  std::vector<fs::path> lista;
  ado::Sentencia documentos(estado().conexion,
                            std::string(kBajo) +
                                "SELECT 'd', d.Ndocumen, d.Textensi FROM documentos d JOIN articulos a "
                                "ON a.Narticul = d.Narticul WHERE a.Nfamilia IN bajo",
                            {ado::Valor(familia)});
  mediosDe(documentos, lista);
  ado::Sentencia fotos(estado().conexion,
                       std::string(kBajo) + "SELECT 'a', Narticul, Tfoto FROM articulos WHERE Nfamilia IN bajo",
                       {ado::Valor(familia)});
  mediosDe(fotos, lista);
  return lista;
}

std::vector<fs::path> medios_del_articulo(std::int64_t articulo) {
  std::vector<fs::path> lista;
  ado::Sentencia s(estado().conexion,
                   "SELECT 'd', Ndocumen, Textensi FROM documentos WHERE Narticul = ? "
                   "UNION ALL SELECT 'a', Narticul, Tfoto FROM articulos WHERE Narticul = ?",
                   {ado::Valor(articulo), ado::Valor(articulo)});
  mediosDe(s, lista);
  return lista;
}

std::exception_ptr borrar_medios(const std::vector<fs::path>& archivos) {
  if (archivos.empty()) return nullptr;
  return encargar_medios({paso_quitar(archivos, Anotar::Nada)});
}

std::exception_ptr borrar_medios_anotados(const std::vector<fs::path>& archivos, Anotar anotar) {
  if (archivos.empty()) return nullptr;
  return encargar_medios({paso_quitar(archivos, anotar)});
}

std::exception_ptr eliminar_familia(std::int64_t familia) {
  const std::vector<std::int64_t> familias = familias_bajo(familia);
  const std::vector<fs::path> archivos = medios_bajo(familia);
  {
    // Deepest first, so no delete reaches further than the rows listed here (however deep the
    // tree, no chain of deletes runs on); the articles and documents go with their families.
    ado::Conexion& conexion = estado().conexion;
    ado::Transaccion transaccion(conexion);
    std::optional<ado::Sentencia> borrar;
    for (auto it = familias.rbegin(); it != familias.rend(); ++it) {
      if (!borrar) borrar.emplace(conexion, "DELETE FROM estructuraCatalogo WHERE Nfamilia = ?", ado::Parametros{*it});
      else borrar->reiniciar({*it});
      while (borrar->paso()) {
      }
    }
    transaccion.confirmar();
  }
  return borrar_medios_anotados(archivos);
}

}  // namespace editor
