#include "editor/EliminarCatalogo.h"

#include <QString>
#include <optional>
#include <set>
#include <stdexcept>

#include "editor/EliminarFilas.h"
#include "editor/Estado.h"
#include "editor/Formularios.h"
#include "editor/medios/Medios.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"
#include "platform/ado/Recordset.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

QString textoCampo(const ado::Recordset& rs, int i) { return QString::fromStdString(rs.campo(i).textoO()); }

void anadir(std::vector<fs::path>& lista, std::set<fs::path>& vistos, std::optional<fs::path> ruta) {
  if (ruta && vistos.insert(*ruta).second) lista.push_back(*ruta);
}

// Closes every window but the main window, always the one loaded earliest after it.
bool cerrarLasDemas() {
  for (auto abiertos = formularios_abiertos(); abiertos.size() > 1; abiertos = formularios_abiertos())
    if (!cerrar_formulario(abiertos[1])) return false;
  return true;
}

}  // namespace

std::vector<fs::path> medios_del_catalogo(std::int64_t catalogo) {
  ado::Conexion& conexion = estado().conexion;
  const ado::Parametros parametros{ado::Valor(catalogo)};
  std::vector<fs::path> lista;
  std::set<fs::path> vistos;
  ado::Recordset rs;
  rs.abrir(
      "SELECT c.Nconteni, c.Timagen FROM seccionesCatalogo s INNER JOIN contenidoSecciones c "
      "ON s.Nseccion = c.Nseccion WHERE s.Ncatalog = ?",
      conexion, parametros);
  for (; !rs.eof(); rs.moveNext()) anadir(lista, vistos, ruta_medio(kContenido, rs.campo(0).entero(), textoCampo(rs, 1)));
  rs.abrir(
      "SELECT a.Narticul, a.Tfoto, d.Ndocumen, d.Textensi FROM (estructuraCatalogo e INNER JOIN articulos a "
      "ON e.Nfamilia = a.Nfamilia) LEFT JOIN documentos d ON a.Narticul = d.Narticul WHERE e.Ncatalog = ?",
      conexion, parametros);
  for (; !rs.eof(); rs.moveNext()) {
    anadir(lista, vistos, ruta_medio(kArticulo, rs.campo(0).entero(), textoCampo(rs, 1)));
    if (!rs.campo(2).esNulo()) anadir(lista, vistos, ruta_medio(kDocumento, rs.campo(2).entero(), textoCampo(rs, 3)));
  }
  rs.abrir("SELECT Ncatalog, Timagen FROM datosCatalogo WHERE Ncatalog = ?", conexion, parametros);
  if (!rs.eof()) anadir(lista, vistos, ruta_medio(kPortada, rs.campo(0).entero(), textoCampo(rs, 1)));
  return lista;
}

void eliminar_catalogo(QWidget* dueno) {
  if (!confirmar(dueno, 5043)) return;
  std::exception_ptr falloArchivos;
  {
    CursorEspera espera;
    try {
      const std::int64_t catalogo = estado().catalogoActivo;
      // Its files are read under the write lock the delete takes, and are not journalled.
      MediosDeFilas archivos([catalogo] { return medios_del_catalogo(catalogo); }, Anotar::Nada);
      {
        // The row and, with it, every dependent row; all or nothing.
        ado::Transaccion transaccion(estado().conexion, ado::Transaccion::Modo::Inmediata);
        archivos.listar();
        estado().conexion.ejecutar("DELETE FROM datosCatalogo WHERE Ncatalog = ?", {ado::Valor(catalogo)});
        archivos.anotar();
        transaccion.confirmar();
      }
      // The catalogue is gone: every file nothing names now is tried, and the first that stays is
      // reported.
      falloArchivos = archivos.cumplir();
    } catch (const std::exception& error) {
      informar_fallo(dueno, error);
      return;
    }
    cerrarLasDemas();
    deshabilitar_menus_catalogo();
  }
  informar_fallo(dueno, falloArchivos);
}

}  // namespace editor
