#pragma once
// A media file written beside its final name and given that name only once the row that
// names it is stored; dropped when the save fails before that. Complete and on the disk under
// its prepared name before the row is stored, so that a run killed between the row and the
// rename leaves the file for the editor's next start to place.
#include <filesystem>
#include <optional>

#include "editor/Medios.h"

namespace editor {

class MedioPendiente {
 public:
  // Writes the chosen file (fitted into the box when one is given) whole under a temporary
  // name beside `destino`, making its folder when missing, and gives it its prepared name.
  // Throws when the chosen file is missing or the file cannot be written.
  MedioPendiente(const std::filesystem::path& origen, const std::filesystem::path& destino, std::optional<Caja> caja);

  // Once the row that names it is stored: gives the file its final name, replacing a file of
  // that name. When that fails the file stays prepared and the next start places it.
  void confirmar() { medio_.colocar(); }
  const std::filesystem::path& destino() const { return medio_.destino(); }

 private:
  MedioNuevo medio_;
};

}  // namespace editor
