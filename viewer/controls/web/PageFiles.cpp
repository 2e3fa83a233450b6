#include "viewer/controls/web/PageFiles.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <mutex>

#include "viewer/formats/HostPaths.h"

namespace catalogo {

std::string AddressPathBytes(const QUrl& url) {
  return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

namespace {

// The address of scheme `from` (also inside "view-source:") under another scheme and host, its
// path, query and fragment as they are; any other address as it is.
QUrl Moved(const QUrl& url, const QString& from, const QString& scheme, const QString& host) {
  if (url.scheme() == QLatin1String("view-source")) {
    const QUrl inner = Moved(QUrl(url.path(QUrl::FullyEncoded)), from, scheme, host);
    return QUrl(QStringLiteral("view-source:") + inner.toString(QUrl::FullyEncoded));
  }
  if (url.scheme() != from) return url;
  QUrl moved;
  moved.setScheme(scheme);
  moved.setHost(host);
  moved.setPath(url.path(QUrl::FullyEncoded), QUrl::TolerantMode);
  if (url.hasQuery()) moved.setQuery(url.query(QUrl::FullyEncoded), QUrl::TolerantMode);
  if (url.hasFragment()) moved.setFragment(url.fragment(QUrl::FullyEncoded), QUrl::TolerantMode);
  return moved;
}

}  // namespace

QUrl EngineAddress(const QUrl& fileAddress) {
  return Moved(fileAddress, QStringLiteral("file"), QLatin1String(kPageFileScheme), QLatin1String(kPageFileHost));
}

QUrl ScriptAddress(const QUrl& engineAddress) {
  return Moved(engineAddress, QLatin1String(kPageFileScheme), QStringLiteral("file"), QString());
}

namespace {

// The path with "." and ".." worked out and no separator at its end.
std::filesystem::path Plain(const std::string& path) {
  std::filesystem::path p = std::filesystem::path(path).lexically_normal();
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

// The catalogue folder's descriptor, opened once for the folder last asked about.
class FolderDescriptor {
 public:
  ~FolderDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int Of(const std::string& folder) {
    if (folder != folder_ || fd_ < 0) {
      if (fd_ >= 0) close(fd_);
      folder_ = folder;
      fd_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    return fd_;
  }

 private:
  std::string folder_;
  int fd_ = -1;
};

// openat2 with every part resolved beneath `dir`: ".." above it, absolute links, links leading
// out and the kernel's own magic links all fail.
int OpenBeneath(int dir, const std::string& relative, int flags) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (int attempt = 0;; ++attempt) {
    const long fd = syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how);
    // The kernel asks for another try when a rename raced with the walk.
    if (fd >= 0 || errno != EAGAIN || attempt == 8) return static_cast<int>(fd);
  }
}

// The file at `relative`, opened for reading only once it is seen to be a regular file (opening
// a named pipe or a device can block or act); the file opened must be the one that was seen.
PageFileOpening OpenRegularBeneath(int dir, const std::string& relative) {
  const int path = OpenBeneath(dir, relative, O_PATH);
  if (path < 0) {
    // A kernel without openat2 (ENOSYS) opens nothing.
    return {-1, errno == EXDEV || errno == ELOOP ? PageFileOpening::OutsideFolder : PageFileOpening::Missing};
  }
  struct stat looked {};
  const bool regular = fstat(path, &looked) == 0 && S_ISREG(looked.st_mode);
  close(path);
  if (!regular) return {-1, PageFileOpening::NotAFile};
  const int fd = OpenBeneath(dir, relative, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {-1, errno == EXDEV || errno == ELOOP ? PageFileOpening::OutsideFolder : PageFileOpening::Missing};
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || opened.st_dev != looked.st_dev || opened.st_ino != looked.st_ino) {
    close(fd);
    return {-1, PageFileOpening::NotAFile};
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return {fd, PageFileOpening::None};
}

}  // namespace

PageFileOpening OpenInsideFolder(const std::string& folder, const std::string& path) {
  namespace fs = std::filesystem;
  static std::mutex lock;
  static FolderDescriptor descriptor;
  if (path.find('\0') != std::string::npos || folder.empty()) return {};
  if (!LiesInside(folder, path)) {
    return {-1, Plain(path) == Plain(folder) ? PageFileOpening::NotAFile : PageFileOpening::OutsideFolder};
  }
  const std::string relative = Plain(path).lexically_relative(Plain(folder));
  const std::lock_guard<std::mutex> held(lock);
  const int dir = descriptor.Of(folder);
  if (dir < 0) return {};
  return OpenRegularBeneath(dir, relative);
}

}  // namespace catalogo
