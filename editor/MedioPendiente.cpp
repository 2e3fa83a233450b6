#include "editor/MedioPendiente.h"

namespace editor {

namespace fs = std::filesystem;

namespace {

const fs::path& conCarpeta(const fs::path& destino) {
  fs::create_directories(destino.parent_path());
  return destino;
}

}  // namespace

MedioPendiente::MedioPendiente(const fs::path& origen, const fs::path& destino, std::optional<Caja> caja)
    : medio_(origen, conCarpeta(destino), caja) {
  medio_.preparar();
}

}  // namespace editor
