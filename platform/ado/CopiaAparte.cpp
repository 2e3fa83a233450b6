#include "platform/ado/CopiaAparte.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/ado/Descriptores.h"
#include "platform/ado/Error.h"

namespace ado {
namespace {

namespace fs = std::filesystem;

// The suffixes of the files that make a database as an opening finds it: the file, its log, the
// log's index and the record of which log is the file's with its pages' digests (Vinculo.h).
const char* const kSufijos[] = {"", "-wal", "-shm", "-vinculo", "-paginas"};

// A system call's failure, with its error number.
struct Fallo {
  int sistema;
};

void comprobar(bool bien) {
  if (!bien) throw Fallo{errno ? errno : EIO};
}

// A file descriptor closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) { comprobar(fd_ >= 0); }
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd() const { return fd_; }
  // Closes now, telling a failure (a delayed write the file system could not make).
  void cerrar() {
    const int fd = fd_;
    fd_ = -1;
    comprobar(::close(fd) == 0);
  }

 private:
  int fd_;
};

void escribir_todo(int fd, const char* datos, std::size_t largo) {
  while (largo > 0) {
    const ssize_t n = ::write(fd, datos, largo);
    if (n < 0 && errno == EINTR) continue;
    comprobar(n > 0);
    datos += n;
    largo -= static_cast<std::size_t>(n);
  }
}

// Copies `origen` whole to `destino` (made anew, with the mode of `origen`) and flushes it. The
// database's files are read through a descriptor that is never closed (Descriptores.h).
void copiar_archivo(const fs::path& origen, const fs::path& destino) {
  const int entrada = descriptor_para_leer(origen);
  comprobar(entrada >= 0);
  struct stat st {};
  comprobar(::fstat(entrada, &st) == 0);
  Descriptor salida(::open(destino.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, st.st_mode & 0666));
  std::vector<char> bloque(1 << 20);
  for (off_t desde = 0;;) {
    const ssize_t n = ::pread(entrada, bloque.data(), bloque.size(), desde);
    if (n < 0 && errno == EINTR) continue;
    comprobar(n >= 0);
    if (n == 0) break;
    escribir_todo(salida.fd(), bloque.data(), static_cast<std::size_t>(n));
    desde += n;
  }
  comprobar(::fsync(salida.fd()) == 0);
  salida.cerrar();
}

void sincronizar_carpeta(const fs::path& carpeta) {
  Descriptor d(::open(carpeta.empty() ? "." : carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  comprobar(::fsync(d.fd()) == 0);
}

fs::path temporal(const fs::path& destino) { return fs::path(destino.string() + ".tmp"); }

bool existe(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

// The first number whose set of copies is wholly free.
int primera_libre(const fs::path& base) {
  for (int n = 1;; ++n) {
    bool libre = true;
    for (const char* sufijo : kSufijos) libre = libre && !existe(nombre_copia(base, n, sufijo));
    if (libre) return n;
  }
}

}  // namespace

fs::path nombre_copia(const fs::path& base, int n, const std::string& sufijo) {
  return fs::path(base.string() + ".copia" + std::to_string(n) + sufijo);
}

fs::path copiar_aparte(const fs::path& base) {
  const int n = primera_libre(base);
  std::vector<std::pair<fs::path, fs::path>> copias;  // (temporary name, final name)
  std::size_t nombradas = 0;
  try {
    for (const char* sufijo : kSufijos) {
      const fs::path origen = base.string() + sufijo;
      if (*sufijo && !existe(origen)) continue;
      const fs::path destino = nombre_copia(base, n, sufijo);
      copias.emplace_back(temporal(destino), destino);
      copiar_archivo(origen, copias.back().first);
    }
    // The file's copy is named last: a set without it is one a kill cut short.
    for (auto it = copias.rbegin(); it != copias.rend(); ++it, ++nombradas)
      comprobar(::rename(it->first.c_str(), it->second.c_str()) == 0);
    sincronizar_carpeta(base.parent_path());
  } catch (const Fallo& fallo) {
    // Only what this call wrote goes: a copy that is not known to be on the disk is no copy.
    for (std::size_t i = 0; i < copias.size(); ++i) {
      const auto& [temporal, final] = copias[copias.size() - 1 - i];
      ::unlink((i < nombradas ? final : temporal).c_str());
    }
    throw CopiaNoHecha(base, base.string() + "-wal", fallo.sistema);
  }
  return copias.front().second;
}

}  // namespace ado
