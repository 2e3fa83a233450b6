// The viewer's reader: a file that never answers holds only its own work, what waits long is
// named, and the reader's end never waits on the medium nor lets a late read run on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "viewer/controls/reader/Reader.h"
#include "viewer/controls/reader/ReaderDevice.h"

#include <QTemporaryFile>
#include <fcntl.h>

namespace catalogo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every test here runs with the pool's invariants checked after each of its changes.
const bool checked = (CheckReaderAlways(true), true);

// A medium that answers once released.
struct Medium {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Work that waits on it in a call to the medium, then counts `after`.
  std::function<void()> Stuck(std::atomic<int>& after) {
    return [released = released, &after] {
      OnMedium([&] { released.wait(); });
      ++after;
    };
  }
};

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(Reader, AFileThatNeverAnswersHoldsOnlyItsOwnWork) {
  Reader reader;
  Medium medium;
  std::atomic<int> stuckAfter{0};
  // More stuck files than the old pool had threads.
  for (int i = 0; i < 60; ++i) RunOnReader({"/m/stuck" + std::to_string(i) + ".gif", "", 0, nullptr}, medium.Stuck(stuckAfter));
  std::atomic<int> behind{0};
  // Every spelling of its name is the same file, behind its stuck work.
  for (const char* spelling : {"/m/stuck0.gif", "/m/./stuck0.gif", "/m//stuck0.gif", "/m/x/../stuck0.gif", "//m/./x/.././stuck0.gif"})
    RunOnReader({spelling, "", 0, nullptr}, [&behind] { ++behind; });
  // The work of other files runs at once, in the order given for each file.
  std::mutex lock;
  std::vector<int> order;
  for (int i = 0; i < 20; ++i) {
    RunOnReader({"/m/healthy.htm", "", 0, nullptr}, [&, i] {
      const std::lock_guard<std::mutex> held(lock);
      order.push_back(i);
    });
  }
  std::atomic<int> others{0};
  for (int i = 0; i < 40; ++i) RunOnReader({"/m/other" + std::to_string(i) + ".gif", "", 0, nullptr}, [&others] { ++others; });
  EXPECT_TRUE(WaitUntil([&] { return others == 40; }, 2000ms));
  EXPECT_TRUE(WaitUntil(
      [&] {
        const std::lock_guard<std::mutex> held(lock);
        return order.size() == 20;
      },
      2000ms));
  {
    const std::lock_guard<std::mutex> held(lock);
    for (int i = 0; i < static_cast<int>(order.size()); ++i) EXPECT_EQ(order[i], i);
  }
  // What waits behind a stuck file runs once the medium answers, after it.
  EXPECT_EQ(behind, 0);
  medium.release.set_value();
  EXPECT_TRUE(WaitUntil([&] { return stuckAfter == 60 && behind == 5; }, 2000ms));
}

TEST(Reader, NamesWhatWaitsLongOnTheMedium) {
  Reader reader;
  Medium medium;
  std::atomic<int> after{0};
  RunOnReader({"/m/slow.gif", "slow.gif", 7, nullptr}, medium.Stuck(after));
  RunOnReader({"/m/slow.gif", "slow.gif", 8, nullptr}, [] {});  // behind it
  auto dropped = std::make_shared<std::atomic<bool>>(false);
  RunOnReader({"/m/slow.gif", "slow.gif", 9, dropped}, [] {});
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(LongWait(7), std::nullopt) << "told before a second";
  std::this_thread::sleep_for(900ms);
  EXPECT_EQ(LongWait(7), "slow.gif");
  EXPECT_EQ(LongWait(8), "slow.gif");
  EXPECT_EQ(LongWait(9), "slow.gif");
  *dropped = true;  // whoever asked has gone
  EXPECT_EQ(LongWait(9), std::nullopt);
  EXPECT_EQ(LongWait(10), std::nullopt);
  medium.release.set_value();
  EXPECT_TRUE(WaitUntil([&] { return after == 1 && !LongWait(8); }, 2000ms));
}

// Work whose asker has gone before the reader came to it is not begun.
TEST(Reader, WorkDroppedBeforeItsTurnIsNotBegun) {
  Reader reader;
  Medium medium;
  std::atomic<int> after{0};
  RunOnReader({"/m/a.gif", "", 0, nullptr}, medium.Stuck(after));
  auto dropped = std::make_shared<std::atomic<bool>>(false);
  std::atomic<int> ran{0};
  RunOnReader({"/m/a.gif", "", 0, dropped}, [&ran] { ++ran; });
  RunOnReader({"/m/a.gif", "", 0, nullptr}, [&ran] { ran += 10; });
  *dropped = true;
  medium.release.set_value();
  EXPECT_TRUE(WaitUntil([&] { return ran == 10; }, 2000ms));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(ran, 10);
}

// The end waits for work running outside the medium, never for a call to the medium: a thread in
// one is left there, and nothing of its work runs once the call returns. Work not begun and work
// given afterwards never run; what they held goes.
TEST(Reader, ItsEndNeverWaitsOnTheMediumAndALateReadRunsNoFurther) {
  auto reader = std::make_unique<Reader>();
  Medium medium;
  std::atomic<int> after{0};
  RunOnReader({"/m/late.htm", "", 0, nullptr}, medium.Stuck(after));
  auto held = std::make_shared<int>(0);
  std::atomic<int> ran{0};
  RunOnReader({"/m/late.htm", "", 0, nullptr}, [held, &ran] { ++ran; });
  std::atomic<bool> busyDone{false};
  std::promise<void> busyBegan;
  RunOnReader({"/m/busy.htm", "", 0, nullptr}, [&] {
    busyBegan.set_value();
    std::this_thread::sleep_for(300ms);  // work of the toolkit, say
    busyDone = true;
  });
  busyBegan.get_future().wait();
  ASSERT_TRUE(WaitUntil([&] { return held.use_count() == 2; }, 1000ms));
  const auto began = Clock::now();
  reader.reset();
  EXPECT_TRUE(busyDone) << "the end did not wait for work outside the medium";
  EXPECT_LT(Clock::now() - began, 1500ms);
  EXPECT_EQ(held.use_count(), 1) << "work not begun was kept";
  RunOnReader({"/m/new.htm", "", 0, nullptr}, [&ran] { ++ran; });
  medium.release.set_value();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(after, 0) << "a read that came back after the end ran on";
  EXPECT_EQ(ran, 0);
}

// A burst of work for one file is served by one thread: threads still starting are counted as
// on their way to it.
TEST(Reader, ABurstForOneFileStartsOneThread) {
  Reader reader;
  std::atomic<int> ran{0};
  for (int i = 0; i < 200; ++i) {
    RunOnReader({"/m/burst.pdf", "", 0, nullptr}, [&ran] {
      std::this_thread::sleep_for(100us);
      ++ran;
    });
  }
  ASSERT_TRUE(WaitUntil([&] { return ran == 200; }, 5000ms));
  EXPECT_EQ(ReaderThreads(), 1);
}

// A reader made after one that ended with a thread in the medium runs the work of that thread's
// file: the lane of the abandoned thread went with the reader that had it.
TEST(Reader, ANewReaderRunsTheFileOfAThreadAbandonedInTheMedium) {
  Medium medium;
  std::atomic<int> after{0};
  {
    Reader first;
    RunOnReader({"/m/abandoned.pdf", "", 0, nullptr}, medium.Stuck(after));
    ASSERT_TRUE(WaitUntil([] { return LongWait(0).has_value(); }, 2000ms));
  }
  Reader second;
  std::atomic<int> ran{0};
  RunOnReader({"/m/abandoned.pdf", "", 0, nullptr}, [&ran] { ++ran; });
  EXPECT_TRUE(WaitUntil([&] { return ran == 1; }, 2000ms));
  EXPECT_EQ(ReaderThreads(), 1) << "the abandoned thread is counted as the new reader's";
  medium.release.set_value();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(after, 0);
}

// A reader that never comes to its work: the device has only what was read before.
const ReaderCalls kNeverReads{[](ReadFor, std::function<void()>) {}, [](const std::function<void()>& call) { call(); }};

// A page file's device gives, and says it has, only the bytes the reader read ahead of its
// position; the rest of the file is not there yet.
TEST(ReaderDevice, HasOnlyWhatTheReaderReadAhead) {
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  file.write(QByteArray(10000, 'x'));
  file.flush();
  ReaderDevice device(::open(file.fileName().toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC), 10000, QByteArray(100, 'x'),
                      kNeverReads, ReadFor{});
  EXPECT_EQ(device.size(), 10000);
  EXPECT_EQ(device.bytesAvailable(), 100);
  char bytes[64];
  EXPECT_EQ(device.read(bytes, sizeof bytes), 64);
  EXPECT_EQ(device.bytesAvailable(), 36);
  EXPECT_EQ(device.read(bytes, sizeof bytes), 36);
  EXPECT_EQ(device.bytesAvailable(), 0);
  EXPECT_EQ(device.read(bytes, sizeof bytes), 0) << "no bytes yet is not the end";
  EXPECT_FALSE(device.atEnd());
  ASSERT_TRUE(device.seek(5000));
  EXPECT_EQ(device.bytesAvailable(), 0);
}

}  // namespace
}  // namespace catalogo
