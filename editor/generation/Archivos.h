#pragma once
// Files of a generation: an output file that replaces its target only once it is complete, the
// ANSI lines the XML writers write, and copies that never follow symbolic links and replace a
// destination file only once its copy is complete.
#include <QString>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "editor/generation/TextoXml.h"

namespace editor {

// Windows-1252 bytes of a text; letters the code page lacks become '?'.
std::string ansi(const QString& texto);

// A file written beside its target under a temporary name and renamed over the target by
// confirmar(). Dropped without confirmar(), the temporary file goes and the target stays.
class ArchivoNuevo {
 public:
  // Throws std::filesystem::filesystem_error when the temporary file cannot be created.
  explicit ArchivoNuevo(std::filesystem::path destino);
  ~ArchivoNuevo();
  ArchivoNuevo(const ArchivoNuevo&) = delete;
  ArchivoNuevo& operator=(const ArchivoNuevo&) = delete;

  void escribir(std::string_view bytes);
  // The text as ANSI followed by CR LF.
  void linea(const QString& texto);
  void linea(std::string_view ascii);
  void linea(const char* ascii) { linea(std::string_view(ascii)); }
  // Closes the file and renames it over the target; throws filesystem_error on failure.
  void confirmar();

 private:
  std::filesystem::path destino_;
  std::filesystem::path temporal_;
  std::ofstream salida_;
  bool confirmado_ = false;
};

// The temporary name of a file being replaced: a hidden name beside it.
std::filesystem::path ruta_temporal(const std::filesystem::path& destino);

// Removes a file left by an earlier run, if any; never fails.
void retirar(const std::filesystem::path& archivo) noexcept;

// Whether the path is a regular file itself (a symbolic link is not).
bool archivo_real(const std::filesystem::path& ruta);
// Whether the path is a folder itself (a symbolic link is not).
bool carpeta_real(const std::filesystem::path& ruta);

// Copies a regular file to `destino`. A file already there is replaced only once the copy is
// complete (the copy is written under a temporary name and renamed over it); a new file that
// fails midway is removed. A source that is a symbolic link, or no regular file, is refused.
// Throws std::filesystem::filesystem_error.
void copiar_archivo(const std::filesystem::path& origen, const std::filesystem::path& destino);

// Copies made by two helper threads while the caller goes on writing, taken in the order
// queued. esperar() waits for all of them and tells the failure queued earliest; dropping the
// object drops the copies not yet made.
class CopiasEnCurso {
 public:
  struct Fallo {
    int etiqueta;  // the caller's tag of the failed copy
    std::string descripcion;
  };

  CopiasEnCurso();
  ~CopiasEnCurso();
  CopiasEnCurso(const CopiasEnCurso&) = delete;
  CopiasEnCurso& operator=(const CopiasEnCurso&) = delete;

  void copiar(std::filesystem::path origen, std::filesystem::path destino, int etiqueta);
  std::optional<Fallo> esperar();

 private:
  struct Tarea {
    std::filesystem::path origen, destino;
    int etiqueta;
  };
  void trabajar(std::stop_token parar);

  std::mutex mutex_;
  std::condition_variable_any hayTarea_;
  std::condition_variable terminadas_;
  std::deque<Tarea> cola_;
  int copiando_ = 0;
  std::optional<Fallo> fallo_;
  std::vector<std::jthread> hilos_;  // last: they start once everything above exists
};

// Copies every regular file that lies directly in `carpeta` (no folders, no links, no hidden
// files) into the folder `destino`, overwriting.
void copiar_archivos_de(const std::filesystem::path& carpeta, const std::filesystem::path& destino);

// Copies the folder `origen` with its whole content into `destino` / its name, overwriting;
// symbolic links inside are skipped, never followed.
void copiar_carpeta(const std::filesystem::path& origen, const std::filesystem::path& destino);

}  // namespace editor
