#include "editor/medios/MedioPendiente.h"

#include <exception>

#include "editor/Estado.h"
#include "editor/medios/MediosEnEspera.h"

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

MedioConfirmado MedioPendiente::confirmado() const {
  return {medio_.destino().filename().string(), medio_.temporal().filename().string(), std::nullopt, contenido_};
}

void MedioPendiente::anotar() {
  // The file is known by its bytes, wherever the folder is copied: read back as it is now.
  if (contenido_.empty()) contenido_ = contenido_archivo(medio_.temporal()).value_or(std::string());
  anotar_confirmado(estado().conexion, confirmado());
  medio_.conservar();
}

void MedioPendiente::confirmar() { confirmar({this}); }

void MedioPendiente::confirmar(const std::vector<MedioPendiente*>& medios) {
  if (medios.empty()) return;
  std::vector<MedioConfirmado> confirmados;
  for (const MedioPendiente* m : medios) confirmados.push_back(m->confirmado());
  if (auto fallo = encargar_medios({paso_colocar(medios.front()->destino().parent_path(), confirmados, false)}))
    std::rethrow_exception(fallo);
}

}  // namespace editor
