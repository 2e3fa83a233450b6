// Once the viewer is asked to end, it ends within 3 s with its temporary folder removed, its
// window gone at once, whatever holds its window's thread: a read that waits on a medium, or a
// teardown that never returns; a library's teardown after a clean exit is cut short, status 0.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/viewer/driven/DrivenViewer.h"
#include "tests/viewer/driven/WaysToEnd.h"
// Xlib's macros after the toolkit's headers.
#include "tests/viewer/driven/XWindows.h"

namespace catalogo::test {
namespace {

struct Hold {
  const char* name;
  QProcessEnvironment env;                 // the viewer's, beside the usual
  std::function<void(DrivenViewer&)> hold;  // done once the viewer runs
  int status;                              // the viewer's: 0 when its clean exit completes
};

// The window's thread held for 30 s, as a read that waits on a medium would hold it.
const Hold kWindowHeld{"WindowHeld", {}, [](DrivenViewer& v) { ASSERT_EQ(v.Send("block 30000"), "ok"); },
                      kEndedByTheWatchdog};
// A PDF document whose first read never answers, opened by the catalogue's PDF script.
const Hold kStalledDocument{"StalledDocument",
                            [] {
                              QProcessEnvironment env;
                              env.insert("LD_PRELOAD", SLOW_FIRST_READ);
                              env.insert("SLOW_FIRST_READ", "/files/stalled.pdf");
                              env.insert("SLOW_FIRST_READ_MS", "-1");
                              return env;
                            }(),
                            [](DrivenViewer& v) {
                              WriteBytes(v.folder() / "files" / "stalled.pdf", PdfBytes());
                              ASSERT_EQ(v.Send("set adjunto files\\stalled.pdf"), "ok");
                              ASSERT_EQ(v.Send("post Tarpo_Run PDF"), "ok");
                            },
                            0};
// The viewer's teardown held for 30 s when it releases the player.
const Hold kTeardownHeld{"TeardownHeld", {}, [](DrivenViewer& v) { ASSERT_EQ(v.Send("holdonexit 30000"), "ok"); },
                        kEndedByTheWatchdog};
// A library's own teardown, once the viewer's clean exit is done, that outlasts the deadline: the
// end is cut short there, with the clean exit's status.
const Hold kLibraryTeardownSlow{"LibraryTeardownSlow",
                                [] {
                                  QProcessEnvironment env;
                                  env.insert("LD_PRELOAD", SLOW_TEARDOWN);
                                  return env;
                                }(),
                                [](DrivenViewer&) {}, 0};

struct Row {
  Hold hold;
  WayToEnd way;
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.hold.name << "Then" << row.way.name; }

class ExitDeadline : public ::testing::TestWithParam<Row> {};

TEST_P(ExitDeadline, EndsTheViewerWithinThreeSeconds) {
  DrivenViewer viewer(std::string("deadline-") + GetParam().hold.name + "-" + GetParam().way.name);
  ASSERT_TRUE(viewer.Start(GetParam().hold.env));
  ASSERT_EQ(viewer.Send("wait 300"), "ok");
  XWindows x;
  ASSERT_TRUE(x.Open());
  const long pid = viewer.Process().processId();
  ASSERT_EQ(x.OfProcess(pid).size(), 1u);
  GetParam().hold.hold(viewer);
  if (HasFatalFailure()) return;
  QThread::msleep(1000);
  GetParam().way.before(viewer);
  if (HasFatalFailure()) return;
  QElapsedTimer ending;
  ending.start();
  GetParam().way.end(viewer);
  if (HasFatalFailure()) return;
  // The window goes at once.
  while (!x.OfProcess(pid).empty() && ending.elapsed() < 3000) QThread::msleep(20);
  EXPECT_LT(ending.elapsed(), 1000) << "the window was still shown";
  EXPECT_EQ(viewer.WaitForExit(std::max<int>(1, 3000 - int(ending.elapsed()))), GetParam().hold.status)
      << viewer.ErrorOutput();
  EXPECT_LT(ending.elapsed(), 3000);
  EXPECT_EQ(viewer.Leftovers(), "");
}

INSTANTIATE_TEST_SUITE_P(Viewer, ExitDeadline,
                         ::testing::Values(Row{kWindowHeld, kTerminated}, Row{kWindowHeld, kHangup},
                                           Row{kStalledDocument, kTerminated}, Row{kTeardownHeld, kEscape},
                                           Row{kTeardownHeld, kCloseBox}, Row{kTeardownHeld, kQuitCommand},
                                           Row{kTeardownHeld, kTerminated}, Row{kLibraryTeardownSlow, kEscape},
                                           Row{kLibraryTeardownSlow, kTerminated}),
                         [](const auto& info) { return std::string(info.param.hold.name) + "Then" + info.param.way.name; });

}  // namespace
}  // namespace catalogo::test
