// Files on a medium that never answers, asked for again and again, and PDF documents on a medium
// that answers each read late: one file holds at most one thread of the viewer, whatever control
// asks for it, however often and however its path is spelled, the wait is told, and the
// catalogue's other files (a page, a PDF document) still show within a second. A document larger
// than the PDF control's cache, on a medium slower still, costs no processor time while it waits,
// and SIGTERM ends the viewer cleanly meanwhile; a page larger than that cache is drawn from a
// medium of a CD drive's speed. A document cut while it is shown is told as unreadable.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdint>
#include <filesystem>

#include "tests/viewer/PdfFiles.h"
#include "tests/viewer/driven/DrivenViewer.h"
#include "tests/viewer/driven/StallingMount.h"

namespace catalogo::test {
namespace {

constexpr int kLoads = 300;
// Each read (of 64 KiB) of a medium of a CD drive's speed waits this long: about 5 MB a second.
constexpr int kCdReadMs = 12;

// Runs a script expression statement in the catalogue's runtime.
void Script(DrivenViewer& viewer, const std::string& statement) {
  ASSERT_EQ(viewer.Send("fire Tarpo_Eval " + statement), "ok");
}

// Milliseconds until `shown` holds (asked every 10 ms of the viewer's own waiting); -1 when it
// did not within `milliseconds`.
long long TimeUntil(DrivenViewer& viewer, const std::function<bool()>& shown, int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!shown()) {
    if (timer.elapsed() > milliseconds) return -1;
    viewer.Send("wait 10");
  }
  return timer.elapsed();
}

struct Row {
  const char* name;
  const char* file;     // under files/, on the medium
  const char* point;    // where its requests are held ("mid": a PDF's page drawing, mid-file)
  const char* command;  // the catalogue's command that shows it: PDF, OPENFILE or GO2HTML
  const char* told;     // what the control shows while it waits
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class StuckFileAskedOften : public ::testing::TestWithParam<Row> {};

// The `i`th of 30 spellings of the path of `file` under files/ (for a script's string: a "\"
// written twice), from the catalogue folder `folder`.
std::string Spelling(int i, const std::string& folder, const std::string& file) {
  auto times = [i](const std::string& part) {
    std::string parts;
    for (int k = 0; k <= i / 6; ++k) parts += part;
    return parts;
  };
  switch (i % 6) {
    case 0: return "files/" + times("./") + file;
    case 1: return times("./") + "files/" + file;
    case 2: return "files/" + times("/") + file;
    case 3: return "files/" + times("../files/") + file;
    case 4: return folder + times("/.") + "//files/" + file;
    default: return "files\\\\" + times(".\\\\") + file;
  }
}

// Asks the row's control for its stuck file 300 times, by one name or (`spelled`) by 30 spellings
// of its path and one link among the catalogue's files that leads to its folder (a name of its
// own): the file holds one thread (the link one more), its wait is told, and a page and a PDF
// document beside it show within a second.
void AskOften(const Row& row, bool spelled) {
  DrivenViewer viewer(std::string(spelled ? "spelled-" : "asked-often-") + row.name);
  const fs::path source = viewer.folder().parent_path() / "medium";
  std::string point = row.point;
  if (point == "mid") {
    const long long drawing = WriteDocumentWithDrawingMidFile(source / "stuck.pdf");
    point = "read@" + std::to_string(drawing) + "-" + std::to_string(drawing + 16);
  } else {
    WriteBytes(source / "stuck.pdf", PdfBytes());
  }
  WriteBytes(source / "stuck.wav", WavBytes());
  WriteBytes(source / "stuck.htm", "<html><title>Stuck</title><body>Stuck</body></html>");
  WriteBytes(viewer.folder() / "start.htm", "<html><title>Start</title><body>Start</body></html>");
  WriteBytes(viewer.folder() / "healthy.htm", "<html><title>Healthy</title><body>Healthy</body></html>");
  WriteBytes(viewer.folder() / "healthy.pdf", PdfBytes());
  WriteBytes(viewer.folder() / "healthy.wav", WavBytes());
  StallingMount medium(source, viewer.folder() / "files", {std::string(row.file) + ":" + point});
  if (!medium.Problem().empty()) GTEST_SKIP() << medium.Problem();
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("wait 10"), "ok");
  const qint64 pid = viewer.Process().processId();
  auto title = [&] { return Eval(viewer, "ie.activex.LocationName"); };
  ASSERT_EQ(viewer.Send("set iURL start.htm"), "ok");
  ASSERT_EQ(viewer.Send("fire Tarpo_Run GO2HTML"), "ok");
  ASSERT_TRUE(WaitUntil(viewer, [&] { return title() == "= Start"; }, 30000)) << title();
  // A PDF control has shown a document once (the PDF library is loaded), and the row's control a
  // healthy file.
  Script(viewer, "var first = createControl('PDF.PdfCtrl.5', 0, 0, 300, 300); first.activex.loadfile('healthy.pdf');");
  ASSERT_TRUE(WaitUntil(viewer, [&] { return Eval(viewer, "first.activex.pageCount") == "= 1"; }, 10000));
  Script(viewer, "first.destroy();");
  const std::string command = row.command;
  if (command == "PDF") {
    ASSERT_EQ(viewer.Send("set adjunto healthy.pdf"), "ok");
    ASSERT_EQ(viewer.Send("fire Tarpo_Run PDF"), "ok");
    ASSERT_TRUE(WaitUntil(viewer, [&] { return Eval(viewer, "player.activex.pageCount") == "= 1"; }, 10000));
  } else if (command == "OPENFILE") {
    ASSERT_EQ(viewer.Send("set adjunto healthy.wav"), "ok");
    ASSERT_EQ(viewer.Send("fire Tarpo_Run OPENFILE"), "ok");
    ASSERT_TRUE(WaitUntil(viewer, [&] { return Eval(viewer, "player.activex.Duration") == "= 0.5"; }, 10000));
  }
  viewer.Send("wait 500");

  const long long before = ThreadsOf(pid);
  ASSERT_EQ(viewer.Send(std::string(row.command) == "GO2HTML" ? "set iURL files/stuck.htm" : std::string("set adjunto files\\") + row.file),
            "ok");
  const std::string load = command == "PDF" ? "player.activex.loadfile" : command == "OPENFILE" ? "player.activex.Open" : "ie.activex.Navigate2";
  if (spelled) fs::create_directory_symlink("files", viewer.folder() / "alias");
  for (int i = 0; i < kLoads; ++i) {
    if (!spelled) {
      ASSERT_EQ(viewer.Send(std::string("fire Tarpo_Run ") + row.command, 5000), "ok") << "load " << i;
    } else {
      const std::string name = i % 31 == 30 ? std::string("alias/") + row.file : Spelling(i % 31, viewer.folder().string(), row.file);
      Script(viewer, load + "('" + name + "');");
    }
    viewer.Send("wait 20");
  }
  ASSERT_TRUE(medium.WaitHeld(row.file, point.substr(0, point.find('@')), 10000)) << "the medium was never asked";
  viewer.Send("wait 1000");
  const long long after = ThreadsOf(pid);
  std::printf("[asked often] %s%s: %d loads, threads %lld -> %lld\n", row.name, spelled ? " (spelled)" : "", kLoads, before, after);
  EXPECT_LE(after - before, spelled ? 2 : 1);
  EXPECT_TRUE(WaitUntil(viewer, [&] { return viewer.Send("labels").find(row.told) != std::string::npos; }, 3000))
      << viewer.Send("labels");

  ASSERT_EQ(viewer.Send("set iURL healthy.htm"), "ok");
  ASSERT_EQ(viewer.Send("fire Tarpo_Run GO2HTML"), "ok");
  const long long page = TimeUntil(viewer, [&] { return title() == "= Healthy"; }, 10000);
  Script(viewer, "var other = createControl('PDF.PdfCtrl.5', 0, 300, 300, 600); other.activex.loadfile('healthy.pdf');");
  const long long pdf = TimeUntil(viewer, [&] { return Eval(viewer, "other.activex.pageCount") == "= 1"; }, 10000);
  std::printf("[asked often] %s: healthy page shown in %lld ms, healthy PDF in %lld ms\n", row.name, page, pdf);
  EXPECT_TRUE(page >= 0 && page < 1000) << title();
  EXPECT_TRUE(pdf >= 0 && pdf < 1000);
  EndWhileHeld(viewer, &medium);
}

TEST_P(StuckFileAskedOften, HoldsOneThreadAndNothingElse) { AskOften(GetParam(), false); }
TEST_P(StuckFileAskedOften, UnderEverySpellingHoldsOneThread) { AskOften(GetParam(), true); }

INSTANTIATE_TEST_SUITE_P(Viewer, StuckFileAskedOften,
                         ::testing::Values(Row{"PdfOpen", "stuck.pdf", "open", "PDF", "Waiting for stuck.pdf..."},
                                           Row{"PdfLooks", "stuck.pdf", "getattr", "PDF", "Waiting for stuck.pdf..."},
                                           Row{"PdfFirstRead", "stuck.pdf", "read", "PDF", "Waiting for stuck.pdf..."},
                                           Row{"MediaOpen", "stuck.wav", "open", "OPENFILE", "Opening stuck.wav..."},
                                           Row{"PageOpen", "stuck.htm", "open", "GO2HTML", "Waiting for stuck.htm..."}),
                         [](const auto& info) { return std::string(info.param.name); });
// The rest of the class, tried on demand (--gtest_also_run_disabled_tests).
INSTANTIATE_TEST_SUITE_P(DISABLED_WholeClass, StuckFileAskedOften,
                         ::testing::Values(Row{"PdfMidFile", "stuck.pdf", "mid", "PDF", "Waiting for stuck.pdf..."},
                                           Row{"MediaLooks", "stuck.wav", "getattr", "OPENFILE", "Opening stuck.wav..."},
                                           Row{"MediaFirstRead", "stuck.wav", "read", "OPENFILE", "Opening stuck.wav..."},
                                           Row{"PageLooks", "stuck.htm", "getattr", "GO2HTML", "Waiting for stuck.htm..."},
                                           Row{"PageFirstRead", "stuck.htm", "read", "GO2HTML", "Waiting for stuck.htm..."}),
                         [](const auto& info) { return std::string(info.param.name); });

// A document on a medium that answers each read 1.5 s late is read in one PDF control while
// another control shows a healthy document from the disk: its page is drawn within a second each
// time it is asked for (the library, which one lock guards for every document, is never held for
// the slow medium), and the slow document still opens.
TEST(SlowPdf, AHealthyDocumentBesideShowsItsPageWithinASecond) {
  DrivenViewer viewer("slow-pdf-beside");
  const fs::path source = viewer.folder().parent_path() / "medium";
  WriteDocumentWithDrawingMidFile(source / "slow.pdf");
  WriteDocumentWithDrawingMidFile(viewer.folder() / "healthy.pdf", 0);
  WriteBytes(viewer.folder() / "blank.pdf", PdfBytes());
  StallingMount medium(source, viewer.folder() / "files", {"slow.pdf:read/1500"});
  if (!medium.Problem().empty()) GTEST_SKIP() << medium.Problem();
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("wait 10"), "ok");
  Script(viewer, "var a = createControl('PDF.PdfCtrl.5', 0, 0, 390, 500); var b = createControl('PDF.PdfCtrl.5', 400, 0, 790, 500);");
  Script(viewer, "b.activex.loadfile('blank.pdf');");
  ASSERT_TRUE(WaitUntil(viewer, [&] { return Eval(viewer, "b.activex.pageCount") == "= 1"; }, 10000));
  Script(viewer, "a.activex.loadfile('files\\\\slow.pdf');");
  ASSERT_TRUE(medium.WaitHeld("slow.pdf", "read", 10000));
  // The middle of the healthy page, fitted to the width of its control: blue once drawn.
  auto blue = [&] { return viewer.Send("pixel 590 190") == "= #0000ff"; };
  long long slowest = 0;
  for (int i = 0; i < 3; ++i) {
    Script(viewer, "b.activex.loadfile('blank.pdf');");
    ASSERT_TRUE(WaitUntil(viewer, [&] { return !blue() && Eval(viewer, "b.activex.src") == "= blank.pdf"; }, 10000));
    viewer.Send("wait 700");
    Script(viewer, "b.activex.loadfile('healthy.pdf');");
    const long long shown = TimeUntil(viewer, blue, 20000);
    std::printf("[slow pdf] beside a document read at 1.5 s a read: the healthy page drawn in %lld ms\n", shown);
    slowest = shown < 0 ? 20000 : std::max(slowest, shown);
  }
  EXPECT_LT(slowest, 1000);
  // The slow medium still gets there.
  EXPECT_TRUE(WaitUntil(viewer, [&] { return Eval(viewer, "a.activex.pageCount") == "= 1"; }, 60000));
  EndWhileHeld(viewer, &medium);
}

// A one-page document drawing a picture of 12 MB, more than the PDF control's cache holds, on a
// medium that gives about 5 MB a second (a CD drive): its page is drawn within 40 s.
TEST(SlowPdf, APageLargerThanTheCacheIsDrawnFromACdSpeedMedium) {
  DrivenViewer viewer("slow-pdf-large-page");
  const fs::path source = viewer.folder().parent_path() / "medium";
  WriteDocumentWithPicture(source / "picture.pdf", 2000);
  StallingMount medium(source, viewer.folder() / "files", {"picture.pdf:read/" + std::to_string(kCdReadMs), "picture.pdf:uncached"});
  if (!medium.Problem().empty()) GTEST_SKIP() << medium.Problem();
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("wait 10"), "ok");
  Script(viewer, "var a = createControl('PDF.PdfCtrl.5', 0, 0, 390, 500); a.activex.loadfile('files\\\\picture.pdf');");
  // The middle of the page, fitted to the width of its control: black once drawn.
  const long long drawn = TimeUntil(viewer, [&] { return viewer.Send("pixel 190 190") == "= #000000"; }, 40000);
  std::printf("[slow pdf] a page of 12 MB at about 5 MB/s: drawn in %lld ms\n", drawn);
  EXPECT_GE(drawn, 0) << Eval(viewer, "a.activex.pageCount") << " " << viewer.Send("labels");
  EndWhileHeld(viewer, &medium);
}

// A document of 3,000 pages (34 MB), each page's drawing 450 small squares: its pages lie all
// over the file, more than the PDF control's cache holds.
void WriteDocumentOfManyPages(const fs::path& path) {
  fs::create_directories(path.parent_path());
  PdfFileWriter pdf(path);
  constexpr int kPages = 3000;
  pdf.Object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int page = 0; page < kPages; ++page) kids += std::to_string(3 + 2 * page) + " 0 R ";
  pdf.Object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
  std::uint32_t random = 2;
  for (int page = 0; page < kPages; ++page) {
    pdf.Object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + std::to_string(4 + 2 * page) + " 0 R >>");
    std::string drawing;
    for (int square = 0; square < 450; ++square) {
      random = random * 1103515245 + 12345;
      drawing += "0 0 1 rg " + std::to_string((random >> 8) % 200) + " " + std::to_string((random >> 16) % 200) + " 2 2 re f\n";
    }
    pdf.Object("<< /Length " + std::to_string(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream");
  }
  pdf.Finish();
}

// A document of 34 MB whose every read waits 5 s: while it does not open, the viewer spends
// under a tenth of a processor over a minute, and SIGTERM then ends it cleanly (status 0).
TEST(SlowPdf, ALargeDocumentOnAVerySlowMediumCostsNoProcessorTime) {
  DrivenViewer viewer("slow-pdf-large");
  const fs::path source = viewer.folder().parent_path() / "medium";
  WriteDocumentOfManyPages(source / "large.pdf");
  StallingMount medium(source, viewer.folder() / "files", {"large.pdf:read/5000"});
  if (!medium.Problem().empty()) GTEST_SKIP() << medium.Problem();
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("wait 10"), "ok");
  const qint64 pid = viewer.Process().processId();
  ASSERT_EQ(viewer.Send("set adjunto files\\large.pdf"), "ok");
  ASSERT_EQ(viewer.Send("fire Tarpo_Run PDF", 1000), "ok");
  ASSERT_TRUE(medium.WaitHeld("large.pdf", "read", 10000));
  const double before = CpuSecondsOf(pid);
  QThread::sleep(60);
  const double spent = CpuSecondsOf(pid) - before;
  std::printf("[slow pdf] 34 MB at 5 s a read: %.2f s of processor time in 60 s, %s pages\n", spent,
              Eval(viewer, "player.activex.pageCount").c_str());
  EXPECT_LT(spent, 6.0);

  QElapsedTimer ending;
  ending.start();
  kill(pid_t(pid), SIGTERM);
  const int status = viewer.WaitForExit(3000);
  std::printf("[slow pdf] SIGTERM: status %d after %lld ms\n", status, ending.elapsed());
  EXPECT_EQ(status, 0) << viewer.ErrorOutput();
  EXPECT_EQ(viewer.Leftovers(), "");
}

class CutPdf : public ::testing::TestWithParam<bool> {};

// The file cut (to nothing, or to half) after the document was opened and its first page shown:
// the last page, read afterwards, tells that the document could not be read.
TEST_P(CutPdf, IsToldAsUnreadable) {
  const bool toHalf = GetParam();
  DrivenViewer viewer(toHalf ? "cut-pdf-half" : "cut-pdf-nothing");
  const fs::path file = viewer.folder() / "files" / "cut.pdf";
  WriteDocumentOfEightPages(file);
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("wait 10"), "ok");
  ASSERT_EQ(viewer.Send("set adjunto files\\cut.pdf"), "ok");
  ASSERT_EQ(viewer.Send("fire Tarpo_Run PDF", 1000), "ok");
  ASSERT_TRUE(WaitUntil(viewer, [&] { return Eval(viewer, "player.activex.pageCount") == "= 8"; }, 10000));
  viewer.Send("wait 500");
  fs::resize_file(file, toHalf ? fs::file_size(file) / 2 : 0);
  Script(viewer, "player.activex.gotoLastPage();");
  EXPECT_TRUE(WaitUntil(
      viewer, [&] { return viewer.Send("labels").find("The document could not be read: cut.pdf") != std::string::npos; }, 5000))
      << viewer.Send("labels");
  kill(pid_t(viewer.Process().processId()), SIGTERM);
  EXPECT_EQ(viewer.WaitForExit(3000), 0);
}

INSTANTIATE_TEST_SUITE_P(Viewer, CutPdf, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "ToHalf" : "ToNothing"); });

}  // namespace
}  // namespace catalogo::test
