#pragma once
// A style package written whole or not at all. Its template and folder are staged in a hidden
// folder of this run beside their final places (the export's destination, or "estilos"); only
// once every file is complete and on the disk does that folder record what each final place
// holds (EstadoPaquete) and is it marked complete, by a rename; then its files are moved over
// their final names. A run killed before the mark leaves a staging folder that the next run
// removes; one killed after it, a complete folder that a later run finishes: it moves a file
// in only where the final place is as it was at the mark, and keeps what the user did there
// since (a file changed, made or removed), which it tells. Files of the final folders that the
// package lacks stay.
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

namespace editor {

// The roles of the staging folders' names (nombre_propio): being filled, and complete.
inline constexpr const char* kPrefijoPaquete = "paquete";
inline constexpr const char* kPrefijoPaqueteCompleto = "paquete_completo";

// What finishing an earlier package left as the user had it: the style, the folder it was
// written into, and the places (relative to it) where the user's own version stayed.
struct PaqueteConservado {
  std::filesystem::path estilo;
  std::filesystem::path carpeta;
  std::vector<std::filesystem::path> lugares;
};
// Told as soon as the package is finished.
using AvisoPaquete = std::function<void(const PaqueteConservado&)>;

class PaquetePreparado {
 public:
  // Makes the staging folder of the style `estilo` in `carpeta`, which is created when
  // missing. Throws.
  PaquetePreparado(std::filesystem::path carpeta, std::filesystem::path estilo);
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
  // staging folder for a later run.
  void colocar();

 private:
  std::filesystem::path carpeta_;
  std::filesystem::path estilo_;
  std::filesystem::path preparada_;
  std::vector<std::filesystem::path> archivos_;  // staged so far, to be flushed before the mark
  bool marcada_ = false;
};

// The package about to be written into a folder: its style, and the places it fills (relative
// to the folder), which an earlier package leaves to it.
struct PaqueteSiguiente {
  std::filesystem::path estilo;
  std::set<std::filesystem::path> lugares;
};

// What earlier packages left in `carpeta`: an unfinished staging folder of a run that is over
// is removed; a complete one of a run that is over, or of this process (it failed to be
// placed), is finished as above. In the program's "estilos" every complete package is (at the
// start, and before a style is installed); in a folder the user chose (`deSiguiente`) only one
// of the style about to be exported there, so that nothing there changes unasked. A complete
// package whose record cannot be read is left as it is. Never fails; `aviso` is told of every
// package finished that kept something of the user's.
void completar_paquetes(const std::filesystem::path& carpeta, const PaqueteSiguiente* siguiente = nullptr,
                        bool deSiguiente = false, const AvisoPaquete& aviso = {});

}  // namespace editor
