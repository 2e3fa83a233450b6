#include "editor/medios/MedioPendiente.h"

#include "editor/Estado.h"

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
  return {medio_.destino().filename().string(), medio_.temporal().filename().string()};
}

void MedioPendiente::anotar() {
  MedioConfirmado medio = confirmado();
  medio.identidad = identidad_archivo(medio_.temporal());
  anotar_confirmado(estado().conexion, medio);
  medio_.conservar();
}

void MedioPendiente::confirmar() { confirmar({this}); }

void MedioPendiente::confirmar(const std::vector<MedioPendiente*>& medios) {
  if (medios.empty()) return;
  std::vector<MedioConfirmado> confirmados;
  for (const MedioPendiente* m : medios) confirmados.push_back(m->confirmado());
  colocar_confirmados(estado().conexion, medios.front()->destino().parent_path(), confirmados);
}

}  // namespace editor
