#include "editor/Barrido.h"

#include <optional>
#include <system_error>

#include "editor/Escritura.h"
#include "editor/Medios.h"
#include "editor/MediosConfirmados.h"
#include "editor/generation/Archivos.h"
#include "editor/generation/PaquetePreparado.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

// `carpeta` / `relativa` when every step below `carpeta` is a folder itself, not a link.
std::optional<fs::path> debajo(const fs::path& carpeta, const fs::path& relativa) {
  fs::path ruta = carpeta;
  for (const fs::path& paso : relativa) {
    ruta /= paso;
    if (!carpeta_real(ruta)) return std::nullopt;
  }
  return ruta;
}

void barrerDebajo(const fs::path& carpeta, const fs::path& relativa, bool recursivo) {
  if (const auto c = debajo(carpeta, relativa)) barrer_temporales(*c, recursivo);
}

}  // namespace

void barrer_programa(const fs::path& carpetaPrograma, ado::Conexion* conexion, const AvisoPaquete& aviso) {
  // A style install killed after its package was complete is finished before the sweep.
  if (const auto estilos = debajo(carpetaPrograma, "estilos")) completar_paquetes(*estilos, nullptr, false, aviso);
  barrerDebajo(carpetaPrograma, "salida", false);
  barrerDebajo(carpetaPrograma, "salida/estilo", true);
  barrerDebajo(carpetaPrograma, "estilos", true);
  // The media folder as the saves reach it, through the links of the program's own layout.
  const fs::path medios = carpeta_medios_de(carpetaPrograma);
  std::error_code e;
  if (fs::is_directory(medios, e)) barrer_temporales(medios);
  if (conexion) recuperar_confirmados(*conexion, medios);
}

void barrer_generacion(const fs::path& salida, const fs::path& destino) {
  barrer_temporales(salida);
  barrerDebajo(salida, "estilo", true);
  // In the destination the system writes files only, under its own names.
  barrer_temporales(destino);
  barrerDebajo(destino, "files", false);
  barrerDebajo(destino, "estilo", true);
}

}  // namespace editor
