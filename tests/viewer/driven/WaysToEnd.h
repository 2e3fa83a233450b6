#pragma once
// The ways a customer asks the viewer to end, for the rows that time its end.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "tests/viewer/driven/DrivenViewer.h"

namespace catalogo::test {

// The status of a viewer that the exit watchdog ended (its clean exit did not complete in time).
inline constexpr int kEndedByTheWatchdog = 124;

struct WayToEnd {
  const char* name;
  std::function<void(DrivenViewer&)> end;
  std::function<void(DrivenViewer&)> before = [](DrivenViewer&) {};  // done before the time counts
};

inline const WayToEnd kTerminated{"Terminated", [](DrivenViewer& v) { kill(pid_t(v.Process().processId()), SIGTERM); }};
inline const WayToEnd kHangup{"Hangup", [](DrivenViewer& v) { kill(pid_t(v.Process().processId()), SIGHUP); }};
inline const WayToEnd kInterrupt{"Interrupt", [](DrivenViewer& v) { kill(pid_t(v.Process().processId()), SIGINT); }};
// A real Esc on the movie.
inline const WayToEnd kEscape{"Escape", [](DrivenViewer&) { ASSERT_TRUE(DrivenViewer::XKey("Escape")); },
                              [](DrivenViewer& v) { ASSERT_TRUE(v.XClick(1, 790, 590)); }};
// The window manager's close of the main window (its close box, its window menu, a task bar).
inline const WayToEnd kCloseBox{"CloseBox", [](DrivenViewer& v) { ASSERT_TRUE(v.CloseBox()); }};
// The commands answer no more once the window's thread is held: they are not waited for.
inline const WayToEnd kQuitCommand{"QuitCommand", [](DrivenViewer& v) {
                                     ASSERT_EQ(v.Send("fire Tarpo_Quit"), "ok");
                                     v.Send("fire quit", 200);
                                   }};

}  // namespace catalogo::test
