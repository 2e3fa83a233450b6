// The reference of the long-page benchmark: a plain web view of the toolkit, with its own
// settings, at the place and size of the catalogue's browser in a window of the movie's size.
// It shows a blank page (the web engine starts), then the page given, and writes "shown <ms>":
// the milliseconds from asking for the page until its title says "shown" (the page sets it
// once it has loaded and drawn a frame).
//   tolvane_plain_web_view <page file>
#include <QApplication>
#include <QElapsedTimer>
#include <QUrl>
#include <QWebEngineView>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tolvane_plain_web_view <page file>\n", stderr);
    return 2;
  }
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);  // the sandbox cannot run as root
  QApplication application(argc, argv);
  QWidget window;
  window.resize(800, 600);
  auto* view = new QWebEngineView(&window);
  view->setGeometry(42, 85, 723, 466);
  window.show();
  const QUrl page = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]));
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
