// Exits timed to meet a page's late first read: the medium answers the read while the viewer
// ends (its window's thread tearing down, its main function returning, its static objects
// going). Whatever the moment, the viewer ends by itself, never by a signal of a fault.
// The exits are spread over the clean exit's length; EXITS_AT_A_LATE_READ sets how many (a few
// in the test command; 80 by hand).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "tests/viewer/driven/DrivenViewer.h"
#include "tests/viewer/driven/StallingMount.h"

namespace catalogo::test {
namespace {

// The read is answered this long after the medium began to hold it.
constexpr int kReadMs = 1500;

struct Exit {
  bool noMedium = false;  // the stalling file system cannot be mounted here
  qint64 ended = -1;  // ms from SIGTERM to the end
  int signal = 0;     // of a fault that ended it
  int code = -1;
};

// Runs the viewer to a page whose first read the medium answers kReadMs after it began, and
// sends SIGTERM `before` ms before the answer (negative: after it).
Exit ExitMeetingTheRead(int run, int before, std::string& problem) {
  DrivenViewer viewer("late-read-" + std::to_string(run));
  const fs::path source = viewer.folder().parent_path() / "medium";
  WriteBytes(source / "start.htm", "<html><title>Start</title><body>Start</body></html>");
  WriteBytes(source / "late.htm", "<html><title>Late</title><body>Late</body></html>");
  StallingMount medium(source, viewer.folder() / "files", {"late.htm:read/" + std::to_string(kReadMs)});
  if (!medium.Problem().empty()) {
    problem = medium.Problem();
    return Exit{true};
  }
  if (!viewer.Start() || !ShowPage(viewer, "start.htm")) {
    problem = "the viewer did not show its first page";
    return {};
  }
  viewer.Send("set iURL files/late.htm");
  viewer.Send("fire Tarpo_Run GO2HTML");
  QElapsedTimer held;
  if (!medium.WaitHeld("late.htm", "read", 20000)) {
    problem = "the medium was never asked for the page";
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

TEST(LateReadAtExit, TheViewerEndsByItselfWhateverTheMoment) {
  const char* asked = std::getenv("EXITS_AT_A_LATE_READ");
  const int runs = asked != nullptr ? std::max(1, std::atoi(asked)) : 6;
  // The first exit, timed after the read was answered, gives the clean exit's length; the
  // others send SIGTERM from that long before the answer up to the answer itself.
  std::string problem;
  const Exit first = ExitMeetingTheRead(0, -300, problem);
  if (first.noMedium) GTEST_SKIP() << problem;
  ASSERT_EQ(problem, "");
  ASSERT_EQ(first.signal, 0);
  const int span = static_cast<int>(first.ended) + 100;
  int bySignal = 0;
  for (int run = 1; run < runs; ++run) {
    const int before = runs > 2 ? span - span * (run - 1) / (runs - 2) : 0;
    const Exit exit = ExitMeetingTheRead(run, before, problem);
    EXPECT_EQ(problem, "") << "run " << run;
    problem.clear();
    if (exit.signal != 0) ++bySignal;
    std::printf("[late read at exit] SIGTERM %d ms before the read came: ended in %lld ms, %s\n", before, exit.ended,
                exit.signal != 0 ? "by a fault's signal" : ("code " + std::to_string(exit.code)).c_str());
  }
  std::printf("[late read at exit] %d exits (the first after the read), clean exit %lld ms: %d by a signal\n", runs,
              first.ended, bySignal);
  EXPECT_EQ(bySignal, 0);
}

}  // namespace
}  // namespace catalogo::test
