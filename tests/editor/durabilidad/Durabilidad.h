#pragma once
// What the durability tests share: pictures that do not compress, a small file system of its
// own that is nearly full, a write failure injected into the one save and copy function, and
// the checks that no file is short and nothing of a killed run stays.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "EntornoGeneracion.h"
#include "platform/ado/Conexion.h"

namespace prueba {

namespace fs = std::filesystem;

// How a run of the child process (Hijo.cpp) ended: killed, and the writes it counted.
struct Fin {
  bool matado;
  long escrituras;
};
Fin correrHijo(const fs::path& programa, const char* accion, const fs::path& objeto, long matarEn);
// Some writes spread over a run of `total`.
std::set<long> momentos(long total);

// A JPEG of noise, so that its size grows with its area.
void crearRuido(const fs::path& ruta, int ancho, int alto);

// A tmpfs mounted at `carpeta` (made when missing) with only about `libres` bytes left free;
// unmounted when the object goes. montado() is false where mounting is not permitted.
class DiscoPequeno {
 public:
  DiscoPequeno(const fs::path& carpeta, std::size_t tamano = 512 * 1024);
  ~DiscoPequeno();
  DiscoPequeno(const DiscoPequeno&) = delete;
  DiscoPequeno& operator=(const DiscoPequeno&) = delete;
  bool montado() const { return montado_; }
  // Fills the disk with one file, hidden from the checks below, so that `libres` bytes stay.
  void llenar(std::size_t libres);

 private:
  fs::path carpeta_;
  bool montado_ = false;
};
inline constexpr const char* kRelleno = "relleno.bin";
inline constexpr const char* kSinMontaje = "mounting a small tmpfs is not permitted here";

// From now until the object goes, every write of the one save and copy function fails once
// `bytes` bytes in all have been written (the last write short), as on a full disk.
class FalloDeEscritura {
 public:
  explicit FalloDeEscritura(std::uint64_t bytes);
  ~FalloDeEscritura();
};

// The next start of an editor killed with `vista` (a connection of this process) open on its
// database: a copy of the database's files as the kill left them is opened as a start opens it,
// with no other connection on it. It opens, applies the log only after copying the file and the log
// aside as they were, and holds every committed row (the rows the engine alone recovers from those
// files: a commit whose frames were written whole counts, though the kill came before it was
// told), in a sound file.
void arranqueTrasMatar(ado::Conexion& vista);

// The names in a folder (not below it), the filler left out.
std::set<std::string> nombresEn(const fs::path& carpeta);
// The hidden names in a folder and below it: what a run that was killed or failed could leave.
std::set<std::string> ocultosBajo(const fs::path& carpeta);
// The file's bytes, or "<none>".
std::string contenido(const fs::path& archivo);

// Mark texts of the system's own names ("<pid>-<start>-<counter>"): of a run that is over (a
// process number no process gets: the system's limit), and of this run.
std::string marcaMuerta(int contador = 1);
// The start time of a running process, as its /proc/<pid>/stat gives it.
std::uint64_t inicioDe(pid_t proceso);
std::string marcaPropia(int contador = 1);
// The system's own name of that role (".tolvane-<role>-<mark>") of a run that is over, and of this run.
std::string propioMuerto(const std::string& rol, int contador = 1);
std::string propioVivo(const std::string& rol, int contador = 1);

// A version 2.0 catalogue file in `carpeta` with its "files": one family of `articulos`
// articles, each with a picture of noise to fit and a document.
void escribirArbolConFotos(const fs::path& carpeta, int articulos);

// The catalogue to generate with 16 more articles, each with a picture of noise.
class GeneracionConFotos : public Generando {
 protected:
  void SetUp() override;
};

}  // namespace prueba
