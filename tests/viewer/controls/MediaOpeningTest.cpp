// When the media player gives up a file: never while its bytes flow, however long the back end
// takes; a local file the back end has waited on for 30 s, or an address without progress for
// 30 s. And the feed that reads a local file on a thread of its own.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cstddef>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/viewer/QtWaiting.h"
#include "viewer/controls/media/MediaOpening.h"
#include "viewer/controls/media/MediaFeed.h"

namespace catalogo {
namespace {

using namespace std::chrono_literals;

TEST(MediaOpening, GivesUpOnlyAFileThatGivesNoBytes) {
  const OpeningClock::time_point start{};
  const struct {
    const char* name;
    bool address;
    std::optional<std::chrono::seconds> waiting;  // since, after the start
    std::chrono::seconds progress;                // the last, after the start
    std::chrono::seconds now;
    bool givesUp;
  } rows[] = {
      {"file waited on for 29 s", false, 0s, 0s, 29s, false},
      {"file waited on for 30 s", false, 0s, 0s, 30s, true},
      {"file waited on for 30 s, the back end learning meanwhile", false, 10s, 35s, 40s, true},
      {"file whose bytes flow, the back end silent for a minute", false, std::nullopt, 0s, 60s, false},
      {"file waited on again for 5 s after bytes came", false, 55s, 0s, 60s, false},
      {"address silent for 29 s", true, std::nullopt, 0s, 29s, false},
      {"address silent for 30 s", true, std::nullopt, 0s, 30s, true},
      {"address, last progress 10 s ago", true, std::nullopt, 50s, 60s, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    OpeningTimes times{row.address, std::nullopt, start + row.progress};
    if (row.waiting) times.waitingSince = start + *row.waiting;
    EXPECT_EQ(OpeningGivesUp(times, start + row.now), row.givesUp);
  }
  EXPECT_FALSE(MediumStalls(std::nullopt, start + 60s));
  EXPECT_FALSE(MediumStalls(start, start + 999ms));
  EXPECT_TRUE(MediumStalls(start, start + 1s));
}

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// A feed started on a file of `bytes` in `dir`, once it has told that the file is open.
std::shared_ptr<MediaFeed> OpenedFeed(const QTemporaryDir& dir, const std::string& bytes) {
  const std::string path = dir.filePath("a.mp4").toStdString();
  QFile f(QString::fromStdString(path));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes.data(), static_cast<qint64>(bytes.size()));
  f.close();
  auto told = std::make_shared<std::promise<void>>();
  auto feed = MediaFeed::Start(path, [told] { told->set_value(); });
  EXPECT_EQ(told->get_future().wait_for(5s), std::future_status::ready);
  return feed;
}

// The feed tells once the file is open and gives any range of it, across its blocks, in any
// order, the end short; a file its opener refuses or that is missing is told as failed.
TEST(MediaFeed, GivesTheRangesOfTheFileItOpened) {
  QTemporaryDir dir;
  const std::string bytes = Pattern(300 * 1024 + 17);
  const auto feed = OpenedFeed(dir, bytes);
  ASSERT_FALSE(HasFailure());
  const std::string path = dir.filePath("a.mp4").toStdString();
  ASSERT_EQ(feed->Size(), bytes.size());
  EXPECT_FALSE(feed->Problem());
  const struct {
    std::uint64_t offset;
    std::size_t size, expected;
  } reads[] = {{bytes.size() - 100, 4096, 100}, {0, 4096, 4096}, {65530, 20, 20}, {1000, 200000, 200000}, {200000, 0, 0}};
  for (const auto& r : reads) {
    SCOPED_TRACE(r.offset);
    std::vector<std::byte> out(r.size);
    std::size_t got = 99;
    const auto result = feed->Read(r.offset, out.data(), out.size(), got);
    EXPECT_EQ(result, r.expected > 0 ? MediaFeed::Got::Bytes : MediaFeed::Got::End);
    ASSERT_EQ(got, r.expected);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), got), bytes.substr(r.offset, got));
  }
  std::size_t got = 0;
  std::byte one;
  EXPECT_EQ(feed->Read(bytes.size(), &one, 1, got), MediaFeed::Got::End);
  EXPECT_TRUE(feed->FirstBytes());

  for (const bool refused : {true, false}) {
    std::promise<void> failed;
    MediaFeed::Open refusing = [] { return OpenedFile{-1, "refused"}; };
    auto other = MediaFeed::Start(refused ? path : dir.filePath("missing.mp4").toStdString(), [&failed] { failed.set_value(); },
                                  refused ? refusing : MediaFeed::Open{});
    ASSERT_EQ(failed.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_EQ(other->Problem(), refused ? "refused" : "The file could not be read.");
    EXPECT_EQ(other->Read(0, &one, 1, got), MediaFeed::Got::Failed);
  }
}

// Reads from several threads at once, far apart (the back end reads the index at the end of a
// file while it reads its start), each get their bytes: no read waits for ever while the
// feed reads for another.
TEST(MediaFeed, GivesEachOfReadsFromSeveralThreads) {
  QTemporaryDir dir;
  const std::string bytes = Pattern(20 * 1024 * 1024);
  const auto feed = OpenedFeed(dir, bytes);
  ASSERT_FALSE(HasFailure());
  std::atomic<int> right{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        const std::uint64_t offset = ((t * 7919 + i * 104729) % 320) * 65536 + t * 13;
        std::vector<std::byte> out(5000);
        std::size_t got = 0;
        if (feed->Read(offset, out.data(), out.size(), got) == MediaFeed::Got::Bytes &&
            std::string(reinterpret_cast<const char*>(out.data()), got) == bytes.substr(offset, 5000)) {
          ++right;
        }
      }
    });
  }
  // A read that never gets its bytes holds its thread: the owner gives up waiting for it.
  const bool ended = test::WaitFor([&] { return right == 160; }, 20000);
  if (!ended) feed->Interrupt();
  for (auto& r : readers) r.join();
  EXPECT_EQ(right, 160);
}

// A read that waits for a medium that does not answer is interrupted at once, and the feed can
// be abandoned while its thread is still held: the owner never waits for the medium.
TEST(MediaFeed, AWaitForAStuckMediumEndsAtOnce) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("a.wav").toStdString();
  { QFile f(QString::fromStdString(path)); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); f.write("RIFF"); }
  // The opening stands for the medium: it answers only when released.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto feed = MediaFeed::Start(path, {}, [released] {
    released.wait();
    return OpenedFile{-1, "released"};
  });
  EXPECT_FALSE(feed->Size());
  feed->Abandon();
  feed.reset();
  release.set_value();

  std::promise<void> told;
  feed = MediaFeed::Start(path, [&told] { told.set_value(); });
  ASSERT_EQ(told.get_future().wait_for(5s), std::future_status::ready);
  feed->Interrupt();
  std::size_t got = 0;
  std::byte out[4];
  EXPECT_EQ(feed->Read(0, out, 4, got), MediaFeed::Got::Interrupted);
  feed->Resume();
  EXPECT_EQ(feed->Read(0, out, 4, got), MediaFeed::Got::Bytes);
  EXPECT_EQ(got, 4u);
  feed->Abandon();
  EXPECT_EQ(feed->Read(0, out, 4, got), MediaFeed::Got::End);
}

// An abandoned feed frees its cache at once: a thread held by a stuck read keeps the feed's
// state for as long as the medium sleeps, and must not keep megabytes of the file with it.
TEST(MediaFeed, AnAbandonedFeedKeepsNoBytes) {
  QTemporaryDir dir;
  const auto feed = OpenedFeed(dir, Pattern(2 * 1024 * 1024));
  ASSERT_FALSE(HasFailure());
  std::vector<std::byte> out(1024 * 1024);
  std::size_t got = 0;
  ASSERT_EQ(feed->Read(0, out.data(), out.size(), got), MediaFeed::Got::Bytes);
  EXPECT_GE(feed->CachedBytes(), out.size());
  feed->Abandon();
  EXPECT_EQ(feed->CachedBytes(), 0u);
}

}  // namespace
}  // namespace catalogo
