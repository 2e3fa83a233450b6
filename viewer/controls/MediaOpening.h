#pragma once
// How long the media player waits for a medium to open. The media back end does not report
// every medium it cannot play (some damaged files leave it opening for ever), so a medium that
// stops making progress is given up; but a slow medium (a CD that spins up, a network share that
// wakes) may take many seconds before its first bytes, and must not be taken for a broken one.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace catalogo {

using OpeningClock = std::chrono::steady_clock;

struct OpeningTimes {
  bool address = false;  // an address, whose network cannot be probed
  // When a read of the file's first bytes returned: the medium is awake (none yet: asleep).
  std::optional<OpeningClock::time_point> mediumAnswered;
  // When the opening began or the back end last learnt something of the medium.
  OpeningClock::time_point lastProgress;
};

// An address, or a file whose medium has not answered yet, is given up after 30 s without
// progress; a file whose medium has answered, after 5 s without progress of the back end
// since the later of that answer and its last progress.
bool OpeningGivesUp(const OpeningTimes& times, OpeningClock::time_point now);

// Reads the first bytes of a file on a thread of its own, which may wait as long as the medium
// takes to answer; the probe may go before it has.
class MediumProbe {
 public:
  explicit MediumProbe(const std::string& path);
  // When the read returned (with data, at the end of the file or with an error).
  std::optional<OpeningClock::time_point> Answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace catalogo
