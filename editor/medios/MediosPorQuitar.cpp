#include "editor/medios/MediosPorQuitar.h"

#include <set>
#include <string>
#include <system_error>

#include "editor/generation/DiarioMedios.h"
#include "editor/medios/Medios.h"
#include "editor/medios/MediosNombrados.h"
#include "platform/ado/Conexion.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

// Whether a committed save of that name waits to be placed.
bool colocacionEnEspera(ado::Conexion& conexion, const std::string& nombre) {
  ado::Sentencia s(conexion, "SELECT 1 FROM mediosConfirmados WHERE Tarchivo = ?", {ado::Valor(nombre)});
  return s.paso();
}

void olvidar(ado::Conexion& conexion, const std::string& nombre) {
  conexion.ejecutar("DELETE FROM mediosPorQuitar WHERE Tarchivo = ?", {ado::Valor(nombre)});
}

}  // namespace

void crear_tabla_por_quitar(ado::Conexion& conexion) {
  conexion.ejecutarGuion(
      "CREATE TABLE IF NOT EXISTS mediosPorQuitar (Tarchivo TEXT PRIMARY KEY NOT NULL CHECK (length(Tarchivo) <= "
      "255));");
}

PorQuitar deber_quitar(ado::Conexion& conexion, const std::vector<fs::path>& archivos, std::int64_t catalogo,
                       Anotar anotar) {
  PorQuitar r;
  std::set<fs::path> vistos;
  for (const fs::path& archivo : archivos) {
    const std::string nombre = archivo.filename().string();
    // Only a name a row could give is a media file of the folder.
    if (!vistos.insert(archivo).second || !leer_nombre_medio(nombre)) continue;
    std::error_code e;
    const fs::file_status estado = fs::symlink_status(archivo, e);
    const bool hay = fs::exists(estado);
    // A save committed and not placed yet names it too: its published copy may be the one before.
    const bool enEspera = !hay && colocacionEnEspera(conexion, nombre);
    if ((!hay && !enEspera) || fila_nombra(conexion, archivo)) continue;
    if (hay) {
      conexion.ejecutar("INSERT OR IGNORE INTO mediosPorQuitar (Tarchivo) VALUES (?)", {ado::Valor(nombre)});
      r.archivos.push_back(archivo);
    }
    const bool puedeIrse = enEspera || fs::is_regular_file(estado) || fs::is_symlink(estado);
    if (anotar == Anotar::Nada || (anotar == Anotar::Quitados && !puedeIrse)) continue;
    const QString linea = QString::fromStdString(nombre);
    if (!anotar_en_transaccion(conexion, catalogo, QStringLiteral("DEL"), linea)) r.sinDiario.push_back(linea);
  }
  return r;
}

bool por_quitar(ado::Conexion& conexion, const fs::path& archivo) {
  ado::Sentencia s(conexion, "SELECT 1 FROM mediosPorQuitar WHERE Tarchivo = ?",
                   {ado::Valor(archivo.filename().string())});
  return s.paso();
}

MediosQuitados quitar_debidos(ado::Conexion& conexion, const std::vector<fs::path>& archivos, std::exception_ptr& fallo,
                              bool conservarFallidos) {
  MediosQuitados r;
  for (const fs::path& archivo : archivos) {
    // Done already, by this run, another editor or a start.
    if (!por_quitar(conexion, archivo)) continue;
    bool hecho = true;
    if (!fila_nombra(conexion, archivo)) {
      try {
        if (borrar_medio(archivo)) r.intentados.push_back(archivo);
      } catch (const std::exception&) {
        r.intentados.push_back(archivo);
        if (!fallo) fallo = std::current_exception();
        hecho = !conservarFallidos;
      }
    }
    if (hecho) olvidar(conexion, archivo.filename().string());
  }
  return r;
}

std::vector<fs::path> por_quitar_en(ado::Conexion& conexion, const fs::path& medios) {
  std::vector<std::string> nombres;
  {
    ado::Sentencia s(conexion, "SELECT Tarchivo FROM mediosPorQuitar ORDER BY Tarchivo");
    while (s.paso()) nombres.emplace_back(s.texto(0));
  }
  std::vector<fs::path> r;
  for (const std::string& nombre : nombres) {
    // Only a name a row could give is a file of the folder; anything else is nothing to remove.
    if (leer_nombre_medio(nombre)) r.push_back(medios / nombre);
    else olvidar(conexion, nombre);
  }
  return r;
}

}  // namespace editor
