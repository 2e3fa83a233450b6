#include "editor/EliminarFilas.h"

#include <QString>
#include <map>
#include <set>
#include <utility>

#include "editor/Estado.h"
#include "editor/generation/DiarioMedios.h"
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

std::vector<fs::path> medio_de_fila(const char* prefijo, std::int64_t numero) {
  std::vector<fs::path> lista;
  if (const auto extension = extension_nombrada(estado().conexion, prefijo, numero))
    anadir(lista, ruta_medio(prefijo, numero, QString::fromStdString(*extension)));
  return lista;
}

MediosDeFilas::MediosDeFilas(std::function<std::vector<fs::path>()> listar, Anotar anotar)
    : listar_(std::move(listar)), anotar_(anotar) {}

void MediosDeFilas::listar() { archivos_ = listar_(); }

void MediosDeFilas::anotar() {
  porQuitar_ = deber_quitar(estado().conexion, archivos_, estado().catalogoActivo, anotar_);
}

std::exception_ptr MediosDeFilas::cumplir() {
  // Told once the change is stored, never while the write lock is held.
  for (const QString& archivo : std::exchange(porQuitar_.sinDiario, {})) avisar_diario_fallido(archivo);
  if (porQuitar_.archivos.empty()) return nullptr;
  return encargar_medios({paso_quitar(std::exchange(porQuitar_.archivos, {}))});
}

std::exception_ptr eliminar_familia(std::int64_t familia) {
  MediosDeFilas medios([familia] { return medios_bajo(familia); });
  {
    // The files and the families are read under the write lock the delete takes: they are those
    // the rows it removes name. Deepest first, so no delete reaches further than the rows listed
    // here (however deep the tree, no chain of deletes runs on); the articles and documents go
    // with their families.
    ado::Conexion& conexion = estado().conexion;
    ado::Transaccion transaccion(conexion, ado::Transaccion::Modo::Inmediata);
    medios.listar();
    const std::vector<std::int64_t> familias = familias_bajo(familia);
    std::optional<ado::Sentencia> borrar;
    for (auto it = familias.rbegin(); it != familias.rend(); ++it) {
      if (!borrar) borrar.emplace(conexion, "DELETE FROM estructuraCatalogo WHERE Nfamilia = ?", ado::Parametros{*it});
      else borrar->reiniciar({*it});
      while (borrar->paso()) {
      }
    }
    borrar.reset();
    medios.anotar();
    transaccion.confirmar();
  }
  return medios.cumplir();
}

}  // namespace editor
