// The main window's X window as the watchdog knows it, kept up to date as the toolkit makes and
// replaces it, so that the watchdog can hide it without the window's thread; each one declines the
// window manager's check that it answers (WindowManagerPing.h), which the watches stand in for.
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include "viewer/app/ExitKeyWatch.h"
#include "viewer/app/ExitWatch.h"
#include "viewer/app/ExitWatchdog.h"
#include "viewer/app/WindowManagerPing.h"

namespace catalogo {
namespace {

class WindowWatch final : public QObject {
 public:
  explicit WindowWatch(QWidget& window) : QObject(&window), window_(window) {
    window.installEventFilter(this);
    Note();
  }
  ~WindowWatch() override { exit_watch::watch->window = 0; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show) Note();
    return false;
  }

 private:
  void Note() {
    exit_watch::watch->window = static_cast<std::uint32_t>(window_.internalWinId());
    DeclineWindowManagerPing(window_);
  }
  QWidget& window_;
};

}  // namespace

std::uint32_t WatchedXWindow() { return exit_watch::watch != nullptr ? exit_watch::watch->window.load() : 0; }

void WatchWindow(QWidget& window) {
  if (exit_watch::watch == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  new WindowWatch(window);
  StartExitKeyWatch();
}

}  // namespace catalogo
