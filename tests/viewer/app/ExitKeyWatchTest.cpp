#include <gtest/gtest.h>

#include <vector>

#include "viewer/app/ExitKeyWatch.h"

namespace catalogo {
namespace {

using namespace std::chrono_literals;
using Clock = BusyWindowEscape::Clock;

// One key event of Esc on the main window as the X server tells the watch: press or release, the
// server's time (milliseconds), and whether Esc on the stage closes the window at that moment.
// The watch reads each at its server time.
struct Key {
  bool press;
  std::uint32_t time;
  bool escapeCloses = true;
};

struct Row {
  const char* name;
  std::vector<Key> keys;
  // The server time of the last key event the window's thread delivered (0: none).
  std::uint32_t windowTookKey;
  bool asks;
};

constexpr std::uint32_t kBusy = 900;  // the window's thread took its last key before the rows' keys

TEST(BusyWindowEscape, AReleaseTheWindowCannotTakeIsTakenForIt) {
  const Row rows[] = {
      {"BusyWindow", {{true, 1000}, {false, 1150}}, kBusy, true},
      {"NoKeyTakenYet", {{true, 1000}, {false, 1150}}, 0, true},
      {"WindowTookTheRelease", {{true, 1000}, {false, 1150}}, 1150, false},
      {"WindowTookALaterKey", {{true, 1000}, {false, 1150}}, 1190, false},
      {"WindowTookOnlyThePress", {{true, 1000}, {false, 1150}}, 1000, true},
      {"EscapeDidNotClose", {{true, 1000, false}, {false, 1150}}, kBusy, false},
      {"FocusLeftTheMovie", {{true, 1000}, {true, 1100, false}, {false, 1150}}, kBusy, false},
      {"ReleaseWithoutPress", {{false, 1150}}, kBusy, false},
      // A server that takes the first press for a repeat tells it as a release and a press.
      {"PressToldAsARepeat", {{false, 1000}, {true, 1000}, {false, 1150}}, kBusy, true},
      // Held on the movie, as the keyboard repeats it.
      {"HeldOnTheMovie",
       {{true, 1000}, {false, 1660}, {true, 1660}, {false, 1690}, {true, 1690}, {false, 1800}}, kBusy, true},
      {"HeldWithPressesOnly", {{true, 1000}, {true, 1660}, {true, 1690}, {false, 1800}}, kBusy, true},
      // Pressed twice quickly: the second release closes.
      {"PressedTwice", {{true, 1000}, {false, 1100}, {true, 1200}, {false, 1300}}, kBusy, true},
      // The first release waited on, then another stroke whose press is not the movie's.
      {"SecondPressElsewhere", {{true, 1000}, {false, 1100}, {true, 1200, false}, {false, 1300}}, kBusy, false},
  };
  for (const Row& row : rows) {
    BusyWindowEscape rule;
    const Clock::time_point start = Clock::now();
    const auto at = [start](std::uint32_t time) { return start + std::chrono::milliseconds(time); };
    const std::optional<std::uint32_t> took = row.windowTookKey != 0 ? std::optional(row.windowTookKey) : std::nullopt;
    int asks = 0;
    for (const Key& key : row.keys) {
      // A release is decided once its time has come, before any later key.
      if (const auto due = rule.Due(); due && *due <= at(key.time)) asks += rule.Decide(*due, took);
      if (key.press) {
        rule.Press(key.time, key.escapeCloses);
      } else {
        rule.Release(key.time, at(key.time));
      }
    }
    if (const auto due = rule.Due()) {
      EXPECT_EQ(*due, at(row.keys.back().time) + BusyWindowEscape::kTakeWait) << row.name;
      EXPECT_FALSE(rule.Decide(*due - 1ms, took)) << row.name << ": decided before its time";
      asks += rule.Decide(*due, took);
    }
    EXPECT_EQ(asks, row.asks ? 1 : 0) << row.name;
    EXPECT_FALSE(rule.Due()) << row.name;
    EXPECT_FALSE(rule.Decide(start + 1h, took)) << row.name << ": asked twice";
  }
}

}  // namespace
}  // namespace catalogo
