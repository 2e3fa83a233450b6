#include <QCoreApplication>
#include <QOpenGLContext>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "platform/com/Creacion.h"
#include "platform/text/Texto.h"
#include "viewer/controls/HostedControl.h"
#include "viewer/controls/media/MediaPlayerControl.h"
#include "viewer/controls/PdfViewerControl.h"
#include "viewer/controls/reader/Reader.h"
#include "viewer/controls/web/WebBrowserControl.h"
#include "viewer/formats/FileAccess.h"
#include "viewer/formats/QtPathText.h"

QT_BEGIN_NAMESPACE
// The toolkit's context that OpenGL contexts share by default (exported by its GUI library, and
// set by the web engine's own start when none is there).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace catalogo {
namespace {

// Stands in for the shared OpenGL context that the web engine makes when it starts (with the
// application, when its libraries are linked in; else when a browser first shows a page): the
// pages are composed in software and never use it, and making a real one loads the system's
// OpenGL driver (with a software renderer, a compiler with it), which held back the first window.
// Never made real, it shares nothing: an OpenGL context made later for something else (video
// frames converted on the graphics card) is made on its own, when that is first needed.
QPointer<QOpenGLContext>& ShareContextStandIn() {
  static QPointer<QOpenGLContext> standIn;
  return standIn;
}

}  // namespace

void RegisterHostedControls() {
  // The stand-in goes with the application.
  if (QOpenGLContext* standIn = ShareContextStandIn(); standIn != nullptr && standIn->parent() == nullptr) {
    standIn->setParent(QCoreApplication::instance());
    QObject::connect(standIn, &QObject::destroyed, [standIn] {
      if (qt_gl_global_share_context() == standIn) qt_gl_set_global_share_context(nullptr);
    });
  }
  com::registerClass("Shell.Explorer.2", [] { return std::unique_ptr<com::Object>(new WebBrowserControl); });
  com::registerClass("MediaPlayer.MediaPlayer.1", [] { return std::unique_ptr<com::Object>(new MediaPlayerControl); });
  com::registerClass("PDF.PdfCtrl.5", [] { return std::unique_ptr<com::Object>(new PdfViewerControl); });
}

void PrepareHostedControls() {
  if (qt_gl_global_share_context() == nullptr) {
    ShareContextStandIn() = new QOpenGLContext;
    qt_gl_set_global_share_context(ShareContextStandIn());
  }
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  // The media player plays through GStreamer, whose decoders the installation brings; this
  // toolkit's other back end fails on some files and on machines without a sound device.
  setenv("QT_MEDIA_BACKEND", "gstreamer", 0);
}

namespace {

std::function<std::string()>& catalogueFolder() {
  static std::function<std::string()> folder;
  return folder;
}

std::string CatalogueFolder() { return catalogueFolder() ? catalogueFolder()() : std::string(); }

}  // namespace

void SetCatalogueFolder(std::function<std::string()> folder) { catalogueFolder() = std::move(folder); }

std::function<OpenedFile()> LocalFileOpener(const std::filesystem::path& path) {
  return [path, name = texto::utf16ToUtf8(TextOfPath(path.filename())), folder = CatalogueFolder()]() -> OpenedFile {
    const OpenedBeneath opened = OpenReadableFile(path, folder, FolderRule::LinksStayInside);
    if (opened.fd < 0) return {-1, FileProblemText(opened.problem, name)};
    return {opened.fd, std::nullopt};
  };
}

namespace {

PageViewMaker& pageViewMaker() {
  static PageViewMaker maker;
  return maker;
}

}  // namespace

void SetPageViewMaker(PageViewMaker maker) { pageViewMaker() = std::move(maker); }

std::unique_ptr<PageView> MakePageView(QWidget& window, PageEvents events) {
  return pageViewMaker() ? pageViewMaker()(window, std::move(events)) : nullptr;
}

bool IsEngineBlockedAddress(const QUrl& url) {
  return url.scheme() == QLatin1String("about") && url.path() == QLatin1String("blank") &&
         url.fragment() == QLatin1String("blocked");
}

namespace {

// "view-source:" shows what the address inside it names.
QUrl Unwrapped(const QUrl& url) {
  QUrl target = url;
  while (target.scheme() == QLatin1String("view-source")) target = QUrl(target.path(QUrl::FullyEncoded));
  return target;
}

// Addresses that name nothing on this computer: the web, data held in the page, a blank page.
bool NamesNothingLocal(const QUrl& url) {
  static const QLatin1String open[] = {QLatin1String("http"), QLatin1String("https"), QLatin1String("ws"),
                                       QLatin1String("wss"),  QLatin1String("data"),  QLatin1String("blob"),
                                       QLatin1String("javascript")};
  const QString scheme = url.scheme();
  if (scheme == QLatin1String("about")) {
    return (url.path() == QLatin1String("blank") && !IsEngineBlockedAddress(url)) || url.path() == QLatin1String("srcdoc");
  }
  return std::find(std::begin(open), std::end(open), scheme) != std::end(open);
}

FileProblem ProblemOf(PageFileOpening::Problem problem) {
  switch (problem) {
    case PageFileOpening::NotAFile: return FileProblem::NotAFile;
    case PageFileOpening::OutsideFolder: return FileProblem::OutsideFolder;
    default: return FileProblem::Missing;
  }
}

// Why the local file of a "file:" address cannot be shown: the door itself is asked, so that
// the reason told and what the engine gets always agree.
std::optional<FileProblem> PageFileProblem(const QUrl& file, const std::string& folder) {
  const std::string path = AddressPathBytes(file);
  PageFileOpening opening;
  OnMedium([&] {
    opening = OpenInsideFolder(folder, path);
    if (opening.fd >= 0) close(opening.fd);
  });
  if (opening.fd < 0) return ProblemOf(opening.problem);
  return std::nullopt;
}

}  // namespace

bool PageMayReach(const QUrl& url) {
  const QUrl target = Unwrapped(url);
  return target.scheme() == QLatin1String(kPageFileScheme) || NamesNothingLocal(target);
}

std::optional<QString> PageAddressProblem(const QUrl& url) { return PageAddressCheck(url)(); }

std::function<std::optional<QString>()> PageAddressCheck(const QUrl& url) {
  return [url, folder = CatalogueFolder()]() -> std::optional<QString> {
    const QUrl named = ScriptAddress(url);
    const QUrl target = ScriptAddress(Unwrapped(url));
    if (IsEngineBlockedAddress(target)) return QStringLiteral("The browser does not show the address that the page asked for.");
    if (target.scheme() != QLatin1String("file")) {
      if (NamesNothingLocal(target)) return std::nullopt;
      return QStringLiteral("The browser does not show this address: ") + named.toString();
    }
    const auto problem = PageFileProblem(target, folder);
    if (!problem) return std::nullopt;
    return QString::fromStdString(FileProblemText(*problem, named.toString().toStdString()));
  };
}

std::function<bool()> PageAddressLeadsOut(const QUrl& url) {
  return [target = ScriptAddress(Unwrapped(url)), folder = CatalogueFolder()] {
    return PageFileProblem(target, folder) == FileProblem::OutsideFolder;
  };
}

bool PageAddressReachesMedium(const QUrl& url) {
  const QUrl target = ScriptAddress(Unwrapped(url));
  const std::string folder = CatalogueFolder();
  return target.scheme() == QLatin1String("file") && !folder.empty() && LiesInside(folder, AddressPathBytes(target));
}

std::optional<QString> PageOriginProblem(const QUrl& page, const QUrl& url) {
  const QUrl from = ScriptAddress(Unwrapped(page));
  const bool fromTheWeb = !from.isEmpty() && from.scheme() != QLatin1String("file") && from.scheme() != QLatin1String("about");
  if (fromTheWeb && ScriptAddress(Unwrapped(url)).scheme() == QLatin1String("file")) {
    return QStringLiteral("A page from the web may not open the catalogue's files: ") + ScriptAddress(url).toString();
  }
  return std::nullopt;
}

bool MayBeThePagesAddress(const QUrl& url) {
  return ScriptAddress(Unwrapped(url)).scheme() != QLatin1String("file") || PageAddressReachesMedium(url);
}

std::function<PageFileOpening()> OpenPageFile(const QUrl& engineAddress) {
  return [folder = CatalogueFolder(), path = AddressPathBytes(engineAddress)] { return OpenInsideFolder(folder, path); };
}

QUrl ControlUrl(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  // A scheme of one letter is a drive letter, not a scheme.
  if (url.isValid() && url.scheme().size() > 1) return url;
  // A script address is rarely strictly written (spaces, quotes): it is one all the same.
  if (text.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive)) return QUrl(text, QUrl::TolerantMode);
  std::filesystem::path path = PathOfQLocation(text);
  if (path.is_relative()) {
    const std::string folder = CatalogueFolder();
    std::error_code error;
    path = (folder.empty() ? std::filesystem::current_path(error) : std::filesystem::path(folder)) / path;
  }
  return QUrl(QStringLiteral("file://") + QString::fromLatin1(PercentEncodedPath(path)), QUrl::TolerantMode);
}

std::filesystem::path ControlFilePath(const QUrl& url) { return AddressPathBytes(url); }

}  // namespace catalogo
