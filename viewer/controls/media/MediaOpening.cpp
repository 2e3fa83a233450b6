/*
 * Decides when the player gives up on a file that is opening, and when a playing medium counts as
 * stalled.
 */
#include "viewer/controls/media/MediaOpening.h"

namespace catalogo {

using namespace std::chrono_literals;

bool OpeningGivesUp(const OpeningTimes& times, OpeningClock::time_point now) {
  if (times.address) return now - times.lastProgress >= 30s;
  // A local file with nothing waited on is never given up, however long it takes to open.
  return times.waitingSince && now - *times.waitingSince >= 30s;
}

bool MediumStalls(std::optional<OpeningClock::time_point> waitingSince, OpeningClock::time_point now) {
  return waitingSince && now - *waitingSince >= 1s;
}

}  // namespace catalogo
