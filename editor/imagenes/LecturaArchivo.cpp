/*
 * Opens a picture file without blocking and reads its bytes at given offsets, turning each failure
 * of the system calls into a filesystem_error that names the file and carries errno.
 */
#include "editor/imagenes/LecturaArchivo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace editor::imagenes {

int abrir(const fs::path& archivo) {
  // Not blocking: a named pipe in place of a picture must not stop the editor.
  const int fd = ::open(archivo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    throw fs::filesystem_error("The picture cannot be opened", archivo, std::error_code(errno, std::system_category()));
  return fd;
}

[[noreturn]] void noSeLee(const fs::path& archivo, int codigo) {
  throw fs::filesystem_error("The picture cannot be read", archivo, std::error_code(codigo, std::system_category()));
}

std::size_t leerEn(int fd, std::uint8_t* destino, std::size_t bytes, std::int64_t desde, const fs::path& archivo) {
  std::size_t leidos = 0;
  while (leidos < bytes) {
    const ssize_t n = ::pread(fd, destino + leidos, bytes - leidos, static_cast<off_t>(desde) + static_cast<off_t>(leidos));
    // A read interrupted by a signal is retried. A zero return is the file's end, where the loop
    // stops with fewer bytes than asked.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) noSeLee(archivo, errno);
    if (n == 0) break;
    leidos += static_cast<std::size_t>(n);
  }
  return leidos;
}

}  // namespace editor::imagenes
