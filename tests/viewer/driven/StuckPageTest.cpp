// A catalogue file of a page or a PDF on a medium that stalls (its opening, its checks or its
// first read take seconds): the window answers within a second all along, GO2HTML and the PDF
// control's loadfile return at once, and SIGTERM or a real Esc end the viewer within 3 s with its
// temporary folder removed.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/viewer/driven/DrivenViewer.h"

namespace catalogo::test {
namespace {

struct Stall {
  const char* name;
  const char* slowFile;  // under files/, the file whose medium stalls
  const char* command;   // "GO2HTML" (iURL files/<shown>) or "PDF" (adjunto files\<shown>)
  const char* shown;
  int openMs, readMs, checkMs;  // the shim's waits: each opening, the first read, each look
};

const Stall kStalls[] = {
    {"PictureOpen", "slow.gif", "GO2HTML", "picture.htm", 20000, 0, 0},
    {"XhrTargetOpen", "slow.txt", "GO2HTML", "xhr.htm", 20000, 0, 0},
    {"PageOpen", "slow.htm", "GO2HTML", "slow.htm", 20000, 0, 0},
    {"PageFirstRead", "slow.htm", "GO2HTML", "slow.htm", 0, 30000, 0},
    {"PdfFirstRead", "slow.pdf", "PDF", "slow.pdf", 0, 30000, 0},
    {"PdfChecks", "slow.pdf", "PDF", "slow.pdf", 0, 0, 3000},
};

struct Row {
  Stall stall;
  bool escape;  // a real Esc 3 s into the stall; else SIGTERM once the window answered for 8 s
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.stall.name << (row.escape ? " then Esc" : " then SIGTERM"); }

QProcessEnvironment Shim(const Stall& stall) {
  QProcessEnvironment env;
  env.insert("LD_PRELOAD", SLOW_FIRST_READ);
  env.insert("SLOW_FIRST_READ", stall.slowFile);
  env.insert("SLOW_FIRST_READ_MS", QString::number(stall.readMs));
  env.insert("SLOW_OPEN_MS", QString::number(stall.openMs));
  env.insert("SLOW_CHECK_MS", QString::number(stall.checkMs));
  return env;
}

class StuckPage : public ::testing::TestWithParam<Row> {};

TEST_P(StuckPage, NeverHoldsTheWindowNorItsEnd) {
  const Stall& stall = GetParam().stall;
  DrivenViewer viewer(std::string("stuck-page-") + stall.name + (GetParam().escape ? "-esc" : "-term"));
  const fs::path files = viewer.folder() / "files";
  WriteBytes(files / "slow.gif", GifBytes());
  WriteBytes(files / "slow.txt", "text");
  WriteBytes(files / "slow.htm", "<html><title>Slow</title><body>Slow</body></html>");
  WriteBytes(files / "picture.htm", "<html><body><img src='slow.gif'></body></html>");
  WriteBytes(files / "xhr.htm",
             "<html><body><script>var x = new XMLHttpRequest(); x.open('GET', 'slow.txt'); x.send();</script></body></html>");
  WriteBytes(files / "slow.pdf", PdfBytes());
  WriteBytes(files / "start.htm", "<html><body>Start</body></html>");
  ASSERT_TRUE(viewer.Start(Shim(stall)));
  ASSERT_EQ(viewer.Send("wait 10"), "ok");
  if (std::string(stall.command) == "GO2HTML") {
    ASSERT_TRUE(ShowPage(viewer, "start.htm"));
  }
  QElapsedTimer asking;
  asking.start();
  if (std::string(stall.command) == "PDF") {
    ASSERT_EQ(viewer.Send(std::string("set adjunto files\\") + stall.shown), "ok");
  } else {
    ASSERT_EQ(viewer.Send(std::string("set iURL files/") + stall.shown), "ok");
  }
  ASSERT_EQ(viewer.Send(std::string("fire Tarpo_Run ") + stall.command, 5000), "ok");
  EXPECT_LT(asking.elapsed(), 1000);
  EXPECT_LT(SlowestAnswer(viewer, GetParam().escape ? 3000 : 8000), 1000);
  QElapsedTimer ending;
  ending.start();
  if (GetParam().escape) {
    ASSERT_TRUE(viewer.XClick(1, 790, 590));  // on the movie, beside the control
    ASSERT_TRUE(DrivenViewer::XKey("Escape"));
  } else {
    kill(pid_t(viewer.Process().processId()), SIGTERM);
  }
  EXPECT_EQ(viewer.WaitForExit(3000), 0) << viewer.ErrorOutput();
  EXPECT_LT(ending.elapsed(), 3000);
  EXPECT_EQ(viewer.Leftovers(), "");
}

std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (const Stall& stall : kStalls) {
    rows.push_back({stall, false});
    rows.push_back({stall, true});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Viewer, StuckPage, ::testing::ValuesIn(Rows()), [](const auto& info) {
  return std::string(info.param.stall.name) + (info.param.escape ? "ThenEscape" : "ThenTerminated");
});

}  // namespace
}  // namespace catalogo::test
