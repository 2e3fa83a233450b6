#pragma once
// Display modes of the screen that shows the viewer: switch to a mode of a given size and put
// the user's mode back, the screen's size changing with the mode. Built on XRandR; where it is
// not available (no X display, no RandR extension) nothing can be switched.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace display {

struct Mode {
  int width = 0;
  int height = 0;
  double refresh = 0;  // Hz
};

// The mode to switch to for a size: among the modes of exactly that size, the one whose refresh
// rate is nearest the current one; nothing when no mode has that size.
std::optional<std::size_t> NearestMode(const std::vector<Mode>& modes, int width, int height, double currentRefresh);

class DisplayModes {
 public:
  virtual ~DisplayModes() = default;
  // Switches the screen that holds the point (the first screen without one); the first switch
  // remembers the user's mode. False when the size cannot be set.
  virtual bool SetMode(int width, int height, std::optional<std::pair<int, int>> near) = 0;
  // Puts the user's mode back (true when nothing was switched).
  virtual bool Restore() = 0;
  // The size of the user's mode that a switch remembered; nothing while nothing is switched.
  virtual std::optional<std::pair<int, int>> SavedSize() const { return std::nullopt; }
};

// The display layer on the X server of the session; null when there is none or it has no
// RandR. A switched mode is also put back when the process ends normally.
std::unique_ptr<DisplayModes> OpenXRandR();

// How display layers are made (tests give a fake one).
using DisplayFactory = std::function<std::unique_ptr<DisplayModes>()>;
void SetDisplayFactory(DisplayFactory factory);
std::unique_ptr<DisplayModes> OpenDisplay();

}  // namespace display
