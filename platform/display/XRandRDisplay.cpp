#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/display/DisplayModes.h"

namespace display {
namespace {

double refreshOf(const XRRModeInfo& m) {
  return m.hTotal != 0 && m.vTotal != 0 ? static_cast<double>(m.dotClock) / (static_cast<double>(m.hTotal) * m.vTotal) : 0;
}

// What a CRTC showed before it was switched, and the screen's size then.
struct SavedCrtc {
  RRCrtc crtc = 0;
  RRMode mode = 0;
  int x = 0, y = 0;
  int width = 0, height = 0;  // the mode's size
  Rotation rotation = RR_Rotate_0;
  std::vector<RROutput> outputs;
  int screenWidth = 0, screenHeight = 0, screenMmWidth = 0, screenMmHeight = 0;
};

// A CRTC's new configuration and the screen size it needs.
struct CrtcChange {
  RRCrtc crtc = 0;
  RRMode mode = 0;
  int x = 0, y = 0;
  int width = 0, height = 0;
  Rotation rotation = RR_Rotate_0;
  std::vector<RROutput> outputs;
  int screenWidth = 0, screenHeight = 0, screenMmWidth = 0, screenMmHeight = 0;
};

class XRandRDisplay;
std::set<XRandRDisplay*>& liveDisplays() {
  static std::set<XRandRDisplay*> s;
  return s;
}

bool rotated(Rotation r) { return (r & (RR_Rotate_90 | RR_Rotate_270)) != 0; }

// The screen's size as the server has it now (the connection's own figures are those of its
// start, and stay so after a change).
struct ScreenState {
  int width = 0, height = 0, mmWidth = 0, mmHeight = 0;
};
ScreenState screenNow(Display* dpy) {
  ScreenState s;
  Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  XGetGeometry(dpy, DefaultRootWindow(dpy), &root, &x, &y, &w, &h, &border, &depth);
  s.width = static_cast<int>(w);
  s.height = static_cast<int>(h);
  s.mmWidth = DisplayWidthMM(dpy, DefaultScreen(dpy));
  s.mmHeight = DisplayHeightMM(dpy, DefaultScreen(dpy));
  if (XRRScreenConfiguration* config = XRRGetScreenInfo(dpy, DefaultRootWindow(dpy))) {
    int count = 0;
    Rotation rotation = 0;
    const XRRScreenSize* sizes = XRRConfigSizes(config, &count);
    const int current = XRRConfigCurrentConfiguration(config, &rotation);
    if (sizes != nullptr && current >= 0 && current < count) {
      s.mmWidth = sizes[current].mwidth;
      s.mmHeight = sizes[current].mheight;
    }
    XRRFreeScreenConfigInfo(config);
  }
  return s;
}

class XRandRDisplay final : public DisplayModes {
 public:
  explicit XRandRDisplay(Display* dpy) : dpy_(dpy) {
    liveDisplays().insert(this);
    static std::once_flag once;
    std::call_once(once, [] {
      std::atexit([] {
        for (auto* d : liveDisplays()) d->Restore();
      });
    });
  }
  ~XRandRDisplay() override {
    Restore();
    liveDisplays().erase(this);
    XCloseDisplay(dpy_);
  }

  bool SetMode(int width, int height, std::optional<std::pair<int, int>> near) override {
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy_, DefaultRootWindow(dpy_));
    if (res == nullptr) return false;
    bool ok = false;
    if (XRRCrtcInfo* info = findCrtc(res, near)) {
      std::vector<Mode> modes;
      std::vector<RRMode> ids;
      double current = 0;
      for (int i = 0; i < res->nmode; ++i) {
        const XRRModeInfo& m = res->modes[i];
        if (!outputSupports(res, info, m.id)) continue;
        modes.push_back({static_cast<int>(m.width), static_cast<int>(m.height), refreshOf(m)});
        ids.push_back(m.id);
        if (m.id == info->mode) current = refreshOf(m);
      }
      if (auto chosen = NearestMode(modes, width, height, current)) {
        if (!saved_) saved_ = saveCrtc(info);
        if (ids[*chosen] == info->mode) {
          ok = true;
        } else {
          CrtcChange change{crtc_, ids[*chosen], info->x, info->y, modes[*chosen].width, modes[*chosen].height,
                            info->rotation, std::vector<RROutput>(info->outputs, info->outputs + info->noutput)};
          screenFor(res, change);
          ok = apply(res, change);
        }
      }
      XRRFreeCrtcInfo(info);
    }
    XRRFreeScreenResources(res);
    return ok;
  }

  bool Restore() override {
    if (!saved_) return true;
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy_, DefaultRootWindow(dpy_));
    if (res == nullptr) return false;
    const CrtcChange change{saved_->crtc,        saved_->mode,         saved_->x,
                            saved_->y,           saved_->width,        saved_->height,
                            saved_->rotation,    saved_->outputs,      saved_->screenWidth,
                            saved_->screenHeight, saved_->screenMmWidth, saved_->screenMmHeight};
    const bool ok = apply(res, change);
    XRRFreeScreenResources(res);
    if (ok) saved_.reset();
    return ok;
  }

  std::optional<std::pair<int, int>> SavedSize() const override {
    if (!saved_) return std::nullopt;
    return std::make_pair(saved_->width, saved_->height);
  }

 private:
  SavedCrtc saveCrtc(XRRCrtcInfo* info) {
    SavedCrtc s{crtc_, info->mode, info->x, info->y, static_cast<int>(info->width), static_cast<int>(info->height),
                info->rotation, std::vector<RROutput>(info->outputs, info->outputs + info->noutput)};
    const ScreenState now = screenNow(dpy_);
    s.screenWidth = now.width;
    s.screenHeight = now.height;
    s.screenMmWidth = now.mmWidth;
    s.screenMmHeight = now.mmHeight;
    return s;
  }

  // The screen that holds every active CRTC with the change made, at the screen's present
  // resolution (millimetres per pixel kept).
  void screenFor(XRRScreenResources* res, CrtcChange& change) {
    const int w = rotated(change.rotation) ? change.height : change.width;
    const int h = rotated(change.rotation) ? change.width : change.height;
    int right = change.x + w, bottom = change.y + h;
    for (int i = 0; i < res->ncrtc; ++i) {
      if (res->crtcs[i] == change.crtc) continue;
      XRRCrtcInfo* other = XRRGetCrtcInfo(dpy_, res, res->crtcs[i]);
      if (other == nullptr) continue;
      if (other->mode != None && other->noutput > 0) {
        right = std::max(right, other->x + static_cast<int>(other->width));
        bottom = std::max(bottom, other->y + static_cast<int>(other->height));
      }
      XRRFreeCrtcInfo(other);
    }
    const ScreenState now = screenNow(dpy_);
    change.screenWidth = right;
    change.screenHeight = bottom;
    change.screenMmWidth = now.width > 0 ? now.mmWidth * right / now.width : 0;
    change.screenMmHeight = now.height > 0 ? now.mmHeight * bottom / now.height : 0;
  }

  // Switches as the X tools do: a CRTC that would not fit the new screen is switched off
  // first, then the screen takes its new size, then the CRTC its new mode; the server is held
  // meanwhile so that no client sees the steps.
  bool apply(XRRScreenResources* res, const CrtcChange& change) {
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    if (XRRGetScreenSizeRange(dpy_, DefaultRootWindow(dpy_), &minWidth, &minHeight, &maxWidth, &maxHeight) &&
        (change.screenWidth < minWidth || change.screenHeight < minHeight || change.screenWidth > maxWidth ||
         change.screenHeight > maxHeight)) {
      return false;
    }
    const ScreenState now = screenNow(dpy_);
    const bool resize = change.screenWidth != now.width || change.screenHeight != now.height;
    XGrabServer(dpy_);
    bool ok = true;
    if (resize) {
      XRRCrtcInfo* now = XRRGetCrtcInfo(dpy_, res, change.crtc);
      const bool fits = now == nullptr || (now->x + static_cast<int>(now->width) <= change.screenWidth &&
                                           now->y + static_cast<int>(now->height) <= change.screenHeight);
      if (now != nullptr) XRRFreeCrtcInfo(now);
      if (!fits) {
        ok = XRRSetCrtcConfig(dpy_, res, change.crtc, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0) ==
             RRSetConfigSuccess;
      }
      if (ok) {
        XRRSetScreenSize(dpy_, DefaultRootWindow(dpy_), change.screenWidth, change.screenHeight,
                         std::max(1, change.screenMmWidth), std::max(1, change.screenMmHeight));
      }
    }
    if (ok) {
      std::vector<RROutput> outputs = change.outputs;
      ok = XRRSetCrtcConfig(dpy_, res, change.crtc, CurrentTime, change.x, change.y, change.mode, change.rotation,
                            outputs.data(), static_cast<int>(outputs.size())) == RRSetConfigSuccess;
    }
    XUngrabServer(dpy_);
    XSync(dpy_, False);
    return ok;
  }

  // The active CRTC that holds the point, else the first active one.
  XRRCrtcInfo* findCrtc(XRRScreenResources* res, std::optional<std::pair<int, int>> near) {
    XRRCrtcInfo* first = nullptr;
    for (int i = 0; i < res->ncrtc; ++i) {
      XRRCrtcInfo* info = XRRGetCrtcInfo(dpy_, res, res->crtcs[i]);
      if (info == nullptr) continue;
      if (info->mode == None || info->noutput == 0) {
        XRRFreeCrtcInfo(info);
        continue;
      }
      const bool holds = near && near->first >= info->x && near->second >= info->y &&
                         near->first < info->x + static_cast<int>(info->width) &&
                         near->second < info->y + static_cast<int>(info->height);
      if (saved_ && res->crtcs[i] == saved_->crtc) {
        if (first) XRRFreeCrtcInfo(first);
        crtc_ = res->crtcs[i];
        return info;  // keep switching the screen switched first
      }
      if (holds) {
        if (first) XRRFreeCrtcInfo(first);
        crtc_ = res->crtcs[i];
        return info;
      }
      if (first == nullptr) {
        first = info;
        crtc_ = res->crtcs[i];
      } else {
        XRRFreeCrtcInfo(info);
      }
    }
    return first;
  }

  bool outputSupports(XRRScreenResources* res, XRRCrtcInfo* crtc, RRMode mode) {
    if (crtc->noutput == 0) return false;
    XRROutputInfo* out = XRRGetOutputInfo(dpy_, res, crtc->outputs[0]);
    if (out == nullptr) return false;
    bool found = false;
    for (int i = 0; i < out->nmode && !found; ++i) found = out->modes[i] == mode;
    XRRFreeOutputInfo(out);
    return found;
  }

  Display* dpy_;
  RRCrtc crtc_ = 0;
  std::optional<SavedCrtc> saved_;
};

DisplayFactory& factory() {
  static DisplayFactory f;
  return f;
}

}  // namespace

std::optional<std::size_t> NearestMode(const std::vector<Mode>& modes, int width, int height, double currentRefresh) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    if (modes[i].width != width || modes[i].height != height) continue;
    if (!best || std::fabs(modes[i].refresh - currentRefresh) < std::fabs(modes[*best].refresh - currentRefresh)) best = i;
  }
  return best;
}

std::unique_ptr<DisplayModes> OpenXRandR() {
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return nullptr;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(dpy, &event, &error) || !XRRQueryVersion(dpy, &major, &minor) ||
      (major == 1 && minor < 2)) {
    XCloseDisplay(dpy);
    return nullptr;
  }
  return std::make_unique<XRandRDisplay>(dpy);
}

void SetDisplayFactory(DisplayFactory f) { factory() = std::move(f); }

std::unique_ptr<DisplayModes> OpenDisplay() { return factory() ? factory()() : OpenXRandR(); }

}  // namespace display
