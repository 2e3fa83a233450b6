/*
 * Prepares a media file through MedioNuevo and later gives it its final name. The destination's
 * folder is made before MedioNuevo is built. A record of the final and prepared names goes into
 * the database, so that a later start can place the file.
 */
#include "editor/MedioPendiente.h"

#include "editor/Estado.h"

namespace editor {

namespace fs = std::filesystem;

namespace {

// Runs in the initializer list, so the folder exists before `medio_` is built; create_directories
// throws when it fails.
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
  // Only the file names go into the record; both are taken relative to the media folder.
  return {medio_.destino().filename().string(), medio_.temporal().filename().string()};
}

void MedioPendiente::anotar() {
  // The record is written before conservar, so a prepared file that is kept is always named by a
  // record.
  anotar_confirmado(estado().conexion, confirmado());
  medio_.conservar();
}

void MedioPendiente::confirmar() {
  // colocar_confirmados gets a single record: under its transaction it renames the file and then
  // deletes that record.
  colocar_confirmados(estado().conexion, medio_.destino().parent_path(), {confirmado()});
}

}  // namespace editor
