// A PDF document whose file the medium never gives (its opening, its looks, its first read, or a
// read of its page's drawing mid-file): the viewer's PDF control says what it waits for, the
// window answers, and a healthy document loaded next into the same control opens at once (the
// PDF library, which one lock guards, is never held by the stuck file). The viewer ends within
// 3 s of SIGTERM.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>

#include "tests/viewer/PdfFiles.h"
#include "tests/viewer/driven/DrivenViewer.h"
#include "tests/viewer/driven/StallingMount.h"

namespace catalogo::test {
namespace {

struct Row {
  const char* name;
  const char* point;  // where the stuck document's requests are held ("mid": its page's drawing)
  bool healthyAside;  // the healthy document outside the stalled medium (which the kernel holds back)
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class StuckPdf : public ::testing::TestWithParam<Row> {};

TEST_P(StuckPdf, NeverHoldsAnotherDocument) {
  const Row& row = GetParam();
  DrivenViewer viewer(std::string("stuck-pdf-") + row.name);
  const fs::path source = viewer.folder().parent_path() / "medium";
  const long long drawing = WriteDocumentWithDrawingMidFile(source / "stuck.pdf");
  WriteBytes((row.healthyAside ? viewer.folder() : source) / "healthy.pdf", PdfBytes());
  const std::string point = std::string(row.point) == "mid"
                                ? "read@" + std::to_string(drawing) + "-" + std::to_string(drawing + 16)
                                : std::string(row.point);
  StallingMount medium(source, viewer.folder() / "files", {"stuck.pdf:" + point});
  if (!medium.Problem().empty()) GTEST_SKIP() << medium.Problem();
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("wait 10"), "ok");

  ASSERT_EQ(viewer.Send("set adjunto files\\stuck.pdf"), "ok");
  ASSERT_EQ(viewer.Send("fire Tarpo_Run PDF", 1000), "ok");
  ASSERT_TRUE(medium.WaitHeld("stuck.pdf", point.substr(0, point.find('@')), 20000)) << "the medium was never asked";
  EXPECT_LT(SlowestAnswer(viewer, 1500), 1000);
  EXPECT_TRUE(WaitUntil(viewer, [&] { return viewer.Send("labels") == "= Waiting for stuck.pdf..."; }, 3000))
      << viewer.Send("labels");

  QElapsedTimer opened;
  opened.start();
  ASSERT_EQ(viewer.Send(std::string("set adjunto ") + (row.healthyAside ? "" : "files\\") + "healthy.pdf"), "ok");
  ASSERT_EQ(viewer.Send("fire Tarpo_Run PDF", 1000), "ok");
  EXPECT_TRUE(WaitUntil(
      viewer, [&] { return Eval(viewer, "player.activex.pageCount") == "= 1" && Eval(viewer, "player.activex.src").find("healthy.pdf") != std::string::npos; },
      5000))
      << Eval(viewer, "player.activex.src") << " " << viewer.Send("labels");
  std::printf("[stuck pdf] %s: the healthy document opened in %lld ms\n", row.name, opened.elapsed());
  EXPECT_TRUE(WaitUntil(viewer, [&] { return viewer.Send("labels") == "="; }, 1000)) << viewer.Send("labels");

  EndWhileHeld(viewer, &medium);
}

// A document of 200 MB opens in the installed viewer without its file read whole (nor held in
// memory), and a 2 GB hole named .pdf is refused without being read.
TEST(LargePdf, OpensAndIsRefusedWithoutBeingReadWhole) {
  DrivenViewer viewer("large-pdf");
  WriteDocumentWithDrawingMidFile(viewer.folder() / "files" / "large.pdf", 100LL << 20);
  std::ofstream(viewer.folder() / "files" / "hole.pdf", std::ios::binary).seekp((2LL << 30) - 1) << '\0';
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("wait 10"), "ok");
  const qint64 pid = viewer.Process().processId();
  std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";  // the peak starts again from now
  const long long read = ProcNumber(pid, "io", "rchar:"), resident = ProcNumber(pid, "status", "VmRSS:");
  QElapsedTimer opening;
  opening.start();
  ASSERT_EQ(viewer.Send("set adjunto files\\large.pdf"), "ok");
  ASSERT_EQ(viewer.Send("fire Tarpo_Run PDF", 1000), "ok");
  EXPECT_TRUE(WaitUntil(viewer, [&] { return Eval(viewer, "player.activex.pageCount") == "= 1"; }, 5000))
      << viewer.Send("labels");
  const long long ms = opening.elapsed();
  viewer.Send("wait 500");  // its page drawn
  const long long readMB = (ProcNumber(pid, "io", "rchar:") - read) >> 20;
  const long long moreMB = (ProcNumber(pid, "status", "VmHWM:") - resident) >> 10;
  std::printf("[large pdf] 200 MB document open in %lld ms, %lld MB read, at most %lld MB more memory\n", ms, readMB, moreMB);
  EXPECT_LT(readMB, 50);
  EXPECT_LT(moreMB, 150);

  const long long before = ProcNumber(pid, "io", "rchar:");
  ASSERT_EQ(viewer.Send("set adjunto files\\hole.pdf"), "ok");
  ASSERT_EQ(viewer.Send("fire Tarpo_Run PDF", 1000), "ok");
  EXPECT_TRUE(WaitUntil(
      viewer, [&] { return viewer.Send("labels") == "= This is not a PDF document, or it is damaged. hole.pdf"; }, 10000))
      << viewer.Send("labels");
  EXPECT_LT((ProcNumber(pid, "io", "rchar:") - before) >> 20, 50);
  EXPECT_EQ(Eval(viewer, "player.activex.pageCount"), "= 1");
}

INSTANTIATE_TEST_SUITE_P(Viewer, StuckPdf,
                         ::testing::Values(Row{"OpenOnTheSameMedium", "open", false}, Row{"Looks", "getattr", true},
                                           Row{"FirstRead", "read", true}, Row{"MidFile", "mid", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace catalogo::test
