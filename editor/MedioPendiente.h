#pragma once
// A media file written beside its final name and given that name only once the row that
// names it is stored; dropped when the save fails before that.
#include <filesystem>
#include <optional>

#include "editor/Medios.h"

namespace editor {

class MedioPendiente {
 public:
  // Writes the chosen file (fitted into the box when one is given) under a hidden name beside
  // `destino`. Throws when the chosen file is missing or the copy fails.
  MedioPendiente(const std::filesystem::path& origen, const std::filesystem::path& destino, std::optional<Caja> caja);
  // Removes the hidden file unless it took its name.
  ~MedioPendiente();
  MedioPendiente(const MedioPendiente&) = delete;
  MedioPendiente& operator=(const MedioPendiente&) = delete;

  // Gives the file its final name, replacing a file of that name.
  void confirmar();
  const std::filesystem::path& destino() const { return destino_; }

 private:
  std::filesystem::path destino_;
  std::filesystem::path pendiente_;
  bool confirmado_ = false;
};

}  // namespace editor
