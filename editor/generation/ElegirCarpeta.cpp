/*
 * Asks the user for a folder through the editor's dialogs and refuses paths that are too short or
 * that lie inside the program folder, warning with the refusal's word.
 */
#include "editor/generation/ElegirCarpeta.h"

#include "editor/Estado.h"
#include "editor/Formularios.h"
#include "platform/ui/Dialogos.h"

namespace editor {

int refusal_carpeta(const QString& carpeta, const std::filesystem::path& carpetaPrograma) {
  if (carpeta.size() < 4) return 5072;
  std::error_code e1, e2;
  const auto elegida = std::filesystem::weakly_canonical(ruta_texto(carpeta), e1);
  const auto programa = std::filesystem::weakly_canonical(carpetaPrograma, e2);
  // When either path cannot be made canonical, the folder is accepted.
  if (e1 || e2) return 0;
  const auto relativa = elegida.lexically_relative(programa);
  // Example with program folder /opt/p: /opt/p/x gives "x" and is refused with 5075, /opt/q gives
  // "../q" and is accepted, and /opt/p itself gives "." and is refused. An empty result, such as
  // from different roots, is accepted.
  const bool dentro = !relativa.empty() && *relativa.begin() != "..";
  return dentro ? 5075 : 0;
}

std::optional<QString> elegir_carpeta(QWidget* dueno, const QString& titulo) {
  const auto elegida = estado().dialogos().elegirCarpeta(dueno, titulo);
  // An empty choice is treated like a cancel.
  if (!elegida || elegida->isEmpty()) return std::nullopt;
  if (const int palabra = refusal_carpeta(*elegida, estado().carpetaPrograma())) {
    avisar(dueno, palabra, ui::Icono::Exclamacion);
    return std::nullopt;
  }
  return elegida;
}

}  // namespace editor
