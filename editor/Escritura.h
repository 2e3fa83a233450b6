#pragma once
// Files written so that a final name never holds a short or half-written file: the bytes go to
// a temporary name beside the final one, every write is checked, the file is flushed to the
// disk and its size compared with what was meant to be written, and only then is it renamed
// over the final name. Every file the editor saves or copies goes through here; a failure is
// an exception naming the final file, and the file of that name stays as it was.
//
// Temporary names carry the writing process's number, so that what a killed run left can be
// told from what a running one is writing; the next run sweeps them.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace editor {

// The permissions of a media or output file: read and write for its owner, read for others.
inline constexpr std::filesystem::perms kPermisosNormales = std::filesystem::perms(0644);

// A file being written under a temporary name beside its final one.
class ArchivoTemporal {
 public:
  // Creates the temporary file in the final name's folder, which must exist, with `permisos`.
  // Throws std::filesystem::filesystem_error naming the final file.
  explicit ArchivoTemporal(std::filesystem::path destino, std::filesystem::perms permisos = kPermisosNormales);
  // Removes the temporary file unless it took its final name.
  ~ArchivoTemporal();
  ArchivoTemporal(ArchivoTemporal&& otro) noexcept;
  ArchivoTemporal& operator=(ArchivoTemporal&&) = delete;
  ArchivoTemporal(const ArchivoTemporal&) = delete;
  ArchivoTemporal& operator=(const ArchivoTemporal&) = delete;

  // Appends bytes (buffered). Throws filesystem_error on a failed or short write.
  void escribir(std::string_view bytes);
  // Appends the whole content of a file (a link is followed); the count read must match the
  // file's size. Throws filesystem_error.
  void copiar_de(const std::filesystem::path& origen);
  // Writes out the buffer, compares the file's size with everything appended, flushes it to
  // the disk and closes it. With `sincronizar` false the flush is left to the caller, who
  // syncs the whole folder (sincronizar_carpeta) before placing a batch. Throws.
  void completar(bool sincronizar = true);
  // Renames the completed file over the final name. Throws filesystem_error.
  void colocar();

  const std::filesystem::path& destino() const { return destino_; }
  const std::filesystem::path& temporal() const { return temporal_; }

 private:
  void vaciar();
  // Copies the `tamano` bytes of `fuente` by the kernel; false when it cannot copy between
  // these files.
  bool copiarEnNucleo(int fuente, std::uint64_t tamano, std::uint64_t& leidos);
  [[noreturn]] void fallar(const char* que, int codigo) const;

  std::filesystem::path destino_;
  std::filesystem::path temporal_;
  int fd_ = -1;
  std::string bufer_;
  std::uint64_t escritos_ = 0;
  bool completo_ = false;
  bool colocado_ = false;
};

// The one save function: `bytes` become the file `destino`, replacing one of that name only
// once they are all on the disk. Throws filesystem_error naming `destino`.
void guardar_seguro(const std::filesystem::path& destino, std::string_view bytes,
                    std::filesystem::perms permisos = kPermisosNormales);

// The one copy function: the file `origen` (a link is followed) becomes `destino`, with the
// source's permissions, as guardar_seguro writes. Throws filesystem_error naming the file
// that failed: the source when it cannot be read, else `destino`.
void copiar_seguro(const std::filesystem::path& origen, const std::filesystem::path& destino);

// Flushes to the disk everything written on the file system that holds `carpeta`: the one
// flush of a batch of files completed without their own. Throws filesystem_error.
void sincronizar_carpeta(const std::filesystem::path& carpeta);

// The temporary name of a new file beside `destino`, unique in this process:
// "." + name + "." + process number + "-" + counter + ".nuevo".
std::filesystem::path nombre_temporal(const std::filesystem::path& destino);
// A hidden folder name of this process made of `prefijo`, the process number and a counter:
// "." + prefijo + "." + process number + "-" + counter.
std::string nombre_propio(std::string_view prefijo);

// What a name in a folder the editor writes is, for the sweeps.
struct NombrePropio {
  enum class Clase { Ajeno, Temporal, Carpeta } clase = Clase::Ajeno;
  std::string prefijo;              // of a folder name: the part between the dot and the number
  std::optional<pid_t> proceso;     // nothing for the names of earlier versions, which carry none
};
// Temporary files: the names above, and the older ".nuevo_X", ".pendiente_X", ".guardando_X"
// and ".X.nuevo". Folders: "." + prefix + "." + number + "-" + counter.
NombrePropio clasificar_nombre(std::string_view nombre);

// Whether a process of that number is running.
bool proceso_vivo(pid_t proceso);
// Whether something of this naming was left by a run that is over: an older name, or the
// number of a process that no longer runs. This process's own names are never left over.
bool abandonado(const NombrePropio& nombre);

// Removes the temporary files that runs that are over left directly in `carpeta` (and in its
// subfolders when `recursivo`; links are never followed). Never fails; the names removed.
std::vector<std::filesystem::path> barrer_temporales(const std::filesystem::path& carpeta, bool recursivo = false);

// For tests: called before each write with the bytes about to be written, it answers how many
// may be written; fewer makes the write short and the next one fail with "No space left on
// device", as on a full disk. Null (the default) lets every write through.
using GanchoEscritura = std::size_t (*)(std::size_t bytes);
void poner_gancho_escritura(GanchoEscritura gancho);

}  // namespace editor
