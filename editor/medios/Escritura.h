#pragma once
// Files written so that a final name never holds a short or half-written file: the bytes go to
// a temporary name beside the final one, every write is checked, the file is flushed to the
// disk and its size compared with what was meant to be written, and only then is it renamed
// over the final name. Every file the editor saves or copies goes through here; a failure is
// an exception naming the final file, and the file of that name stays as it was.
//
// Temporary names carry the mark of the writing run (its process number and that process's
// start time), so that what a killed run left can be told from what a running one is writing,
// also once the process number is taken by another process; the next run sweeps them.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <exception>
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
  // the disk and closes it. With `sincronizar` false the disk only starts on it, and the flush
  // is left to the caller (volcar_archivo or volcar_archivos), before the file is placed. Throws.
  void completar(bool sincronizar = true);
  // Renames the completed file to its prepared name (see nombre_preparado) and flushes the
  // folder: for a file that rows about to be committed stand for (MediosConfirmados.h). Throws.
  void preparar();
  // Leaves the file where it is when the object goes: a committed record names it now, and
  // what is not placed in this run the next start sorts out.
  void conservar() { conservar_ = true; }
  // Renames the completed file over the final name and, with `volcar`, flushes the folder (else
  // the caller flushes it after a batch: volcar_carpeta). Throws filesystem_error.
  void colocar(bool volcar = true);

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
  bool preparado_ = false;
  bool colocado_ = false;
  bool conservar_ = false;
};

// The one save function: `bytes` become the file `destino`, replacing one of that name only
// once they are all on the disk. Throws filesystem_error naming `destino`.
void guardar_seguro(const std::filesystem::path& destino, std::string_view bytes,
                    std::filesystem::perms permisos = kPermisosNormales);

// The one copy function: the file `origen` (a link is followed) becomes `destino`, with the
// source's permissions, as guardar_seguro writes. Throws filesystem_error naming the file
// that failed: the source when it cannot be read, else `destino`.
void copiar_seguro(const std::filesystem::path& origen, const std::filesystem::path& destino);

// Flushes the data of a file written earlier (one completed without its own flush) to the
// disk: only that file's, never what other files or programs wrote. Throws filesystem_error.
void volcar_archivo(const std::filesystem::path& archivo);
// The same for many files, several at once, so that the file system takes their flushes
// together: what each file's flush threw (null where it was flushed), in their order.
std::vector<std::exception_ptr> volcar_cada_archivo(const std::vector<std::filesystem::path>& archivos);
// The same, throwing what the first file that failed threw, once all were tried.
void volcar_archivos(const std::vector<std::filesystem::path>& archivos);
// How many flushes volcar_archivos runs at once: they wait on the disk, not on a core.
inline constexpr unsigned kVolcadosALaVez = 16;
// Flushes the folder's own entries (names made, renamed, removed) to the disk: what makes a
// rename outlast a power loss. Throws filesystem_error.
void volcar_carpeta(const std::filesystem::path& carpeta);

// The mark of a run: a process number and that process's start time (clock ticks since the
// system started, field 22 of /proc/<pid>/stat), which tells the process from a later one that
// was given the same number.
struct Marca {
  pid_t proceso = 0;
  std::uint64_t inicio = 0;
  friend bool operator==(const Marca&, const Marca&) = default;
};
// The mark of this process.
Marca marca_propia();
// The start time in a /proc/<pid>/stat text; nothing when it holds none.
std::optional<std::uint64_t> inicio_en_stat(std::string_view stat);
// Whether the run of that mark is still running: its process exists and started at that time.
// Where start times cannot be read, a process of that number is taken for it.
bool marca_viva(const Marca& marca);

// The names this system gives what it writes on its way, and the only names its sweeps and
// its start-up ever take for their own (the one form, made and read by the two functions
// below): "." + "tolvane" + "-" + role + "-" + process number + "-" + start time + "-" +
// counter, e.g. ".tolvane-nuevo-4711-982344-3". The role is lowercase letters and "_"; the
// numbers are plain decimals (no sign, no leading zero: the start time may be "0" where it
// could not be read), the counter counts from 1 in each run. A name that is not this whole form
// (a user's ".copia.2024-05-17", an earlier build's ".artimg_5.jpg.12-34-5.nuevo") is never ours.
inline constexpr std::string_view kPrefijoPropio = ".tolvane-";
// The roles of the files of ArchivoTemporal: being written, and complete waiting for a commit.
inline constexpr std::string_view kRolTemporal = "nuevo";
inline constexpr std::string_view kRolPreparado = "listo";

// A name of this run for the role `prefijo` (a staging folder's, say), new at each call. Throws
// std::invalid_argument for a role that is not lowercase letters and "_".
std::string nombre_propio(std::string_view prefijo);
// The temporary name of a new file beside `destino` (role kRolTemporal).
std::filesystem::path nombre_temporal(const std::filesystem::path& destino);
// The name of a complete new file beside `destino` that waits for a commit (role kRolPreparado).
std::filesystem::path nombre_preparado(const std::filesystem::path& destino);

// What a name is for the sweeps: one of this system's names, or anything else (Ajeno).
struct NombrePropio {
  enum class Clase { Ajeno, Temporal, Preparado, Carpeta } clase = Clase::Ajeno;
  std::string prefijo;  // the role nombre_propio was given ("nuevo", "listo", "importando", ...)
  Marca marca;          // the run that made it
  std::uint64_t contador = 0;
};
// The one reading of a name: the whole of `nombre` must be the form above, else it is Ajeno.
// The roles kRolTemporal and kRolPreparado are Temporal and Preparado; any other is Carpeta
// (each owner checks the role it makes).
NombrePropio clasificar_nombre(std::string_view nombre);

// Whether a name of this system was left by a run that is over. Ajeno never is.
bool abandonado(const NombrePropio& nombre);

// Removes the temporary files (Temporal) that runs that are over left directly in `carpeta`,
// and with `recursivo` in its subfolders. `carpeta` is taken as given; below it links are never
// followed nor removed, and no folder is removed: the system's own folders are sorted out by
// what makes them. Never fails; the names removed.
std::vector<std::filesystem::path> barrer_temporales(const std::filesystem::path& carpeta, bool recursivo = false);

// For tests: called before each write with the bytes about to be written, it answers how many
// may be written; fewer makes the write short and the next one fail with "No space left on
// device", as on a full disk. Null (the default) lets every write through.
using GanchoEscritura = std::size_t (*)(std::size_t bytes);
void poner_gancho_escritura(GanchoEscritura gancho);

}  // namespace editor
