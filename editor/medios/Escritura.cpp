/*
 * ArchivoTemporal gathers appends in a 128 KiB buffer and sends them to a descriptor opened
 * exclusively under a name of this run. completar writes out the rest, compares the size on disk
 * with the bytes appended, flushes and closes. preparar or colocar then renames the file, and the
 * destructor unlinks whatever was neither placed nor kept. Every write, buffered or copied by the
 * kernel, first asks the optional test hook, which can shorten it as a full disk would. Names join
 * the run's mark, read from /proc, and a process-wide counter; clasificar_nombre parses them back,
 * and barrer_temporales removes Temporal files whose run is over.
 */
#include "editor/medios/Escritura.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace editor {
namespace fs = std::filesystem;

namespace {

// Appends that fit are gathered in the buffer; one at least this large is written straight to the
// descriptor.
constexpr std::size_t kBufer = 128 * 1024;

// Atomic so that a test can set or clear it while writer threads run.
std::atomic<GanchoEscritura> gancho{nullptr};
// Pre-incremented by nombre_propio, so the first name of a run gets 1, and clasificar_nombre
// rejects 0.
std::atomic<std::uint64_t> contador{0};

[[noreturn]] void lanzar(const char* que, const fs::path& ruta, int codigo) {
  throw fs::filesystem_error(que, ruta, std::error_code(codigo, std::generic_category()));
}

// Writes all of `bytes` or returns the error number of the write that failed.
int escribirTodo(int fd, const char* datos, std::size_t n) {
  // write may take fewer bytes than asked, so the rest goes round again.
  while (n > 0) {
    std::size_t permitido = n;
    if (const GanchoEscritura g = gancho.load()) {
      // Example: with n = 1000 and the hook answering 100, 100 bytes are written and the hook is
      // asked again for 900; an answer of 0 is reported as ENOSPC.
      permitido = std::min(n, g(n));
      if (permitido == 0) return ENOSPC;
    }
    const ssize_t hecho = ::write(fd, datos, permitido);
    if (hecho < 0) {
      // Interrupted by a signal before writing anything: the same bytes are tried again.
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

// A plain decimal: digits only, no leading zero (but "0" itself), within N.
template <class N>
std::optional<N> numero(std::string_view s) {
  // Example: "007" and "" are rejected, "0" and "42" accepted.
  if (s.empty() || (s.size() > 1 && s.front() == '0')) return std::nullopt;
  for (const char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  N n{};
  const auto [fin, error] = std::from_chars(s.data(), s.data() + s.size(), n);
  // from_chars fails for a value too large for N, such as a process number past pid_t's range.
  if (error != std::errc() || fin != s.data() + s.size()) return std::nullopt;
  return n;
}

// Without "-" in a role, the fields of a name split without ambiguity.
bool rolValido(std::string_view rol) {
  return !rol.empty() && std::all_of(rol.begin(), rol.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

// The next field of `resto` up to a "-" (or the end), taken off it.
std::string_view campo(std::string_view& resto) {
  // With no "-", find gives npos, capped to the size: the whole rest is the field. Example:
  // "nuevo-12-3" gives "nuevo" and leaves "12-3".
  const std::size_t guion = std::min(resto.find('-'), resto.size());
  const std::string_view c = resto.substr(0, guion);
  // The +1 drops the dash; the cap keeps a last field from reaching past the end.
  resto.remove_prefix(std::min(guion + 1, resto.size()));
  return c;
}

std::optional<std::uint64_t> inicioDe(pid_t proceso) {
  // Nothing when the process is gone or /proc cannot be read.
  std::ifstream stat("/proc/" + std::to_string(proceso) + "/stat");
  if (!stat) return std::nullopt;
  const std::string texto((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  return inicio_en_stat(texto);
}

}  // namespace

// temporal_ is built from destino_, which works only because destino_ is declared before it.
ArchivoTemporal::ArchivoTemporal(fs::path destino, fs::perms permisos)
    : destino_(std::move(destino)), temporal_(nombre_temporal(destino_)) {
  // O_EXCL fails rather than reuse an existing name, and O_NOFOLLOW refuses a link standing at the
  // name.
  fd_ = ::open(temporal_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
               static_cast<mode_t>(permisos));
  if (fd_ < 0) lanzar("The file cannot be created", destino_, errno);
  // The mode asked for, whatever the process's mask takes away.
  if (::fchmod(fd_, static_cast<mode_t>(permisos)) != 0) {
    // errno is kept before close and unlink can overwrite it.
    const int e = errno;
    ::close(fd_);
    fd_ = -1;
    ::unlink(temporal_.c_str());
    lanzar("The file cannot be created", destino_, e);
  }
  bufer_.reserve(kBufer);
}

// The moved-from object keeps fd -1 and colocado_ true, so its destructor neither closes nor
// unlinks anything.
ArchivoTemporal::ArchivoTemporal(ArchivoTemporal&& otro) noexcept
    : destino_(std::move(otro.destino_)),
      temporal_(std::move(otro.temporal_)),
      fd_(std::exchange(otro.fd_, -1)),
      bufer_(std::move(otro.bufer_)),
      escritos_(otro.escritos_),
      completo_(otro.completo_),
      preparado_(otro.preparado_),
      colocado_(std::exchange(otro.colocado_, true)),
      conservar_(otro.conservar_) {}

ArchivoTemporal::~ArchivoTemporal() {
  if (fd_ >= 0) ::close(fd_);
  // temporal_ is the prepared name once preparar has run, so a prepared but unplaced file is
  // removed too, unless it is kept.
  if (!colocado_ && !conservar_) ::unlink(temporal_.c_str());
}

void ArchivoTemporal::fallar(const char* que, int codigo) const { lanzar(que, destino_, codigo); }

void ArchivoTemporal::vaciar() {
  if (bufer_.empty()) return;
  if (fd_ < 0) fallar("The file cannot be written", EBADF);
  if (const int e = escribirTodo(fd_, bufer_.data(), bufer_.size())) fallar("The file cannot be written", e);
  bufer_.clear();
}

// escritos_ counts every byte appended, buffered or not, for completar's size check.
void ArchivoTemporal::escribir(std::string_view bytes) {
  if (completo_) fallar("The file cannot be written", EBADF);
  escritos_ += bytes.size();
  // Example: with 100000 bytes buffered, 20000 more are buffered. 40000 more first write out the
  // 100000 and then are buffered. 200000 more write out the buffer and then go straight to the
  // descriptor.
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
  // Closes the source on every way out, the throws included.
  struct Cerrar {
    int fd;
    ~Cerrar() { ::close(fd); }
  } cerrar{fuente};
  struct stat datos {};
  if (::fstat(fuente, &datos) != 0) lanzar("The file cannot be read", origen, errno);
  // Directories, devices and pipes have no size that matches their content.
  if (!S_ISREG(datos.st_mode)) lanzar("The file cannot be read", origen, EINVAL);
  // Bytes appended earlier must reach the file before the copied ones.
  vaciar();
  std::uint64_t leidos = 0;
  // The kernel copy goes first; when it cannot copy before any byte moved, the read loop starts
  // from the same offsets.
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
      // These bytes bypass the buffer, so they are counted here.
      escritos_ += static_cast<std::uint64_t>(n);
      if (const int e = escribirTodo(fd_, trozo.data(), static_cast<std::size_t>(n)))
        fallar("The file cannot be written", e);
    }
  }
  // A source that changed size while it was read is no complete copy of anything.
  struct stat despues {};
  // Example: a source of 1000 bytes cut to 600 while it is copied gives leidos 600, not 1000. One
  // grown to 1200 shows a changed size in the second fstat.
  if (::fstat(fuente, &despues) != 0 || leidos != static_cast<std::uint64_t>(datos.st_size) ||
      despues.st_size != datos.st_size)
    lanzar("The file changed while it was copied", origen, EIO);
}

bool ArchivoTemporal::copiarEnNucleo(int fuente, std::uint64_t tamano, std::uint64_t& leidos) {
  while (leidos < tamano) {
    // At most 8 × 128 KiB = 1 MiB per call, so the hook is asked for each piece.
    std::size_t permitido = static_cast<std::size_t>(std::min<std::uint64_t>(8 * kBufer, tamano - leidos));
    if (const GanchoEscritura g = gancho.load()) {
      permitido = std::min(permitido, g(permitido));
      if (permitido == 0) fallar("The file cannot be written", ENOSPC);
    }
    const ssize_t n = ::copy_file_range(fuente, nullptr, fd_, nullptr, permitido, 0);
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

// A second call returns at once; the buffer is written out before the size is compared.
void ArchivoTemporal::completar(bool sincronizar) {
  if (completo_) return;
  vaciar();
  struct stat datos {};
  if (::fstat(fd_, &datos) != 0) fallar("The file cannot be written", errno);
  // Catches bytes that were counted as appended but never reached the file.
  if (static_cast<std::uint64_t>(datos.st_size) != escritos_) fallar("The file was not written whole", EIO);
  if (sincronizar) {
    if (::fsync(fd_) != 0) fallar("The file cannot be written", errno);
  } else {
    // The batch's one flush comes later: the disk may start on this file now.
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  // fd_ is cleared before close, so a failed close leaves the destructor nothing to close again.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) fallar("The file cannot be written", errno);
  completo_ = true;
  // A completed file may wait long for its place: it keeps no buffer meanwhile.
  std::string().swap(bufer_);
}

void ArchivoTemporal::preparar() {
  // Only a completed file that has not taken its final name may be prepared; a second call does
  // nothing.
  if (!completo_ || colocado_) fallar("The file is not complete", EINVAL);
  if (preparado_) return;
  const fs::path preparado = nombre_preparado(destino_);
  // temporal_ follows the rename, so that colocar and the destructor use the prepared name; the
  // folder flush makes the rename outlast a power loss.
  if (::rename(temporal_.c_str(), preparado.c_str()) != 0) fallar("The file cannot be written", errno);
  temporal_ = preparado;
  preparado_ = true;
  volcar_carpeta(destino_.parent_path());
}

void ArchivoTemporal::colocar(bool volcar) {
  if (!completo_) fallar("The file is not complete", EINVAL);
  if (colocado_) return;
  // rename replaces an existing destino_ in one step, so readers see the old file or the new one.
  if (::rename(temporal_.c_str(), destino_.c_str()) != 0) fallar("The file cannot be written", errno);
  colocado_ = true;
  if (volcar) volcar_carpeta(destino_.parent_path());
}

void guardar_seguro(const fs::path& destino, std::string_view bytes, fs::perms permisos) {
  // On any throw, the destructor removes the temporary file and destino is left untouched.
  ArchivoTemporal archivo(destino, permisos);
  archivo.escribir(bytes);
  archivo.completar();
  archivo.colocar();
}

void copiar_seguro(const fs::path& origen, const fs::path& destino) {
  std::error_code e;
  const fs::file_status estado = fs::status(origen, e);
  // A path that exists but is no regular file is reported as ENOENT.
  if (e || !fs::is_regular_file(estado)) lanzar("The file cannot be read", origen, e ? e.value() : ENOENT);
  // Only the read, write and execute bits are carried over.
  ArchivoTemporal archivo(destino, estado.permissions() & fs::perms::all);
  archivo.copiar_de(origen);
  archivo.completar();
  archivo.colocar();
}

namespace {

// Runs `volcar` (fsync or fdatasync) on the file or folder, opened for it alone with
// `banderas`; `ignorado` is an error number that counts as success.
void volcarCon(const fs::path& ruta, int banderas, int (*volcar)(int), const char* que, int ignorado = 0) {
  const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | banderas);
  if (fd < 0) lanzar(que, ruta, errno);
  const int r = volcar(fd);
  // errno is kept before close can change it.
  const int e = errno;
  ::close(fd);
  // With ignorado 0, no failure counts as success, since a failing call sets a nonzero errno.
  if (r != 0 && e != ignorado) lanzar(que, ruta, e);
}

}  // namespace

// A file the system wrote itself: never a link.
void volcar_archivo(const fs::path& archivo) {
  volcarCon(archivo, O_NOFOLLOW, ::fdatasync, "The file cannot be written");
}

std::vector<std::exception_ptr> volcar_cada_archivo(const std::vector<fs::path>& archivos) {
  std::vector<std::exception_ptr> fallos(archivos.size());
  std::atomic<std::size_t> siguiente{0};
  const auto volcar = [&] {
    // Each thread takes the next index nobody has claimed, until none are left, so each file is
    // flushed once.
    for (std::size_t i; (i = siguiente++) < archivos.size();) {
      try {
        volcar_archivo(archivos[i]);
      } catch (...) {
        fallos[i] = std::current_exception();
      }
    }
  };
  {
    std::vector<std::jthread> hilos;
    // Example: 40 files start 15 threads besides the caller; 3 files start 2; 0 or 1 start none.
    for (std::size_t h = 1; h < std::min<std::size_t>(kVolcadosALaVez, archivos.size()); ++h) hilos.emplace_back(volcar);
    // The calling thread flushes too; leaving the block joins every jthread before fallos is
    // returned.
    volcar();
  }
  return fallos;
}

void volcar_archivos(const std::vector<fs::path>& archivos) {
  // Every file is tried before the first failure, in the files' order, is thrown.
  for (const std::exception_ptr& fallo : volcar_cada_archivo(archivos))
    if (fallo) std::rethrow_exception(fallo);
}

// EINVAL: a file system that keeps no folders to flush.
void volcar_carpeta(const fs::path& carpeta) {
  volcarCon(carpeta, O_DIRECTORY, ::fsync, "The folder cannot be written", EINVAL);
}

std::optional<std::uint64_t> inicio_en_stat(std::string_view stat) {
  // The command name in parentheses may hold anything: the fields count from its last ')'.
  const std::size_t cierre = stat.rfind(')');
  if (cierre == std::string_view::npos) return std::nullopt;
  std::string_view resto = stat.substr(cierre + 1);
  // Field 3 (the state) is the first after it; the start time is field 22.
  for (int campo = 3;; ++campo) {
    const std::size_t desde = resto.find_first_not_of(' ');
    if (desde == std::string_view::npos) return std::nullopt;
    resto.remove_prefix(desde);
    const std::size_t hasta = std::min(resto.find(' '), resto.size());
    if (campo == 22) {
      std::string_view valor = resto.substr(0, hasta);
      // The last field of the text may end with the line's newline.
      if (!valor.empty() && valor.back() == '\n') valor.remove_suffix(1);
      return numero<std::uint64_t>(valor);
    }
    resto.remove_prefix(hasta);
  }
}

Marca marca_propia() {
  static std::mutex cerrojo;
  // Shared by all threads of the process, guarded by cerrojo.
  static Marca propia;
  // Read once per process (a forked child reads its own).
  const pid_t yo = ::getpid();
  std::lock_guard bloqueo(cerrojo);
  // The start time is 0 where /proc cannot be read; a process number different from the cached one
  // means a forked child, which reads its own.
  if (propia.proceso != yo) propia = {yo, inicioDe(yo).value_or(0)};
  return propia;
}

bool marca_viva(const Marca& marca) {
  // A process number of 0 or below would make kill address a process group, so such a mark counts
  // as over.
  if (marca.proceso <= 0) return false;
  if (const auto inicio = inicioDe(marca.proceso)) return *inicio == marca.inicio;
  // No start time to compare: a process of that number may be the run.
  return ::kill(marca.proceso, 0) == 0 || errno == EPERM;
}

std::string nombre_propio(std::string_view prefijo) {
  if (!rolValido(prefijo)) throw std::invalid_argument("Not a role of the system's names: " + std::string(prefijo));
  const Marca m = marca_propia();
  return std::string(kPrefijoPropio) + std::string(prefijo) + "-" + std::to_string(m.proceso) + "-" +
         std::to_string(m.inicio) + "-" + std::to_string(++contador);
}

fs::path nombre_temporal(const fs::path& destino) { return destino.parent_path() / nombre_propio(kRolTemporal); }

fs::path nombre_preparado(const fs::path& destino) { return destino.parent_path() / nombre_propio(kRolPreparado); }

NombrePropio clasificar_nombre(std::string_view nombre) {
  // substr clamps, so a name shorter than the prefix compares unequal.
  if (nombre.substr(0, kPrefijoPropio.size()) != kPrefijoPropio) return {};
  std::string_view resto = nombre.substr(kPrefijoPropio.size());
  // Exactly four fields: the role and three numbers, none empty, nothing after them.
  const std::string_view rol = campo(resto);
  const auto proceso = numero<pid_t>(campo(resto));
  const auto inicio = numero<std::uint64_t>(campo(resto));
  const auto cuenta = numero<std::uint64_t>(resto);  // the rest whole: a further "-" is no digit
  // The counter starts at 1 and process numbers are positive, so a 0 in either is no name of ours.
  if (!rolValido(rol) || !proceso || *proceso <= 0 || !inicio || !cuenta || *cuenta == 0) return {};
  NombrePropio r;
  // Any other valid role is Carpeta.
  r.clase = rol == kRolTemporal    ? NombrePropio::Clase::Temporal
            : rol == kRolPreparado ? NombrePropio::Clase::Preparado
                                   : NombrePropio::Clase::Carpeta;
  r.prefijo = std::string(rol);
  r.marca = {*proceso, *inicio};
  r.contador = *cuenta;
  return r;
}

bool abandonado(const NombrePropio& nombre) {
  return nombre.clase != NombrePropio::Clase::Ajeno && !marca_viva(nombre.marca);
}

std::vector<fs::path> barrer_temporales(const fs::path& carpeta, bool recursivo) {
  std::vector<fs::path> quitados;
  std::error_code e;
  std::vector<fs::path> pendientes{carpeta};
  while (!pendientes.empty()) {
    const fs::path actual = std::move(pendientes.back());
    pendientes.pop_back();
    // An error opening or reading a folder ends that folder only; e is cleared afterwards, so the
    // next pending folder is still tried.
    for (fs::directory_iterator it(actual, e), fin; !e && it != fin; it.increment(e)) {
      // symlink_status describes a link itself, not its target, so links are neither followed nor
      // taken for files.
      const fs::file_status estado = it->symlink_status(e);
      if (e) break;
      if (fs::is_directory(estado)) {  // a link is no folder here
        if (recursivo) pendientes.push_back(it->path());
        continue;
      }
      const NombrePropio n = clasificar_nombre(it->path().filename().string());
      std::error_code ignorado;
      // Only regular files are removed; a failed removal is passed over, and only removed names
      // are returned.
      if (fs::is_regular_file(estado) && n.clase == NombrePropio::Clase::Temporal && abandonado(n) &&
          fs::remove(it->path(), ignorado))
        quitados.push_back(it->path());
    }
    e.clear();
  }
  return quitados;
}

// Atomic, so the next write on any thread sees the new hook.
void poner_gancho_escritura(GanchoEscritura g) { gancho.store(g); }

}  // namespace editor
