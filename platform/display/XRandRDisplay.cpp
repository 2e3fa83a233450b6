#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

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

// What a CRTC showed before it was switched.
struct SavedCrtc {
  RRCrtc crtc = 0;
  RRMode mode = 0;
  int x = 0, y = 0;
  Rotation rotation = RR_Rotate_0;
  std::vector<RROutput> outputs;
};

class XRandRDisplay;
std::set<XRandRDisplay*>& liveDisplays() {
  static std::set<XRandRDisplay*> s;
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
        if (!saved_) saved_ = SavedCrtc{crtc_, info->mode, info->x, info->y, info->rotation,
                                        std::vector<RROutput>(info->outputs, info->outputs + info->noutput)};
        ok = ids[*chosen] == info->mode ||
             XRRSetCrtcConfig(dpy_, res, crtc_, CurrentTime, info->x, info->y, ids[*chosen], info->rotation,
                              info->outputs, info->noutput) == RRSetConfigSuccess;
        XSync(dpy_, False);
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
    const bool ok = XRRSetCrtcConfig(dpy_, res, saved_->crtc, CurrentTime, saved_->x, saved_->y, saved_->mode,
                                     saved_->rotation, saved_->outputs.data(),
                                     static_cast<int>(saved_->outputs.size())) == RRSetConfigSuccess;
    XSync(dpy_, False);
    XRRFreeScreenResources(res);
    if (ok) saved_.reset();
    return ok;
  }

 private:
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
