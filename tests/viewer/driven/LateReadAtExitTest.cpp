// Exits timed to meet a late first read of a catalogue file, by each control that reads one (a
// page, the PDF viewer, the media player): the medium answers the read while the viewer ends
// (its window's thread tearing down, its main function returning, its static objects going).
// Whatever the moment, the viewer ends by itself, never by a signal of a fault. The exits are
// spread over the clean exit's length; EXITS_AT_A_LATE_READ sets how many for each control (a
// few in the test command; 80 by hand).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "tests/viewer/driven/DrivenViewer.h"
#include "tests/viewer/driven/StallingMount.h"

namespace catalogo::test {
namespace {

// The read is answered this long after the medium began to hold it.
constexpr int kReadMs = 1500;

struct Control {
  const char* name;
  const char* file;  // under files/, whose first read comes late
  std::function<bool(DrivenViewer&)> open;
};

const Control kControls[] = {
    {"Page", "late.htm",
     [](DrivenViewer& v) {
       return ShowPage(v, "start.htm") && v.Send("set iURL files/late.htm") == "ok" && v.Send("fire Tarpo_Run GO2HTML") == "ok";
     }},
    {"Pdf", "late.pdf",
     [](DrivenViewer& v) { return v.Send("set adjunto files\\late.pdf") == "ok" && v.Send("fire Tarpo_Run PDF") == "ok"; }},
    {"Media", "late.wav",
     [](DrivenViewer& v) { return v.Send("set adjunto files\\late.wav") == "ok" && v.Send("fire Tarpo_Run OPENFILE") == "ok"; }},
};

void PrintTo(const Control& control, std::ostream* out) { *out << control.name; }

struct Exit {
  bool noMedium = false;  // the stalling file system cannot be mounted here
  qint64 ended = -1;  // ms from SIGTERM to the end
  int signal = 0;     // of a fault that ended it
  int code = -1;
};

// Runs the viewer to a control opening a file whose first read the medium answers kReadMs
// after it began, and sends SIGTERM `before` ms before the answer (negative: after it).
Exit ExitMeetingTheRead(const Control& control, int run, int before, std::string& problem) {
  DrivenViewer viewer(std::string("late-read-") + control.name + "-" + std::to_string(run));
  const fs::path source = viewer.folder().parent_path() / "medium";
  WriteBytes(source / "start.htm", "<html><title>Start</title><body>Start</body></html>");
  WriteBytes(source / "late.htm", "<html><title>Late</title><body>Late</body></html>");
  WriteBytes(source / "late.pdf", PdfBytes());
  WriteBytes(source / "late.wav", WavBytes());
  StallingMount medium(source, viewer.folder() / "files", {std::string(control.file) + ":read/" + std::to_string(kReadMs)});
  if (!medium.Problem().empty()) {
    problem = medium.Problem();
    return Exit{true};
  }
  if (!viewer.Start() || viewer.Send("wait 10") != "ok" || !control.open(viewer)) {
    problem = "the viewer did not open the file";
    return {};
  }
  QElapsedTimer held;
  if (!medium.WaitHeld(control.file, "read", 20000)) {
    problem = "the medium was never asked for the file";
    return {};
  }
  held.start();
  while (held.elapsed() < kReadMs - before) QThread::usleep(200);
  QElapsedTimer ending;
  ending.start();
  kill(pid_t(viewer.Process().processId()), SIGTERM);
  Exit exit;
  if (!viewer.Process().waitForFinished(10000)) {
    problem = "the viewer did not end";
    return exit;
  }
  exit.ended = ending.elapsed();
  if (viewer.Process().exitStatus() == QProcess::CrashExit) {
    // QProcess does not say which signal: the shell's convention is not there either, so the
    // fault is told as a crash.
    exit.signal = -1;
  }
  exit.code = viewer.Process().exitCode();
  if (!viewer.Leftovers().empty()) problem = "the temporary folder was kept:\n" + viewer.Leftovers();
  return exit;
}

class LateReadAtExit : public ::testing::TestWithParam<Control> {};

TEST_P(LateReadAtExit, TheViewerEndsByItselfWhateverTheMoment) {
  const Control& control = GetParam();
  const char* asked = std::getenv("EXITS_AT_A_LATE_READ");
  const int runs = asked != nullptr ? std::max(1, std::atoi(asked)) : 5;
  // The first exit, timed after the read was answered, gives the clean exit's length; the
  // others send SIGTERM from that long before the answer up to the answer itself.
  std::string problem;
  const Exit first = ExitMeetingTheRead(control, 0, -300, problem);
  if (first.noMedium) GTEST_SKIP() << problem;
  ASSERT_EQ(problem, "");
  ASSERT_EQ(first.signal, 0);
  const int span = static_cast<int>(first.ended) + 100;
  int bySignal = 0;
  for (int run = 1; run < runs; ++run) {
    const int before = runs > 2 ? span - span * (run - 1) / (runs - 2) : 0;
    const Exit exit = ExitMeetingTheRead(control, run, before, problem);
    EXPECT_EQ(problem, "") << "run " << run;
    problem.clear();
    if (exit.signal != 0) ++bySignal;
    std::printf("[late read at exit] %s: SIGTERM %d ms before the read came: ended in %lld ms, %s\n", control.name, before, exit.ended,
                exit.signal != 0 ? "by a fault's signal" : ("code " + std::to_string(exit.code)).c_str());
  }
  std::printf("[late read at exit] %s: %d exits (the first after the read), clean exit %lld ms: %d by a signal\n",
              control.name, runs, first.ended, bySignal);
  EXPECT_EQ(bySignal, 0);
}

INSTANTIATE_TEST_SUITE_P(Viewer, LateReadAtExit, ::testing::ValuesIn(kControls),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace catalogo::test
