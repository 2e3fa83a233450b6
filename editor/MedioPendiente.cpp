#include "editor/MedioPendiente.h"

#include <system_error>

namespace editor {

namespace fs = std::filesystem;

MedioPendiente::MedioPendiente(const fs::path& origen, const fs::path& destino, std::optional<Caja> caja)
    : destino_(destino), pendiente_(destino.parent_path() / (".pendiente_" + destino.filename().string())) {
  fs::create_directories(destino.parent_path());
  escribir_medio(origen, pendiente_, caja);
}

MedioPendiente::~MedioPendiente() {
  if (confirmado_) return;
  std::error_code ignorado;
  fs::remove(pendiente_, ignorado);
}

void MedioPendiente::confirmar() {
  fs::rename(pendiente_, destino_);
  confirmado_ = true;
}

}  // namespace editor
