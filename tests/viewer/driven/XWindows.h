#pragma once
// The viewer's windows as the X server and the window manager see them: the top-level windows
// that the window manager manages for a process, where each lies on the screen, the frame drawn
// around it, and whether it is shown. Include it after the toolkit's headers (Xlib's macros).
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <ostream>
#include <vector>

namespace catalogo::test {

class XWindows {
 public:
  struct Placement {
    int x = 0, y = 0, width = 0, height = 0;  // the window's own area, on the screen
    bool shown = false;
    bool operator==(const Placement&) const = default;
    friend void PrintTo(const Placement& p, std::ostream* out) {
      *out << "(" << p.x << ", " << p.y << ") " << p.width << "x" << p.height << (p.shown ? " shown" : " not shown");
    }
  };

  // Windows go while they are asked about: the errors that brings are not fatal here.
  XWindows() : dpy_(XOpenDisplay(nullptr)) { XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }); }
  ~XWindows() {
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
  }
  XWindows(const XWindows&) = delete;
  XWindows& operator=(const XWindows&) = delete;

  bool Open() const { return dpy_ != nullptr; }

  // The managed top-level windows of the process, in the window manager's order.
  std::vector<unsigned long> OfProcess(long pid) {
    std::vector<unsigned long> found;
    for (long w : Cardinals(DefaultRootWindow(dpy_), "_NET_CLIENT_LIST", XA_WINDOW)) {
      const std::vector<long> owner = Cardinals(Window(w), "_NET_WM_PID", XA_CARDINAL);
      if (!owner.empty() && owner[0] == pid) found.push_back((unsigned long)w);
    }
    return found;
  }

  // The process's managed windows that stand for no other (boxes and menus are transient for
  // the window they belong to): the viewer's main window, while it is shown.
  std::vector<unsigned long> MainWindowsOf(long pid) {
    std::vector<unsigned long> main;
    for (unsigned long w : OfProcess(pid)) {
      Window owner = 0;
      if (!XGetTransientForHint(dpy_, Window(w), &owner) || owner == 0) main.push_back(w);
    }
    return main;
  }

  Placement Where(unsigned long window) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy_, Window(window), &a)) return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(dpy_, Window(window), DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height, a.map_state == IsViewable};
  }

  // The height of the frame's top edge (its title bar), 0 while the window has no frame.
  int FrameTop(unsigned long window) {
    const std::vector<long> extents = Cardinals(Window(window), "_NET_FRAME_EXTENTS", XA_CARDINAL);
    return extents.size() == 4 ? int(extents[2]) : 0;
  }

  // Keys held down repeat, as on a desktop: after `delay` ms, every `interval` ms.
  bool RepeatKeys(unsigned delay, unsigned interval) {
    XAutoRepeatOn(dpy_);
    const bool set = XkbSetAutoRepeatRate(dpy_, XkbUseCoreKbd, delay, interval);
    XKeyboardState state{};
    XGetKeyboardControl(dpy_, &state);
    return set && state.global_auto_repeat == AutoRepeatModeOn;
  }

  // Asks the window manager to close the window, as its close box, its window menu or a task
  // bar's close does (the window manager then asks the window itself).
  bool AskToClose(unsigned long window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = Window(window);
    e.xclient.message_type = XInternAtom(dpy_, "_NET_CLOSE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = 2;  // asked by the user through a tool of the desktop
    const bool sent = XSendEvent(dpy_, DefaultRootWindow(dpy_), False,
                                 SubstructureRedirectMask | SubstructureNotifyMask, &e) != 0;
    XFlush(dpy_);
    return sent;
  }

  Placement Screen() {
    const int s = DefaultScreen(dpy_);
    return {0, 0, DisplayWidth(dpy_, s), DisplayHeight(dpy_, s), true};
  }

 private:
  std::vector<long> Cardinals(Window window, const char* name, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(dpy_, window, XInternAtom(dpy_, name, False), 0, 1024, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
      const long* items = reinterpret_cast<const long*>(data);
      values.assign(items, items + count);
    }
    if (data != nullptr) XFree(data);
    return values;
  }

  Display* dpy_;
};

}  // namespace catalogo::test
