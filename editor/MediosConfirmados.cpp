#include "editor/MediosConfirmados.h"

#include <optional>
#include <set>
#include <system_error>

#include "editor/Escritura.h"
#include "editor/generation/Archivos.h"
#include "editor/generation/MediosPreparados.h"
#include "platform/ado/Conexion.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

// A file name that stays in its folder: no separator, not hidden, not "." or "..".
bool nombreLlano(const std::string& nombre) {
  return !nombre.empty() && nombre.size() <= 255 && nombre.front() != '.' &&
         nombre.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// The system's name the prepared file of a record is known by (its own, or its import staging
// folder's), when the record is one the editor writes.
std::optional<NombrePropio> duenoDe(const MedioConfirmado& m) {
  if (!nombreLlano(m.archivo)) return std::nullopt;
  const std::size_t barra = m.preparado.find('/');
  const NombrePropio n = clasificar_nombre(m.preparado.substr(0, barra));
  if (barra == std::string::npos) {
    if (n.clase == NombrePropio::Clase::Preparado) return n;
  } else if (n.clase == NombrePropio::Clase::Carpeta && n.prefijo == kPrefijoPreparacion &&
             m.preparado.substr(barra + 1) == m.archivo) {
    return n;
  }
  return std::nullopt;
}

std::vector<MedioConfirmado> leer(ado::Conexion& conexion) {
  std::vector<MedioConfirmado> r;
  ado::Sentencia s(conexion, "SELECT Tarchivo, Tpreparado FROM mediosConfirmados");
  while (s.paso()) r.push_back({std::string(s.texto(0)), std::string(s.texto(1))});
  return r;
}

void borrar(ado::Conexion& conexion, const std::vector<MedioConfirmado>& hechos,
            const std::function<void()>& mientras = {}) {
  if (hechos.empty()) return;
  ado::Sentencia s(conexion, "DELETE FROM mediosConfirmados WHERE Tarchivo = ? AND Tpreparado = ?",
                   {ado::Valor(std::string()), ado::Valor(std::string())});
  std::size_t hechas = 0;
  for (const MedioConfirmado& m : hechos) {
    if (mientras && ++hechas % 256 == 0) mientras();
    s.reiniciar({ado::Valor(m.archivo), ado::Valor(m.preparado)});
    s.paso();
  }
}

// Whether the prepared file can be moved: a file itself, in a folder itself.
bool preparadoReal(const fs::path& medios, const MedioConfirmado& m) {
  const fs::path ruta = medios / m.preparado;
  return archivo_real(ruta) && (ruta.parent_path() == medios || carpeta_real(ruta.parent_path()));
}

// Places the recorded files of runs that are over, under the write lock: the prepared paths
// that records still name afterwards.
std::set<std::string> colocarAbandonados(ado::Conexion& conexion, const fs::path& medios) {
  ado::Transaccion transaccion(conexion, ado::Transaccion::Modo::Inmediata);
  std::set<std::string> quedan;
  std::vector<MedioConfirmado> hechos;
  bool colocados = false;
  for (const MedioConfirmado& m : leer(conexion)) {
    const auto dueno = duenoDe(m);
    if (!dueno) {
      // Names nothing the editor writes: there is nothing to place.
      hechos.push_back(m);
      continue;
    }
    if (!abandonado(*dueno)) {
      quedan.insert(m.preparado);  // a running save's
      continue;
    }
    if (!preparadoReal(medios, m)) {
      hechos.push_back(m);  // placed before the run ended
      continue;
    }
    std::error_code e;
    fs::rename(medios / m.preparado, medios / m.archivo, e);
    if (e) {
      quedan.insert(m.preparado);
      continue;
    }
    colocados = true;
    hechos.push_back(m);
  }
  // The names reach the disk before the records that stand for them go.
  if (colocados) volcar_carpeta(medios);
  borrar(conexion, hechos);
  transaccion.confirmar();
  return quedan;
}

std::set<std::string> preparadosNombrados(ado::Conexion& conexion) {
  std::set<std::string> r;
  for (const MedioConfirmado& m : leer(conexion)) r.insert(m.preparado);
  return r;
}

// Removes the prepared files and import staging folders of runs that are over that no record
// names.
void quitarSinRegistro(const fs::path& medios, const std::set<std::string>& nombrados) {
  const auto nombraDentro = [&](const std::string& carpeta) {
    const auto it = nombrados.lower_bound(carpeta + "/");
    return it != nombrados.end() && it->compare(0, carpeta.size() + 1, carpeta + "/") == 0;
  };
  std::error_code e;
  for (fs::directory_iterator it(medios, e), fin; !e && it != fin; it.increment(e)) {
    const std::string nombre = it->path().filename().string();
    const NombrePropio n = clasificar_nombre(nombre);
    if (!abandonado(n)) continue;
    const fs::file_status estado = it->symlink_status(e);
    if (e) break;
    std::error_code ignorado;
    if (n.clase == NombrePropio::Clase::Preparado && fs::is_regular_file(estado) && !nombrados.count(nombre))
      fs::remove(it->path(), ignorado);
    else if (n.clase == NombrePropio::Clase::Carpeta && n.prefijo == kPrefijoPreparacion && fs::is_directory(estado) &&
             !nombraDentro(nombre))
      fs::remove_all(it->path(), ignorado);  // a link inside is removed itself, never followed
  }
}

}  // namespace

void crear_tabla_confirmados(ado::Conexion& conexion) {
  conexion.ejecutarGuion(
      "CREATE TABLE IF NOT EXISTS mediosConfirmados (Tarchivo TEXT PRIMARY KEY NOT NULL CHECK (length(Tarchivo) <= 255), "
      "Tpreparado TEXT NOT NULL CHECK (length(Tpreparado) <= 255));");
}

void anotar_confirmado(ado::Conexion& conexion, const MedioConfirmado& medio) {
  conexion.ejecutar("INSERT OR REPLACE INTO mediosConfirmados (Tarchivo, Tpreparado) VALUES (?, ?)",
                    {ado::Valor(medio.archivo), ado::Valor(medio.preparado)});
}

void colocar_confirmados(ado::Conexion& conexion, const fs::path& medios, const std::vector<MedioConfirmado>& confirmados,
                         const std::function<void()>& mientras) {
  if (confirmados.empty()) return;
  // Under the write lock no other save commits between the look at a record and the rename.
  ado::Transaccion transaccion(conexion, ado::Transaccion::Modo::Inmediata);
  std::optional<fs::filesystem_error> fallo;
  std::vector<MedioConfirmado> hechos;
  {
    ado::Sentencia vigente(conexion, "SELECT Tpreparado FROM mediosConfirmados WHERE Tarchivo = ?",
                           {ado::Valor(std::string())});
    std::size_t vistos = 0;
    for (const MedioConfirmado& m : confirmados) {
      if (mientras && ++vistos % 256 == 0) mientras();
      vigente.reiniciar({ado::Valor(m.archivo)});
      const bool enPie = vigente.paso() && vigente.texto(0) == m.preparado;
      std::error_code e;
      if (!enPie) {
        // A save of this name committed later: its file is the one to keep.
        fs::remove(medios / m.preparado, e);
        continue;
      }
      fs::rename(medios / m.preparado, medios / m.archivo, e);
      if (e) {
        if (!fallo) fallo.emplace("The file cannot be written", medios / m.archivo, e);
        continue;
      }
      hechos.push_back(m);
    }
  }
  if (!hechos.empty()) volcar_carpeta(medios);
  borrar(conexion, hechos, mientras);
  transaccion.confirmar();
  if (fallo) throw *fallo;
}

void recuperar_confirmados(ado::Conexion& conexion, const fs::path& medios) {
  try {
    crear_tabla_confirmados(conexion);
  } catch (const std::exception&) {
    // A database that cannot be written: what it records is read all the same.
  }
  // A media folder that is not there (a disk not mounted behind a link) keeps its records.
  std::error_code e;
  if (!fs::is_directory(medios, e)) return;
  std::set<std::string> nombrados;
  try {
    nombrados = colocarAbandonados(conexion, medios);
  } catch (const std::exception&) {
    // Nothing placed (the lock was not given, or the folder could not be flushed): every
    // recorded file stays for a later start.
    try {
      nombrados = preparadosNombrados(conexion);
    } catch (const std::exception&) {
      return;
    }
  }
  quitarSinRegistro(medios, nombrados);
}

}  // namespace editor
