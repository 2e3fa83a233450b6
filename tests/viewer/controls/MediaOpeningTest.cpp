// When the media player gives up a medium that is still opening: not while a file's medium has
// not answered (a CD that spins up, a network share that wakes) unless it stays silent for 30 s;
// soon once it has answered and the back end makes no progress with it.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <string>

#include "tests/viewer/QtWaiting.h"
#include "viewer/controls/MediaOpening.h"

namespace catalogo {
namespace {

using namespace std::chrono_literals;

TEST(MediaOpening, GivesUpOnlyAMediumThatStopsMakingProgress) {
  const OpeningClock::time_point start{};
  const struct {
    const char* name;
    bool address;
    std::optional<std::chrono::seconds> answered;  // after the start
    std::chrono::seconds progress;                 // the last, after the start
    std::chrono::seconds now;
    bool givesUp;
  } rows[] = {
      {"file asleep for 29 s", false, std::nullopt, 0s, 29s, false},
      {"file asleep for 30 s", false, std::nullopt, 0s, 30s, true},
      {"file asleep, the back end still learning", false, std::nullopt, 20s, 45s, false},
      {"file answered 4 s ago", false, 8s, 0s, 12s, false},
      {"file answered 5 s ago", false, 8s, 0s, 13s, true},
      {"file answered long ago, progress 4 s ago", false, 1s, 20s, 24s, false},
      {"file answered long ago, progress 5 s ago", false, 1s, 20s, 25s, true},
      {"address silent for 29 s", true, std::nullopt, 0s, 29s, false},
      {"address silent for 30 s", true, std::nullopt, 0s, 30s, true},
      {"address, last progress 10 s ago", true, 0s, 50s, 60s, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    OpeningTimes times{row.address, std::nullopt, start + row.progress};
    if (row.answered) times.mediumAnswered = start + *row.answered;
    EXPECT_EQ(OpeningGivesUp(times, start + row.now), row.givesUp);
  }
}

// The probe answers once the read has returned, whatever it found; it may go before that.
TEST(MediaOpening, ProbeAnswersOnceTheFirstReadReturns) {
  QTemporaryDir dir;
  const std::string file = dir.filePath("a.wav").toStdString(), missing = dir.filePath("missing.wav").toStdString();
  { QFile f(QString::fromStdString(file)); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); f.write("RIFF"); }
  for (const std::string& path : {file, missing}) {
    SCOPED_TRACE(path);
    const auto before = OpeningClock::now();
    const MediumProbe probe(path);
    ASSERT_TRUE(test::WaitFor([&] { return probe.Answered().has_value(); }, 5000));
    EXPECT_GE(*probe.Answered(), before);
  }
  { const MediumProbe gone(file); }
}

}  // namespace
}  // namespace catalogo
