// A page of 60 pictures whose files the medium never gives (their opening, their looks, their
// first read or a read mid-file held for ever): the browser says what it waits for, and the
// catalogue's other files still come: a healthy page is shown within 8 s, the wait is no longer
// told once that page replaced the stuck one, and a healthy PDF document opens. The viewer ends
// within 3 s of SIGTERM.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/viewer/driven/DrivenViewer.h"
#include "tests/viewer/driven/StallingMount.h"

namespace catalogo::test {
namespace {

constexpr int kPictures = 60;

struct Row {
  const char* name;
  const char* point;  // where each picture's request is held: "open", "getattr", "read", "read@<bytes>"
  // Requests the medium holds before the healthy page is asked for. The kernel itself holds the
  // others back: a held look at one name holds every look in its folder, and held reads ahead
  // hold the medium's other reads ahead beyond a few.
  int held;
  bool shim;          // a slow medium played by the preloaded shim (opening waits 30 s) instead
  bool healthyAside;  // the healthy files outside the stalled medium (which the kernel holds back)
  bool scripts = false;  // the page asks for the files with XHR and fetch() rather than pictures
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::string Picture(int i) { return "p" + std::to_string(100 + i) + ".gif"; }

// The catalogue's pictures, each a picture of one pixel followed by `size` bytes in all, and the
// page that asks for them all at once (as pictures, or by its scripts, half with XHR and half
// with fetch()).
void WritePictures(const fs::path& folder, std::size_t size, bool scripts) {
  std::string page = "<html><title>Stuck</title><body>";
  for (int i = 0; i < kPictures; ++i) {
    std::string bytes = GifBytes();
    bytes.resize(std::max(size, bytes.size()), '\0');
    WriteBytes(folder / Picture(i), bytes);
    if (!scripts) page += "<img src='" + Picture(i) + "'>";
    else if (i % 2 == 0) page += "<script>var x = new XMLHttpRequest(); x.open('GET', '" + Picture(i) + "'); x.send();</script>";
    else page += "<script>fetch('" + Picture(i) + "');</script>";
  }
  WriteBytes(folder / "stuck.htm", page + "</body></html>");
}

class StuckPictures : public ::testing::TestWithParam<Row> {};

TEST_P(StuckPictures, NeverHoldTheCataloguesOtherFiles) {
  const Row& row = GetParam();
  DrivenViewer viewer(std::string("stuck-pictures-") + row.name);
  const fs::path source = viewer.folder().parent_path() / "medium";
  const std::string point = row.point;
  const bool midFile = point.rfind("read@", 0) == 0;
  WritePictures(row.shim ? viewer.folder() / "files" : source, midFile ? 1536 * 1024 : 0, row.scripts);
  const fs::path healthy = row.healthyAside || row.shim ? viewer.folder() : source;
  WriteBytes(healthy / "start.htm", "<html><title>Start</title><body>Start</body></html>");
  WriteBytes(healthy / "healthy.htm", "<html><title>Healthy</title><body>Healthy</body></html>");
  WriteBytes(healthy / "healthy.pdf", PdfBytes());
  const std::string at = row.healthyAside || row.shim ? "" : "files/";

  std::unique_ptr<StallingMount> medium;
  QProcessEnvironment env;
  if (row.shim) {
    env.insert("LD_PRELOAD", SLOW_FIRST_READ);
    env.insert("SLOW_FIRST_READ", ".gif");
    env.insert("SLOW_OPEN_MS", "30000");
  } else {
    std::vector<std::string> rules;
    for (int i = 0; i < kPictures; ++i) rules.push_back(Picture(i) + ":" + point);
    medium = std::make_unique<StallingMount>(source, viewer.folder() / "files", rules);
    if (!medium->Problem().empty()) GTEST_SKIP() << medium->Problem();
  }
  ASSERT_TRUE(viewer.Start(env));
  ASSERT_EQ(viewer.Send("wait 10"), "ok");
  auto go = [&](const std::string& page) {
    ASSERT_EQ(viewer.Send("set iURL " + page), "ok");
    ASSERT_EQ(viewer.Send("fire Tarpo_Run GO2HTML"), "ok");
  };
  auto title = [&] { return Eval(viewer, "ie.activex.LocationName"); };
  go(at + "start.htm");
  ASSERT_TRUE(WaitUntil(viewer, [&] { return title() == "= Start"; }, 30000)) << title();

  go("files/stuck.htm");
  if (medium) {
    // The engine asks for many of the pictures at once, more than the reader once had threads.
    const int held = medium->WaitHeldFiles(point.substr(0, point.find('@')), row.held, 20000);
    ASSERT_EQ(held, row.held) << "the medium was asked for fewer pictures";
  }
  viewer.Send("wait 1000");
  EXPECT_TRUE(WaitUntil(viewer, [&] { return viewer.Send("labels").find("Waiting for p1") != std::string::npos; }, 5000))
      << viewer.Send("labels");

  QElapsedTimer shown;
  shown.start();
  go(at + "healthy.htm");
  ASSERT_TRUE(WaitUntil(viewer, [&] { return title() == "= Healthy"; }, 8000)) << title();
  std::printf("[stuck pictures] %s: healthy page shown in %lld ms\n", row.name, shown.elapsed());
  EXPECT_TRUE(WaitUntil(viewer, [&] { return viewer.Send("labels").find("Waiting for") == std::string::npos; }, 1000))
      << viewer.Send("labels");

  ASSERT_EQ(viewer.Send("set adjunto " + std::string(row.healthyAside || row.shim ? "" : "files\\") + "healthy.pdf"), "ok");
  ASSERT_EQ(viewer.Send("fire Tarpo_Run PDF", 1000), "ok");
  EXPECT_TRUE(WaitUntil(viewer, [&] { return Eval(viewer, "player.activex.pageCount") == "= 1"; }, 8000))
      << Eval(viewer, "player.activex.pageCount") << " " << viewer.Send("labels");

  EndWhileHeld(viewer, medium.get());
}

INSTANTIATE_TEST_SUITE_P(Viewer, StuckPictures,
                         ::testing::Values(Row{"OpenOnTheSameMedium", "open", 48, false, false},
                                           Row{"Looks", "getattr", 1, false, true},
                                           Row{"FirstReadOnTheSameMedium", "read", 48, false, false},
                                           Row{"MidFile", "read@1048576", 6, false, true},
                                           Row{"SlowOpeningShim", "open", 0, true, true},
                                           Row{"XhrAndFetchOpenOnTheSameMedium", "open", 48, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace catalogo::test
