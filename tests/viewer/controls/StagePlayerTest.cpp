/*
 * Checks the stage player's answers once a movie file is loaded from a scratch folder: its header
 * gives the stage size, frame count and background colour whether or not it is compressed; a
 * refused movie leaves the previous one in place; variables belong to one movie; frame moves stay
 * inside the movie; properties set as a number or as text read back in either form; and the
 * player's window is made once and goes with it.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "viewer/Movies.h"
#include "viewer/controls/player/StagePlayer.h"
#include "viewer/formats/Support.h"

namespace catalogo {
namespace {

class StagePlayerTest : public test::WithTempFolder {
 protected:
  // Writes the bytes to scratch_ and returns the path; each byte widens to one UTF-16 unit, so the
  // path reads the same only for ASCII.
  std::u16string Movie(const std::string& name, const Bytes& bytes) {
    const auto path = scratch_ / name;
    test::WriteAll(path, bytes);
    const std::string text = path.string();
    return std::u16string(text.begin(), text.end());
  }
  StagePlayer player;
};

TEST_F(StagePlayerTest, MovieHeaderGivesStageFramesAndBackground) {
  // The one player loads both forms in turn, so the second put_Movie replaces the first and must
  // give the same answers.
  for (const Bytes& bytes : {test::MovieBytes(550, 400, 10), test::Compressed(test::MovieBytes(550, 400, 10))}) {
    ASSERT_EQ(player.put_Movie(Movie("m.swf", bytes)), com::S_OK);
    const auto stage = player.stage();
    EXPECT_EQ(stage.width, 550);
    EXPECT_EQ(stage.height, 400);
    std::int32_t n = 0;
    player.get_TotalFrames(n);
    EXPECT_EQ(n, 10);
    player.get_BackgroundColor(n);
    EXPECT_EQ(n, 0x336699);
    std::u16string text;
    player.get_BGColor(text);
    EXPECT_EQ(text, u"336699");
    player.PercentLoaded(n);
    EXPECT_EQ(n, 100);
  }
}

TEST_F(StagePlayerTest, RefusedMovieKeepsThePreviousOne) {
  const auto good = Movie("good.swf", test::MovieBytes(320, 200));
  ASSERT_EQ(player.put_Movie(good), com::S_OK);
  // A negative result is a refusal: a two-byte file and a missing path are both refused.
  EXPECT_LT(player.put_Movie(Movie("bad.swf", Bytes{'x', 'y'})), 0);
  EXPECT_LT(player.put_Movie(u"/no/such/movie.swf"), 0);
  std::u16string movie;
  player.get_Movie(movie);
  EXPECT_EQ(movie, good);
  EXPECT_EQ(player.stage().width, 320);
}

TEST_F(StagePlayerTest, VariablesAreKeptPerMovie) {
  ASSERT_EQ(player.put_Movie(Movie("m.swf", test::MovieBytes(100, 100))), com::S_OK);
  std::u16string value;
  EXPECT_LT(player.GetVariable(u"adjunto", value), 0);
  EXPECT_EQ(player.SetVariable(u"adjunto", u"folleto.pdf"), com::S_OK);
  EXPECT_EQ(player.GetVariable(u"adjunto", value), com::S_OK);
  EXPECT_EQ(value, u"folleto.pdf");
  player.put_Movie(Movie("n.swf", test::MovieBytes(100, 100)));
  // Loading n.swf drops the variable set for m.swf.
  EXPECT_LT(player.GetVariable(u"adjunto", value), 0);
}

TEST_F(StagePlayerTest, FramesStayWithinTheMovie) {
  ASSERT_EQ(player.put_Movie(Movie("m.swf", test::MovieBytes(100, 100, 3))), com::S_OK);
  std::int32_t frame = -1;
  // With 3 frames: Back at frame 0 stays at 0, three Forwards stop at 2, and frame 3 (past the
  // last) is not loaded.
  player.Back();
  player.CurrentFrame(frame);
  EXPECT_EQ(frame, 0);
  player.Forward();
  player.Forward();
  player.Forward();
  player.get_FrameNum(frame);
  EXPECT_EQ(frame, 2);
  player.GotoFrame(1);
  player.TCurrentFrame(u"/", frame);
  EXPECT_EQ(frame, 1);
  player.Rewind();
  player.CurrentFrame(frame);
  EXPECT_EQ(frame, 0);
  bool loaded = true;
  player.FrameLoaded(3, loaded);
  EXPECT_FALSE(loaded);
}

TEST_F(StagePlayerTest, PropertiesAnswerConsistentlyInNumberAndText) {
  std::int32_t n = 0;
  std::u16string text;
  bool b = false;
  // Lowercase "low" is taken and read back as "Low", 0; quality 3 reads "AutoHigh"; an unknown
  // name is refused.
  player.put_Quality2(u"low");
  player.get_Quality(n);
  player.get_Quality2(text);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(text, u"Low");
  player.put_Quality(3);
  player.get_Quality2(text);
  EXPECT_EQ(text, u"AutoHigh");
  EXPECT_LT(player.put_Quality2(u"Superb"), 0);
  player.put_Scale(u"NoScale");
  player.get_ScaleMode(n);
  EXPECT_EQ(n, 3);
  player.put_ScaleMode(2);
  player.get_Scale(text);
  EXPECT_EQ(text, u"ExactFit");
  // "TL" becomes mode 5 and reads back in the order "LT".
  player.put_SAlign(u"TL");
  player.get_AlignMode(n);
  EXPECT_EQ(n, 5);
  player.get_SAlign(text);
  EXPECT_EQ(text, u"LT");
  player.put_BGColor(u"#FF8000");
  player.get_BackgroundColor(n);
  EXPECT_EQ(n, 0xFF8000);
  player.Stop();
  player.IsPlaying(b);
  EXPECT_FALSE(b);
  player.Play();
  player.get_Playing(b);
  EXPECT_TRUE(b);
  player.put_Loop(false);
  player.get_Loop(b);
  EXPECT_FALSE(b);
}

TEST_F(StagePlayerTest, WindowIsMadeOnceAndGoesWithThePlayer) {
  QWidget parent;
  auto player2 = std::make_unique<StagePlayer>();
  QWidget* w = player2->createWindow(&parent);
  ASSERT_NE(w, nullptr);
  // A second call gives the same widget; resetting the player leaves the parent with no child.
  EXPECT_EQ(player2->createWindow(&parent), w);
  EXPECT_EQ(w->parentWidget(), &parent);
  player2.reset();
  EXPECT_TRUE(parent.findChildren<QWidget*>().isEmpty());
}

}  // namespace
}  // namespace catalogo
