#pragma once
// Files of a generation: an output file that replaces its target only once it is complete, the
// ANSI lines the XML writers write, and copies that never follow symbolic links and replace a
// destination file only once its copy is complete.
#include <QString>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/medios/Escritura.h"
#include "editor/generation/TextoXml.h"
#include "editor/generation/Trabajos.h"

namespace editor {

// Windows-1252 bytes of a text; letters the code page lacks become '?'.
std::string ansi(const QString& texto);

// A file written beside its target under a temporary name and renamed over the target by
// confirmar(), once every byte is checked and on the disk. Dropped without confirmar(), the
// temporary file goes and the target stays.
class ArchivoNuevo {
 public:
  // Throws std::filesystem::filesystem_error when the temporary file cannot be created.
  explicit ArchivoNuevo(std::filesystem::path destino);

  // A failed write is kept and told by confirmar(); the writing goes on unhindered.
  void escribir(std::string_view bytes);
  // The text as ANSI followed by CR LF.
  void linea(const QString& texto);
  void linea(std::string_view ascii);
  void linea(const char* ascii) { linea(std::string_view(ascii)); }
  // Completes the file and renames it over the target; throws filesystem_error naming the
  // target on failure (the first failed write included).
  void confirmar();

 private:
  ArchivoTemporal archivo_;
  std::exception_ptr fallo_;
};

// Removes a file left by an earlier run, if any; never fails.
void retirar(const std::filesystem::path& archivo) noexcept;

// Whether the path is a regular file itself (a symbolic link is not).
bool archivo_real(const std::filesystem::path& ruta);
// Whether the path is a folder itself (a symbolic link is not).
bool carpeta_real(const std::filesystem::path& ruta);

// Copies a regular file to `destino` through the one copy function: written under a temporary
// name and renamed over `destino` once complete, so `destino` is never short. A source that is
// a symbolic link, or no regular file, is refused. Throws std::filesystem::filesystem_error
// naming the file that failed.
void copiar_archivo(const std::filesystem::path& origen, const std::filesystem::path& destino);

// Copies made by two helper threads while the caller goes on writing. Each copy is completed
// under a temporary name; the completed copies are flushed to the disk in batches by other
// helper threads, many files at once (so that the file system takes them together, and waits
// for nothing but these files), and then given their final names; esperar() flushes the
// folders that hold the new names. When the disk fills, the copies go on one at a time once
// those under way have taken their places (which frees the space of the files they replace),
// each placed when whole: what fits file by file is copied. Dropping the object drops the
// copies not yet made and every temporary file.
class CopiasEnCurso {
 public:
  using Fallo = Trabajos::Fallo;  // the description names the file that failed

  CopiasEnCurso() = default;
  CopiasEnCurso(const CopiasEnCurso&) = delete;
  CopiasEnCurso& operator=(const CopiasEnCurso&) = delete;

  void copiar(std::filesystem::path origen, std::filesystem::path destino, int etiqueta);
  // Waits for every copy queued to be on the disk under its final name and tells every
  // failure, in the order of the tags.
  std::vector<Fallo> esperar();

 private:
  struct Completa {
    int etiqueta;
    ArchivoTemporal archivo;
  };
  using Lote = std::vector<Completa>;

  void copiarUna(const std::filesystem::path& origen, const std::filesystem::path& destino, int etiqueta);
  // Hands the completed copies gathered so far to the flushing threads (mutex_ held).
  void entregar();
  // Flushes a batch and places each copy of it that is on the disk.
  void volcarLote(Lote& lote);
  // A copy that runs beside others, unless the disk has filled: false then.
  bool empezarJuntas();
  // A copy beside others that failed (`sinSitio`: the disk is full) ends.
  void terminarJuntas(bool sinSitio);

  std::mutex mutex_;
  bool lleno_ = false;  // the disk filled: one copy at a time from then on
  int juntas_ = 0;      // copies under way beside others, and completed copies not yet placed
  std::condition_variable sinJuntas_;
  std::mutex unaAUna_;
  Lote lote_;                  // completed copies waiting to be handed over
  std::vector<Fallo> fallos_;  // of the batches
  std::vector<std::pair<std::filesystem::path, int>> carpetas_;  // each folder written, with a tag of its
  Trabajos volcados_{2};
  Trabajos copias_{2};  // last: its threads stop before those they hand copies to
};

// What a copy of many files does with each file (or folder it makes) that fails: told to
// `fallo`, which the copy goes on after; without one, the first failure throws.
using FalloDeCopia = std::function<void(const std::exception& error)>;

// Copies every regular file that lies directly in `carpeta` (no folders, no links, no hidden
// files) into the folder `destino`, overwriting.
void copiar_archivos_de(const std::filesystem::path& carpeta, const std::filesystem::path& destino,
                        const FalloDeCopia& fallo = {});

// Copies the folder `origen` with its whole content into `destino` / its name, overwriting;
// symbolic links inside are skipped, never followed; hidden files and folders are left out.
void copiar_carpeta(const std::filesystem::path& origen, const std::filesystem::path& destino,
                    const FalloDeCopia& fallo = {});

}  // namespace editor
