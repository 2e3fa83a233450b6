// The close box of the viewer's main window, asked of the window manager over X.
#include <QElapsedTimer>
#include <QThread>

#include "tests/viewer/driven/DrivenViewer.h"
// Xlib's macros after the toolkit's headers.
#include "tests/viewer/driven/XWindows.h"

namespace catalogo::test {

bool DrivenViewer::CloseBox() {
  XWindows x;
  if (!x.Open()) return false;
  const long pid = long(process_.processId());
  QElapsedTimer shown;
  shown.start();
  std::vector<unsigned long> main = x.MainWindowsOf(pid);
  while (main.empty() && Running() && shown.elapsed() < 5000) {
    QThread::msleep(20);
    main = x.MainWindowsOf(pid);
  }
  return main.size() == 1 && x.AskToClose(main.front());
}

}  // namespace catalogo::test
