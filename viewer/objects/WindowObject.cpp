/*
 * Exposes the message loop's windows to scripts as Window objects. A script value holds only a
 * small cell with the runtime serial and the window handle, and every use looks up the runtime's
 * WindowRecord and the loop's widget again, so a wrapper whose runtime or window is gone answers
 * as invalid. WindowRecord filters both loop messages and toolkit events of its widget and turns
 * them into calls of the script handlers it stores. Method and property dispatch find a member by
 * its position in the class name table, which registerWindowClass fills from kNames, so kNames,
 * Name and kEventHandler must keep the same order. Geometry goes through WindowRect and
 * SetWindowRect, which use outer frame coordinates for top-level windows.
 */
#include "viewer/objects/WindowObject.h"

#include <algorithm>

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include "platform/win/MoveSizeWatcher.h"
#include "script/Atoms.h"
#include "script/ClassRecords.h"
#include "script/Conversions.h"
#include "script/EngineContext.h"
#include "viewer/objects/HostRuntime.h"
#include "viewer/objects/HostSupport.h"
#include "viewer/objects/ViewerHost.h"

namespace catalogo {
namespace {

using script::ScriptValue;
using namespace host;

// Posted to the main window by CloseMain after the close handlers allowed it, instead of letting
// that close go straight through.
constexpr std::uint32_t kQuitRequest = 0x8000 + 100;
constexpr std::uint32_t WM_CLOSE_ = 0x0010;

// The native data of each script Window: the serial of the runtime that made it and the window
// handle. Both are looked up again on every use, so the cell never points at a record or widget.
struct WindowCell {
  std::uint64_t serial = 0;
  win::Handle handle = 0;
};

// Order matters: a member's index here is its Name value, because registerWindowClass pushes these
// atoms in this order and dispatch uses indexOf. Methods lie between show and center, events from
// onClose on.
const char* const kNames[] = {
    "caption", "left", "top", "height", "width", "parent", "handle", "className", "visible", "enable",
    "windowState", "show", "hide", "close", "getChildren", "find", "bringToTop", "modifyStyle", "modifyStyleEx",
    "move", "create", "getWindowsByName", "animate", "update", "fly", "fly2", "center", "onClose", "onQueryClose",
    "onEnter", "onLeave", "onHover", "onSize", "onMove", "onExitSizeMove", "onEnterSizeMove", "onMoving",
    "onSizing", "onDeactivate", "onActivate", "onMessage"};
enum Name {
  kCaption, kLeft, kTop, kHeight, kWidth, kParent, kHandle, kClassName, kVisible, kEnable, kWindowState, kShow,
  kHide, kClose, kGetChildren, kFind, kBringToTop, kModifyStyle, kModifyStyleEx, kMove, kCreate,
  kGetWindowsByName, kAnimate, kUpdate, kFly, kFly2, kCenter, kEvOnClose, kEvOnQueryClose, kEvOnEnter,
  kEvOnLeave, kEvOnHover, kEvOnSize, kEvOnMove, kEvOnExitSizeMove, kEvOnEnterSizeMove, kEvOnMoving, kEvOnSizing,
  kEvOnDeactivate, kEvOnActivate, kEvOnMessage
};
// The handler number of each event name, in name-table order from kEvOnClose.
constexpr int kEventHandler[] = {kOnClose,        kOnQueryClose,    kOnEnter,  kOnLeave,  kOnHover,
                                 kOnSize,         kOnMove,          kOnExitSizeMove, kOnEnterSizeMove, kOnMoving,
                                 kOnSizing,       kOnDeactivate,    kOnActivate, kOnMessage};

win::MessageLoop& Loop() { return win::MessageLoop::instance(); }

// A coordinate or size from a script fits the toolkit's range; others count as not given.
constexpr std::int64_t kMaxCoordinate = 16777215;
// Only integers count, so 20000000 or 1.5 gives nullopt and the caller keeps its current value.
std::optional<int> Coordinate(const ScriptValue& v) {
  if (v.tag != script::kTagInteger || v.integer < -kMaxCoordinate || v.integer > kMaxCoordinate) return std::nullopt;
  return static_cast<int>(v.integer);
}
std::optional<int> CoordinateArgument(ArgumentList arguments, std::uint32_t i) {
  return Coordinate(script::argumentAt(arguments, i));
}

// Null when the runtime with that serial is gone, which makes wrappers from an ended runtime
// invalid.
HostRuntime* RuntimeOfCell(const WindowCell* cell) {
  return cell != nullptr ? HostRuntime::FindBySerial(cell->serial) : nullptr;
}

WindowRecord* RecordOf(const WindowCell* cell) {
  HostRuntime* runtime = RuntimeOfCell(cell);
  if (runtime == nullptr) return nullptr;
  auto it = runtime->windows.find(cell->handle);
  return it == runtime->windows.end() ? nullptr : it->second.get();
}

// The widget of a valid window: a registered handle with a live widget.
QWidget* WidgetOf(const WindowCell* cell) {
  return cell != nullptr && cell->handle != 0 ? Loop().widget(cell->handle) : nullptr;
}

// A class name set on a script-created window wins; otherwise the Qt class name without its
// namespace is used, e.g. "ns::Frame" gives "Frame".
QString ClassNameOf(const QWidget& widget) {
  const QVariant own = widget.property("windowClass");
  if (own.isValid()) return own.toString();
  QString name = QString::fromLatin1(widget.metaObject()->className());
  const qsizetype colons = name.lastIndexOf("::");
  return colons >= 0 ? name.mid(colons + 2) : name;
}

// The nearest registered ancestor's handle (0 for a top-level window).
win::Handle ParentHandle(const QWidget& widget) {
  // Unregistered widgets in between are skipped, so the parent is the nearest widget the loop
  // knows.
  for (QWidget* p = widget.parentWidget(); p != nullptr; p = p->parentWidget()) {
    if (const win::Handle h = Loop().handleOf(p)) return h;
  }
  return 0;
}

// The registered windows whose widgets lie inside the widget, in handle order.
std::vector<win::Handle> Descendants(const QWidget& widget) {
  std::vector<win::Handle> list;
  // Scans every registered handle, so the list follows the loop's handle order, not the widget
  // tree.
  for (const win::Handle h : Loop().handles()) {
    QWidget* w = Loop().widget(h);
    if (w != nullptr && w != &widget && widget.isAncestorOf(w)) list.push_back(h);
  }
  return list;
}

// Only registered widgets that are windows; unregistered top-level widgets are not listed.
std::vector<win::Handle> TopLevelWindows() {
  std::vector<win::Handle> list;
  for (const win::Handle h : Loop().handles()) {
    if (QWidget* w = Loop().widget(h); w != nullptr && w->isWindow()) list.push_back(h);
  }
  return list;
}

// A child window made by a script: registered under its own handle, answering nothing.
class ScriptChildWindow final : public QWidget, public win::MessageTarget {
 public:
  // The property feeds ClassNameOf. Registering here and unregistering in the destructor keeps the
  // handle valid for as long as the widget lives.
  ScriptChildWindow(QWidget* parent, const QString& className) : QWidget(parent) {
    setProperty("windowClass", className);
    handle_ = Loop().registerWindow(this, this);
  }
  ~ScriptChildWindow() override { Loop().unregisterWindow(handle_); }
  win::Handle Handle() const { return handle_; }
  // Answers every message with 0 and does nothing else.
  std::intptr_t windowProc(const win::Message&) override { return 0; }

 private:
  win::Handle handle_ = 0;
};

// ShowWindow with a show command.
void ShowWindowCommand(QWidget& w, std::int64_t command) {
  // 0 hides; 2, 6, 7 and 11 minimize; 3 maximizes; 1, 9 and 10 restore; anything else only shows.
  switch (command) {
    case 0: w.hide(); break;
    case 2: case 6: case 7: case 11: w.showMinimized(); break;
    case 3: w.showMaximized(); break;
    case 1: case 9: case 10: w.showNormal(); break;
    default: w.show(); break;
  }
}

// The stepping move: one pixel per step along the longer axis... along y alone when x1 = x2,
// otherwise along x with y on the straight line; the window keeps its size and is shown.
void StepMove(QWidget& w, int x1, int y1, int x2, int y2, int delay) {
  // Equal ends do nothing, not even show the window.
  if (x1 == x2 && y1 == y2) return;
  QRect r = WindowRect(w);
  auto place = [&](int x, int y) {
    r.moveTo(x, y);
    SetWindowRect(w, r);
    // Events are processed between steps so each position gets painted; script handlers may run
    // during the move.
    QCoreApplication::processEvents();
    if (delay > 0) QThread::msleep(static_cast<unsigned long>(delay));
  };
  if (x1 == x2) {
    for (int y = y1; y != y2; y += (y2 > y1 ? 1 : -1)) place(x1, y);
  } else {
    // Integer division places y: going from (0,0) to (10,5), x = 3 gives y = 1. The loop stops
    // before x2, and the final place lands exactly on the end point.
    for (int x = x1; x != x2; x += (x2 > x1 ? 1 : -1)) place(x, y1 + (y2 - y1) * (x - x1) / (x2 - x1));
  }
  place(x2, y2);
}

QRect WorkArea(const QWidget& w) {
  // Falls back to the primary screen, then to an empty rectangle when there is no screen.
  const QScreen* s = w.screen() != nullptr ? w.screen() : QGuiApplication::primaryScreen();
  return s != nullptr ? s->availableGeometry() : QRect();
}

void Fly(QWidget& w, ArgumentList arguments, EngineContext& ctx) {
  // Out-of-range corners become 3 and directions become 2. The delay defaults to 10 ms, a negative
  // delay gives 10, and it is capped at 10000.
  std::int64_t corner = script::integerArgument(arguments, 1).value_or(0);
  if (corner < 0 || corner > 3) corner = 3;
  std::int64_t direction = script::integerArgument(arguments, 2).value_or(0);
  if (direction < 0 || direction > 2) direction = 2;
  const bool show = script::argumentCount(arguments) >= 3 ? script::toBooleanValue(ctx, arguments[3]) : true;
  std::int64_t delay = script::integerArgument(arguments, 4).value_or(10);
  if (delay < 0) delay = 10;
  delay = std::min<std::int64_t>(delay, 10000);
  const QRect r = WindowRect(w);
  const QRect a = WorkArea(w);
  const int W = r.width(), H = r.height(), L = a.left(), T = a.top(), R = a.x() + a.width(), B = a.y() + a.height();
  // Corners 0 to 3 are the work area's bottom-right, top-right, top-left and bottom-left. q is p
  // pushed just outside the area horizontally (direction 0), vertically (1) or both (2).
  const QPoint corners[] = {{R - W, B - H}, {R - W, T}, {L, T}, {L, B - H}};
  const QPoint p = corners[corner];
  QPoint q = p;
  if (direction == 0 || direction == 2) q.setX(corner <= 1 ? R : L - W);
  if (direction == 1 || direction == 2) q.setY(corner == 0 || corner == 3 ? B : T - H);
  // Example: a 1920 by 1080 work area at the origin, a 200 by 100 window, corner 0, direction 0.
  // Then p is (1720, 980) and q is (1920, 980); showing slides in over 200 one-pixel steps, and
  // hiding slides out the same way.
  if (show) {
    StepMove(w, q.x(), q.y(), p.x(), p.y(), static_cast<int>(delay));
  } else {
    StepMove(w, p.x(), p.y(), q.x(), q.y(), static_cast<int>(delay));
  }
}

// Each handle gets its own fresh wrapper.
ScriptValue WindowArray(EngineContext& ctx, const std::vector<win::Handle>& handles) {
  std::vector<ScriptValue> items;
  for (const win::Handle h : handles) {
    ScriptValue v;
    wrapWindow(ctx, v, h);
    items.push_back(v);
  }
  return NewArray(ctx, items);
}

// Window(handle) wraps only a positive handle that the loop has a target for; anything else gives
// null.
void CallWindow(EngineContext& ctx, script::HostClass&, void*, ScriptValue& out, ArgumentList arguments) {
  out = ScriptValue::null();
  const auto handle = script::integerArgument(arguments, 1);
  if (handle && *handle > 0 && Loop().target(static_cast<win::Handle>(*handle)) != nullptr) {
    wrapWindow(ctx, out, static_cast<win::Handle>(*handle));
  }
}

void ConstructWindow(EngineContext& ctx, script::HostClass& cls, ArgumentList arguments, ScriptValue& out) {
  CallWindow(ctx, cls, nullptr, out, arguments);
}

// Only the cell is freed; the WindowRecord stays in the runtime's map.
void FinalizeWindow(script::HostClass&, void* data) noexcept { delete static_cast<WindowCell*>(data); }

int WindowMethod(EngineContext& ctx, script::HostClass& cls, void* data, script::Atom atom, ScriptValue& out,
                 ArgumentList arguments) {
  out = ScriptValue();
  auto* cell = static_cast<WindowCell*>(data);
  // toString answers before the name check, and for invalid windows too.
  if (atom == script::kAtomToString) {
    out = NewText(ctx, "[object Window]");
    return 1;
  }
  const int name = script::namesOf(cls).indexOf(atom);
  // Anything outside the method range returns 0, so the engine's other lookups answer it.
  if (name < kShow || name > kCenter) return 0;
  // Methods that do not need a valid receiver.
  if (name == kFind) {
    // An empty or missing class name matches every class. A missing title matches every title,
    // while a given one must equal the window title, ignoring case.
    const auto className = TextArgument(arguments, 1);
    const auto title = TextArgument(arguments, 2);
    win::Handle found = 0;
    for (const win::Handle h : TopLevelWindows()) {
      QWidget* w = Loop().widget(h);
      if (className && !className->isEmpty() && ClassNameOf(*w).compare(*className, Qt::CaseInsensitive) != 0) continue;
      if (title && w->windowTitle().compare(*title, Qt::CaseInsensitive) != 0) continue;
      found = h;
      break;
    }
    // With no match the wrapper holds handle 0. That handle has no widget, so the result answers
    // as an invalid window.
    wrapWindow(ctx, out, found);
    return 1;
  }
  if (name == kGetWindowsByName) {
    // A missing or empty title lists every top-level window.
    const QString title = script::argumentCount(arguments) >= 1 ? TextOf(script::toStringValue(ctx, arguments[1])) : QString();
    std::vector<win::Handle> list;
    for (const win::Handle h : TopLevelWindows()) {
      if (title.isEmpty() || Loop().widget(h)->windowTitle().compare(title, Qt::CaseInsensitive) == 0) list.push_back(h);
    }
    out = WindowArray(ctx, list);
    return 1;
  }
  // Set before the validity check so an invalid receiver also answers false for animate; its other
  // methods answer undefined.
  if (name == kAnimate) out = ScriptValue::boolean(false);
  QWidget* w = WidgetOf(cell);
  if (w == nullptr) {
    if (name == kCreate || name == kGetChildren) out = ScriptValue();
    return 1;
  }
  switch (name) {
    case kShow: w->show(); break;
    case kHide: w->hide(); break;
    case kClose: w->close(); break;
    case kGetChildren: out = WindowArray(ctx, Descendants(*w)); break;
    case kBringToTop:
      w->raise();
      w->activateWindow();
      break;
    case kModifyStyle:
    case kModifyStyleEx: w->show(); break;  // styles other than the toolkit's own flags have no effect here
    case kMove: {
      QRect r = WindowRect(*w);
      // The arguments are left, top, right and bottom, and each missing or non-integer one keeps
      // the current edge. Example: rect (10,20)-(110,220) and move(50) give left 50 with right
      // unchanged, so the width becomes 60.
      int edges[4] = {r.left(), r.top(), r.x() + r.width(), r.y() + r.height()};
      for (std::uint32_t i = 0; i < 4; ++i) {
        if (auto v = CoordinateArgument(arguments, i + 1)) edges[i] = *v;
      }
      SetWindowRect(*w, QRect(edges[0], edges[1], edges[2] - edges[0], edges[3] - edges[1]));
      break;
    }
    case kCreate: {
      const auto className = TextArgument(arguments, 1);
      if (!className) break;
      // Created windows always hang under the main window; without a main window the answer is
      // null.
      QWidget* main = Loop().widget(Host().MainWindow());
      if (main == nullptr) {
        out = ScriptValue::null();
        break;
      }
      auto* child = new ScriptChildWindow(main, *className);  // owned by the main window
      child->setGeometry(0, 0, 200, 20);
      child->show();
      wrapWindow(ctx, out, child->Handle());
      break;
    }
    case kAnimate: {
      // The system's animation is not available: no stepping replacement, as without it.
      out = ScriptValue::boolean(false);
      break;
    }
    case kUpdate:
      w->repaint();
      out = ScriptValue::boolean(true);
      break;
    case kFly: Fly(*w, arguments, ctx); break;
    case kFly2: {
      int v[5];
      // All five values (x1, y1, x2, y2 and the delay) must be in-range integers; otherwise
      // nothing moves and the answer stays undefined.
      for (std::uint32_t i = 0; i < 5; ++i) {
        auto a = CoordinateArgument(arguments, i + 1);
        if (!a) return 1;
        v[i] = *a;
      }
      StepMove(*w, v[0], v[1], v[2], v[3], std::clamp(v[4], 0, 10000));
      break;
    }
    case kCenter: {
      QRect r = WindowRect(*w);
      // Top-level windows center in their screen's work area, children in the parent's client
      // rectangle.
      const QRect area = w->isWindow() ? WorkArea(*w)
                                       : (w->parentWidget() != nullptr ? w->parentWidget()->rect() : QRect());
      r.moveCenter(area.center());
      SetWindowRect(*w, r);
      break;
    }
    default: break;
  }
  return 1;
}

int WindowProperty(EngineContext& ctx, script::HostClass& cls, void* data, script::Atom atom, int isPut,
                   ScriptValue& value) {
  auto* cell = static_cast<WindowCell*>(data);
  QWidget* w = WidgetOf(cell);
  if (w == nullptr) return 0;  // not valid: the object's own properties answer
  const int name = script::namesOf(cls).indexOf(atom);
  // Method names return 0 here so the method hook handles them.
  if (name < 0 || (name >= kShow && name <= kCenter)) return 0;
  if (isPut == 0) value = ScriptValue();
  if (name >= kEvOnClose) {
    WindowRecord* record = RecordOf(cell);
    // No record means the runtime no longer tracks this handle, so the answer is undefined.
    if (record == nullptr) return 1;
    ScriptValue& handler = record->handlers[static_cast<std::size_t>(kEventHandler[name - kEvOnClose])];
    // Reading gives null unless a function is set. Writing a non-function leaves the stored
    // handler in place.
    if (isPut == 0) {
      value = IsFunction(handler) ? handler : ScriptValue::null();
    } else if (IsFunction(value)) {
      handler = value;
    }
    return 1;
  }
  if (isPut == 0) {
    // Values are outer frame coordinates for top-level windows and parent coordinates for
    // children.
    const QRect r = WindowRect(*w);
    switch (name) {
      case kCaption: value = NewText(ctx, w->windowTitle()); break;
      case kLeft: value = ScriptValue::fromInteger(r.left()); break;
      case kTop: value = ScriptValue::fromInteger(r.top()); break;
      case kWidth: value = ScriptValue::fromInteger(r.width()); break;
      case kHeight: value = ScriptValue::fromInteger(r.height()); break;
      case kParent: wrapWindow(ctx, value, ParentHandle(*w)); break;
      case kHandle: value = ScriptValue::fromInteger(static_cast<std::int64_t>(cell->handle)); break;
      // Truncated to 256 characters.
      case kClassName: value = NewText(ctx, ClassNameOf(*w).left(256)); break;
      case kVisible: value = ScriptValue::boolean(w->isVisible()); break;
      case kEnable: value = ScriptValue::boolean(w->isEnabled()); break;
      case kWindowState:
        value = NewText(ctx, w->isMinimized() ? "minimized" : w->isMaximized() ? "maximized" : "normal");
        break;
      default: break;
    }
    return 1;
  }
  switch (name) {
    case kCaption:
      w->setWindowTitle(value.tag == script::kTagString ? TextOf(value) : TextOf(script::toStringValue(ctx, value)));
      break;
    case kLeft: case kTop: case kWidth: case kHeight: {
      // Non-integer or out-of-range values are ignored.
      const auto coordinate = Coordinate(value);
      if (!coordinate) break;
      QRect r = WindowRect(*w);
      const int v = *coordinate;
      // setLeft and setTop move one edge and keep the opposite one, so the size changes; setWidth
      // and setHeight keep the top-left corner. Example: left 10 and width 100, then left = 50,
      // gives width 60.
      if (name == kLeft) r.setLeft(v);
      if (name == kTop) r.setTop(v);
      if (name == kWidth) r.setWidth(v);
      if (name == kHeight) r.setHeight(v);
      SetWindowRect(*w, r);
      break;
    }
    case kParent: {
      // Any host object that is not a valid window gives no target and turns the widget into a
      // top-level window.
      if (value.tag != script::kTagHostObject) break;
      const win::Handle target = WindowHandleOf(ctx, value);
      QWidget* parent = target != 0 ? Loop().widget(target) : nullptr;
      if (parent == w || (parent != nullptr && w->isAncestorOf(parent))) break;  // no window inside itself
      // Reparenting hides the widget in Qt, so a widget that was visible is shown again.
      const bool visible = w->isVisible();
      w->setParent(parent, parent != nullptr ? Qt::Widget : Qt::Window);
      if (visible) w->show();
      break;
    }
    case kEnable: w->setEnabled(script::toBooleanValue(ctx, value)); break;
    case kWindowState:
      if (value.tag == script::kTagInteger) {
        // Zero is ignored; other numbers go through the show-command table.
        if (value.integer != 0) ShowWindowCommand(*w, value.integer);
      } else if (value.tag == script::kTagString) {
        const QString s = TextOf(value);
        if (s.compare("normal", Qt::CaseInsensitive) == 0) w->showNormal();
        if (s.compare("maximized", Qt::CaseInsensitive) == 0) w->showMaximized();
        if (s.compare("minimized", Qt::CaseInsensitive) == 0) w->showMinimized();
      }
      break;
    default: break;  // read-only: answered and ignored
  }
  return 1;
}

script::HostClass* WindowClass(EngineContext& ctx) {
  // The class is found through the current global Window. If that global no longer holds a host
  // object, wrapping gives null.
  const ScriptValue& g = ctx.globals[static_cast<std::size_t>(script::internName(ctx, "Window"))];
  return g.tag == script::kTagHostObject ? g.host->cls : nullptr;
}

}  // namespace

WindowRecord::WindowRecord(HostRuntime& runtime, win::Handle handle) : runtime_(runtime), handle_(handle) {
  // Handle 0 gives a record with no widget and no filters.
  widget_ = handle != 0 ? Loop().widget(handle) : nullptr;
  if (handle != 0) Loop().addFilter(handle, this);
  if (widget_ != nullptr) widget_->installEventFilter(this);
  // Only top-level windows get a watcher, whose two callbacks raise onEnterSizeMove and
  // onExitSizeMove.
  if (widget_ != nullptr && widget_->isWindow()) {
    watcher_ = new win::MoveSizeWatcher(*widget_, [this] { Raise(kOnEnterSizeMove); }, [this] { Raise(kOnExitSizeMove); });
  }
  // While the pointer is inside, HoverStep runs every 500 ms.
  hover_.setInterval(500);
  QObject::connect(&hover_, &QTimer::timeout, this, [this] { HoverStep(); });
}

WindowRecord::~WindowRecord() {
  if (handle_ != 0) Loop().removeFilter(handle_, this);
  if (widget_ != nullptr) widget_->removeEventFilter(this);
  delete watcher_.data();
}

void WindowRecord::Mark(script::EngineContext& ctx) {
  // The handlers and the latest wrapper are marked so the collector keeps them while the record
  // lives.
  for (const auto& h : handlers) script::markValue(ctx, h);
  script::markValue(ctx, self);
}

std::optional<ScriptValue> WindowRecord::Raise(int n, std::initializer_list<ScriptValue> values) {
  // The handler and receiver are copied first, so a handler that replaces itself or the wrapper
  // does not change the running call.
  const ScriptValue handler = handlers[static_cast<std::size_t>(n)];
  if (!IsFunction(handler)) return std::nullopt;
  const ScriptValue receiver = self;
  return CallFunction(runtime_.ctx, &receiver, handler, values);
}

bool WindowRecord::MayClose() {
  // With an onQueryClose handler, a false or missing answer vetoes the close and onClose is not
  // raised. Without one the close is always allowed.
  if (IsFunction(handlers[kOnQueryClose])) {
    const auto answer = Raise(kOnQueryClose);
    if (!answer || !script::toBooleanValue(runtime_.ctx, *answer)) return false;
  }
  Raise(kOnClose);
  return true;
}

// The close of the main window goes on as its own close does, after the script saw it.
static bool CloseMain(win::Handle handle) {
  Loop().post(handle, kQuitRequest);
  return true;
}

bool WindowRecord::filterMessage(win::Handle handle, const win::Message& m, std::intptr_t& result) {
  // Once the main window's close was allowed, the record stays out of the way so the close is not
  // asked about twice.
  if (detached_) return false;
  result = 0;
  switch (m.id) {
    case WM_CLOSE_:
      // Returning true swallows the vetoed close message; other windows pass it on.
      if (!MayClose()) return true;
      if (handle == Host().MainWindow()) {
        // Marked detached before posting, so the follow-up close sees no script handlers.
        detached_ = true;
        return CloseMain(handle);
      }
      return false;
    case kTrackingOffMessage: tracking = false; return false;
    case kTrackingOnMessage: tracking = true; return false;
    default:
      // Every other message reaches onMessage with its id, wParam as unsigned 32 bits and lParam
      // as signed 32 bits. The answer is ignored and the message goes on.
      Raise(kOnMessage, {ScriptValue::fromInteger(m.id),
                         ScriptValue::fromInteger(static_cast<std::uint32_t>(m.wParam)),
                         ScriptValue::fromInteger(static_cast<std::int32_t>(m.lParam))});
      return false;
  }
}

void WindowRecord::RaiseMoveSize(int n, std::uintptr_t edge) {
  // adjusting_ stops the SetWindowRect below from raising this again.
  if (adjusting_ || widget_ == nullptr || !IsFunction(handlers[static_cast<std::size_t>(n)])) return;
  EngineContext& ctx = runtime_.ctx;
  const QRect r = WindowRect(*widget_);
  const ScriptValue rect = NewObject(ctx);
  const char* const names[] = {"left", "top", "right", "bottom"};
  // Right and bottom are exclusive: a 300 by 200 window at (100, 100) reports 100, 100, 400, 300.
  const int edges[] = {r.left(), r.top(), r.x() + r.width(), r.y() + r.height()};
  for (int i = 0; i < 4; ++i) SetMember(ctx, rect, names[i], ScriptValue::fromInteger(edges[i]));
  // The handler edits rect in place; no result from the call leaves the window as it is.
  if (!Raise(n, {ScriptValue::fromInteger(static_cast<std::int64_t>(edge)), rect})) return;
  int proposed[4];
  for (int i = 0; i < 4; ++i) {
    const auto v = GetMember(ctx, rect, names[i]);
    // Removed or non-integer members keep their edge. In the example above, setting right to 500
    // widens the window to 400.
    proposed[i] = v ? Coordinate(*v).value_or(edges[i]) : edges[i];
  }
  const QRect wanted(QPoint(proposed[0], proposed[1]), QSize(proposed[2] - proposed[0], proposed[3] - proposed[1]));
  // widget_ is checked again because the script ran in between.
  if (wanted == r || widget_ == nullptr) return;
  adjusting_ = true;
  SetWindowRect(*widget_, wanted);
  adjusting_ = false;
}

void WindowRecord::Leave() {
  hover_.stop();
  // onLeave only follows an onEnter that was raised.
  if (inside) Raise(kOnLeave);
  inside = false;
}

void WindowRecord::HoverStep() {
  if (widget_ == nullptr) return;
  // Run by the timer; a missed Leave event is caught here once the cursor is no longer over the
  // widget.
  if (widget_->rect().contains(widget_->mapFromGlobal(QCursor::pos()))) {
    Raise(kOnHover);
  } else {
    Leave();
  }
}

bool WindowRecord::eventFilter(QObject* watched, QEvent* event) {
  if (watched != widget_ || detached_) return false;
  // Enter, leave and hover are followed only when tracking is on and one of those handlers exists.
  const bool tracks = tracking && (IsFunction(handlers[kOnEnter]) || IsFunction(handlers[kOnLeave]) ||
                                   IsFunction(handlers[kOnHover]));
  switch (event->type()) {
    case QEvent::Close: {
      if (!MayClose()) {
        event->ignore();
        return true;
      }
      if (handle_ == Host().MainWindow()) {
        detached_ = true;
        // The Qt close is ignored; the posted request closes the main window instead.
        event->ignore();
        return CloseMain(handle_);
      }
      return false;
    }
    case QEvent::Move: {
      // Only system-caused moves count as the user's moving: they raise onMoving with edge 0
      // before onMove.
      if (event->spontaneous()) RaiseMoveSize(kOnMoving, 0);
      if (widget_ == nullptr) return false;
      const QPoint p = widget_->isWindow() ? widget_->geometry().topLeft() : widget_->pos();
      // Coordinates are masked to 16 bits, so x = -10 arrives as 65526.
      Raise(kOnMove, {ScriptValue::fromInteger(p.x() & 0xFFFF), ScriptValue::fromInteger(p.y() & 0xFFFF)});
      return false;
    }
    case QEvent::Resize: {
      if (event->spontaneous()) RaiseMoveSize(kOnSizing, 8);  // the bottom-right corner
      if (widget_ == nullptr) return false;
      // Size type 1 means minimized, 2 maximized and 0 otherwise; the sizes are those of the
      // client area.
      const int type = widget_->isMinimized() ? 1 : widget_->isMaximized() ? 2 : 0;
      Raise(kOnSize, {ScriptValue::fromInteger(type), ScriptValue::fromInteger(widget_->width()),
                      ScriptValue::fromInteger(widget_->height())});
      return false;
    }
    case QEvent::WindowActivate: Raise(kOnActivate); return false;
    case QEvent::WindowDeactivate: Raise(kOnDeactivate); return false;
    case QEvent::Enter:
      if (tracks && !inside) {
        inside = true;
        hover_.start();
        Raise(kOnEnter);
      }
      return false;
    case QEvent::Leave:
      if (tracks) Leave();
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // A right click is consumed only when onRightButton exists, and then the context-menu event
      // is suppressed too.
      if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton && IsFunction(handlers[kOnRightButton])) {
        Raise(kOnRightButton);
        return true;
      }
      return false;
    case QEvent::ContextMenu: return IsFunction(handlers[kOnRightButton]);
    default: return false;
  }
}

// Top-level windows use the outer frame, children their geometry in the parent.
QRect WindowRect(QWidget& w) { return w.isWindow() ? w.frameGeometry() : w.geometry(); }

void SetWindowRect(QWidget& w, const QRect& r) {
  if (!w.isWindow()) {
    w.setGeometry(r);
    // Children are shown after every geometry change.
    w.show();
    return;
  }
  // Program moves are not a user's move or resize.
  std::vector<win::MoveSizeWatcher*> watchers;  // the class has no meta-object of its own: by type
  for (QObject* child : w.children()) {
    if (auto* watcher = dynamic_cast<win::MoveSizeWatcher*>(child)) watchers.push_back(watcher);
  }
  for (auto* watcher : watchers) watcher->setSuppressed(true);
  w.show();  // shown first, so that the frame around the client area is known
  // The frame is the difference between the outer and client sizes. For example, r of 800 by 600
  // with a 16 by 39 frame gives a 784 by 561 client, clamped at 0.
  const QSize frame = w.frameGeometry().size() - w.geometry().size();
  const QSize client = (r.size() - frame).expandedTo(QSize(0, 0));
  // A window whose minimum and maximum sizes are equal gets a new fixed size instead of a resize
  // those limits would block.
  if (w.minimumSize() == w.maximumSize()) {
    w.setFixedSize(client);
  } else {
    w.resize(client);
  }
  w.move(r.topLeft());
  w.show();
  for (auto* watcher : watchers) watcher->setSuppressed(false);
}

WindowRecord* wrapWindow(EngineContext& ctx, ScriptValue& out, win::Handle handle) {
  HostRuntime& runtime = HostRuntime::Of(ctx);
  // There is one record per handle and runtime, made on the first wrap and reused. Each wrap still
  // makes a new script object, and self holds the newest one.
  auto& slot = runtime.windows[handle];
  if (!slot) slot = std::make_unique<WindowRecord>(runtime, handle);
  script::HostClass* cls = WindowClass(ctx);
  // Without the Window class the record is still made, but the value is null.
  if (cls == nullptr) {
    out = ScriptValue::null();
    return slot.get();
  }
  auto cell = std::make_unique<WindowCell>(WindowCell{ctx.serial, handle});
  script::newHostObject(ctx, out, cls, cell.release());
  slot->self = out;
  return slot.get();
}

win::Handle WindowHandleOf(EngineContext& ctx, const ScriptValue& value) {
  script::HostClass* cls = WindowClass(ctx);
  // 0 for values that are not windows of this class, or whose runtime or record is gone.
  if (value.tag != script::kTagHostObject || cls == nullptr || value.host->cls != cls) return 0;
  const auto* cell = static_cast<const WindowCell*>(value.host->nativeData);
  return RecordOf(cell) != nullptr ? cell->handle : 0;
}

bool isWrappedWindow(EngineContext& ctx, const ScriptValue& value, win::Handle handle) {
  script::HostClass* cls = WindowClass(ctx);
  if (value.tag != script::kTagHostObject || cls == nullptr || value.host->cls != cls) return false;
  const auto* cell = static_cast<const WindowCell*>(value.host->nativeData);
  return cell != nullptr && RecordOf(cell) != nullptr && cell->handle == handle;
}

void setContextMenuHandler(EngineContext& ctx, const ScriptValue& window, const ScriptValue& handler) {
  script::HostClass* cls = WindowClass(ctx);
  if (window.tag != script::kTagHostObject || cls == nullptr || window.host->cls != cls) return;
  WindowRecord* record = RecordOf(static_cast<const WindowCell*>(window.host->nativeData));
  // A non-function clears the handler.
  if (record != nullptr) record->handlers[kOnRightButton] = IsFunction(handler) ? handler : ScriptValue();
}

void registerWindowClass(EngineContext& ctx) {
  script::HostClass* cls = script::defineNamedClass(ctx, {});
  // Atoms go in kNames order, which the Name enum mirrors.
  auto& names = const_cast<script::NameTable&>(script::namesOf(*cls));
  for (const char* n : kNames) names.atoms.push_back(script::internName(ctx, n));
  cls->call = CallWindow;
  cls->method = WindowMethod;
  cls->property = WindowProperty;
  cls->construct = ConstructWindow;
  cls->finalize = FinalizeWindow;
  // The animation flag constants become integer globals, though animate answers false here.
  const std::pair<const char*, std::int64_t> flags[] = {
      {"$AW_SLIDE", 0x40000}, {"$AW_ACTIVATE", 0x20000}, {"$AW_BLEND", 0x80000},
      {"$AW_HIDE", 0x10000},  {"$AW_CENTER", 0x10},       {"$AW_HOR_POSITIVE", 1},
      {"$AW_HOR_NEGATIVE", 2}, {"$AW_VER_POSITIVE", 4},    {"$AW_VER_NEGATIVE", 8}};
  for (const auto& [name, value] : flags) {
    ctx.globals[static_cast<std::size_t>(script::internName(ctx, name))] = ScriptValue::fromInteger(value);
  }
  script::bindClassObject(ctx, "Window", cls);
}

}  // namespace catalogo
