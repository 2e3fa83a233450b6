/*
 * Lists the display modes of one X output through RandR: the primary output, or the first
 * connected one when there is no primary. Each mode id of that output is looked up in the screen
 * resources for its size and timings, and the default screen's depth is attached. The display and
 * the X structures are freed on every return, and any failure gives an empty list.
 */
#include "viewer/objects/DisplayModes.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>
#include <memory>

namespace catalogo {

int RefreshRate(std::uint64_t dotClock, unsigned hTotal, unsigned vTotal, bool doubleScan, bool interlace) {
  double lines = vTotal;
  if (doubleScan) lines *= 2;
  if (interlace) lines /= 2;
  if (hTotal == 0 || lines <= 0) return 0;
  // For example, dotClock 148500000, hTotal 2200 and vTotal 1125 give 148500000 / 2475000 = 60 Hz.
  // Interlace halves the line count, which doubles the rate.
  return static_cast<int>(std::lround(static_cast<double>(dotClock) / (hTotal * lines)));
}

std::vector<DisplayModeInfo> ListDisplayModes() {
  std::vector<DisplayModeInfo> modes;
  // The unique_ptr closes the display on each early return.
  std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) return modes;
  int eventBase = 0, errorBase = 0;
  if (!XRRQueryExtension(display.get(), &eventBase, &errorBase)) return modes;
  const Window root = DefaultRootWindow(display.get());
  // The default screen's depth is the same for every mode listed.
  const int depth = DefaultDepth(display.get(), DefaultScreen(display.get()));
  std::unique_ptr<XRRScreenResources, void (*)(XRRScreenResources*)> resources(
      XRRGetScreenResources(display.get(), root), XRRFreeScreenResources);
  if (!resources) return modes;
  // The primary output, else the first connected one.
  RROutput chosen = XRRGetOutputPrimary(display.get(), root);
  std::unique_ptr<XRROutputInfo, void (*)(XRROutputInfo*)> output(nullptr, XRRFreeOutputInfo);
  if (chosen != 0) output.reset(XRRGetOutputInfo(display.get(), resources.get(), chosen));
  // This loop runs only while no connected output has been found. A primary of 0 or one that is
  // disconnected falls back to the first connected output in resource order.
  for (int i = 0; (!output || output->connection != RR_Connected) && i < resources->noutput; ++i) {
    output.reset(XRRGetOutputInfo(display.get(), resources.get(), resources->outputs[i]));
  }
  if (!output || output->connection != RR_Connected) return modes;
  for (int i = 0; i < output->nmode; ++i) {
    for (int m = 0; m < resources->nmode; ++m) {
      const XRRModeInfo& info = resources->modes[m];
      // Timings come from the resource's mode list; the modes keep the output's order.
      if (info.id != output->modes[i]) continue;
      modes.push_back({depth, static_cast<int>(info.width), static_cast<int>(info.height),
                       RefreshRate(info.dotClock, info.hTotal, info.vTotal, (info.modeFlags & RR_DoubleScan) != 0,
                                   (info.modeFlags & RR_Interlace) != 0)});
    }
  }
  return modes;
}

}  // namespace catalogo
