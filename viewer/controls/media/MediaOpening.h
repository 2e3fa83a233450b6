#pragma once
// How long the media player waits for a file to open. The back end reports the media it
// cannot play; a valid file plays however long a busy machine takes to open it. What is given
// up is a file that gives no bytes at all: a local file whose checks or reads the back end has
// waited on for 30 s, or an address that showed no progress for 30 s. A medium that stops
// giving bytes while it plays is said to stall; it plays on when it answers again.
#include <chrono>
#include <optional>

namespace catalogo {

using OpeningClock = std::chrono::steady_clock;

struct OpeningTimes {
  bool address = false;  // an address, whose network the viewer does not read itself
  // Since when the opening waits for the local file (its checks or bytes the back end asked
  // for); nothing while it does not.
  std::optional<OpeningClock::time_point> waitingSince;
  // When the opening began or the back end last learnt something of the file.
  OpeningClock::time_point lastProgress;
};

// An address is given up after 30 s without progress; a local file after 30 s of waiting for
// it.
bool OpeningGivesUp(const OpeningTimes& times, OpeningClock::time_point now);

// True when the back end has waited for bytes of the medium long enough to say that it stalls.
bool MediumStalls(std::optional<OpeningClock::time_point> waitingSince, OpeningClock::time_point now);

}  // namespace catalogo
