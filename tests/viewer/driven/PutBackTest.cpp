// Whatever ends the viewer short of kill -9, what it changed on the machine is back once it has
// gone: the screen in the user's mode after MAXIMIZAR, the speakers as they were before the
// settings muted them. Also when the clean exit cannot complete and the watchdog ends the viewer
// (its window's thread in a native call, in a loop that no stop reaches, held by a medium that
// does not answer, or its teardown held), and when a signal whose default ends the process comes.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "tests/viewer/driven/DrivenViewer.h"
#include "tests/viewer/driven/StallingMount.h"
#include "tests/viewer/driven/WaysToEnd.h"
// Xlib's macros after the toolkit's headers.
#include "tests/platform/display/ExtraMode.h"

namespace catalogo::test {
namespace {

// The speaker switch of the mixer that the viewer is given in place of the sound system's.
class Speakers {
 public:
  explicit Speakers(const fs::path& file) : file_(file) { std::ofstream(file_) << "unmuted\n"; }
  std::string State() const {
    std::ifstream in(file_);
    std::string state;
    in >> state;
    return state;
  }
  QProcessEnvironment Environment() const {
    QProcessEnvironment env;
    env.insert("LD_PRELOAD", MIXER_STAND_IN);
    env.insert("MIXER_STAND_IN", QString::fromStdString(file_.string()));
    return env;
  }

 private:
  fs::path file_;
};

// A viewer whose settings mute the speakers, on an X server with a second mode: running in the
// catalogue's mode (MAXIMIZAR) with the speakers muted.
struct Switched {
  display::test::ExtraMode extra;
  DrivenViewer viewer;
  Speakers speakers;
  explicit Switched(const std::string& name)
      : viewer(name, MUTING_VIEWER), speakers(viewer.folder().parent_path() / "speakers") {}

  void Start() {
    ASSERT_TRUE(extra.Added());
    ASSERT_EQ(extra.StartSize(), std::make_pair(1280, 1024)) << "the test's X server starts at 1280x1024";
    ASSERT_TRUE(viewer.Start(speakers.Environment()));
    ASSERT_EQ(viewer.Send("wait 300"), "ok");
    ASSERT_EQ(speakers.State(), "muted");
    ASSERT_EQ(viewer.Send("fire Tarpo_Run MAXIMIZAR"), "ok");
    ASSERT_EQ(extra.ScreenSize(), std::make_pair(800, 600));
  }
  // What the viewer left once it has gone.
  void ExpectPutBack() {
    EXPECT_EQ(extra.ScreenSize(), std::make_pair(1280, 1024)) << "the screen was left in the catalogue's mode";
    EXPECT_EQ(speakers.State(), "unmuted") << "the speakers were left muted";
  }
};

// What keeps the clean exit from completing, begun once the viewer runs in the catalogue's mode.
struct Busy {
  const char* name;
  std::function<void(DrivenViewer&, std::unique_ptr<StallingMount>&)> begin;
};

const Busy kNativeCall{"NativeCall", [](DrivenViewer& v, auto&) { ASSERT_EQ(v.Send("block 30000"), "ok"); }};
const Busy kLoopNoStopReaches{"LoopNoStopReaches", [](DrivenViewer& v, auto&) { ASSERT_EQ(v.Send("spin 30000"), "ok"); }};
const Busy kTeardownHeld{"TeardownHeld", [](DrivenViewer& v, auto&) { ASSERT_EQ(v.Send("holdonexit 30000"), "ok"); }};
// The window's thread held in the kernel: a script looks at a movie on a medium that never
// answers.
const Busy kWindowHeldByAMedium{"WindowHeldByAMedium", [](DrivenViewer& v, std::unique_ptr<StallingMount>& medium) {
                                  const fs::path source = v.folder().parent_path() / "medium";
                                  const Bytes movie = MovieBytes(640, 480);
                                  WriteBytes(source / "held.swf", std::string(movie.begin(), movie.end()));
                                  fs::create_directories(v.folder() / "held");
                                  medium = std::make_unique<StallingMount>(source, v.folder() / "held",
                                                                           std::vector<std::string>{"held.swf:getattr"});
                                  if (!medium->Problem().empty()) GTEST_SKIP() << medium->Problem();
                                  ASSERT_EQ(v.Send("post Tarpo_Eval FlashPlayer.getMovieInfo(getAppDir() + 'held/held.swf');"), "ok");
                                  ASSERT_TRUE(medium->WaitHeld("held.swf", "getattr", 10000));
                                }};

struct Row {
  Busy busy;
  WayToEnd way;
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.busy.name << "Then" << row.way.name; }

class ForcedEnd : public ::testing::TestWithParam<Row> {};

TEST_P(ForcedEnd, PutsBackTheDisplayModeAndTheSpeakers) {
  Switched s(std::string("put-back-") + GetParam().busy.name + "-" + GetParam().way.name);
  s.Start();
  if (HasFatalFailure()) return;
  GetParam().way.before(s.viewer);
  if (HasFatalFailure()) return;
  std::unique_ptr<StallingMount> medium;
  GetParam().busy.begin(s.viewer, medium);
  if (HasFatalFailure() || IsSkipped()) return;
  QThread::msleep(300);
  QElapsedTimer ending;
  ending.start();
  GetParam().way.end(s.viewer);
  if (HasFatalFailure()) return;
  int status = s.viewer.WaitForExit(3000);
  const qint64 ended = ending.elapsed();
  // A thread held in the medium's request keeps the process in the kernel until the medium goes;
  // the watchdog has put everything back before it called the end.
  const bool keptByTheMedium = status == -1 && medium;
  if (keptByTheMedium) {
    s.ExpectPutBack();
    EXPECT_EQ(s.viewer.Leftovers(), "");
    medium.reset();
    status = s.viewer.WaitForExit(3000);
  } else {
    EXPECT_LT(ended, 3000);
  }
  EXPECT_EQ(status, kEndedByTheWatchdog) << s.viewer.ErrorOutput();
  s.ExpectPutBack();
  EXPECT_EQ(s.viewer.Leftovers(), "");
  std::printf("[put back] %s then %s: ended with %d %s\n", GetParam().busy.name, GetParam().way.name, status,
              keptByTheMedium ? "once the medium went (kept in the kernel until then)"
                              : ("after " + std::to_string(ended) + " ms").c_str());
}

INSTANTIATE_TEST_SUITE_P(Viewer, ForcedEnd,
                         ::testing::Values(Row{kNativeCall, kTerminated}, Row{kNativeCall, kEscape},
                                           Row{kLoopNoStopReaches, kTerminated}, Row{kLoopNoStopReaches, kEscape},
                                           Row{kTeardownHeld, kCloseBox}, Row{kTeardownHeld, kEscape},
                                           Row{kTeardownHeld, kHangup}, Row{kWindowHeldByAMedium, kTerminated},
                                           Row{kWindowHeldByAMedium, kEscape}),
                         [](const auto& info) { return std::string(info.param.busy.name) + "Then" + info.param.way.name; });

// A signal whose default action ends the process (a fault, abort(), a quit from the terminal, one
// that nobody here sends), also while the window's thread is held: it takes its course once the
// watchdog has put things back.
class EndingSignal : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignal, PutsBackTheDisplayModeAndTheSpeakers) {
  Switched s(std::string("put-back-signal-") + std::to_string(GetParam()));
  s.Start();
  if (HasFatalFailure()) return;
  if (GetParam() == SIGSEGV) {
    ASSERT_EQ(s.viewer.Send("block 30000"), "ok");
  }
  kill(pid_t(s.viewer.Process().processId()), GetParam());
  EXPECT_EQ(s.viewer.WaitForExit(3000), -2) << "not ended by the signal: " << s.viewer.ErrorOutput();
  s.ExpectPutBack();
}

INSTANTIATE_TEST_SUITE_P(Viewer, EndingSignal, ::testing::Values(SIGSEGV, SIGABRT, SIGQUIT, SIGUSR1, SIGPIPE),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// kill -9 leaves the machine as it is; the next start of a viewer (of any catalogue) with the same
// temporary folder puts back what the killed one left, as the screen and the speakers still show it.
TEST(KilledViewer, TheNextStartPutsBackWhatItLeft) {
  Switched s("put-back-killed");
  s.Start();
  if (HasFatalFailure()) return;
  kill(pid_t(s.viewer.Process().processId()), SIGKILL);
  EXPECT_EQ(s.viewer.WaitForExit(3000), -2);
  ASSERT_EQ(s.extra.ScreenSize(), std::make_pair(800, 600));
  ASSERT_EQ(s.speakers.State(), "muted");

  DrivenViewer next("put-back-next");
  QProcessEnvironment env = s.speakers.Environment();
  env.insert("TMP", QString::fromLocal8Bit(s.viewer.tmp().c_str()));
  ASSERT_TRUE(next.Start(env));
  ASSERT_EQ(next.Send("wait 300"), "ok");
  s.ExpectPutBack();
  next.Send("close");
  EXPECT_EQ(next.WaitForExit(), 0) << next.ErrorOutput();
  EXPECT_EQ(s.viewer.Leftovers(), "");
}

// The clean exit puts back as it always did.
TEST(CleanExit, PutsBackTheDisplayModeAndTheSpeakers) {
  Switched s("put-back-clean");
  s.Start();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(s.viewer.XClick(1, 790, 590));
  ASSERT_TRUE(DrivenViewer::XKey("Escape"));
  EXPECT_EQ(s.viewer.WaitForExit(3000), 0) << s.viewer.ErrorOutput();
  s.ExpectPutBack();
  EXPECT_EQ(s.viewer.Leftovers(), "");
}

}  // namespace
}  // namespace catalogo::test
