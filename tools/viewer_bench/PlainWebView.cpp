// The reference of the page benchmarks: a plain web view of the toolkit, with its own settings, at
// the place and size of the catalogue's browser in a window of the movie's size. It shows a blank
// page (the web engine starts), then the page given, and writes "shown <ms>": the milliseconds
// from asking for the page until its title says "shown" (the page sets it once it has loaded and
// drawn a frame). The engine reads the page itself, unless --through-a-scheme-handler: then the
// page and the files beside it are served by a scheme handler of the toolkit, each read whole
// when asked for (the engine's own cost of a page served so, without the viewer's door).
//   tolvane_plain_web_view [--through-a-scheme-handler] <page file>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr char kScheme[] = "plainview";

// Serves the files of one folder, each read whole from the disk when asked for.
class FolderFiles final : public QWebEngineUrlSchemeHandler {
 public:
  explicit FolderFiles(QString folder) : folder_(std::move(folder)) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QString name = job->requestUrl().fileName();
    QFile file(QDir(folder_).filePath(name));
    if (name.startsWith(QLatin1Char('.')) || !file.open(QIODevice::ReadOnly)) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    auto* bytes = new QBuffer(job);
    bytes->setData(file.readAll());
    const QByteArray type = file.fileName().endsWith(QLatin1String(".htm")) ? "text/html" : "image/bmp";
    job->reply(type, bytes);
  }

 private:
  QString folder_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool throughAScheme = argc == 3 && std::strcmp(argv[1], "--through-a-scheme-handler") == 0;
  if (argc != 2 && !throughAScheme) {
    std::fputs("usage: tolvane_plain_web_view [--through-a-scheme-handler] <page file>\n", stderr);
    return 2;
  }
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);  // the sandbox cannot run as root
  const QFileInfo pageFile(QString::fromLocal8Bit(argv[argc - 1]));
  if (throughAScheme) {
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
  }
  QApplication application(argc, argv);
  FolderFiles files(pageFile.absolutePath());
  QWidget window;
  window.resize(800, 600);
  auto* view = new QWebEngineView(&window);
  view->setGeometry(42, 85, 723, 466);
  if (throughAScheme) view->page()->profile()->installUrlSchemeHandler(kScheme, &files);
  window.show();
  const QUrl page = throughAScheme ? QUrl(QString::fromLatin1(kScheme) + QLatin1String("://folder/") + pageFile.fileName())
                                   : QUrl::fromLocalFile(pageFile.absoluteFilePath());
  QElapsedTimer timer;
  QObject::connect(view, &QWebEngineView::loadFinished, [&](bool) {
    if (timer.isValid()) return;
    timer.start();
    view->setUrl(page);
  });
  QObject::connect(view, &QWebEngineView::titleChanged, [&](const QString& title) {
    if (title != QLatin1String("shown") || !timer.isValid()) return;
    std::printf("shown %lld\n", static_cast<long long>(timer.elapsed()));
    std::fflush(stdout);
    QApplication::quit();
  });
  view->setUrl(QUrl(QStringLiteral("about:blank")));
  return application.exec();
}
