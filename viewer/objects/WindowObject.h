#pragma once
// The Window class of the scripts: a window of the viewer by its handle in the window registry,
// its place, size, styles and state, and its events as script functions. One record per window
// and runtime holds the handlers; it sees the window's messages and toolkit events first.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <array>

#include "platform/win/MessageLoop.h"
#include "script/HostClass.h"
#include "script/ScriptValue.h"

namespace catalogo {

class HostRuntime;

inline constexpr int kWindowHandlerCount = 16;
enum WindowHandler {
  kOnQueryClose = 0, kOnClose, kOnEnter, kOnLeave, kOnHover, kOnSize, kOnRightButton, kOnMove, kOnExitSizeMove,
  kOnEnterSizeMove, kOnMoving, kOnSizing, kOnDeactivate, kOnActivate, kOnMessage
};
inline constexpr std::uint32_t kTrackingOffMessage = 0x8091;
inline constexpr std::uint32_t kTrackingOnMessage = 0x8092;

class WindowRecord final : public QObject, public win::MessageFilter {
 public:
  WindowRecord(HostRuntime& runtime, win::Handle handle);
  ~WindowRecord() override;

  win::Handle Handle() const { return handle_; }
  std::array<script::ScriptValue, kWindowHandlerCount> handlers;
  script::ScriptValue self;  // the newest Window object of the handle
  bool tracking = true;
  bool inside = false;
  void Mark(script::EngineContext& ctx);
  // Calls handler n when it holds a function; its result, or nothing.
  std::optional<script::ScriptValue> Raise(int n, std::initializer_list<script::ScriptValue> values = {});

  bool filterMessage(win::Handle handle, const win::Message& message, std::intptr_t& result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The close rule: true when the window may close (and onClose has run).
  bool MayClose();
  void HoverStep();
  void Leave();
  // onMoving and onSizing for a user's move or resize: the handler may change the rectangle.
  void RaiseMoveSize(int n, std::uintptr_t edge);
  HostRuntime& runtime_;
  win::Handle handle_;
  QPointer<QWidget> widget_;
  QTimer hover_;
  QPointer<QObject> watcher_;  // the start and end of a user's move or resize (top-level windows)
  bool adjusting_ = false;
  bool detached_ = false;  // the main window's close went through: events are no longer seen
};

// A new Window object over the handle (any handle, 0 included); its record.
WindowRecord* wrapWindow(script::EngineContext& ctx, script::ScriptValue& out, win::Handle handle);
// True when the value is a Window object whose record holds the handle.
bool isWrappedWindow(script::EngineContext& ctx, const script::ScriptValue& value, win::Handle handle);
// The handle of a Window value; 0 for other values.
win::Handle WindowHandleOf(script::EngineContext& ctx, const script::ScriptValue& value);
// A function becomes the right-button handler of the window, any other value clears it.
void setContextMenuHandler(script::EngineContext& ctx, const script::ScriptValue& window,
                           const script::ScriptValue& handler);
// The window's rectangle: in its parent's client coordinates for a child, else on the screen.
QRect WindowRect(QWidget& widget);
// Places the window (the outer rectangle for a top-level one) and shows it.
void SetWindowRect(QWidget& widget, const QRect& rect);

void registerWindowClass(script::EngineContext& ctx);

}  // namespace catalogo
