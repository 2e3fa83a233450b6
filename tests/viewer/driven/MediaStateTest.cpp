// A media file that the viewer cannot play, opened by the catalogue's OPENFILE: whatever the
// media player played before, it ends closed with its error and never says that it plays.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/viewer/MediaBytes.h"
#include "tests/viewer/driven/DrivenViewer.h"
#include "tests/viewer/driven/WaysToEnd.h"

namespace catalogo::test {
namespace {

struct Attachments {
  const char* name;
  std::vector<const char*> before;  // played first, in turn
};
void PrintTo(const Attachments& a, std::ostream* out) { *out << a.name; }

class UnplayableMedia : public ::testing::TestWithParam<Attachments> {};

TEST_P(UnplayableMedia, EndsClosedWithItsErrorAndNeverPlays) {
  DrivenViewer viewer(GetParam().name);
  WriteBytes(viewer.folder() / "files" / "tone.wav", WavBytes());
  WriteBytes(viewer.folder() / "files" / "cut.mp4", IndexlessMp4Bytes());
  ASSERT_TRUE(viewer.Start());
  for (const char* file : GetParam().before) {
    OpenAttachment(viewer, file);
    ASSERT_EQ(viewer.Send("wait 1000"), "ok");
  }
  OpenAttachment(viewer, "cut.mp4");
  std::vector<std::string> seen{MediaPlayerState(viewer)};
  QElapsedTimer timer;
  timer.start();
  while (seen.back() != "= 6 2" && timer.elapsed() < 20000) {
    viewer.Send("wait 100");
    if (const std::string now = MediaPlayerState(viewer); now != seen.back()) seen.push_back(now);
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

// Threads that keep one processor busy for as long as they live.
class BusyProcessor {
 public:
  BusyProcessor(int processor, int threads) {
    for (int i = 0; i < threads; ++i) {
      spinners_.emplace_back([this] {
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(processor, &set);
      pthread_setaffinity_np(spinners_.back().native_handle(), sizeof set, &set);
    }
  }
  ~BusyProcessor() {
    stop_ = true;
    for (auto& t : spinners_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> spinners_;
};

// The last processor this test may run on.
int LastProcessor() {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  int last = 0;
  for (int i = 0; i < CPU_SETSIZE; ++i) {
    if (CPU_ISSET(i, &set)) last = i;
  }
  return last;
}

// Valid videos play to their end while the viewer has little processor time: it shares one
// processor with two busy threads. Fewer of their pictures are shown, but none is reported
// broken. (The wide ones, 640 by 360 pixels, were made with GStreamer's videotestsrc
// pattern=ball, x264enc and mp4mux, theoraenc and oggmux.)
TEST(ValidMedia, PlaysToItsEndOnABusyProcessor) {
  DrivenViewer viewer("busy-processor");
  const char* files[] = {"wide.mp4", "wide.ogv", "clip.wmv"};
  for (const char* name : files) fs::copy_file(fs::path(MEDIA_FOLDER) / name, viewer.folder() / "files" / name);
  const int processor = LastProcessor();
  ASSERT_TRUE(viewer.Start({}, {"taskset", "-c", QString::number(processor)}));
  ASSERT_EQ(viewer.Send("wait 10"), "ok");
  const BusyProcessor busy(processor, 2);
  for (const char* file : files) {
    SCOPED_TRACE(file);
    ASSERT_EQ(viewer.Send("set ended"), "ok");
    OpenAttachment(viewer, file);
    ASSERT_EQ(viewer.Send("fire Tarpo_Eval player.activex.EndOfStream = function(r) { FlashPlayer.setVariable('ended', 'yes'); };"), "ok");
    std::vector<std::string> seen{MediaPlayerState(viewer)};
    QElapsedTimer timer;
    timer.start();
    while (viewer.Send("get ended") != "= yes" && seen.back().substr(0, 4) != "= 6 " && timer.elapsed() < 30000) {
      viewer.Send("wait 100");
      if (const std::string now = MediaPlayerState(viewer); now != seen.back()) seen.push_back(now);
    }
    std::string states;
    for (const std::string& state : seen) states += state + "; ";
    viewer.Send("fire Tarpo_Eval FlashPlayer.setVariable('why', player.activex.ErrorDescription);");
    states += viewer.Send("get why");
    EXPECT_EQ(viewer.Send("get ended"), "= yes") << states;
    EXPECT_NE(std::find(seen.begin(), seen.end(), "= 2 0"), seen.end()) << states;
  }
  viewer.Send("click left 790 590");  // on the movie, beside the player
  viewer.Send("key Esc");
  EXPECT_EQ(viewer.WaitForExit(), 0) << viewer.ErrorOutput();
}

// A small valid video plays on a processor that it shares with 30 busy threads of its own session
// (the kernel shares a processor between sessions first): it may take many seconds to open,
// but a slow machine is no broken file.
TEST(ValidMedia, OpensHoweverLongABusyProcessorTakes) {
  DrivenViewer viewer("very-busy-processor");
  fs::copy_file(fs::path(MEDIA_FOLDER) / "clip.mp4", viewer.folder() / "files" / "clip.mp4");
  const int processor = LastProcessor();
  ASSERT_TRUE(viewer.Start({}, {"taskset", "-c", QString::number(processor)}));
  ASSERT_EQ(viewer.Send("wait 10"), "ok");
  const BusyProcessor busy(processor, 30);
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    OpenAttachment(viewer, "clip.mp4");
    std::vector<std::string> seen{MediaPlayerState(viewer)};
    QElapsedTimer timer;
    timer.start();
    while (seen.back() != "= 2 0" && seen.back().substr(0, 4) != "= 6 " && timer.elapsed() < 60000) {
      viewer.Send("wait 200");
      if (const std::string now = MediaPlayerState(viewer); now != seen.back()) seen.push_back(now);
    }
    std::string states;
    for (const std::string& state : seen) states += state + "; ";
    EXPECT_EQ(seen.back(), "= 2 0") << states;
  }
  viewer.Send("click left 790 590");  // on the movie, beside the player
  viewer.Send("key Esc");
  // On a processor this busy the clean exit may take longer than it is given: the watchdog ends it.
  const int status = viewer.WaitForExit();
  EXPECT_TRUE(status == 0 || status == kEndedByTheWatchdog) << status << " " << viewer.ErrorOutput();
  EXPECT_EQ(viewer.Leftovers(), "");
}

// A sound on a slow medium (its first read takes 10 s, as on a CD that spins up or a network share
// that wakes) plays once the medium answers. Meanwhile the player waits (PlayState 3) and its
// area says that the file is opening; it is never closed.
TEST(ValidMedia, OnASlowMediumPlaysOnceTheMediumAnswers) {
  DrivenViewer viewer("slow-medium");
  WriteBytes(viewer.folder() / "files" / "slow.wav", WavBytes());
  QProcessEnvironment slow;
  slow.insert("LD_PRELOAD", SLOW_FIRST_READ);
  slow.insert("SLOW_FIRST_READ", "/files/slow.wav");
  slow.insert("SLOW_FIRST_READ_MS", "10000");
  ASSERT_TRUE(viewer.Start(slow));
  ASSERT_EQ(viewer.Send("wait 10"), "ok");
  ASSERT_EQ(viewer.Send("set ended"), "ok");
  OpenAttachment(viewer, "slow.wav");
  ASSERT_EQ(viewer.Send("fire Tarpo_Eval player.activex.EndOfStream = function(r) { FlashPlayer.setVariable('ended', 'yes'); };"), "ok");
  std::vector<std::string> seen{MediaPlayerState(viewer)};
  std::string told;
  QElapsedTimer timer;
  timer.start();
  while (viewer.Send("get ended") != "= yes" && timer.elapsed() < 25000) {
    viewer.Send("wait 100");
    if (const std::string now = MediaPlayerState(viewer); now != seen.back()) seen.push_back(now);
    if (timer.elapsed() > 3000 && timer.elapsed() < 6000 && told.empty()) told = viewer.Send("labels");
  }
  std::string states;
  for (const std::string& state : seen) states += state + "; ";
  EXPECT_EQ(viewer.Send("get ended"), "= yes") << states;
  EXPECT_EQ(seen.front(), "= 3 0");
  EXPECT_NE(std::find(seen.begin(), seen.end(), "= 2 0"), seen.end()) << states;
  for (const std::string& state : seen) EXPECT_NE(state.substr(0, 4), "= 6 ") << states;
  EXPECT_EQ(told, "= Opening slow.wav...");
  EXPECT_EQ(viewer.Send("labels"), "=");
  viewer.Send("click left 790 590");  // on the movie, beside the player
  viewer.Send("key Esc");
  EXPECT_EQ(viewer.WaitForExit(), 0) << viewer.ErrorOutput();
}

}  // namespace
}  // namespace catalogo::test
