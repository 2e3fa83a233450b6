#pragma once
// The media files of one import, fitted and written by helper threads (one per core) into a
// hidden folder of their own inside "salida/files" while the import goes on storing its rows,
// and given their final names only once those rows are committed, each with the record of what
// the rows stand for (MediosConfirmados.h). A run killed before that leaves nothing under a
// final name; the editor's next start sorts out the folder it left.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/medios/Medios.h"
#include "editor/medios/MediosConfirmados.h"
#include "editor/generation/Trabajos.h"

namespace editor {

// The prefix of the folders imports stage their media in.
inline constexpr const char* kPrefijoPreparacion = "importando";

class MediosPreparados {
 public:
  using Fallo = Trabajos::Fallo;  // the description names the file that failed

  // Files for the folder `carpetaMedios`; nothing is made before the first one.
  explicit MediosPreparados(std::filesystem::path carpetaMedios);
  // Drops the files not yet made; removes the staging folder unless colocar() left files in it.
  ~MediosPreparados();
  MediosPreparados(const MediosPreparados&) = delete;
  MediosPreparados& operator=(const MediosPreparados&) = delete;

  // Queues the file `nombre`: `origen` fitted into the box when one is given (copied unchanged
  // when it cannot be fitted), else copied unchanged; a picture (named as one: nombre_de_imagen)
  // passes the picture check on the bytes written (MedioNuevo: one copied unchanged is decoded
  // whole). Throws when the staging folder cannot be made. What the rows that name it record
  // (anotar_confirmado).
  MedioConfirmado anadir(std::filesystem::path origen, std::string nombre, std::optional<Caja> caja, int etiqueta);
  // Waits for every queued file, running `mientras` now and then on the calling thread, and
  // flushes them to the disk: the failures, in the order of the tags (none: all written).
  std::vector<Fallo> esperar(const std::function<void()>& mientras = {});
  // Once the rows that name them are committed: hands the media work (MediosEnEspera.h) the
  // placing of every written file under its final name, replacing a file of that name, and then
  // the removal of the staging folder. Done at once unless another connection holds the write
  // lock; then done once it goes, while the editor runs. Throws when a file cannot be placed now;
  // what stays staged is placed by the next start.
  void colocar();

 private:
  void hacer(const std::filesystem::path& origen, const std::string& nombre, std::optional<Caja> caja) const;

  std::filesystem::path medios_;
  std::filesystem::path carpeta_;  // the staging folder, once made
  std::vector<std::string> escritos_;
  bool conservar_ = false;
  std::optional<Trabajos> trabajos_;  // made with the folder
};

}  // namespace editor
