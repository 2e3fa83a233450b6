// The catalogue's files/ on a real medium that stops answering: a FUSE file system that never
// answers a file's opening, its looks, its first read or a read mid-file. Whatever control
// opens that file (a page, a picture or an XHR target of a page, the PDF control, the media
// player), the window answers within a second while the request is held, and once the end is
// asked (SIGTERM, SIGHUP, a real Esc, the close box, the movie's quit) the window and the
// temporary folder are gone within 3 s. The process ends then too, unless the kernel keeps one
// of its threads in the held request: then it ends once the medium goes.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>

#include "tests/viewer/driven/DrivenViewer.h"
#include "tests/viewer/driven/StallingMount.h"
#include "tests/viewer/driven/WaysToEnd.h"
// Xlib's macros after the toolkit's headers.
#include "tests/viewer/driven/XWindows.h"

namespace catalogo::test {
namespace {

struct Control {
  const char* name;
  const char* file;   // under files/, the file whose request is held
  const char* point;  // where: "open", "getattr", "read" or "read@<bytes>"
  std::function<void(DrivenViewer&)> open;  // asks the control to open it
  // What the control shows once the request is held, checked before the window is timed.
  std::function<void(DrivenViewer&)> held = [](DrivenViewer&) {};
};

void Go2Html(DrivenViewer& v, const std::string& page) {
  ASSERT_TRUE(ShowPage(v, "start.htm"));
  ASSERT_EQ(v.Send("set iURL files/" + page), "ok");
  ASSERT_EQ(v.Send("fire Tarpo_Run GO2HTML", 1000), "ok");
}

void Pdf(DrivenViewer& v) {
  ASSERT_EQ(v.Send("set adjunto files\\slow.pdf"), "ok");
  ASSERT_EQ(v.Send("fire Tarpo_Run PDF", 1000), "ok");
}

const Control kPageOpen{"PageOpen", "slow.htm", "open", [](DrivenViewer& v) { Go2Html(v, "slow.htm"); }};
const Control kPageFirstRead{"PageFirstRead", "slow.htm", "read", [](DrivenViewer& v) { Go2Html(v, "slow.htm"); }};
const Control kPictureOpen{"PictureOpen", "slow.gif", "open", [](DrivenViewer& v) { Go2Html(v, "picture.htm"); }};
const Control kXhrTargetOpen{"XhrTargetOpen", "slow.txt", "open", [](DrivenViewer& v) { Go2Html(v, "xhr.htm"); }};
const Control kPdfFirstRead{"PdfFirstRead", "slow.pdf", "read", Pdf};
const Control kPdfLooks{"PdfLooks", "slow.pdf", "getattr", Pdf};
const Control kMediaOpen{"MediaOpen", "stuck.wav", "open", [](DrivenViewer& v) { OpenAttachment(v, "stuck.wav"); }};
const Control kMediaFirstRead{"MediaFirstRead", "stuck.wav", "read", [](DrivenViewer& v) { OpenAttachment(v, "stuck.wav"); }};
// A sound of 8 s (1.5 MB) whose reads of the 64 KiB from its byte 1 MiB are never answered (its
// header and its end, which the back end reads as it opens, read as usual): it plays, then waits
// for the medium once what was read ahead is played.
const Control kMediaMidFile{"MediaMidFile", "long.wav", "read@1048576-1114112", [](DrivenViewer& v) { OpenAttachment(v, "long.wav"); },
                            [](DrivenViewer& v) {
                              std::vector<std::string> seen{MediaPlayerState(v)};
                              QElapsedTimer timer;
                              timer.start();
                              while (!(seen.size() >= 2 && seen.back() == "= 3 0" && seen[seen.size() - 2] == "= 2 0") &&
                                     timer.elapsed() < 10000) {
                                v.Send("wait 50");
                                if (const std::string now = MediaPlayerState(v); now != seen.back()) seen.push_back(now);
                              }
                              std::string states;
                              for (const std::string& state : seen) states += state + "; ";
                              EXPECT_EQ(seen.back(), "= 3 0") << states;
                              EXPECT_EQ(v.Send("labels"), "= Waiting for long.wav...") << states;
                            }};

struct Row {
  Control control;
  WayToEnd way;
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.control.name << "Then" << row.way.name; }

// The catalogue's files, on the medium's source folder.
void WriteFiles(const fs::path& files) {
  WriteBytes(files / "start.htm", "<html><body>Start</body></html>");
  WriteBytes(files / "slow.htm", "<html><title>Slow</title><body>Slow</body></html>");
  WriteBytes(files / "slow.gif", GifBytes());
  WriteBytes(files / "picture.htm", "<html><body><img src='slow.gif'></body></html>");
  WriteBytes(files / "slow.txt", "text");
  WriteBytes(files / "xhr.htm",
             "<html><body><script>var x = new XMLHttpRequest(); x.open('GET', 'slow.txt'); x.send();</script></body></html>");
  WriteBytes(files / "slow.pdf", PdfBytes());
  WriteBytes(files / "stuck.wav", WavBytes());
  WriteBytes(files / "long.wav", WavBytes(192000, 8.0));
}

bool FolderEmpty(const fs::path& folder) {
  std::error_code error;
  return fs::directory_iterator(folder, error) == fs::directory_iterator() && !error;
}

// The state of a task or process of /proc ('R', 'S', 'D', 'Z'...; '?' when it is gone).
char State(const fs::path& task) {
  std::ifstream stat(task / "stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t name = line.rfind(')');
  return name != std::string::npos && name + 2 < line.size() ? line[name + 2] : '?';
}

// The threads of a process that has not ended: "<task> <state> <where it waits>" each; the
// first is the process's own (Z once it called its exit).
std::string Threads(long pid) {
  std::string threads;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream wchan(task.path() / "wchan");
    std::string where;
    std::getline(wchan, where);
    threads += task.path().filename().string() + " " + State(task.path()) + " " + where + "; ";
  }
  return threads;
}

class StalledMount : public ::testing::TestWithParam<Row> {};

TEST_P(StalledMount, NeverHoldsTheWindowNorItsEnd) {
  const Control& control = GetParam().control;
  DrivenViewer viewer(std::string("stalled-mount-") + control.name + "-" + GetParam().way.name);
  const fs::path source = viewer.folder().parent_path() / "medium";
  WriteFiles(source);
  StallingMount medium(source, viewer.folder() / "files", {std::string(control.file) + ":" + control.point});
  if (!medium.Problem().empty()) GTEST_SKIP() << medium.Problem();
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("wait 10"), "ok");
  XWindows x;
  ASSERT_TRUE(x.Open());
  const long pid = viewer.Process().processId();

  control.open(viewer);
  if (HasFatalFailure()) return;
  const std::string point = std::string(control.point).substr(0, std::string(control.point).find('@'));
  ASSERT_TRUE(medium.WaitHeld(control.file, point, 20000)) << "the medium was never asked for " << control.file;
  control.held(viewer);
  const qint64 slowest = SlowestAnswer(viewer, 3000);
  EXPECT_LT(slowest, 1000);
  ASSERT_FALSE(x.OfProcess(pid).empty());

  GetParam().way.before(viewer);
  if (HasFatalFailure()) return;
  QElapsedTimer ending;
  ending.start();
  GetParam().way.end(viewer);
  if (HasFatalFailure()) return;
  qint64 windowGone = -1, tmpRemoved = -1, ended = -1;
  while (ending.elapsed() < 3000 && (windowGone < 0 || tmpRemoved < 0 || ended < 0)) {
    if (windowGone < 0 && x.OfProcess(pid).empty()) windowGone = ending.elapsed();
    if (tmpRemoved < 0 && FolderEmpty(viewer.tmp())) tmpRemoved = ending.elapsed();
    if (ended < 0 && viewer.Process().waitForFinished(10)) ended = ending.elapsed();
  }
  EXPECT_GE(windowGone, 0) << "the window was still shown after 3 s";
  EXPECT_GE(tmpRemoved, 0) << "the temporary folder still held:\n" << viewer.Leftovers();
  std::string kept;
  if (ended < 0) {
    // The viewer called its end, but the kernel keeps a thread of it in the held request.
    kept = Threads(pid);
    EXPECT_EQ(State("/proc/" + std::to_string(pid)), 'Z') << "the viewer did not end; its threads: " << kept;
  }
  std::printf("[stalled medium] %s then %s: slowest answer %lld ms, window gone %lld ms, TMP removed %lld ms, %s\n",
              control.name, GetParam().way.name, slowest, windowGone, tmpRemoved,
              ended >= 0 ? ("process ended " + std::to_string(ended) + " ms").c_str()
                         : ("process kept in the kernel by: " + kept).c_str());
  // Once the medium goes, nothing of the viewer stays.
  medium.End();
  if (ended < 0) {
    EXPECT_NE(viewer.WaitForExit(3000), -1) << "the viewer stayed after its medium went";
  }
  EXPECT_EQ(viewer.Process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(viewer.Process().exitCode(), 0) << viewer.ErrorOutput();
  EXPECT_EQ(viewer.Leftovers(), "");
}

INSTANTIATE_TEST_SUITE_P(Viewer, StalledMount,
                         ::testing::Values(Row{kPageOpen, kTerminated}, Row{kPageFirstRead, kEscape},
                                           Row{kPictureOpen, kTerminated}, Row{kXhrTargetOpen, kHangup},
                                           Row{kPdfFirstRead, kTerminated}, Row{kPdfLooks, kCloseBox},
                                           Row{kMediaOpen, kTerminated}, Row{kMediaFirstRead, kTerminated},
                                           Row{kMediaFirstRead, kQuitCommand}, Row{kMediaMidFile, kEscape},
                                           Row{kMediaMidFile, kHangup}),
                         [](const auto& info) { return std::string(info.param.control.name) + "Then" + info.param.way.name; });

}  // namespace
}  // namespace catalogo::test
