#include "editor/Barrido.h"

#include <system_error>

#include "editor/Escritura.h"
#include "editor/generation/MediosPreparados.h"
#include "editor/generation/PaquetePreparado.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

void preparadasAbandonadas(const fs::path& medios, ado::Conexion& conexion) {
  std::error_code e;
  for (fs::directory_iterator it(medios, e), fin; !e && it != fin; it.increment(e)) {
    const NombrePropio n = clasificar_nombre(it->path().filename().string());
    if (n.clase != NombrePropio::Clase::Carpeta || n.prefijo != kPrefijoPreparacion || !abandonado(n)) continue;
    if (fs::is_directory(it->symlink_status(e))) recuperar_medios_preparados(conexion, medios, it->path());
  }
}

}  // namespace

void barrer_programa(const fs::path& carpetaPrograma, ado::Conexion* conexion) {
  // A style install killed after its package was complete is finished first.
  completar_paquetes(carpetaPrograma / "estilos");
  const fs::path salida = carpetaPrograma / "salida";
  barrer_temporales(salida);
  barrer_temporales(salida / "files");
  barrer_temporales(salida / "estilo", true);
  barrer_temporales(carpetaPrograma / "estilos", true);
  if (conexion) preparadasAbandonadas(salida / "files", *conexion);
}

void barrer_generacion(const fs::path& salida, const fs::path& destino) {
  barrer_temporales(salida);
  barrer_temporales(salida / "estilo", true);
  barrer_temporales(destino);
  barrer_temporales(destino / "files");
  barrer_temporales(destino / "estilo", true);
}

}  // namespace editor
