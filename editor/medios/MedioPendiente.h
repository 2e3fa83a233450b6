#pragma once
// A media file written beside its final name and given that name only once the row that
// names it is committed; dropped when the save fails before that. Complete and on the disk under
// its prepared name before the row is stored, and recorded in the row's own transaction as what
// the row stands for (MediosConfirmados.h), so that a run killed after the commit leaves the
// file for the editor's next start to place, and one killed before it leaves nothing that start
// places.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "editor/medios/Medios.h"
#include "editor/medios/MediosConfirmados.h"

namespace editor {

class MedioPendiente {
 public:
  // Writes the chosen file (fitted into the box when one is given) whole under a temporary
  // name beside `destino`, making its folder when missing, and gives it its prepared name.
  // Throws when the chosen file is missing or the file cannot be written.
  MedioPendiente(const std::filesystem::path& origen, const std::filesystem::path& destino, std::optional<Caja> caja);

  // Inside the transaction that stores the row naming it: records the file as what the row
  // stands for. From then on the file is left for the next start unless it is placed here.
  // Throws ado::Error.
  void anotar();
  // Once that transaction is committed: gives the file its final name, replacing a file of that
  // name, unless a save of that name committed since; at once, or as soon as another
  // connection's write lock allows (MediosEnEspera.h). What cannot be placed, the next start
  // places. Throws what failed now.
  void confirmar();
  // The same for the files of one row at once, under one write lock, so that no other save
  // comes between them: each is placed even when another cannot be; the first failure is
  // thrown after.
  static void confirmar(const std::vector<MedioPendiente*>& medios);
  const std::filesystem::path& destino() const { return medio_.destino(); }
  // The record anotar() wrote.
  MedioConfirmado confirmado() const;

 private:
  MedioNuevo medio_;
  std::string contenido_;
};

}  // namespace editor
