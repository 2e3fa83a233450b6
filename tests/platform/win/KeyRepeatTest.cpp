// Which key presses repeat a key held down, from what the application saw of the keys: the
// keyboard repeats a held key as a release and a press at the same moment, and some of those
// reach another window (a box closed by the first press) or come without the toolkit's flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/KeyRepeat.h"

namespace {

constexpr std::uint32_t kEsc = 9, kQ = 24;

struct Event {
  bool press;
  std::uint32_t key;
  std::uint64_t time;
  bool flagged = false;
};

// "n" for a press that is new, "r" for one that repeats, "-" for a release.
std::string Replay(const std::vector<Event>& events) {
  win::KeyHistory keys;
  std::string seen;
  for (const Event& e : events) {
    if (e.press) {
      seen += keys.Press(e.key, e.time, e.flagged) ? "r" : "n";
    } else {
      keys.Release(e.key, e.time);
      seen += "-";
    }
  }
  return seen;
}

TEST(KeyRepeat, TellsRepeatedPressesFromNewOnes) {
  const struct {
    const char* name;
    std::vector<Event> events;
    const char* seen;
  } rows[] = {
      {"strokes", {{true, kEsc, 100}, {false, kEsc, 180}, {true, kEsc, 400}, {false, kEsc, 480}}, "n-n-"},
      {"held, repeated as release and press at one moment",
       {{true, kEsc, 100}, {false, kEsc, 760}, {true, kEsc, 760}, {false, kEsc, 790}, {true, kEsc, 790}, {false, kEsc, 900}},
       "n-r-r-"},
      {"held, repeated as presses alone", {{true, kEsc, 100}, {true, kEsc, 760}, {true, kEsc, 790}, {false, kEsc, 900}},
       "nrr-"},
      {"flagged by the toolkit", {{true, kEsc, 100, true}}, "r"},
      {"another key between", {{true, kEsc, 100}, {true, kQ, 150}, {false, kQ, 200}, {false, kEsc, 250}, {true, kQ, 300}}, "nn--n"},
      // The release went where the application did not see it long before: a new press.
      {"released unseen", {{true, kEsc, 100}, {true, kEsc, 5000}}, "nn"},
      // Times unknown (0): only the toolkit's flag and the keys still down tell.
      {"times unknown", {{true, kEsc, 0}, {false, kEsc, 0}, {true, kEsc, 0}, {true, kEsc, 0}}, "n-nr"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Replay(row.events), row.seen);
  }
}

}  // namespace
