// The packed viewer's main window on a real X server with a window manager: full screen covers
// the screen exactly whatever came before it, leaving it at once shows the window in its frame,
// and the window stays the same, shown window when the browser shows its first page.
#include <gtest/gtest.h>

#include "tests/viewer/QtWaiting.h"
#include "tests/viewer/driven/DrivenViewer.h"
// Xlib's macros after the toolkit's headers.
#include "tests/viewer/driven/XWindows.h"

namespace catalogo::test {
namespace {

// The viewer's one managed window, once the window manager has taken it on.
unsigned long MainWindowOf(XWindows& x, DrivenViewer& viewer) {
  std::vector<unsigned long> windows;
  WaitFor([&] { return !(windows = x.OfProcess(viewer.Process().processId())).empty(); }, 10000);
  return windows.size() == 1 ? windows[0] : 0;
}

struct Sequence {
  const char* name;
  std::vector<std::string> steps;  // the arguments of successive "fullscreen" commands
};
void PrintTo(const Sequence& s, std::ostream* out) { *out << s.name; }

class Fullscreen : public ::testing::TestWithParam<Sequence> {};

TEST_P(Fullscreen, CoversTheScreenExactly) {
  XWindows x;
  ASSERT_TRUE(x.Open());
  DrivenViewer viewer(std::string("fullscreen-") + GetParam().name);
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("wait 10"), "ok");
  const unsigned long window = MainWindowOf(x, viewer);
  ASSERT_NE(window, 0u);
  for (const std::string& step : GetParam().steps) {
    ASSERT_EQ(viewer.Send("fire fullscreen " + step), "ok");
    if (step == "false") {
      // Back in a window, the window manager draws a frame around it (the window is on the
      // screen, not left hidden), and the viewer hears of it.
      ASSERT_TRUE(WaitFor([&] { return x.FrameTop(window) > 0 && x.Where(window).shown; }, 10000))
          << "not shown in a frame";
      ASSERT_EQ(viewer.Send("wait 300"), "ok");
    }
  }
  XWindows::Placement now;
  WaitFor([&] { return (now = x.Where(window)) == x.Screen(); }, 5000);
  EXPECT_EQ(now, x.Screen());
  // The window manager lists the window again a moment after a change of mode.
  const auto ownWindows = [&] { return x.OfProcess(viewer.Process().processId()); };
  WaitFor([&] { return ownWindows() == std::vector<unsigned long>{window}; }, 5000);
  EXPECT_EQ(ownWindows(), std::vector<unsigned long>{window});
  viewer.Send("fire quit");
  EXPECT_EQ(viewer.WaitForExit(), 0) << viewer.ErrorOutput();
}

INSTANTIATE_TEST_SUITE_P(Viewer, Fullscreen,
                         ::testing::Values(Sequence{"On", {"true"}}, Sequence{"OffThenOn", {"false", "true"}},
                                           Sequence{"OnOffOn", {"true", "false", "true"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The page loads in the browser that the catalogue's INITIALIZE made; all the while the main
// window stays the one window of the viewer and stays shown.
TEST(MainWindow, StaysTheSameWindowWhenTheFirstPageShows) {
  XWindows x;
  ASSERT_TRUE(x.Open());
  DrivenViewer viewer("first-page");
  WriteBytes(viewer.folder() / "files" / "page.html", "<html><title>Page</title><body>Hola</body></html>");
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("wait 10"), "ok");
  const unsigned long window = MainWindowOf(x, viewer);
  ASSERT_NE(window, 0u);
  ASSERT_EQ(viewer.Send("set iURL files/page.html"), "ok");
  ASSERT_EQ(viewer.Send("fire Tarpo_Run GO2HTML"), "ok");
  const std::vector<unsigned long> same{window};
  bool kept = true;
  const bool loaded = WaitFor([&] {
    kept = kept && x.OfProcess(viewer.Process().processId()) == same && x.Where(window).shown;
    viewer.Send("fire Tarpo_Eval FlashPlayer.setVariable('state', '' + ie.activex.ReadyState);");
    return viewer.Send("get state") == "= 4";
  }, 15000);
  EXPECT_TRUE(loaded) << "the page did not load";
  EXPECT_TRUE(kept) << "the main window was replaced or hidden while the page loaded";
  EXPECT_EQ(x.OfProcess(viewer.Process().processId()), same);
  EXPECT_TRUE(x.Where(window).shown);
  viewer.Send("fire quit");
  EXPECT_EQ(viewer.WaitForExit(), 0) << viewer.ErrorOutput();
}

}  // namespace
}  // namespace catalogo::test
