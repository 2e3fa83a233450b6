// A medium that stops answering (a read that never returns: the first one, one mid-play, the read
// of a video's index at the file's end; checks of the file that take seconds each) never holds
// the viewer's window: it answers within a second, the next file opens, and Esc, the close box
// or a signal end the viewer within 3 s with its temporary folder removed.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include "tests/viewer/driven/DrivenViewer.h"

namespace catalogo::test {
namespace {

// The video with its index (moov) at its end, 256 KiB of padding before the index: reading the
// index is a read of its own, far from the first bytes.
std::string VideoWithItsIndexFarAtTheEnd() {
  std::ifstream in(fs::path(MEDIA_FOLDER) / "wide.mp4", std::ios::binary);
  const std::string video((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t at = 0;
  while (at + 8 <= video.size() && video.compare(at + 4, 4, "moov") != 0) {
    at += (std::size_t(std::uint8_t(video[at])) << 24) | (std::size_t(std::uint8_t(video[at + 1])) << 16) |
          (std::size_t(std::uint8_t(video[at + 2])) << 8) | std::size_t(std::uint8_t(video[at + 3]));
  }
  const std::uint32_t padding = 256 * 1024 + 8;
  std::string free = {char(padding >> 24), char((padding >> 16) & 0xFF), char((padding >> 8) & 0xFF), char(padding & 0xFF)};
  free += "free" + std::string(padding - 8, '\0');
  return video.substr(0, at) + free + video.substr(at);
}

struct Stall {
  const char* name;
  const char* file;
  std::function<std::string()> bytes;
  // The shim's settings: the first read's wait (-1: never answers), from where to where (0: the
  // first byte, negative: from the end; 0: to the end), each check's wait.
  int readMs, readFrom, readUntil, checkMs;
  bool midPlay;  // the medium stalls after the file began to play
};

struct WayToEnd {
  const char* name;
  std::function<void(DrivenViewer&)> end;
};

const Stall kStuckFirstRead{"StuckFirstRead", "stuck.wav", [] { return WavBytes(); }, -1, 0, 0, 0, false};
// A sound of 8 s whose reads stall after its first 2.7 s (1 MiB), past what the viewer reads
// ahead while it opens; its header and its end read as usual.
const Stall kStuckMidPlay{"StuckMidPlay", "long.wav", [] { return WavBytes(192000, 8.0); }, -1, 1 << 20, (1 << 20) + 65536, 0, true};
const Stall kStuckAtTheIndex{"StuckAtTheIndex", "padded.mp4", VideoWithItsIndexFarAtTheEnd, -1, -1, 0, 0, false};
const Stall kSlowChecks{"SlowChecks", "tone.wav", [] { return WavBytes(); }, 0, 0, 0, 3000, false};

const WayToEnd kTerminated{"Terminated", [](DrivenViewer& v) { kill(pid_t(v.Process().processId()), SIGTERM); }};
const WayToEnd kHangup{"Hangup", [](DrivenViewer& v) { kill(pid_t(v.Process().processId()), SIGHUP); }};
const WayToEnd kEscape{"Escape", [](DrivenViewer& v) {
                         v.Send("click left 790 590");  // on the movie, beside the player
                         v.Send("key Esc");
                       }};
// The player's Stop answers at once (the player stops, its medium still stalled), then a signal.
const WayToEnd kStopThenTerminated{"StopThenTerminated", [](DrivenViewer& v) {
                                     QElapsedTimer stopping;
                                     stopping.start();
                                     EXPECT_EQ(v.Send("fire Tarpo_Eval player.activex.Stop();"), "ok");
                                     EXPECT_LT(stopping.elapsed(), 1000);
                                     EXPECT_EQ(MediaPlayerState(v), "= 0 0");
                                     kill(pid_t(v.Process().processId()), SIGTERM);
                                   }};
const WayToEnd kCloseBox{"CloseBox", [](DrivenViewer& v) { ASSERT_TRUE(v.CloseBox()); }};
// The scripts' end (which releases the controls) and then the movie's quit command.
const WayToEnd kQuitCommand{"QuitCommand", [](DrivenViewer& v) {
                              v.Send("fire Tarpo_Quit");
                              v.Send("fire quit");
                            }};

struct Row {
  Stall stall;
  WayToEnd way;
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.stall.name << "Then" << row.way.name; }

QProcessEnvironment Shim(const Stall& stall) {
  QProcessEnvironment env;
  env.insert("LD_PRELOAD", SLOW_FIRST_READ);
  env.insert("SLOW_FIRST_READ", QString("/files/") + stall.file);
  env.insert("SLOW_FIRST_READ_MS", QString::number(stall.readMs));
  env.insert("SLOW_READ_FROM", QString::number(stall.readFrom));
  env.insert("SLOW_READ_UNTIL", QString::number(stall.readUntil));
  env.insert("SLOW_CHECK_MS", QString::number(stall.checkMs));
  return env;
}

class StuckMedium : public ::testing::TestWithParam<Row> {};

TEST_P(StuckMedium, NeverHoldsTheWindowNorItsEnd) {
  const Stall& stall = GetParam().stall;
  DrivenViewer viewer(std::string("stuck-") + stall.name + "-" + GetParam().way.name);
  WriteBytes(viewer.folder() / "files" / stall.file, stall.bytes());
  ASSERT_TRUE(viewer.Start(Shim(stall)));
  ASSERT_EQ(viewer.Send("wait 10"), "ok");
  QElapsedTimer opening;
  opening.start();
  OpenAttachment(viewer, stall.file);
  EXPECT_LT(opening.elapsed(), 1000);
  if (stall.midPlay) {
    // It plays, then says that it waits for the medium, in its state and in its area.
    std::vector<std::string> seen{MediaPlayerState(viewer)};
    QElapsedTimer timer;
    timer.start();
    while (!(seen.size() >= 2 && seen.back() == "= 3 0" && seen[seen.size() - 2] == "= 2 0") && timer.elapsed() < 15000) {
      viewer.Send("wait 50");
      if (const std::string now = MediaPlayerState(viewer); now != seen.back()) seen.push_back(now);
    }
    std::string states;
    for (const std::string& state : seen) states += state + "; ";
    ASSERT_EQ(seen.back(), "= 3 0") << states;
    EXPECT_EQ(viewer.Send("labels"), std::string("= Waiting for ") + stall.file + "...");
  }
  EXPECT_LT(SlowestAnswer(viewer, 1500), 1000);
  QElapsedTimer ending;
  ending.start();
  GetParam().way.end(viewer);
  EXPECT_EQ(viewer.WaitForExit(3000), 0) << viewer.ErrorOutput();
  EXPECT_LT(ending.elapsed(), 3000);
  EXPECT_EQ(viewer.Leftovers(), "");
}

INSTANTIATE_TEST_SUITE_P(Viewer, StuckMedium,
                         ::testing::Values(Row{kStuckFirstRead, kTerminated}, Row{kStuckFirstRead, kCloseBox},
                                           Row{kStuckFirstRead, kQuitCommand}, Row{kStuckMidPlay, kEscape},
                                           Row{kStuckMidPlay, kTerminated}, Row{kStuckMidPlay, kHangup},
                                           Row{kStuckMidPlay, kStopThenTerminated},
                                           Row{kStuckAtTheIndex, kTerminated}, Row{kSlowChecks, kTerminated},
                                           Row{kSlowChecks, kEscape}),
                         [](const auto& info) {
                           return std::string(info.param.stall.name) + "Then" + info.param.way.name;
                         });

// The next file opens and plays at once after one whose medium never answered, or whose checks
// take seconds each.
TEST(StuckMedium, TheNextFileOpensAtOnce) {
  for (const Stall& stall : {kStuckFirstRead, kSlowChecks}) {
    SCOPED_TRACE(stall.name);
    DrivenViewer viewer(std::string("next-after-") + stall.name);
    WriteBytes(viewer.folder() / "files" / stall.file, stall.bytes());
    WriteBytes(viewer.folder() / "files" / "next.wav", WavBytes(8000, 2.0));
    ASSERT_TRUE(viewer.Start(Shim(stall)));
    ASSERT_EQ(viewer.Send("wait 10"), "ok");
    OpenAttachment(viewer, stall.file);
    ASSERT_EQ(viewer.Send("wait 500"), "ok");
    QElapsedTimer opening;
    opening.start();
    OpenAttachment(viewer, "next.wav");
    EXPECT_LT(opening.elapsed(), 1000);
    EXPECT_LT(SlowestAnswer(viewer, 500), 1000);
    std::string state = MediaPlayerState(viewer);
    QElapsedTimer timer;
    timer.start();
    while (state != "= 2 0" && timer.elapsed() < 10000) {
      viewer.Send("wait 50");
      state = MediaPlayerState(viewer);
    }
    EXPECT_EQ(state, "= 2 0");
    kill(pid_t(viewer.Process().processId()), SIGTERM);
    EXPECT_EQ(viewer.WaitForExit(3000), 0) << viewer.ErrorOutput();
    EXPECT_EQ(viewer.Leftovers(), "");
  }
}

}  // namespace
}  // namespace catalogo::test
