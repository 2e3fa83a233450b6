// What the viewer changed on the machine is put back once, each change on a thread of its own,
// by whichever end comes first; an end that comes while a put back runs waits for it.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "viewer/formats/Support.h"
#include "viewer/app/MachineChanges.h"

namespace catalogo {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Records which put backs ran, and on which threads.
struct Record {
  std::mutex lock;
  std::multiset<std::string> ran;
  std::set<std::thread::id> threads;
  std::function<void()> Of(const std::string& name) {
    return [this, name] {
      const std::lock_guard<std::mutex> held(lock);
      ran.insert(name);
      threads.insert(std::this_thread::get_id());
    };
  }
};

TEST(MachineChanges, EachChangeKeptIsPutBackOnceOnAThreadOfItsOwn) {
  Record record;
  KeepPutBack(MachineChange::DisplayMode, record.Of("first display"));
  KeepPutBack(MachineChange::DisplayMode, record.Of("display"));  // in place of the first
  KeepPutBack(MachineChange::SpeakersMute, record.Of("mute"));
  ASSERT_TRUE(PutBackMachineChanges(Clock::now() + 5s));
  EXPECT_EQ(record.ran, (std::multiset<std::string>{"display", "mute"}));
  EXPECT_EQ(record.threads.size(), 2u);
  EXPECT_EQ(record.threads.count(std::this_thread::get_id()), 0u);
  // Put back once: a second end finds nothing left.
  EXPECT_TRUE(PutBackMachineChanges(Clock::now() + 5s));
  EXPECT_EQ(record.ran.size(), 2u);

  // A change its owner put back itself is not put back again.
  KeepPutBack(MachineChange::DisplayMode, record.Of("display"));
  KeepPutBack(MachineChange::SpeakersMute, record.Of("mute"));
  ForgetPutBack(MachineChange::DisplayMode);
  EXPECT_TRUE(PutBackMachineChanges(Clock::now() + 5s));
  EXPECT_EQ(record.ran, (std::multiset<std::string>{"display", "mute", "mute"}));
}

// A put back held (an X server that does not answer) holds no end past its deadline, and one that
// fails holds nothing; an end that comes meanwhile waits for the one running, whose deadline
// already passed only begins it.
TEST(MachineChanges, AHeldPutBackHoldsNoEndPastItsDeadline) {
  std::mutex lock;
  std::condition_variable release;
  bool released = false;
  std::atomic<bool> done{false}, muteBack{false};
  KeepPutBack(MachineChange::DisplayMode, [&] {
    std::unique_lock<std::mutex> held(lock);
    release.wait(held, [&] { return released; });
    done = true;
  });
  KeepPutBack(MachineChange::SpeakersMute, [&] {
    muteBack = true;
    throw std::runtime_error("no mixer");
  });
  const auto begun = Clock::now();
  EXPECT_FALSE(PutBackMachineChanges(Clock::time_point{}));
  EXPECT_LT(Clock::now() - begun, 1s);
  EXPECT_FALSE(PutBackMachineChanges(Clock::now() + 200ms));
  EXPECT_GE(Clock::now() - begun, 200ms);
  EXPECT_TRUE(muteBack);
  EXPECT_FALSE(done);

  std::thread releaser([&] {
    std::this_thread::sleep_for(100ms);
    const std::lock_guard<std::mutex> held(lock);
    released = true;
    release.notify_all();
  });
  EXPECT_TRUE(PutBackMachineChanges(Clock::now() + 10s));
  EXPECT_TRUE(done);
  releaser.join();
}

// Each change kept with a record is in the run's temporary folder as long as it is kept, for the
// start that finds the folder of a killed run (see the sweep's test in HostPathsTest).
class MachineChangesRecord : public test::WithTempFolder {
 protected:
  std::string Record() const {
    std::ifstream in(temp() / kMachineChangesRecord);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("<none>");
  }
};

TEST_F(MachineChangesRecord, IsKeptInTheRunsFolderAsLongAsTheChange) {
  KeepPutBack(MachineChange::DisplayMode, [] {}, "1 2 3");
  KeepPutBack(MachineChange::SpeakersMute, [] {}, "0");
  EXPECT_EQ(Record(), "display 1 2 3\nmute 0\n");
  ForgetPutBack(MachineChange::DisplayMode);
  EXPECT_EQ(Record(), "mute 0\n");
  ForgetPutBack(MachineChange::SpeakersMute);
  EXPECT_EQ(Record(), "<none>");
  KeepPutBack(MachineChange::SpeakersMute, [] {});  // nothing to record
  EXPECT_EQ(Record(), "<none>");
  EXPECT_TRUE(PutBackMachineChanges(Clock::now() + 5s));
}

// What an end puts back is no longer recorded, so that no later start puts it back again over
// what the user sets afterwards; also when the put back is only begun.
TEST_F(MachineChangesRecord, GoesOnceThePutBackTakesTheChanges) {
  for (const auto deadline : {Clock::now() + 5s, Clock::time_point{}}) {
    KeepPutBack(MachineChange::DisplayMode, [] {}, "1 2 3");
    KeepPutBack(MachineChange::SpeakersMute, [] {}, "0");
    ASSERT_EQ(Record(), "display 1 2 3\nmute 0\n");
    PutBackMachineChanges(deadline);
    EXPECT_EQ(Record(), "<none>");
  }
  EXPECT_TRUE(PutBackMachineChanges(Clock::now() + 5s));
}

}  // namespace
}  // namespace catalogo
