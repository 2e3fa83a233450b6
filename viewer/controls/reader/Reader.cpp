#include "viewer/controls/reader/Reader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "viewer/formats/FileAccess.h"
#include "viewer/formats/ThreadSignals.h"

namespace catalogo {
namespace {

using Clock = std::chrono::steady_clock;

// A thread with nothing to do ends after this long.
constexpr auto kIdleEnd = std::chrono::seconds(20);
// A wait on the medium this long is told (LongWait).
constexpr auto kLongWait = std::chrono::seconds(1);
#ifdef NDEBUG
constexpr bool kCheckedBuild = false;
#else
constexpr bool kCheckedBuild = true;
#endif

struct Work {
  ReadFor about;
  std::function<void()> run;
};

struct Thread {
  enum State { Starting, Idle, Working, InMedium, Ended, Abandoned };
  std::thread thread;
  State state = Starting;
  unsigned generation = 0;
  ReadFor about;  // of the work it runs
  Clock::time_point mediumSince;
  bool told = true;  // its wait in the medium is told (LongWait)
};

struct Lane {
  std::deque<Work> waiting;
  Thread* running = nullptr;
};

// Never destroyed: threads abandoned in a call to the medium may outlive everything else of the
// process, and they wait on its lock for good.
//
// What holds whenever the lock is free (CheckInvariants):
// 1. A lane exists only while it has work waiting or running.
// 2. `ready_` names, once each, exactly the lanes with work waiting and no thread running it.
// 3. A thread runs work (Working, InMedium) exactly when it is the running thread of one lane;
//    every running thread of a lane is one of `threads_`.
// 4. `idle_` and `starting_` count the threads of `threads_` in those states.
// 5. At most kMostReaderThreads threads are in `threads_`.
// 6. Every ready lane has a thread on its way (an idle or a starting one), unless no more thread
//    may or could be started.
// 7. While the reader is not open no work waits, and once its end is over there are no lanes and
//    no threads; the threads left in the medium at an end are in `abandoned_` and belong to an
//    earlier reader or to none.
class Pool {
 public:
  void Open() {
    const std::lock_guard<std::mutex> held(lock_);
    if (state_ == State::Open || state_ == State::Closing) Fault("a second reader was made while one runs");
    state_ = State::Open;
    ending_ = false;
    ++generation_;
    Check();
  }

  void Close() {
    if (current != nullptr) Fault("the reader was ended from one of its own threads");
    std::vector<std::thread> ended;
    std::vector<Work> dropped;
    {
      std::unique_lock<std::mutex> held(lock_);
      if (state_ != State::Open) return;
      state_ = State::Closing;
      ending_ = true;
      for (auto& [key, lane] : lanes_) {
        for (Work& work : lane.waiting) dropped.push_back(std::move(work));
        lane.waiting.clear();
      }
      ready_.clear();
      work_.notify_all();
      // Work outside the medium ends soon; idle threads end at once.
      settled_.wait(held, [this] {
        return std::all_of(threads_.begin(), threads_.end(), [](const Thread& t) {
          return t.state == Thread::Ended || t.state == Thread::InMedium || t.state == Thread::Abandoned;
        });
      });
      // The threads left in the medium never come back to a lane: a later reader starts afresh,
      // also for their files.
      lanes_.clear();
      for (auto t = threads_.begin(); t != threads_.end();) {
        const auto next = std::next(t);
        if (t->state == Thread::Ended) {
          ended.push_back(std::move(t->thread));
          threads_.erase(t);
        } else {
          if (t->thread.joinable()) t->thread.detach();
          abandoned_.splice(abandoned_.end(), threads_, t);
        }
        t = next;
      }
      state_ = State::Closed;
      Check();
    }
    for (std::thread& t : ended) t.join();
  }

  void Run(ReadFor about, std::function<void()> run) {
    std::vector<std::thread> ended;
    {
      const std::lock_guard<std::mutex> held(lock_);
      if (state_ == State::NotMade) Fault("work was given to the reader before it was made");
      if (state_ != State::Open) return;
      ended = TakeEnded();
      // Every spelling of a file's path is one lane: one stuck file holds one thread however it
      // is named.
      std::string key = about.file.empty() ? "\x01" + std::to_string(++anonymous_) : PathAsOpened(about.file);
      Lane& lane = lanes_[key];
      lane.waiting.push_back(Work{std::move(about), std::move(run)});
      if (lane.running == nullptr && lane.waiting.size() == 1) ready_.push_back(std::move(key));
      // Threads still starting take ready lanes as idle ones do.
      if (ready_.size() > static_cast<std::size_t>(idle_ + starting_)) StartThread();
      work_.notify_one();
      Check();
    }
    for (std::thread& t : ended) t.join();
  }

  void Medium(const std::function<void()>& call, bool told) {
    Thread* me = current;
    if (me == nullptr || me->state != Thread::Working) {  // not reader work, or already in the medium
      call();
      return;
    }
    {
      const std::lock_guard<std::mutex> held(lock_);
      me->state = Thread::InMedium;
      me->mediumSince = Clock::now();
      me->told = told;
      settled_.notify_all();
      Check();
    }
    call();
    std::unique_lock<std::mutex> held(lock_);
    if (state_ != State::Open || me->generation != generation_) {
      // The reader has ended: nothing of the process may be touched any more.
      me->state = Thread::Abandoned;
      for (;;) never_.wait(held);
    }
    me->state = Thread::Working;
    Check();
  }

  bool Ending() const { return ending_; }

  std::optional<std::string> LongWait(Waiter waiter) {
    const std::lock_guard<std::mutex> held(lock_);
    const Clock::time_point now = Clock::now();
    std::optional<std::string> longest;
    Clock::time_point since = now;
    for (const auto& [key, lane] : lanes_) {
      const Thread* running = lane.running;
      if (running == nullptr || running->state != Thread::InMedium || !running->told || now - running->mediumSince < kLongWait)
        continue;
      auto waits = [waiter](const ReadFor& about) { return about.waiter == waiter && !about.Dropped(); };
      const bool mine = waits(running->about) ||
                        std::any_of(lane.waiting.begin(), lane.waiting.end(), [&](const Work& w) { return waits(w.about); });
      if (mine && running->mediumSince < since) {
        since = running->mediumSince;
        longest = running->about.name;
      }
    }
    return longest;
  }

  int Threads() {
    const std::lock_guard<std::mutex> held(lock_);
    return static_cast<int>(std::count_if(threads_.begin(), threads_.end(), [](const Thread& t) { return t.state != Thread::Ended; }));
  }

  void CheckAlways(bool on) { checking_ = on; }

 private:
  enum class State { NotMade, Open, Closing, Closed };

  [[noreturn]] static void Fault(const std::string& what) {
    std::fprintf(stderr, "catalogo: %s\n", what.c_str());
    std::abort();
  }

  // Under the lock: stops the program at a broken invariant, when checks are on.
  void Check() const {
    if (!checking_) return;
    if (const std::string broken = CheckInvariants(); !broken.empty()) Fault("the reader's pool is broken: " + broken);
  }

  // Under the lock: the first invariant (see the class) that does not hold; empty when all do.
  std::string CheckInvariants() const {
    std::set<std::string> ready;
    for (const std::string& key : ready_) {
      if (!ready.insert(key).second) return "a lane is ready twice";
    }
    std::map<const Thread*, int> runs;
    for (const auto& [key, lane] : lanes_) {
      if (lane.waiting.empty() && lane.running == nullptr) return "an empty lane is kept";
      if (ready.contains(key) != (!lane.waiting.empty() && lane.running == nullptr)) return "a lane's readiness is wrong";
      if (lane.running != nullptr) ++runs[lane.running];
    }
    if (ready.size() != ready_.size() || std::any_of(ready.begin(), ready.end(), [this](const std::string& k) { return !lanes_.contains(k); }))
      return "a ready lane does not exist";
    int idle = 0, starting = 0;
    for (const Thread& t : threads_) {
      idle += t.state == Thread::Idle;
      starting += t.state == Thread::Starting;
      const bool works = t.state == Thread::Working || t.state == Thread::InMedium;
      const auto found = runs.find(&t);
      if (works != (found != runs.end() && found->second == 1)) return "a thread runs work of no lane, or of several";
      if (found != runs.end()) runs.erase(found);
    }
    if (!runs.empty()) return "a lane is run by a thread that is not the reader's";
    if (idle != idle_ || starting != starting_) return "the idle or starting threads are miscounted";
    if (threads_.size() > static_cast<std::size_t>(kMostReaderThreads)) return "too many threads";
    if (ready_.size() > static_cast<std::size_t>(idle_ + starting_) && threads_.size() < static_cast<std::size_t>(kMostReaderThreads) &&
        !startRefused_)
      return "a ready lane has no thread on its way";
    if (state_ != State::Open && !ready_.empty()) return "work waits in a reader that is not open";
    if (state_ == State::Closed && (!lanes_.empty() || !threads_.empty())) return "an ended reader keeps lanes or threads";
    for (const Thread& t : abandoned_) {
      if (t.state != Thread::InMedium && t.state != Thread::Abandoned) return "an abandoned thread left the medium";
      if (state_ == State::Open && t.generation == generation_) return "a thread of the running reader was abandoned";
    }
    return {};
  }

  // Under the lock.
  void StartThread() {
    if (threads_.size() >= static_cast<std::size_t>(kMostReaderThreads)) return;
    Thread& t = threads_.emplace_back();
    t.generation = generation_;
    try {
      t.thread = std::thread([this, &t] { Serve(t); });
      ++starting_;
      startRefused_ = false;
    } catch (const std::system_error&) {
      threads_.pop_back();  // the work waits for a thread that is there
      startRefused_ = true;
    }
  }

  // Under the lock: the threads that ended, to be joined.
  std::vector<std::thread> TakeEnded() {
    std::vector<std::thread> ended;
    for (auto t = threads_.begin(); t != threads_.end();) {
      if (t->state != Thread::Ended) {
        ++t;
        continue;
      }
      ended.push_back(std::move(t->thread));
      t = threads_.erase(t);
    }
    return ended;
  }

  void Serve(Thread& me) {
    const SignalStack stack;  // a stack overflow here is caught as a fault (ThreadSignals.h)
    current = &me;
    std::unique_lock<std::mutex> held(lock_);
    --starting_;
    me.state = Thread::Idle;
    ++idle_;
    for (;;) {
      if (ready_.empty() && state_ == State::Open && me.generation == generation_ &&
          !work_.wait_for(held, kIdleEnd, [this] { return state_ != State::Open || !ready_.empty(); })) {
        break;  // idle for long
      }
      if (state_ != State::Open || me.generation != generation_) break;
      const std::string key = std::move(ready_.front());
      ready_.pop_front();
      Lane& lane = lanes_.at(key);
      Work work = std::move(lane.waiting.front());
      lane.waiting.pop_front();
      lane.running = &me;
      --idle_;
      me.state = Thread::Working;
      me.about = work.about;
      Check();
      held.unlock();
      // Work whose asker has gone is not begun; what it held goes here, outside the lock.
      if (!work.about.Dropped()) {
        try {
          work.run();
        } catch (...) {
          // the work's own fault; its lane goes on
        }
      }
      work = Work{};
      held.lock();
      lane.running = nullptr;
      if (lane.waiting.empty()) lanes_.erase(key);
      else ready_.push_back(key);
      me.about = ReadFor{};
      me.state = Thread::Idle;
      ++idle_;
      settled_.notify_all();
      Check();
    }
    --idle_;
    me.state = Thread::Ended;
    settled_.notify_all();
    Check();
  }

  static thread_local Thread* current;

  std::mutex lock_;
  std::condition_variable work_;     // idle threads wait for work or the end
  std::condition_variable settled_;  // Close waits for the threads to settle
  std::condition_variable never_;    // abandoned threads wait here for good
  std::unordered_map<std::string, Lane> lanes_;
  std::deque<std::string> ready_;  // lanes with waiting work and no thread, in order
  std::list<Thread> threads_;      // of the running reader
  std::list<Thread> abandoned_;    // left in the medium by an ended reader
  int idle_ = 0;
  int starting_ = 0;
  bool startRefused_ = false;  // the system refused the last thread asked for
  State state_ = State::NotMade;
  std::atomic<bool> ending_{false};
  std::atomic<bool> checking_{kCheckedBuild};
  unsigned generation_ = 0;
  std::uint64_t anonymous_ = 0;
};

thread_local Thread* Pool::current = nullptr;

Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

}  // namespace

Reader::Reader() { ThePool().Open(); }
Reader::~Reader() { Shutdown(); }
void Reader::Shutdown() { ThePool().Close(); }

void RunOnReader(ReadFor about, std::function<void()> work) { ThePool().Run(std::move(about), std::move(work)); }
void OnMedium(const std::function<void()>& call) { ThePool().Medium(call, true); }
void AbandonableCall(const std::function<void()>& call) { ThePool().Medium(call, false); }
std::optional<std::string> LongWait(Waiter waiter) { return ThePool().LongWait(waiter); }
bool ReaderEnding() { return ThePool().Ending(); }
int ReaderThreads() { return ThePool().Threads(); }
void CheckReaderAlways(bool on) { ThePool().CheckAlways(on); }

const ReaderCalls& TheReader() {
  static const ReaderCalls calls{RunOnReader, OnMedium};
  return calls;
}

}  // namespace catalogo
