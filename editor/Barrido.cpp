#include "editor/Barrido.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <vector>

#include "editor/Escritura.h"
#include "editor/generation/Archivos.h"
#include "editor/generation/MediosPreparados.h"
#include "editor/generation/PaquetePreparado.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

using Clase = NombrePropio::Clase;

// `carpeta` / `relativa` when every step below `carpeta` is a folder itself, not a link.
std::optional<fs::path> debajo(const fs::path& carpeta, const fs::path& relativa) {
  fs::path ruta = carpeta;
  for (const fs::path& paso : relativa) {
    ruta /= paso;
    if (!carpeta_real(ruta)) return std::nullopt;
  }
  return ruta;
}

void barrerDebajo(const fs::path& carpeta, const fs::path& relativa, bool recursivo, bool carpetas) {
  if (const auto c = debajo(carpeta, relativa)) barrer_temporales(*c, recursivo, carpetas);
}

// The staging folders that imports which are over left in the media folder.
void preparadasAbandonadas(const fs::path& medios, ado::Conexion& conexion) {
  std::error_code e;
  for (fs::directory_iterator it(medios, e), fin; !e && it != fin; it.increment(e)) {
    const NombrePropio n = clasificar_nombre(it->path().filename().string());
    if (n.clase != Clase::Carpeta || n.prefijo != kPrefijoPreparacion || !abandonado(n)) continue;
    if (carpeta_real(it->path())) recuperar_medios_preparados(conexion, medios, it->path());
  }
}

// The complete files that saves which are over prepared in the media folder: each that a
// stored row names takes its final name, unless a newer file holds that name by now; the rest
// go. With several of one name, the newest wins.
void pendientesAbandonados(const fs::path& medios, ado::Conexion& conexion) {
  struct Pendiente {
    fs::path ruta;
    std::string nombre;
    fs::file_time_type fecha;
  };
  std::vector<Pendiente> pendientes;
  std::error_code e;
  for (fs::directory_iterator it(medios, e), fin; !e && it != fin; it.increment(e)) {
    NombrePropio n = clasificar_nombre(it->path().filename().string());
    if (n.clase != Clase::Preparado || !archivo_real(it->path()) || !abandonado(n)) continue;
    std::error_code sinFecha;
    pendientes.push_back({it->path(), std::move(n.prefijo), fs::last_write_time(it->path(), sinFecha)});
  }
  if (e || pendientes.empty()) return;
  std::sort(pendientes.begin(), pendientes.end(), [](const Pendiente& a, const Pendiente& b) { return a.fecha < b.fecha; });
  for (const Pendiente& p : pendientes) {
    bool nombrado = false;
    try {
      nombrado = fila_nombra_medio(conexion, p.nombre);
    } catch (const std::exception&) {
      // Without the answer nothing is thrown away.
      return;
    }
    const fs::path final = medios / p.nombre;
    std::error_code sinFecha;
    const fs::file_time_type actual = fs::last_write_time(final, sinFecha);
    std::error_code ignorado;
    if (nombrado && (sinFecha || actual < p.fecha)) fs::rename(p.ruta, final, ignorado);
    else fs::remove(p.ruta, ignorado);
  }
  try {
    volcar_carpeta(medios);
  } catch (const std::exception&) {
    // Flushed with the next rename there.
  }
}

}  // namespace

void barrer_programa(const fs::path& carpetaPrograma, ado::Conexion* conexion, const AvisoPaquete& aviso) {
  // A style install killed after its package was complete is finished before the sweep.
  if (const auto estilos = debajo(carpetaPrograma, "estilos")) completar_paquetes(*estilos, nullptr, false, aviso);
  barrerDebajo(carpetaPrograma, "salida", false, true);
  barrerDebajo(carpetaPrograma, "salida/files", false, false);
  barrerDebajo(carpetaPrograma, "salida/estilo", true, true);
  barrerDebajo(carpetaPrograma, "estilos", true, true);
  if (!conexion) return;
  if (const auto medios = debajo(carpetaPrograma, "salida/files")) {
    pendientesAbandonados(*medios, *conexion);
    preparadasAbandonadas(*medios, *conexion);
  }
}

void barrer_generacion(const fs::path& salida, const fs::path& destino) {
  barrer_temporales(salida, false, true);
  barrerDebajo(salida, "estilo", true, true);
  // In the destination the system writes files only, under its own names.
  barrer_temporales(destino);
  barrerDebajo(destino, "files", false, false);
  barrerDebajo(destino, "estilo", true, false);
}

}  // namespace editor
