#include "editor/EliminarFilas.h"

#include <QString>
#include <deque>
#include <set>

#include "editor/Estado.h"
#include "editor/Medios.h"
#include "editor/generation/DiarioMedios.h"
#include "platform/ado/Recordset.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

QString textoCampo(const ado::Recordset& rs, int i) { return QString::fromStdString(rs.campo(i).textoO()); }

void anadir(std::vector<fs::path>& lista, std::optional<fs::path> ruta) {
  if (ruta) lista.push_back(*ruta);
}

void documentosDe(std::int64_t articulo, std::vector<fs::path>& lista) {
  ado::Recordset rs;
  rs.abrir("SELECT Ndocumen, Textensi FROM documentos WHERE Narticul = ?", estado().conexion,
           {ado::Valor(articulo)});
  for (; !rs.eof(); rs.moveNext()) anadir(lista, ruta_medio(kDocumento, rs.campo(0).entero(), textoCampo(rs, 1)));
}

}  // namespace

std::vector<std::int64_t> familias_bajo(std::int64_t familia) {
  std::vector<std::int64_t> r{familia};
  std::set<std::int64_t> vistas{familia};
  ado::Recordset rs;
  for (std::size_t i = 0; i < r.size(); ++i) {
    rs.abrir("SELECT Nfamilia FROM estructuraCatalogo WHERE Npadre = ? ORDER BY Norden", estado().conexion,
             {ado::Valor(r[i])});
    for (; !rs.eof(); rs.moveNext()) {
      const std::int64_t hija = rs.campo(0).entero();
      if (vistas.insert(hija).second) r.push_back(hija);
    }
  }
  return r;
}

std::vector<fs::path> medios_de_familias(const std::vector<std::int64_t>& familias) {
  std::vector<fs::path> lista;
  ado::Recordset rs;
  for (std::int64_t familia : familias) {
    rs.abrir("SELECT Narticul, Tfoto FROM articulos WHERE Nfamilia = ?", estado().conexion, {ado::Valor(familia)});
    for (; !rs.eof(); rs.moveNext()) {
      const std::int64_t articulo = rs.campo(0).entero();
      documentosDe(articulo, lista);
      anadir(lista, ruta_medio(kArticulo, articulo, textoCampo(rs, 1)));
    }
  }
  return lista;
}

std::vector<fs::path> medios_del_articulo(std::int64_t articulo) {
  std::vector<fs::path> lista;
  documentosDe(articulo, lista);
  ado::Recordset rs;
  rs.abrir("SELECT Narticul, Tfoto FROM articulos WHERE Narticul = ?", estado().conexion, {ado::Valor(articulo)});
  if (!rs.eof()) anadir(lista, ruta_medio(kArticulo, articulo, textoCampo(rs, 1)));
  return lista;
}

std::optional<std::string> borrar_medios_anotados(const std::vector<fs::path>& archivos) {
  std::optional<std::string> fallo;
  for (const auto& archivo : archivos) {
    std::error_code e;
    if (!fs::exists(fs::symlink_status(archivo, e))) continue;
    try {
      borrar_medio(archivo);
    } catch (const std::exception& error) {
      if (!fallo) fallo = error.what();
    }
    // The row is gone whether its file went or not: the published copy must go too.
    anotar_comando_ftp(QStringLiteral("DEL"), QString::fromStdString(archivo.filename().string()));
  }
  return fallo;
}

std::optional<std::string> eliminar_familia(std::int64_t familia) {
  const std::vector<std::int64_t> familias = familias_bajo(familia);
  const std::vector<fs::path> archivos = medios_de_familias(familias);
  {
    // Deepest first, so no delete reaches further than the rows listed here; the articles and
    // documents go with their families.
    ado::Transaccion transaccion(estado().conexion);
    for (auto it = familias.rbegin(); it != familias.rend(); ++it)
      estado().conexion.ejecutar("DELETE FROM estructuraCatalogo WHERE Nfamilia = ?", {ado::Valor(*it)});
    transaccion.confirmar();
  }
  return borrar_medios_anotados(archivos);
}

}  // namespace editor
