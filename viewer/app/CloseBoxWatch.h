#pragma once
// The close box of the main window while a box blocks it: the toolkit drops the window manager's
// request to close a window that a modal box blocks, so a command whose box is open would keep
// the viewer on screen. The request is taken from the X server's events before that.
#include <QWidget>
#include <functional>
#include <memory>

namespace catalogo {

// Calls `onClose` (on the window's thread) for each request of the window manager to close
// `window` that comes while a modal box blocks it, for the life of the object returned (null on a
// platform other than X).
std::unique_ptr<QObject> WatchCloseBox(const QWidget& window, std::function<void()> onClose);

}  // namespace catalogo
