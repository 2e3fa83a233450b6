/*
 * Asks the X server for the window's map state when the application runs on X, and otherwise uses
 * the toolkit's exposure state.
 */
#include "platform/win/OnScreen.h"

#include <QGuiApplication>
#include <QWindow>
// Xlib's macros after the toolkit's headers.
#include <X11/Xlib.h>

namespace win {

bool IsOnScreen(const QWindow& window) {
  const auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->display() == nullptr) return window.isExposed();
  XWindowAttributes attributes{};
  // A failed query counts as not on screen.
  return XGetWindowAttributes(x11->display(), ::Window(window.winId()), &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

}  // namespace win
