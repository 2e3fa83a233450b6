// Whatever ends the viewer short of kill -9, what it changed on the machine is back once it has
// gone: the screen in the user's mode after MAXIMIZAR, the speakers as they were before the
// settings muted them. Also when the clean exit cannot complete and the watchdog ends the viewer
// (its window's thread in a native call, in a loop that no stop reaches, held by a medium that
// does not answer, or its teardown held), and when a signal whose default ends the process comes.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "tests/viewer/driven/DrivenViewer.h"
#include "tests/viewer/driven/StallingMount.h"
#include "tests/viewer/driven/WaysToEnd.h"
#include "viewer/formats/HostPaths.h"
#include "viewer/formats/MachineChangesRecord.h"
// Xlib's macros after the toolkit's headers.
#include "tests/platform/display/ExtraMode.h"

namespace catalogo::test {
namespace {

// The speaker switch of the mixer that the viewer is given in place of the sound system's.
class Speakers {
 public:
  explicit Speakers(const fs::path& file) : file_(file) { std::ofstream(file_) << "unmuted\n"; }
  void Set(const std::string& state) { std::ofstream(file_) << state << "\n"; }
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

// A start after `s`'s viewer ended, in the same temporary folder; answering once its sweep of
// what ended runs left is done.
void StartNext(DrivenViewer& next, Switched& s) {
  QProcessEnvironment env = s.speakers.Environment();
  env.insert("TMP", QString::fromLocal8Bit(s.viewer.tmp().c_str()));
  ASSERT_TRUE(next.Start(env));
  ASSERT_EQ(next.Send("wait 300", 10000), "ok") << "the start did not answer";
}

// The record of what a killed viewer changed, in the folder it left.
fs::path RecordLeft(const DrivenViewer& viewer) {
  for (const auto& e : fs::directory_iterator(viewer.tmp())) {
    if (fs::exists(e.path() / kMachineChangesRecord)) return e.path() / kMachineChangesRecord;
  }
  return {};
}

// Replaces word `index` of the record's display line (after "display": 0 the display, 1 the
// time of the switch, 2.. the user's configuration: CRTC, mode, x, y, width, height, rotation,
// screen width, screen height, ...).
void EditDisplayRecord(const fs::path& record, const std::map<int, std::string>& words) {
  std::ifstream in(record);
  std::string text, line;
  while (std::getline(in, line)) {
    if (line.rfind("display ", 0) == 0) {
      std::istringstream fields(line.substr(8));
      std::vector<std::string> all{std::istream_iterator<std::string>(fields), {}};
      for (const auto& [index, word] : words) all.at(static_cast<std::size_t>(index)) = word;
      line = "display";
      for (const auto& word : all) line += " " + word;
    }
    text += line + "\n";
  }
  in.close();
  std::ofstream(record) << text;
}

// What an ending signal put back is not recorded any more: the user's own setting made
// afterwards (the catalogue's mode again, the speakers muted) stays through the next start.
class AfterAnEndingSignal : public ::testing::TestWithParam<int> {};

TEST_P(AfterAnEndingSignal, TheNextStartKeepsWhatTheUserSetSince) {
  Switched s(std::string("put-back-then-user-") + sigabbrev_np(GetParam()));
  s.Start();
  if (HasFatalFailure()) return;
  kill(pid_t(s.viewer.Process().processId()), GetParam());
  EXPECT_EQ(s.viewer.WaitForExit(3000), -2);
  s.ExpectPutBack();
  ASSERT_TRUE(s.extra.SetAddedMode());
  s.speakers.Set("muted");

  DrivenViewer next(std::string("put-back-then-user-next-") + sigabbrev_np(GetParam()));
  StartNext(next, s);
  if (HasFatalFailure()) return;
  EXPECT_EQ(s.extra.ScreenSize(), std::make_pair(800, 600)) << "the user's mode was undone";
  EXPECT_EQ(s.speakers.State(), "muted") << "the user's mute was undone";
  next.Send("close");
  EXPECT_EQ(next.WaitForExit(), 0) << next.ErrorOutput();
}

INSTANTIATE_TEST_SUITE_P(Viewer, AfterAnEndingSignal, ::testing::Values(SIGABRT, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A record that cannot be put back as it says leaves the screen as the next start found it: a
// user's mode that the screen no longer has (and smaller than the screen now), a record of
// another display (left for a start there, its folder kept).
TEST(KilledViewer, ARecordThatCannotBePutBackLeavesTheScreenWithItsMode) {
  const std::vector<std::pair<const char*, std::map<int, std::string>>> records{
      {"gone", {{3, "2147483"}, {6, "640"}, {7, "480"}, {9, "640"}, {10, "480"}}},
      {"elsewhere", {{0, "otherhost:7.0"}}}};
  for (const auto& [name, words] : records) {
    SCOPED_TRACE(name);
    Switched s(std::string("put-back-killed-") + name);
    s.Start();
    if (HasFatalFailure()) return;
    kill(pid_t(s.viewer.Process().processId()), SIGKILL);
    EXPECT_EQ(s.viewer.WaitForExit(3000), -2);
    const fs::path record = RecordLeft(s.viewer);
    ASSERT_FALSE(record.empty());
    EditDisplayRecord(record, words);

    DrivenViewer next(std::string("put-back-killed-next-") + name);
    StartNext(next, s);
    if (HasFatalFailure()) return;
    EXPECT_EQ(s.extra.ScreenSize(), std::make_pair(800, 600));
    EXPECT_TRUE(s.extra.Lit()) << "the output was left without a mode";
    EXPECT_EQ(s.speakers.State(), "unmuted");
    EXPECT_EQ(fs::exists(record), std::string(name) == "elsewhere");
    next.Send("close");
    EXPECT_EQ(next.WaitForExit(), 0) << next.ErrorOutput();
  }
}

// Two viewers of the catalogue's mode: the second finds the screen in it and switches nothing;
// whichever ends first, the user's mode is what stays.
TEST(TwoViewers, LeaveTheUsersMode) {
  Switched first("put-back-two-first");
  first.Start();
  if (HasFatalFailure()) return;
  DrivenViewer second("put-back-two-second", MUTING_VIEWER);
  ASSERT_TRUE(second.Start(first.speakers.Environment()));
  ASSERT_EQ(second.Send("wait 300"), "ok");
  ASSERT_EQ(second.Send("fire Tarpo_Run MAXIMIZAR"), "ok");
  kill(pid_t(first.viewer.Process().processId()), SIGTERM);
  EXPECT_NE(first.viewer.WaitForExit(3000), -1);
  first.ExpectPutBack();
  kill(pid_t(second.Process().processId()), SIGTERM);
  EXPECT_NE(second.WaitForExit(3000), -1);
  first.ExpectPutBack();
}

// A folder that a killed run seems to have left, holding a pipe where its lock file or its record
// would be, does not hold the start.
TEST(KilledViewer, APipeInALeftFolderDoesNotHoldTheStart) {
  DrivenViewer viewer("put-back-pipes");
  const fs::path withPipedLock = viewer.tmp() / "{00000000-0000-0000-0000-0000000000A1}";
  const fs::path withPipedRecord = viewer.tmp() / "{00000000-0000-0000-0000-0000000000A2}";
  for (const fs::path& folder : {withPipedLock, withPipedRecord}) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  }
  ASSERT_EQ(mkfifo((withPipedLock / kTempFolderLock).c_str(), 0600), 0);
  std::ofstream(withPipedRecord / kTempFolderLock);
  ASSERT_EQ(mkfifo((withPipedRecord / kMachineChangesRecord).c_str(), 0600), 0);
  ASSERT_TRUE(viewer.Start());
  EXPECT_EQ(viewer.Send("wait 300", 10000), "ok") << "the start was held";
  viewer.Send("close");
  EXPECT_EQ(viewer.WaitForExit(), 0) << viewer.ErrorOutput();
}

// An ending signal sent while the window's thread is held in a medium's request (where no handler
// of it runs) puts back at once, and the process ends with the signal.
class EndingSignalWhileTheWindowIsHeld : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignalWhileTheWindowIsHeld, PutsBackWithinThreeSeconds) {
  Switched s(std::string("put-back-held-") + sigabbrev_np(GetParam()));
  s.Start();
  if (HasFatalFailure()) return;
  std::unique_ptr<StallingMount> medium;
  kWindowHeldByAMedium.begin(s.viewer, medium);
  if (HasFatalFailure() || IsSkipped()) return;
  QThread::msleep(300);
  QElapsedTimer ending;
  ending.start();
  kill(pid_t(s.viewer.Process().processId()), GetParam());
  while (ending.elapsed() < 3000 && (s.extra.ScreenSize() != std::make_pair(1280, 1024) || s.speakers.State() != "unmuted")) {
    QThread::msleep(50);
  }
  const qint64 putBack = ending.elapsed();
  s.ExpectPutBack();
  EXPECT_LT(putBack, 3000);
  const int status = s.viewer.WaitForExit(3000);
  medium.reset();
  EXPECT_EQ(status == -1 ? s.viewer.WaitForExit(3000) : status, -2);
  std::printf("[put back] SIG%s with the window held: put back after %lld ms, ended %s\n", sigabbrev_np(GetParam()),
              static_cast<long long>(putBack), status == -1 ? "once the medium went" : "at once");
}

INSTANTIATE_TEST_SUITE_P(Viewer, EndingSignalWhileTheWindowIsHeld, ::testing::Values(SIGQUIT, SIGABRT, SIGSEGV, SIGUSR1, SIGPIPE),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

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
