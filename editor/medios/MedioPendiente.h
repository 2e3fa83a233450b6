#pragma once
// A media file written beside its final name and given that name only once the row that
// names it is committed; dropped when the save fails before that. Complete and on the disk under
// its prepared name before the row is stored, and recorded in the row's own transaction as what
// the row stands for (MediosConfirmados.h), with the removal of the file the row named before
// (MediosPorQuitar.h) and the journal lines both call for, so that a run killed or closed after
// the commit leaves them for the editor's next start, and one killed before it leaves nothing
// that start places.
#include <QString>
#include <cstdint>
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

  // Inside the transaction that stores the row naming it, before the row is written: reads which
  // file of this name's record the row names now (its extension may be another), so that the
  // file it replaces is the one the database held, whatever a window showed. Throws ado::Error.
  void leer_anterior();
  // Inside that transaction, once the row is written: records the file as what the row stands
  // for, with the catalogue whose media journal gets its "PUT" (article pictures, content
  // pictures, documents); and the file the row named before under another name (leer_anterior)
  // for removal, journalled "DEL" when its extension differs in more than letter case (in that
  // case the "PUT" replaces the published copy). From then on the file is left for the next start
  // unless it is placed here. Throws ado::Error.
  void anotar();
  // Once that transaction is committed: gives the file its final name, replacing a file of that
  // name, unless a save of that name committed since or no row names it any more, and removes
  // the file the row named before; at once, or as soon as another connection allows
  // (MediosEnEspera.h). What cannot be done now, the next start does. Throws what failed now to
  // be placed.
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
  std::optional<std::int64_t> diario_;
  std::optional<std::filesystem::path> anterior_;  // the file the row named before, another name
  std::vector<std::filesystem::path> porQuitar_;   // what anotar() recorded for removal
  std::vector<QString> sinDiario_;                 // journal lines anotar() could not write
};

}  // namespace editor
