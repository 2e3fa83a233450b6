#pragma once
// An 800 by 600 mode added to the first output of the X server of the test (a virtual server
// has only the size it started with), for as long as the object lives. It also remembers the
// screen's mode and size and puts them back when it goes, whatever the test left.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>
#include <utility>

namespace display::test {

class ExtraMode {
 public:
  ExtraMode() : dpy_(XOpenDisplay(nullptr)) {
    if (dpy_ == nullptr) return;
    int event = 0, error = 0;
    if (!XRRQueryExtension(dpy_, &event, &error)) return;
    const Window root = DefaultRootWindow(dpy_);
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy_, root);
    if (res == nullptr || res->noutput == 0 || res->ncrtc == 0) {
      if (res != nullptr) XRRFreeScreenResources(res);
      return;
    }
    output_ = res->outputs[0];
    XRROutputInfo* out = XRRGetOutputInfo(dpy_, res, output_);
    if (out != nullptr && out->crtc != 0) {
      crtc_ = out->crtc;
      XRRCrtcInfo* info = XRRGetCrtcInfo(dpy_, res, crtc_);
      if (info != nullptr) {
        userMode_ = info->mode;
        XRRFreeCrtcInfo(info);
      }
    }
    if (out != nullptr) XRRFreeOutputInfo(out);
    XRRFreeScreenResources(res);
    width_ = DisplayWidth(dpy_, DefaultScreen(dpy_));
    height_ = DisplayHeight(dpy_, DefaultScreen(dpy_));
    mmWidth_ = DisplayWidthMM(dpy_, DefaultScreen(dpy_));
    mmHeight_ = DisplayHeightMM(dpy_, DefaultScreen(dpy_));
    char name[] = "800x600";
    XRRModeInfo m;
    std::memset(&m, 0, sizeof m);
    m.width = 800;
    m.height = 600;
    m.dotClock = 40000000;
    m.hSyncStart = 840;
    m.hSyncEnd = 968;
    m.hTotal = 1056;
    m.vSyncStart = 601;
    m.vSyncEnd = 605;
    m.vTotal = 628;
    m.name = name;
    m.nameLength = 7;
    mode_ = XRRCreateMode(dpy_, root, &m);
    XRRAddOutputMode(dpy_, output_, mode_);
    XSync(dpy_, False);
  }
  ~ExtraMode() {
    if (dpy_ == nullptr) return;
    if (mode_ != 0) {
      const Window root = DefaultRootWindow(dpy_);
      if (ScreenSize() != std::make_pair(width_, height_) && crtc_ != 0 && userMode_ != 0) {
        XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy_, root);
        XGrabServer(dpy_);
        XRRSetCrtcConfig(dpy_, res, crtc_, CurrentTime, 0, 0, 0, RR_Rotate_0, nullptr, 0);
        XRRSetScreenSize(dpy_, root, width_, height_, mmWidth_, mmHeight_);
        XRRSetCrtcConfig(dpy_, res, crtc_, CurrentTime, 0, 0, userMode_, RR_Rotate_0, &output_, 1);
        XUngrabServer(dpy_);
        XRRFreeScreenResources(res);
      }
      XRRDeleteOutputMode(dpy_, output_, mode_);
      XRRDestroyMode(dpy_, mode_);
      XSync(dpy_, False);
    }
    XCloseDisplay(dpy_);
  }
  ExtraMode(const ExtraMode&) = delete;
  ExtraMode& operator=(const ExtraMode&) = delete;

  // False where there is no X server with RandR to add the mode to.
  bool Added() const { return mode_ != 0; }
  // The screen's size as the X server has it now.
  std::pair<int, int> ScreenSize() {
    Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    XGetGeometry(dpy_, DefaultRootWindow(dpy_), &root, &x, &y, &w, &h, &border, &depth);
    return {static_cast<int>(w), static_cast<int>(h)};
  }
  std::pair<int, int> StartSize() const { return {width_, height_}; }
  // Sets the added mode as a user does with the X tools: the output off, the screen's size, the
  // output in the mode.
  bool SetAddedMode() {
    if (mode_ == 0 || crtc_ == 0) return false;
    const Window root = DefaultRootWindow(dpy_);
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy_, root);
    XGrabServer(dpy_);
    XRRSetCrtcConfig(dpy_, res, crtc_, CurrentTime, 0, 0, 0, RR_Rotate_0, nullptr, 0);
    XRRSetScreenSize(dpy_, root, 800, 600, mmWidth_ * 800 / width_, mmHeight_ * 600 / height_);
    const Status set = XRRSetCrtcConfig(dpy_, res, crtc_, CurrentTime, 0, 0, mode_, RR_Rotate_0, &output_, 1);
    XUngrabServer(dpy_);
    XRRFreeScreenResources(res);
    XSync(dpy_, False);
    return set == RRSetConfigSuccess;
  }
  // Whether the output's CRTC shows a mode.
  bool Lit() {
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy_, DefaultRootWindow(dpy_));
    if (res == nullptr) return false;
    XRRCrtcInfo* info = XRRGetCrtcInfo(dpy_, res, crtc_);
    const bool lit = info != nullptr && info->mode != 0 && info->noutput > 0;
    if (info != nullptr) XRRFreeCrtcInfo(info);
    XRRFreeScreenResources(res);
    return lit;
  }

 private:
  Display* dpy_;
  RROutput output_ = 0;
  RRCrtc crtc_ = 0;
  RRMode userMode_ = 0;
  RRMode mode_ = 0;
  int width_ = 0, height_ = 0, mmWidth_ = 0, mmHeight_ = 0;
};

}  // namespace display::test
