// Every way to end the viewer, whatever it is busy with: a catalogue script that loops pumping
// messages or not, a box that a command shows, a script that waits for its video, an extraction
// of a folder of many files. The window goes at once and the clean exit runs and ends the
// viewer within 3 s (the script stopped at its next step, the box dismissed, the extraction
// stopped); what the viewer writes for the customer (the trace file) is whole even when the
// watchdog has to end it; a storm of signals does not hold the watchdog.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <csignal>
#include <thread>

#include "tests/viewer/driven/DrivenViewer.h"
#include "tests/viewer/driven/WaysToEnd.h"
#include "viewer/formats/Attachments.h"
#include "viewer/formats/MovieList.h"
// Xlib's macros after the toolkit's headers.
#include "tests/viewer/driven/XWindows.h"

namespace catalogo::test {
namespace {

// What an end asked by `way` took: when the main window went (-1: still shown at 3 s), the
// viewer's exit status (-1: still running at 3 s) and when it ended, in ms from the request.
struct TimedEnd {
  qint64 windowGone = -1;
  int status = -1;
  qint64 ended = 0;
};
TimedEnd EndAndTime(DrivenViewer& viewer, XWindows& x, const WayToEnd& way) {
  const long pid = viewer.Process().processId();
  TimedEnd end;
  QElapsedTimer ending;
  ending.start();
  way.end(viewer);
  if (::testing::Test::HasFatalFailure()) return end;
  while (end.windowGone < 0 && ending.elapsed() < 3000) {
    if (x.MainWindowsOf(pid).empty()) end.windowGone = ending.elapsed();
    QThread::msleep(10);
  }
  end.status = viewer.WaitForExit(std::max<int>(1, 3000 - int(ending.elapsed())));
  end.ended = ending.elapsed();
  return end;
}

// What keeps the viewer busy, begun once the viewer runs (after the way to end has done what it
// does first, such as a click on the stage: a busy window's thread answers no command).
struct Busy {
  const char* name;
  std::function<void(DrivenViewer&)> begin;
};

// A loop on processMsg(), which answers false once when the viewer is asked to close.
const Busy kLoopPumping{"LoopPumping", [](DrivenViewer& v) {
                          ASSERT_EQ(v.Send("post Tarpo_Eval FlashPlayer.setVariable('looping', 'yes'); "
                                           "var n = 0; while (true) { if (!processMsg()) n++; }"),
                                    "ok");
                          ASSERT_EQ(v.Send("wait 300"), "ok");
                          ASSERT_EQ(v.Send("get looping"), "= yes");
                        }};
// A loop that never lets the window's thread take its events.
const Busy kLoopNotPumping{"LoopNotPumping", [](DrivenViewer& v) {
                             ASSERT_EQ(v.Send("post Tarpo_Eval var n = 0; while (true) n++;"), "ok");
                             QThread::msleep(500);
                           }};
// The box of a command (APLICACION's "no program opens files of this type"), the command waiting.
const Busy kBoxOpen{"BoxOpen", [](DrivenViewer& v) {
                      WriteBytes(v.folder() / "files" / "x.zzz", "no program opens this");
                      ASSERT_EQ(v.Send("set adjunto files\\x.zzz"), "ok");
                      ASSERT_EQ(v.Send("post Tarpo_Run APLICACION"), "ok");
                      ASSERT_TRUE(v.WaitShown("box"));
                    }};
// A script that plays a 30 s sound and waits, pumping, until it has played.
const Busy kVideoWait{"VideoWait", [](DrivenViewer& v) {
                        WriteBytes(v.folder() / "files" / "long.wav", WavBytes(8000, 30));
                        ASSERT_EQ(v.Send("post Tarpo_Eval p = createControl('MediaPlayer.MediaPlayer.1', 0, 0, 300, 300); "
                                         "p.activex.Open('files/long.wav'); var began = false; while (true) { "
                                         "var s = p.activex.PlayState; if (s == 2 && !began) { began = true; "
                                         "FlashPlayer.setVariable('playing', 'yes'); } if (began && s == 0) break; "
                                         "processMsg(); }"),
                                  "ok");
                        std::string playing;
                        for (int i = 0; i < 100 && playing != "= yes"; ++i) {
                          v.Send("wait 100");
                          playing = v.Send("get playing");
                        }
                        ASSERT_EQ(playing, "= yes") << "the sound did not play";
                      }};

struct Row {
  Busy busy;
  WayToEnd way;
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.busy.name << "Then" << row.way.name; }

class ExitWhileBusy : public ::testing::TestWithParam<Row> {};

TEST_P(ExitWhileBusy, EndsCleanlyWithinThreeSeconds) {
  DrivenViewer viewer(std::string("busy-") + GetParam().busy.name + "-" + GetParam().way.name);
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("wait 300"), "ok");
  XWindows x;
  ASSERT_TRUE(x.Open());
  const long pid = viewer.Process().processId();
  ASSERT_EQ(x.MainWindowsOf(pid).size(), 1u);
  GetParam().way.before(viewer);
  if (HasFatalFailure()) return;
  GetParam().busy.begin(viewer);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(viewer.Running());

  const TimedEnd end = EndAndTime(viewer, x, GetParam().way);
  if (HasFatalFailure()) return;
  const auto [windowGone, status, ended] = end;
  std::printf("[busy exit] %s then %s: window gone %lld ms, ended %lld ms\n", GetParam().busy.name,
              GetParam().way.name, windowGone, ended);
  EXPECT_GE(windowGone, 0) << "the window was still shown after 3 s";
  EXPECT_LT(windowGone, 1000);
  EXPECT_EQ(status, 0);
  EXPECT_LT(ended, 3000);
  const std::string errors = viewer.ErrorOutput();
  EXPECT_EQ(errors.find("ended by the watchdog"), std::string::npos) << "the clean exit did not run: " << errors;
  EXPECT_EQ(viewer.Leftovers(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, ExitWhileBusy,
    ::testing::Values(Row{kLoopPumping, kEscape}, Row{kLoopPumping, kCloseBox}, Row{kLoopPumping, kQuitCommand},
                      Row{kLoopPumping, kTerminated}, Row{kLoopNotPumping, kEscape}, Row{kLoopNotPumping, kTerminated},
                      Row{kLoopNotPumping, kInterrupt}, Row{kBoxOpen, kCloseBox}, Row{kBoxOpen, kQuitCommand},
                      Row{kVideoWait, kEscape}, Row{kVideoWait, kCloseBox}, Row{kVideoWait, kHangup}),
    [](const auto& info) { return std::string(info.param.busy.name) + "Then" + info.param.way.name; });

// The close box asked while a call holds the window's thread (a read that waits) is not lost: the
// window manager's request waits for the thread, and the viewer ends cleanly once it is free.
TEST(CloseBoxWhileTheWindowIsHeld, EndsCleanlyOnceTheCallReturns) {
  DrivenViewer viewer("close-box-held");
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("wait 300"), "ok");
  ASSERT_EQ(viewer.Send("block 4000"), "ok");
  QThread::msleep(300);
  QElapsedTimer ending;
  ending.start();
  ASSERT_TRUE(viewer.CloseBox());
  const int status = viewer.WaitForExit(4000 + 3000 + 3000);
  std::printf("[close box while held] ended %lld ms after the request, with %d\n", ending.elapsed(), status);
  EXPECT_EQ(status, 0) << viewer.ErrorOutput();
  EXPECT_EQ(viewer.Leftovers(), "");
}

// The close box while a script loops without taking its events: the window manager, asking the
// window whether it still answers and getting no answer, may show a box of its own that takes the
// keys. Esc on the movie still ends the viewer cleanly, however long after the close box.
TEST(CloseBoxWhileAScriptLoops, EscapeStillEndsTheViewerSecondsLater) {
  DrivenViewer viewer("close-box-loop");
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("wait 300"), "ok");
  XWindows x;
  ASSERT_TRUE(x.Open());
  kEscape.before(viewer);
  if (HasFatalFailure()) return;
  kLoopNotPumping.begin(viewer);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(viewer.CloseBox());
  QThread::msleep(8000);  // past the window manager's wait for an answer
  ASSERT_TRUE(viewer.Running());
  const TimedEnd end = EndAndTime(viewer, x, kEscape);
  if (HasFatalFailure()) return;
  std::printf("[close box, loop, then escape] window gone %lld ms, ended %lld ms\n", end.windowGone, end.ended);
  EXPECT_EQ(end.status, 0);
  EXPECT_LT(end.ended, 3000);
  EXPECT_EQ(viewer.Leftovers(), "");
}

// Every shape of loop a catalogue script may be in, and the runs a native starts (a sort's
// comparison, eval, a conversion): Esc ends each at once, the clean exit runs, and nothing after
// the loop runs (the profile entry the script writes next is never written).
struct LoopShape {
  const char* name;
  const char* command;  // Tarpo_Eval of the source, or Tarpo_File of a file holding it
  const char* source;
};
void PrintTo(const LoopShape& row, std::ostream* out) { *out << row.name; }

const LoopShape kLoopShapes[] = {
    {"ForLength", "Tarpo_Eval", "var a = new Array(2000000000); for (var k = 0; k < a.length; k++) {}"},
    {"ForEmpty", "Tarpo_Eval", "for (var i = 0; ; i++) {}"},
    {"ForTrace", "Tarpo_Eval", "for (var i = 0; ; i++) trace(i);"},
    {"ForProcessMsg", "Tarpo_Eval", "for (var i = 0; ; i++) processMsg();"},
    {"ForTrue", "Tarpo_Eval", "for (var i = 0; true; i++) {}"},
    {"ForTwoVars", "Tarpo_Eval", "for (var i = 0, j = 0;; i++) {}"},
    {"ForUpdateInBody", "Tarpo_Eval", "for (var i = 0;;) { i++; }"},
    {"ForInFunction", "Tarpo_Eval", "function f() { for (var i = 0; ; i++) {} } f();"},
    {"ForThroughFile", "Tarpo_File", "for (var i = 0; ; i++) {}"},
    // The array fills in a few milliseconds and the sort takes seconds, so the exit meets the sort.
    {"SortCompare", "Tarpo_Eval",
     "var a = new Array(); for (var i = 0; i < 100000; i++) a[i] = (i * 7919) % 100000; "
     "function c(x, y) { for (var k = 0; k < 2000; k++) {} return x - y; } a.sort(c);"},
    {"Eval", "Tarpo_Eval", "function f() { for (var i = 0; ; i++) {} } eval('f()');"},
    {"Conversion", "Tarpo_Eval",
     "var o = {}; o.toString = function () { for (var i = 0; ; i++) {} }; var s = '' + o;"},
    {"JoinConversion", "Tarpo_Eval",
     "var o = {}; o.toString = function () { for (var i = 0; ; i++) {} }; var s = [o, o].join('-');"},
    // A value stored as the catalogue ends, converted by the host function: its toString is
    // stopped, and nothing is stored (not the "object" of a conversion that failed).
    {"WriteProfileConversion", "Tarpo_Eval",
     "var o = {}; o.toString = function () { for (var i = 0; i < 1e9; i++) {} return 'v'; }; "
     "writeProfile('loop', 'StoredAtExit', o);"},
    {"WriteProfileNestedConversion", "Tarpo_Eval",
     "var o = {}; o.toString = function () { for (var i = 0; i < 1e9; i++) {} return 'v'; }; "
     "writeProfile('loop', 'StoredAtExit', [1, [o]]);"},
};

// Whether a file of the viewer's settings names the text.
bool SettingsMention(DrivenViewer& viewer, const std::string& text) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(viewer.config(), error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.find(text) != std::string::npos) return true;
  }
  return false;
}

class EscapeDuringLoop : public ::testing::TestWithParam<LoopShape> {};

TEST_P(EscapeDuringLoop, EndsCleanlyAndRunsNothingAfter) {
  DrivenViewer viewer(std::string("loop-") + GetParam().name);
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("wait 300"), "ok");
  XWindows x;
  ASSERT_TRUE(x.Open());
  kEscape.before(viewer);
  if (HasFatalFailure()) return;
  const std::string source = std::string(GetParam().source) + " writeProfile('loop', 'RanAfterTheLoop', 'yes');";
  std::string argument = source;
  if (std::string(GetParam().command) == "Tarpo_File") {
    WriteBytes(viewer.folder() / "loop.tps", source);
    argument = (viewer.folder() / "loop.tps").string();
  }
  ASSERT_EQ(viewer.Send(std::string("post ") + GetParam().command + " " + argument), "ok");
  QThread::msleep(500);
  ASSERT_TRUE(viewer.Running());

  const TimedEnd end = EndAndTime(viewer, x, kEscape);
  if (HasFatalFailure()) return;
  std::printf("[loop exit] %s: window gone %lld ms, ended %lld ms\n", GetParam().name, end.windowGone, end.ended);
  EXPECT_EQ(end.status, 0);
  EXPECT_LT(end.ended, 3000);
  const std::string errors = viewer.ErrorOutput();
  EXPECT_EQ(errors.find("ended by the watchdog"), std::string::npos) << "the clean exit did not run: " << errors;
  EXPECT_FALSE(SettingsMention(viewer, "RanAfterTheLoop"));
  EXPECT_FALSE(SettingsMention(viewer, "StoredAtExit"));
  EXPECT_EQ(viewer.Leftovers(), "");
}

INSTANTIATE_TEST_SUITE_P(Viewer, EscapeDuringLoop, ::testing::ValuesIn(kLoopShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// The packed viewer carrying a folder "big" of `files` small files among its attachments (the
// appended archive of Attachments.h, every file packed once: packing each anew takes seconds).
fs::path ProgramWithManyFiles(const fs::path& where, int files) {
  const Bytes one = EncodeArchiveEntries({{u"f", false, Bytes{'x'}, {}}});
  const ByteView packed = ByteView(one).subspan(16);  // after the flag, the name "f" and the size
  ByteWriter folder;
  for (int i = 0; i < files; ++i) {
    const std::string name = "f" + std::to_string(i);
    folder.u32(0);
    WriteListString(folder, std::u16string(name.begin(), name.end()));
    folder.u32(static_cast<std::uint32_t>(packed.size()));
    folder.bytes(packed);
  }
  ByteWriter root;
  root.u32(1);
  WriteListString(root, u"big");
  root.u32(static_cast<std::uint32_t>(folder.data().size()));
  root.bytes(folder.data());
  ByteWriter archive;
  archive.bytes(viewOf(std::string_view("AQZ\0", 4)));
  archive.u32(1);
  WriteListString(archive, u"Application");
  archive.u32(static_cast<std::uint32_t>(root.data().size()));
  archive.bytes(root.data());
  archive.u32(static_cast<std::uint32_t>(archive.data().size()));
  archive.u32(1);
  std::ifstream in(CATALOGO_FILE, std::ios::binary);
  std::string program{std::istreambuf_iterator<char>(in), {}};
  program.append(archive.data().begin(), archive.data().end());
  fs::create_directories(where.parent_path());
  WriteBytes(where, program);
  fs::permissions(where, fs::perms::owner_all);
  return where;
}

std::size_t Entries(const fs::path& folder) {
  std::error_code error;
  std::size_t n = 0;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) ++n;
  return n;
}

struct Extraction {
  const char* name;
  WayToEnd way;
  std::size_t extractedFirst;  // files extracted before the end is asked
  bool teardownHeld;           // the clean exit held, so that the watchdog ends the viewer
};
void PrintTo(const Extraction& row, std::ostream* out) { *out << row.name; }

class ExitDuringAnExtraction : public ::testing::TestWithParam<Extraction> {};

// getAdditionalFile of a folder of 150,000 files: the end stops the extraction; what the viewer
// could not remove in time keeps its mark, and the next start removes it.
TEST_P(ExitDuringAnExtraction, EndsWithinThreeSecondsAndTheNextStartLeavesNothing) {
  const fs::path program =
      ProgramWithManyFiles(fs::path(::testing::TempDir()) / ("many-files-" + std::to_string(getpid())) / "catalogo", 150000);
  DrivenViewer viewer(std::string("extraction-") + GetParam().name, program);
  fs::remove_all(program.parent_path());
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("wait 300"), "ok");
  XWindows x;
  ASSERT_TRUE(x.Open());
  GetParam().way.before(viewer);
  if (HasFatalFailure()) return;
  if (GetParam().teardownHeld) {
    ASSERT_EQ(viewer.Send("holdonexit 30000"), "ok");
  }
  ASSERT_EQ(viewer.Send("post Tarpo_Eval FlashPlayer.setVariable('big', '' + getAdditionalFile('big'));"), "ok");
  std::vector<fs::path> folders;
  for (const auto& e : fs::directory_iterator(viewer.tmp())) folders.push_back(e.path());
  ASSERT_EQ(folders.size(), 1u);
  const fs::path extracted = folders.front() / "_extra" / "big";
  QElapsedTimer extracting;
  extracting.start();
  while (Entries(extracted) < GetParam().extractedFirst && extracting.elapsed() < 60000) QThread::msleep(50);
  ASSERT_GE(Entries(extracted), GetParam().extractedFirst);
  ASSERT_LT(Entries(extracted), 150000u) << "the extraction ended before the end was asked";

  const TimedEnd end = EndAndTime(viewer, x, GetParam().way);
  if (HasFatalFailure()) return;
  const auto [windowGone, status, ended] = end;
  const std::string left = viewer.Leftovers();
  std::printf("[extraction exit] %s: %zu files extracted first; window gone %lld ms, ended %lld ms with %d, "
              "%zu entries left\n",
              GetParam().name, GetParam().extractedFirst, windowGone, ended, status,
              static_cast<std::size_t>(std::count(left.begin(), left.end(), '\n')));
  EXPECT_GE(windowGone, 0);
  EXPECT_LT(windowGone, 1000);
  EXPECT_LT(ended, 3000);
  ASSERT_NE(status, -1) << "the viewer did not end";
  EXPECT_EQ(status, GetParam().teardownHeld ? kEndedByTheWatchdog : 0) << viewer.ErrorOutput();

  // The next start removes whatever was left.
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("wait 10", 60000), "ok");
  EXPECT_FALSE(fs::exists(folders.front()));
  kill(pid_t(viewer.Process().processId()), SIGTERM);
  EXPECT_EQ(viewer.WaitForExit(3000), 0);
  EXPECT_EQ(viewer.Leftovers(), "");
}

INSTANTIATE_TEST_SUITE_P(Viewer, ExitDuringAnExtraction,
                         ::testing::Values(Extraction{"Terminated", kTerminated, 20000, false},
                                           Extraction{"Escape", kEscape, 20000, false},
                                           Extraction{"TerminatedWithTheTeardownHeld", kTerminated, 60000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Trace {
  const char* name;
  int lines;  // traced before the end; 0: traced on and on until the end
  WayToEnd way;
  const char* hold;  // what keeps the viewer from its clean exit: "block" (the window's thread held
                     // with the trace file open) or "holdonexit" (the teardown)
};
void PrintTo(const Trace& row, std::ostream* out) { *out << row.name; }

class TraceFile : public ::testing::TestWithParam<Trace> {};

// Application.traceToFile, then an end that the watchdog completes: every line traced is in the
// file, whole.
TEST_P(TraceFile, IsWholeAfterAForcedEnd) {
  DrivenViewer viewer(std::string("trace-") + GetParam().name);
  const fs::path trace = viewer.folder().parent_path() / "trace.txt";
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("wait 300"), "ok");
  GetParam().way.before(viewer);
  if (HasFatalFailure()) return;
  if (std::string(GetParam().hold) == "holdonexit") {
    ASSERT_EQ(viewer.Send("holdonexit 30000"), "ok");
  }
  const std::string open = "Application.traceToFile('" + trace.string() + "'); ";
  const std::string line = "trace('line ', i, ' of what the catalogue traced');";
  if (GetParam().lines > 0) {
    ASSERT_EQ(viewer.Send("fire Tarpo_Eval " + open + "for (var i = 0; i < " + std::to_string(GetParam().lines) +
                          "; i++) " + line),
              "ok");
  } else {
    ASSERT_EQ(viewer.Send("post Tarpo_Eval " + open + "var i = 0; while (true) { " + line + " i++; }"), "ok");
    QThread::msleep(500);
  }
  if (std::string(GetParam().hold) == "block") {
    ASSERT_EQ(viewer.Send("block 30000"), "ok");
    QThread::msleep(300);
  }
  QElapsedTimer ending;
  ending.start();
  GetParam().way.end(viewer);
  if (HasFatalFailure()) return;
  EXPECT_EQ(viewer.WaitForExit(3000), kEndedByTheWatchdog) << viewer.ErrorOutput();
  EXPECT_LT(ending.elapsed(), 3000);
  EXPECT_EQ(viewer.Leftovers(), "");

  std::ifstream in(trace, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  std::size_t at = 0;
  int count = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2, ++count) {
    ASSERT_EQ(text.substr(at, end - at), "line " + std::to_string(count) + " of what the catalogue traced");
  }
  EXPECT_EQ(at, text.size()) << "a line was cut: " << text.substr(at);
  if (GetParam().lines > 0) {
    EXPECT_EQ(count, GetParam().lines);
  } else {
    EXPECT_GT(count, 100);
  }
  std::printf("[trace] %s: %d whole lines, %zu bytes\n", GetParam().name, count, text.size());
}

INSTANTIATE_TEST_SUITE_P(Viewer, TraceFile,
                         ::testing::Values(Trace{"SixtyLinesThenTerminated", 60, kTerminated, "block"},
                                           Trace{"FiveHundredLinesThenEscape", 500, kEscape, "block"},
                                           Trace{"TracingOnThenTerminated", 0, kTerminated, "holdonexit"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A storm of SIGTERM while the window's thread is held: the watchdog still ends the viewer in
// time, with the status of an end it forced.
TEST(SignalStorm, EndsTheViewerWithinThreeSeconds) {
  DrivenViewer viewer("signal-storm");
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("wait 300"), "ok");
  ASSERT_EQ(viewer.Send("block 30000"), "ok");
  QThread::msleep(300);
  const pid_t pid = pid_t(viewer.Process().processId());
  std::atomic<bool> storming{true};
  const auto storm = [pid, &storming] {
    while (storming && kill(pid, SIGTERM) == 0) {
    }
  };
  QElapsedTimer ending;
  ending.start();
  std::thread first(storm), second(storm);
  const int status = viewer.WaitForExit(3000);
  storming = false;
  first.join();
  second.join();
  EXPECT_EQ(status, kEndedByTheWatchdog) << viewer.ErrorOutput();
  EXPECT_LT(ending.elapsed(), 3000);
  EXPECT_EQ(viewer.Leftovers(), "");
}

}  // namespace
}  // namespace catalogo::test
