#include "platform/ado/Descriptores.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <mutex>

namespace ado {

int descriptor_para_leer(const std::filesystem::path& archivo) {
  // Never destroyed: a connection held by an object of static duration is closed, and reads
  // through here, after the end of main.
  static std::mutex& cerrojo = *new std::mutex;
  static std::map<std::string, int>& abiertos = *new std::map<std::string, int>;
  struct stat ahora {};
  if (::stat(archivo.c_str(), &ahora) != 0) return -1;
  const std::lock_guard<std::mutex> bloqueo(cerrojo);
  const auto it = abiertos.find(archivo.string());
  struct stat visto {};
  if (it != abiertos.end() && ::fstat(it->second, &visto) == 0 && visto.st_dev == ahora.st_dev &&
      visto.st_ino == ahora.st_ino)
    return it->second;
  // The former descriptor, of a file no longer under that name, stays open: it may hold locks too.
  const int fd = ::open(archivo.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) abiertos[archivo.string()] = fd;
  return fd;
}

}  // namespace ado
