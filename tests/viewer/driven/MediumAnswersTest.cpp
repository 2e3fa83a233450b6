// A medium that stalls, then answers, or that gives fewer bytes than asked: the video plays all
// it holds. While the medium stalls the video waits where it stopped and goes on from there;
// a short read is no end of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <vector>

#include "tests/viewer/driven/DrivenViewer.h"
#include "tests/viewer/driven/NoiseVideo.h"

namespace catalogo::test {
namespace {

// A number of the media player ("CurrentPosition", "Duration").
double PlayerNumber(DrivenViewer& viewer, const std::string& property) {
  viewer.Send("fire Tarpo_Eval FlashPlayer.setVariable('number', '' + player.activex." + property + ");");
  const std::string answer = viewer.Send("get number");
  return answer.size() > 2 ? std::stod(answer.substr(2)) : -1;
}

struct Sample {
  std::string state;  // "= PlayState ErrorCode"
  double position;
};

// The player's state and position every 200 ms, until `enough` says so of the samples or
// `milliseconds` have passed.
std::vector<Sample> Watch(DrivenViewer& viewer, int milliseconds, const std::function<bool(const std::vector<Sample>&)>& enough) {
  std::vector<Sample> samples;
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    const std::string state = MediaPlayerState(viewer);
    samples.push_back({state, PlayerNumber(viewer, "CurrentPosition")});
    if (enough(samples)) break;
    viewer.Send("wait 200");
  }
  return samples;
}

// Until the state is `state`, after at least one other.
std::function<bool(const std::vector<Sample>&)> Until(const std::string& state) {
  return [state](const std::vector<Sample>& s) { return s.size() >= 2 && s.back().state == state && s[s.size() - 2].state != state; };
}

// The farthest the position moved on between two samples in a row that both said that the
// player waits.
double RiseWhileWaiting(const std::vector<Sample>& samples) {
  double rise = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1].state == "= 3 0" && samples[i].state == "= 3 0") rise = std::max(rise, samples[i].position - samples[i - 1].position);
  }
  return rise;
}

// The states in turn, each with the position where it was first seen.
std::string Told(const std::vector<Sample>& samples) {
  std::string told;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (i == 0 || samples[i].state != samples[i - 1].state) told += samples[i].state + " at " + std::to_string(samples[i].position) + "; ";
  }
  return told;
}

QProcessEnvironment Shim(const std::string& file) {
  QProcessEnvironment env;
  env.insert("LD_PRELOAD", SLOW_FIRST_READ);
  env.insert("SLOW_FIRST_READ", QString::fromStdString("/files/" + file));
  return env;
}

// A viewer playing a 30 s video whose medium stalls for 15 s at 40 % of the file; the
// position where the player said that it waits.
double PlayUntilTheStall(DrivenViewer& viewer) {
  const fs::path video = viewer.folder() / "files" / "noise.mp4";
  EXPECT_TRUE(WriteNoiseVideo(video, 30));
  QProcessEnvironment env = Shim("noise.mp4");
  env.insert("SLOW_FIRST_READ_MS", "15000");
  // Reads from 40 % of the file; not its middle and its end, which the back end reads as it opens.
  env.insert("SLOW_READ_FROM", QString::number(fs::file_size(video) * 40 / 100));
  env.insert("SLOW_READ_UNTIL", QString::number(fs::file_size(video) * 45 / 100));
  EXPECT_TRUE(viewer.Start(env));
  EXPECT_EQ(viewer.Send("wait 10"), "ok");
  OpenAttachment(viewer, "noise.mp4");
  const auto played = Watch(viewer, 20000, Until("= 2 0"));
  const auto waits = Watch(viewer, 20000, Until("= 3 0"));
  EXPECT_EQ(waits.back().state, "= 3 0") << Told(played) << Told(waits);
  EXPECT_EQ(viewer.Send("labels"), "= Waiting for noise.mp4...");
  return waits.back().position;
}

void EndViewer(DrivenViewer& viewer) {
  kill(pid_t(viewer.Process().processId()), SIGTERM);
  EXPECT_EQ(viewer.WaitForExit(3000), 0) << viewer.ErrorOutput();
  EXPECT_EQ(viewer.Leftovers(), "");
}

// The player says that it waits, its position stays where the picture stopped, and once the
// medium answers it plays on from there (before, the back end's clock ran on and the video
// skipped what it missed, or ended).
TEST(MediumAnswers, AfterAStallTheVideoGoesOnFromWhereItStopped) {
  DrivenViewer viewer("stall-goes-on");
  const double stopped = PlayUntilTheStall(viewer);
  ASSERT_FALSE(HasFailure());
  EXPECT_GT(stopped, 5.0);
  EXPECT_LT(stopped, 15.0);
  const auto waited = Watch(viewer, 20000, Until("= 2 0"));
  ASSERT_EQ(waited.back().state, "= 2 0") << Told(waited);
  EXPECT_LT(waited.back().position - stopped, 0.5) << Told(waited);
  EXPECT_LT(RiseWhileWaiting(waited), 0.3) << Told(waited);
  viewer.Send("wait 3000");
  const double after = PlayerNumber(viewer, "CurrentPosition");
  EXPECT_GT(after, stopped + 1.0);
  EXPECT_LT(after, stopped + 5.0);
  EndViewer(viewer);
}

// A seek forward during the stall, to bytes not read yet: the player waits where it seeks, its
// position standing, says that it waits until the medium answers, then plays from there (before,
// it said that it played while nothing came, then waited again).
TEST(MediumAnswers, ASeekDuringAStallWaitsWhereItSeeks) {
  DrivenViewer viewer("stall-seek");
  PlayUntilTheStall(viewer);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(viewer.Send("fire Tarpo_Eval player.activex.CurrentPosition = 20;"), "ok");
  const auto samples = Watch(viewer, 30000, [](const std::vector<Sample>& s) { return s.back().position > 22.0; });
  EXPECT_GT(samples.back().position, 22.0) << Told(samples);
  EXPECT_LT(RiseWhileWaiting(samples), 0.3) << Told(samples);
  const auto played = std::find_if(samples.begin(), samples.end(), [](const Sample& s) { return s.state == "= 2 0"; });
  EXPECT_TRUE(std::all_of(played, samples.end(), [](const Sample& s) { return s.state == "= 2 0"; })) << Told(samples);
  EndViewer(viewer);
}

// A seek forward during the stall, to bytes that wait behind the stalled read: the player says
// that it waits until the medium answers, never that it plays meanwhile (before, it said so for
// about a second after the seek).
TEST(MediumAnswers, ASeekIntoTheStallSaysThatItWaits) {
  DrivenViewer viewer("stall-seek-near");
  const double stopped = PlayUntilTheStall(viewer);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(viewer.Send("fire Tarpo_Eval player.activex.CurrentPosition = " + std::to_string(stopped + 1.0) + ";"), "ok");
  const auto samples = Watch(viewer, 30000, [&](const std::vector<Sample>& s) { return s.back().position > stopped + 2.5; });
  EXPECT_GT(samples.back().position, stopped + 2.5) << Told(samples);
  const auto played = std::find_if(samples.begin(), samples.end(), [](const Sample& s) { return s.state == "= 2 0"; });
  EXPECT_TRUE(std::all_of(samples.begin(), played, [](const Sample& s) { return s.state == "= 3 0"; })) << Told(samples);
  EXPECT_TRUE(std::all_of(played, samples.end(), [](const Sample& s) { return s.state == "= 2 0"; })) << Told(samples);
  EXPECT_GT(played - samples.begin(), 5) << Told(samples);
  EndViewer(viewer);
}

// A medium whose every read gives half the bytes asked: the video plays, with its duration
// (before, the first short block was taken for the end of the file).
TEST(MediumAnswers, AVideoWhoseReadsComeShortPlays) {
  DrivenViewer viewer("half-reads");
  const fs::path video = viewer.folder() / "files" / "noise.mp4";
  ASSERT_TRUE(WriteNoiseVideo(video, 8));
  QProcessEnvironment env = Shim("noise.mp4");
  env.insert("SLOW_FIRST_READ_MS", "0");
  env.insert("HALF_READS", "1");
  ASSERT_TRUE(viewer.Start(env));
  ASSERT_EQ(viewer.Send("wait 10"), "ok");
  OpenAttachment(viewer, "noise.mp4");
  const auto samples = Watch(viewer, 30000, [](const std::vector<Sample>& s) { return s.back().position > 3.0; });
  EXPECT_GT(samples.back().position, 3.0) << Told(samples);
  EXPECT_NE(Told(samples).find("= 2 0"), std::string::npos) << Told(samples);
  EXPECT_NEAR(PlayerNumber(viewer, "Duration"), 8.0, 0.5);
  EndViewer(viewer);
}

}  // namespace
}  // namespace catalogo::test
