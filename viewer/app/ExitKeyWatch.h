#pragma once
// Esc on the main window while the window's thread does not take its events (a catalogue script
// that loops without pumping, a long extraction): the X server sends the main window's keys to a
// connection of the watch's own as well, and a release of Esc that the window's thread has not
// taken asks the end for it, as a signal does. The window's thread still decides every key it
// takes; the watch only stands in while it cannot.
#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/win/KeyRepeat.h"

namespace catalogo {

// The watch's rule, apart from the X server. A press of Esc counts when Esc on the stage would
// close the window (as the window's thread last said) and it repeats no held key; its release
// is taken for the window when, a while later, the window's thread has still delivered no key
// event of that time or later. The keys are seen as the toolkit sees them: the X server tells
// this watch a key that it repeats (or that it takes for repeated) as a release and a press at
// one moment, and such a pair is the press alone.
class BusyWindowEscape {
 public:
  using Clock = std::chrono::steady_clock;
  // How long the window's thread has to take the release itself.
  static constexpr std::chrono::milliseconds kTakeWait{300};

  // `time` is the X server's time of the key event.
  void Press(std::uint32_t time, bool escapeCloses);
  void Release(std::uint32_t time, Clock::time_point now);
  // When the last release is to be decided; nothing when none waits.
  std::optional<Clock::time_point> Due() const;
  // Decides the last release once its time has come, from the X server's time of the last key
  // event that the window's thread delivered (nothing: none yet). True to ask the end.
  bool Decide(Clock::time_point now, std::optional<std::uint32_t> windowTookKey);

 private:
  // The release stands: the key is up. Whether it closes.
  bool Released();

  win::KeyHistory history_;
  bool down_ = false;
  struct WaitingRelease {
    std::uint32_t time;
    Clock::time_point seen;
  };
  std::optional<WaitingRelease> release_;
};

// Tells the watch, from the window's thread, of every event that thread delivers: whether a
// release of Esc on the main window would end the viewer now, and the time of its key events.
// For the life of the object returned.
std::unique_ptr<QObject> FollowWindowEvents(std::function<bool()> escapeCloses);

// Starts the watch's thread once (the exit watchdog does, for its main window on an X server). It
// follows the window that the watchdog watches and ends once the end is asked.
void StartExitKeyWatch();

}  // namespace catalogo
