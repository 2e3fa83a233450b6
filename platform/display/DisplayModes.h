#pragma once
// Display modes of the screen that shows the viewer: switch to a mode of a given size and put
// the user's mode back, the screen's size changing with the mode. Built on RandR over XCB; where
// it is not available (no X display, no RandR extension) nothing can be switched.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// One CRTC's configuration and the screen's size with it: what a switch changes, and what it
// saved of the user's mode to put back.
struct ScreenConfiguration {
  std::uint32_t crtc = 0;
  std::uint32_t mode = 0;
  int x = 0, y = 0;
  int width = 0, height = 0;  // the mode's size
  std::uint16_t rotation = 1;  // RandR's "not rotated"
  std::vector<std::uint32_t> outputs;
  int screenWidth = 0, screenHeight = 0, screenMmWidth = 0, screenMmHeight = 0;
  bool operator==(const ScreenConfiguration&) const = default;
};

// The session's X display as a switch records it ("host:number.screen"); empty without one.
std::string SessionDisplay();

// A switch as a line of text for a later process: the X display and the server's time of the
// switch (the screen's configuration was last set then), the user's configuration, then the one
// switched to.
struct Switch {
  std::string display;         // "host:number.screen", as the session's display name gives it
  std::uint32_t timestamp = 0;  // the server's time of the last configuration set by the switch
  ScreenConfiguration saved, switched;
  bool operator==(const Switch&) const = default;
};
std::string RecordOf(const Switch& made);
std::optional<Switch> SwitchOfRecord(std::string_view record);
// Whether the screen still shows what the switch left: the same display, its configuration last
// set by the switch (no one has set it since, not even to the same mode), and the CRTC's mode,
// place, rotation and outputs and the screen's size as the switch left them.
bool StillAsSwitched(const ScreenConfiguration& now, const ScreenConfiguration& switched);
bool StillTheSwitchs(const Switch& made, std::string_view display, std::uint32_t timestamp, const ScreenConfiguration& now);
// Puts the user's configuration back over a connection of its own to the session's X server when
// the screen still shows what the switch left (StillTheSwitchs); false otherwise. Callable on any
// thread: it waits on no other connection (an end of the process that another thread holds puts
// the user's mode back so; a later start puts back what a killed process left). A configuration
// that the screen cannot take (its mode or output gone) is not tried; a set that fails part way
// leaves the screen as it was found.
bool PutBackUnchanged(const Switch& made);

class DisplayModes {
 public:
  virtual ~DisplayModes() = default;
  // Switches the screen that holds the point (the first screen without one); the first switch
  // remembers the user's mode (a screen already in that size is no switch). False when the size
  // cannot be set.
  virtual bool SetMode(int width, int height, std::optional<std::pair<int, int>> near) = 0;
  // Puts the user's mode back while the screen still shows the switch (true when nothing was
  // switched, or when someone has set the screen since: that setting is no longer the layer's).
  virtual bool Restore() = 0;
  // The size of the user's mode that a switch remembered; nothing while nothing is switched.
  virtual std::optional<std::pair<int, int>> SavedSize() const { return std::nullopt; }
  // How to put the user's mode back from any thread, over a connection of its own; empty while
  // nothing is switched.
  virtual std::function<void()> PutBackAction() const { return {}; }
  // The switch made, as a later process can put it back (PutBackUnchanged); nothing while nothing
  // is switched.
  virtual std::optional<Switch> SwitchMade() const { return std::nullopt; }
};

// The display layer on the X server of the session; null when there is none or it has no
// RandR 1.2. A layer that goes puts the user's mode back.
std::unique_ptr<DisplayModes> OpenXRandR();

// How display layers are made (tests give a fake one).
using DisplayFactory = std::function<std::unique_ptr<DisplayModes>()>;
void SetDisplayFactory(DisplayFactory factory);
std::unique_ptr<DisplayModes> OpenDisplay();

}  // namespace display
