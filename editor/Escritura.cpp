/*
 * Writes each file under a temporary name beside its final one, checks every write, compares the
 * size with what was appended, flushes it and only then renames it over the final name. Temporary
 * and folder names carry the process number and a per-process counter, so a later sweep can remove
 * what a dead process left while sparing what a running one is writing. ArchivoTemporal moves
 * through escribir or copiar_de, then completar, then colocar; colocar refuses a file that
 * completar has not finished. A test hook can shorten writes to imitate a full disk.
 */
#include "editor/Escritura.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <system_error>
#include <utility>

namespace editor {
namespace fs = std::filesystem;

namespace {

// Writes up to this size are gathered in the buffer; the kernel copy asks for eight times it (1
// MiB) per call.
constexpr std::size_t kBufer = 128 * 1024;
constexpr std::string_view kSufijo = ".nuevo";

// Read afresh before every write, so a hook set by a test takes effect on the next write; null
// lets every write through whole.
std::atomic<GanchoEscritura> gancho{nullptr};
// Incremented before use, so a process's first mark ends in "-1"; atomic, so two threads never
// build the same temporary name.
std::atomic<std::uint64_t> contador{0};

[[noreturn]] void lanzar(const char* que, const fs::path& ruta, int codigo) {
  throw fs::filesystem_error(que, ruta, std::error_code(codigo, std::generic_category()));
}

// Writes all of `bytes` or returns the error number of the write that failed.
int escribirTodo(int fd, const char* datos, std::size_t n) {
  // Each round writes at most what the hook allows; a cap of 0 counts as a full disk. Example: n =
  // 10 and the hook answers 4: 4 bytes are written, and the next round starts with n = 6.
  while (n > 0) {
    std::size_t permitido = n;
    if (const GanchoEscritura g = gancho.load()) {
      permitido = std::min(n, g(n));
      if (permitido == 0) return ENOSPC;
    }
    const ssize_t hecho = ::write(fd, datos, permitido);
    if (hecho < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing would take nothing again.
    if (hecho == 0) return ENOSPC;
    datos += hecho;
    n -= static_cast<std::size_t>(hecho);
  }
  return 0;
}

bool soloDigitos(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Fails on overflow, on anything after the digits and on 0, so no mark yields a process number
// that kill would treat as a group.
std::optional<pid_t> numeroProceso(std::string_view s) {
  pid_t p = 0;
  const auto [fin, error] = std::from_chars(s.data(), s.data() + s.size(), p);
  if (error != std::errc() || fin != s.data() + s.size() || p <= 0) return std::nullopt;
  return p;
}

// "<pid>-<counter>" at the end of `s`, after its last dot: the process number, and where the
// dot stands.
std::optional<std::pair<pid_t, std::size_t>> marcaFinal(std::string_view s) {
  // Example: "foto.jpg.4211-3" gives process 4211 and the position of the dot before "4211";
  // "foto.jpg" fails, since "jpg" has no dash.
  const std::size_t punto = s.rfind('.');
  if (punto == std::string_view::npos) return std::nullopt;
  const std::string_view marca = s.substr(punto + 1);
  const std::size_t guion = marca.find('-');
  if (guion == std::string_view::npos || !soloDigitos(marca.substr(guion + 1))) return std::nullopt;
  const std::string_view numero = marca.substr(0, guion);
  if (!soloDigitos(numero)) return std::nullopt;
  const auto p = numeroProceso(numero);
  if (!p) return std::nullopt;
  return std::make_pair(*p, punto);
}

std::string marcaPropia() { return std::to_string(::getpid()) + "-" + std::to_string(++contador); }

}  // namespace

ArchivoTemporal::ArchivoTemporal(fs::path destino, fs::perms permisos)
    : destino_(std::move(destino)), temporal_(nombre_temporal(destino_)) {
  // O_EXCL fails rather than reuse a name that already exists, and O_NOFOLLOW refuses a link
  // planted at the temporary name.
  fd_ = ::open(temporal_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
               static_cast<mode_t>(permisos));
  if (fd_ < 0) lanzar("The file cannot be created", destino_, errno);
  // The mode asked for, whatever the process's mask takes away.
  if (::fchmod(fd_, static_cast<mode_t>(permisos)) != 0) {
    const int e = errno;
    ::close(fd_);
    fd_ = -1;
    ::unlink(temporal_.c_str());
    lanzar("The file cannot be created", destino_, e);
  }
  bufer_.reserve(kBufer);
}

// The source is left with no descriptor and marked placed, so its destructor neither closes nor
// unlinks the file this object now owns.
ArchivoTemporal::ArchivoTemporal(ArchivoTemporal&& otro) noexcept
    : destino_(std::move(otro.destino_)),
      temporal_(std::move(otro.temporal_)),
      fd_(std::exchange(otro.fd_, -1)),
      bufer_(std::move(otro.bufer_)),
      escritos_(otro.escritos_),
      completo_(otro.completo_),
      colocado_(std::exchange(otro.colocado_, true)) {}

ArchivoTemporal::~ArchivoTemporal() {
  if (fd_ >= 0) ::close(fd_);
  if (!colocado_) ::unlink(temporal_.c_str());
}

void ArchivoTemporal::fallar(const char* que, int codigo) const { lanzar(que, destino_, codigo); }

void ArchivoTemporal::vaciar() {
  if (bufer_.empty()) return;
  if (fd_ < 0) fallar("The file cannot be written", EBADF);
  if (const int e = escribirTodo(fd_, bufer_.data(), bufer_.size())) fallar("The file cannot be written", e);
  bufer_.clear();
}

void ArchivoTemporal::escribir(std::string_view bytes) {
  if (completo_) fallar("The file cannot be written", EBADF);
  escritos_ += bytes.size();
  // Example with the 131072-byte buffer: 100000 bytes buffered plus 40000 more overflow it, so the
  // buffer is written out and the 40000 are buffered; 200000 bytes would go straight to the file
  // after the flush. escritos_ is counted first, and completar later checks the file size against
  // it.
  if (bufer_.size() + bytes.size() <= kBufer) {
    bufer_.append(bytes);
    return;
  }
  vaciar();
  if (bytes.size() < kBufer) {
    bufer_.append(bytes);
    return;
  }
  if (const int e = escribirTodo(fd_, bytes.data(), bytes.size())) fallar("The file cannot be written", e);
}

void ArchivoTemporal::copiar_de(const fs::path& origen) {
  const int fuente = ::open(origen.c_str(), O_RDONLY | O_CLOEXEC);
  if (fuente < 0) lanzar("The file cannot be read", origen, errno);
  struct Cerrar {
    int fd;
    ~Cerrar() { ::close(fd); }
  } cerrar{fuente};
  // The size taken before the copy is what both the kernel copy and the final check measure
  // against.
  struct stat datos {};
  if (::fstat(fuente, &datos) != 0) lanzar("The file cannot be read", origen, errno);
  if (!S_ISREG(datos.st_mode)) lanzar("The file cannot be read", origen, EINVAL);
  vaciar();
  std::uint64_t leidos = 0;
  // False only when the kernel copied nothing, so neither file offset has moved and the plain loop
  // starts at the beginning.
  if (!copiarEnNucleo(fuente, static_cast<std::uint64_t>(datos.st_size), leidos)) {
    std::string trozo(kBufer, '\0');
    for (;;) {
      const ssize_t n = ::read(fuente, trozo.data(), trozo.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        lanzar("The file cannot be read", origen, errno);
      }
      if (n == 0) break;
      leidos += static_cast<std::uint64_t>(n);
      escritos_ += static_cast<std::uint64_t>(n);
      if (const int e = escribirTodo(fd_, trozo.data(), static_cast<std::size_t>(n)))
        fallar("The file cannot be written", e);
    }
  }
  // A source that changed size while it was read is no complete copy of anything.
  struct stat despues {};
  // A source that ended early, grew, or shrank fails here, even after every write has succeeded.
  if (::fstat(fuente, &despues) != 0 || leidos != static_cast<std::uint64_t>(datos.st_size) ||
      despues.st_size != datos.st_size)
    lanzar("The file changed while it was copied", origen, EIO);
}

bool ArchivoTemporal::copiarEnNucleo(int fuente, std::uint64_t tamano, std::uint64_t& leidos) {
  while (leidos < tamano) {
    std::size_t permitido = static_cast<std::size_t>(std::min<std::uint64_t>(8 * kBufer, tamano - leidos));
    if (const GanchoEscritura g = gancho.load()) {
      permitido = std::min(permitido, g(permitido));
      if (permitido == 0) fallar("The file cannot be written", ENOSPC);
    }
    const ssize_t n = ::copy_file_range(fuente, nullptr, fd_, nullptr, permitido, 0);
    // The source ended before its recorded size: leidos stays short, and the size check in
    // copiar_de throws.
    if (n == 0) return true;  // shorter than it was: told by the caller
    if (n > 0) {
      leidos += static_cast<std::uint64_t>(n);
      escritos_ += static_cast<std::uint64_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    // File systems (and kernels) that cannot copy between these files: before the first byte
    // only, plain reads and writes take over.
    const bool sinSoporte = errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP;
    if (sinSoporte && leidos == 0) return false;
    fallar("The file cannot be written", errno);
  }
  return true;
}

void ArchivoTemporal::completar(bool sincronizar) {
  if (completo_) return;
  // The buffer is written out first, so fstat sees every appended byte.
  vaciar();
  struct stat datos {};
  if (::fstat(fd_, &datos) != 0) fallar("The file cannot be written", errno);
  if (static_cast<std::uint64_t>(datos.st_size) != escritos_) fallar("The file was not written whole", EIO);
  if (sincronizar) {
    if (::fsync(fd_) != 0) fallar("The file cannot be written", errno);
  } else {
    // The batch's one flush comes later: the disk may start on this file now.
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  // fd_ is cleared before close, so a failing close is not retried by the destructor, which still
  // unlinks the incomplete temporary.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) fallar("The file cannot be written", errno);
  completo_ = true;
}

void ArchivoTemporal::colocar() {
  if (!completo_) fallar("The file is not complete", EINVAL);
  if (colocado_) return;
  // rename replaces any existing file of the final name in one step, so the final name holds
  // either the old file or the whole new one.
  if (::rename(temporal_.c_str(), destino_.c_str()) != 0) fallar("The file cannot be written", errno);
  colocado_ = true;
}

void guardar_seguro(const fs::path& destino, std::string_view bytes, fs::perms permisos) {
  ArchivoTemporal archivo(destino, permisos);
  archivo.escribir(bytes);
  archivo.completar();
  archivo.colocar();
}

void copiar_seguro(const fs::path& origen, const fs::path& destino) {
  std::error_code e;
  const fs::file_status estado = fs::status(origen, e);
  if (e || !fs::is_regular_file(estado)) lanzar("The file cannot be read", origen, e ? e.value() : ENOENT);
  // Masked to the 0777 bits: set-user, set-group and sticky bits of the source are not copied.
  ArchivoTemporal archivo(destino, estado.permissions() & fs::perms::all);
  archivo.copiar_de(origen);
  archivo.completar();
  archivo.colocar();
}

void sincronizar_carpeta(const fs::path& carpeta) {
  const int fd = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) lanzar("The folder cannot be written", carpeta, errno);
  // errno is saved before close can overwrite it.
  const int r = ::syncfs(fd);
  const int e = errno;
  ::close(fd);
  if (r != 0) lanzar("The folder cannot be written", carpeta, e);
}

fs::path nombre_temporal(const fs::path& destino) {
  // Example: "/x/foto.jpg" gives "/x/.foto.jpg.4211-3.nuevo".
  return destino.parent_path() / ("." + destino.filename().string() + "." + marcaPropia() + std::string(kSufijo));
}

std::string nombre_propio(std::string_view prefijo) { return "." + std::string(prefijo) + "." + marcaPropia(); }

// The older prefixes are checked first and carry no process number, so abandonado always treats
// them as left over. Example: ".foto.jpg.4211-3.nuevo" is Temporal with process 4211; ".x.nuevo"
// is Temporal with none; ".lote.4211-3" is Carpeta with prefix "lote".
NombrePropio clasificar_nombre(std::string_view nombre) {
  NombrePropio r;
  if (nombre.size() < 2 || nombre.front() != '.') return r;
  for (std::string_view antiguo : {".nuevo_", ".pendiente_", ".guardando_"})
    if (nombre.size() > antiguo.size() && nombre.substr(0, antiguo.size()) == antiguo) {
      r.clase = NombrePropio::Clase::Temporal;
      return r;
    }
  const std::string_view cuerpo = nombre.substr(1);
  if (cuerpo.size() > kSufijo.size() && cuerpo.substr(cuerpo.size() - kSufijo.size()) == kSufijo) {
    r.clase = NombrePropio::Clase::Temporal;
    if (const auto marca = marcaFinal(cuerpo.substr(0, cuerpo.size() - kSufijo.size()))) r.proceso = marca->first;
    return r;
  }
  // The dot must not be first, so a folder mark needs a non-empty prefix.
  if (const auto marca = marcaFinal(cuerpo); marca && marca->second > 0) {
    r.clase = NombrePropio::Clase::Carpeta;
    r.prefijo = std::string(cuerpo.substr(0, marca->second));
    r.proceso = marca->first;
  }
  return r;
}

// Signal 0 only tests for the process; EPERM means it exists but belongs to another user.
bool proceso_vivo(pid_t proceso) { return proceso > 0 && (::kill(proceso, 0) == 0 || errno == EPERM); }

bool abandonado(const NombrePropio& nombre) {
  if (nombre.clase == NombrePropio::Clase::Ajeno) return false;
  if (!nombre.proceso) return true;
  return *nombre.proceso != ::getpid() && !proceso_vivo(*nombre.proceso);
}

// An explicit stack of folders replaces recursion; symlink_status keeps links from being followed.
// An error ends the listing of one folder only, since the error is cleared before the next. Only
// regular Temporal files are removed; Carpeta names are left alone.
std::vector<fs::path> barrer_temporales(const fs::path& carpeta, bool recursivo) {
  std::vector<fs::path> quitados;
  std::error_code e;
  std::vector<fs::path> pendientes{carpeta};
  while (!pendientes.empty()) {
    const fs::path actual = std::move(pendientes.back());
    pendientes.pop_back();
    for (fs::directory_iterator it(actual, e), fin; !e && it != fin; it.increment(e)) {
      const fs::file_status estado = it->symlink_status(e);
      if (e) break;
      const NombrePropio n = clasificar_nombre(it->path().filename().string());
      if (fs::is_regular_file(estado) && n.clase == NombrePropio::Clase::Temporal && abandonado(n)) {
        std::error_code ignorado;
        if (fs::remove(it->path(), ignorado)) quitados.push_back(it->path());
      } else if (recursivo && fs::is_directory(estado)) {
        pendientes.push_back(it->path());
      }
    }
    e.clear();
  }
  return quitados;
}

void poner_gancho_escritura(GanchoEscritura g) { gancho.store(g); }

}  // namespace editor
