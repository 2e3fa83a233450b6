/*
 * Intercepts, from the native X event stream, the window manager's request to close one window
 * while a modal widget is active, and hands it to a callback before the toolkit can drop it.
 * WatchCloseBox makes the filter only when the application runs on X with a live connection. The
 * filter registers itself on construction and unregisters on destruction, so the returned object's
 * lifetime bounds the watch.
 */
#include "viewer/app/CloseBoxWatch.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>

#include "viewer/app/XcbAtom.h"

namespace catalogo {
namespace {

class CloseBoxFilter final : public QObject, public QAbstractNativeEventFilter {
 public:
  // Both atoms are interned once, so each event is compared against cached numbers; window_ is
  // held by reference, so the window must outlive the filter.
  CloseBoxFilter(const QWidget& window, xcb_connection_t* connection, std::function<void()> onClose)
      : window_(window),
        protocols_(InternAtom(connection, "WM_PROTOCOLS")),
        deleteWindow_(InternAtom(connection, "WM_DELETE_WINDOW")),
        onClose_(std::move(onClose)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~CloseBoxFilter() override {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit of response_type marks an event sent by another client through SendEvent, which
    // is how window managers deliver this message, so it is masked off before comparing.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    const auto* request = static_cast<const xcb_client_message_event_t*>(message);
    // All of these must hold, or the event passes on to the toolkit unchanged.
    if (request->format != 32 || request->type != protocols_ || request->data.data32[0] != deleteWindow_ ||
        request->window != window_.internalWinId() || QApplication::activeModalWidget() == nullptr) {
      return false;
    }
    onClose_();
    // Returning true keeps the toolkit from handling the message further.
    return true;
  }

 private:
  const QWidget& window_;
  xcb_atom_t protocols_;
  xcb_atom_t deleteWindow_;
  std::function<void()> onClose_;
};

}  // namespace

std::unique_ptr<QObject> WatchCloseBox(const QWidget& window, std::function<void()> onClose) {
  const auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr) return nullptr;
  return std::make_unique<CloseBoxFilter>(window, x11->connection(), std::move(onClose));
}

}  // namespace catalogo
