// A media file that the viewer cannot play, opened by the catalogue's OPENFILE: whatever the
// media player played before, it ends closed with its error and never says that it plays.
#include <gtest/gtest.h>

#include <vector>

#include "tests/viewer/MediaBytes.h"
#include "tests/viewer/driven/DrivenViewer.h"

namespace catalogo::test {
namespace {

struct Attachments {
  const char* name;
  std::vector<const char*> before;  // played first, in turn
};
void PrintTo(const Attachments& a, std::ostream* out) { *out << a.name; }

class UnplayableMedia : public ::testing::TestWithParam<Attachments> {};

// The player's "PlayState ErrorCode".
std::string PlayerState(DrivenViewer& viewer) {
  viewer.Send("fire Tarpo_Eval FlashPlayer.setVariable('state', player.activex.PlayState + ' ' + player.activex.ErrorCode);");
  return viewer.Send("get state");
}

void OpenFile(DrivenViewer& viewer, const std::string& file) {
  ASSERT_EQ(viewer.Send("set adjunto files\\" + file), "ok");
  ASSERT_EQ(viewer.Send("fire Tarpo_Run OPENFILE"), "ok");
}

TEST_P(UnplayableMedia, EndsClosedWithItsErrorAndNeverPlays) {
  DrivenViewer viewer(GetParam().name);
  WriteBytes(viewer.folder() / "files" / "tone.wav", WavBytes());
  WriteBytes(viewer.folder() / "files" / "cut.mp4", IndexlessMp4Bytes());
  ASSERT_TRUE(viewer.Start());
  for (const char* file : GetParam().before) {
    OpenFile(viewer, file);
    ASSERT_EQ(viewer.Send("wait 1000"), "ok");
  }
  OpenFile(viewer, "cut.mp4");
  std::vector<std::string> seen{PlayerState(viewer)};
  QElapsedTimer timer;
  timer.start();
  while (seen.back() != "= 6 2" && timer.elapsed() < 20000) {
    viewer.Send("wait 100");
    if (const std::string now = PlayerState(viewer); now != seen.back()) seen.push_back(now);
  }
  EXPECT_EQ(seen.back(), "= 6 2");
  for (const std::string& state : seen) EXPECT_NE(state.substr(0, 4), "= 2 ") << "reported playing";
  viewer.Send("click left 790 590");  // on the movie, beside the player
  viewer.Send("key Esc");
  EXPECT_EQ(viewer.WaitForExit(), 0) << viewer.ErrorOutput();
}

INSTANTIATE_TEST_SUITE_P(Viewer, UnplayableMedia,
                         ::testing::Values(Attachments{"First", {}}, Attachments{"AfterASound", {"tone.wav"}},
                                           Attachments{"AfterTwoSounds", {"tone.wav", "tone.wav"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace catalogo::test
