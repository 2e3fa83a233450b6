// MAXIMIZAR and APAGAR in the packed viewer on a real X server: the display switches to
// 800 by 600 with the screen, the catalogue covers it, and back on the user's mode the window
// is centred on the whole screen.
#include <gtest/gtest.h>

#include "tests/viewer/driven/DrivenViewer.h"
// Xlib's macros after the toolkit's headers.
#include "tests/platform/display/ExtraMode.h"

namespace catalogo::test {
namespace {

struct Catalogue {
  int width, height;     // the movie's stage
  const char* centred;   // the window centred on the user's 1280 by 1024 screen
};
void PrintTo(const Catalogue& c, std::ostream* out) { *out << c.width << "x" << c.height; }

class DisplayMode : public ::testing::TestWithParam<Catalogue> {};

TEST_P(DisplayMode, MaximizarCoversTheSwitchedScreenAndApagarCentresOnTheUsersMode) {
  display::test::ExtraMode extra;
  ASSERT_TRUE(extra.Added());
  ASSERT_EQ(extra.StartSize(), std::make_pair(1280, 1024)) << "the test's X server starts at 1280x1024";
  DrivenViewer viewer("display-mode");
  const Bytes movie = MovieBytes(GetParam().width, GetParam().height);
  WriteBytes(viewer.folder() / "catalogo.swf", std::string(movie.begin(), movie.end()));
  ASSERT_TRUE(viewer.Start());
  const std::string centred = std::string("= ") + GetParam().centred + " 0 0 1280 1024";
  EXPECT_EQ(viewer.Send("geometry"), centred);

  ASSERT_EQ(viewer.Send("fire Tarpo_Run MAXIMIZAR"), "ok");
  EXPECT_EQ(extra.ScreenSize(), std::make_pair(800, 600));
  EXPECT_EQ(viewer.Send("geometry"), "= 0 0 800 600 0 0 800 600");

  for (const char* when : {"APAGAR", "APAGAR again"}) {
    SCOPED_TRACE(when);
    ASSERT_EQ(viewer.Send("fire Tarpo_Run APAGAR"), "ok");
    EXPECT_EQ(extra.ScreenSize(), std::make_pair(1280, 1024));
    EXPECT_EQ(viewer.Send("geometry"), centred);
  }

  // Switched again, the viewer puts the user's mode back when it ends.
  ASSERT_EQ(viewer.Send("fire Tarpo_Run MAXIMIZAR"), "ok");
  EXPECT_EQ(extra.ScreenSize(), std::make_pair(800, 600));
  viewer.Send("key Esc");
  EXPECT_EQ(viewer.WaitForExit(), 0) << viewer.ErrorOutput();
  EXPECT_EQ(extra.ScreenSize(), std::make_pair(1280, 1024));
}

INSTANTIATE_TEST_SUITE_P(Viewer, DisplayMode,
                         ::testing::Values(Catalogue{800, 600, "240 212 800 600"}, Catalogue{640, 480, "320 272 640 480"}),
                         [](const auto& info) { return std::to_string(info.param.width) + "x" + std::to_string(info.param.height); });

}  // namespace
}  // namespace catalogo::test
