#pragma once
// A style package written whole or not at all. Its template and folder are staged in a hidden
// folder of this run beside their final places (the export's destination, or "estilos"); only
// once every file is complete and on the disk is that folder marked complete, by a rename, and
// its files moved over their final names. A run killed before the mark leaves a staging folder
// that the next run removes, one killed after it a staging folder whose remaining files the next
// run moves into place: the package is always its whole old self, its whole new self, or that.
// Files of the final folders that the package lacks stay.
#include <filesystem>

namespace editor {

// The prefixes of the staging folders' names (nombre_propio): being filled, and complete.
inline constexpr const char* kPrefijoPaquete = "paquete";
inline constexpr const char* kPrefijoPaqueteCompleto = "paquete_completo";

class PaquetePreparado {
 public:
  // Makes the staging folder in `carpeta`, which is created when missing. Throws.
  explicit PaquetePreparado(std::filesystem::path carpeta);
  // Removes the staging folder unless it was marked complete.
  ~PaquetePreparado();
  PaquetePreparado(const PaquetePreparado&) = delete;
  PaquetePreparado& operator=(const PaquetePreparado&) = delete;

  // Stages a folder, and a copy of the file `origen`, at `relativa` inside the package (a
  // relative path below the final folder). Throws filesystem_error.
  void anadir_carpeta(const std::filesystem::path& relativa);
  void anadir(const std::filesystem::path& origen, const std::filesystem::path& relativa);

  // Marks the package complete and moves its files into place. Before the mark it throws,
  // leaving the final folders as they were, when one of them cannot take what is staged for it:
  // a folder in a file's place, anything but a real folder in a folder's place (links are never
  // followed), another file system. A failure after the mark throws and leaves the complete
  // staging folder for the next run.
  void colocar();

 private:
  std::filesystem::path carpeta_;
  std::filesystem::path preparada_;
  bool marcada_ = false;
};

// What earlier packages left in `carpeta`: a complete staging folder of a run that is over, or
// of this process, has its files moved into place; an unfinished one of a run that is over is
// removed. Run before a package is written there and at the editor's start. Never fails.
void completar_paquetes(const std::filesystem::path& carpeta);

}  // namespace editor
