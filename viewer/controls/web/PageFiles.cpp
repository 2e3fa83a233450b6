/*
 * Maps file addresses to and from the page file scheme. Opens the pages' files beneath the
 * catalogue folder and turns the file layer's problem into the door's.
 */
#include "viewer/controls/web/PageFiles.h"

#include "viewer/formats/FileAccess.h"

namespace catalogo {

std::string AddressPathBytes(const QUrl& url) {
  // A fully encoded path is ASCII, so the Latin-1 step loses nothing, and each escape then becomes
  // its raw byte.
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
  // The parts are copied in encoded form, so moving decodes no escape.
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

PageFileOpening OpenInsideFolder(const std::string& folder, const std::string& path) {
  // This returns the default answer: fd -1, Missing.
  if (folder.empty() || path.find('\0') != std::string::npos) return {};
  // Nothing below the path is inside, but something below "path/x" is, so the path is the folder
  // itself and it is refused as NotAFile.
  if (!LiesInside(folder, path) && LiesInside(folder, path + "/x")) return {-1, PageFileOpening::NotAFile};  // the folder itself
  const OpenedBeneath opened = OpenReadableFile(path, folder, FolderRule::Inside);
  if (opened.fd < 0) return {-1, ProblemOf(opened.problem)};
  return {opened.fd, PageFileOpening::None};
}

}  // namespace catalogo
