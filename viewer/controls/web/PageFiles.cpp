#include "viewer/controls/web/PageFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

PageFileOpening::Problem ProblemOf(FileProblem problem) {
  return problem == FileProblem::OutsideFolder ? PageFileOpening::OutsideFolder
         : problem == FileProblem::NotAFile    ? PageFileOpening::NotAFile
                                               : PageFileOpening::Missing;
}

}  // namespace

// The file is opened for reading only once it is seen to be a regular file (opening a named
// pipe or a device can block or act); the file opened must be the one that was seen.
PageFileOpening OpenInsideFolder(const std::string& folder, const std::string& path) {
  if (!folder.empty() && path.find('\0') == std::string::npos && !LiesInside(folder, path) &&
      LiesInside(folder, path + "/x")) {
    return {-1, PageFileOpening::NotAFile};  // the folder itself
  }
  const OpenedBeneath seen = OpenBeneathFolder(folder, path, O_PATH);
  if (seen.fd < 0) return {-1, ProblemOf(seen.problem)};
  struct stat looked {};
  const bool regular = fstat(seen.fd, &looked) == 0 && S_ISREG(looked.st_mode);
  close(seen.fd);
  if (!regular) return {-1, PageFileOpening::NotAFile};
  const OpenedBeneath opened = OpenBeneathFolder(folder, path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (opened.fd < 0) return {-1, ProblemOf(opened.problem)};
  struct stat now {};
  if (fstat(opened.fd, &now) != 0 || now.st_dev != looked.st_dev || now.st_ino != looked.st_ino) {
    close(opened.fd);
    return {-1, PageFileOpening::NotAFile};
  }
  fcntl(opened.fd, F_SETFL, fcntl(opened.fd, F_GETFL) & ~O_NONBLOCK);
  return {opened.fd, PageFileOpening::None};
}

}  // namespace catalogo
