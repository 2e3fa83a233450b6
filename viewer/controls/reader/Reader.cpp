#include "viewer/controls/reader/Reader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace catalogo {
namespace {

using Clock = std::chrono::steady_clock;

// A thread with nothing to do ends after this long.
constexpr auto kIdleEnd = std::chrono::seconds(20);
// A wait on the medium this long is told (LongWait).
constexpr auto kLongWait = std::chrono::seconds(1);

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
};

struct Lane {
  std::deque<Work> waiting;
  Thread* running = nullptr;
};

// Never destroyed: threads abandoned in a call to the medium may outlive everything else of the
// process, and they wait on its lock for good.
class Pool {
 public:
  void Open() {
    const std::lock_guard<std::mutex> held(lock_);
    if (state_ == State::Open) Fault("a second reader was made while one runs");
    state_ = State::Open;
    ending_ = false;
    ++generation_;
  }

  void Close() {
    if (current != nullptr) Fault("the reader was ended from one of its own threads");
    std::vector<std::thread> ended;
    std::vector<Work> dropped;
    {
      std::unique_lock<std::mutex> held(lock_);
      if (state_ != State::Open) return;
      state_ = State::Closed;
      ending_ = true;
      for (auto lane = lanes_.begin(); lane != lanes_.end();) {
        for (Work& work : lane->second.waiting) dropped.push_back(std::move(work));
        lane->second.waiting.clear();
        lane = lane->second.running == nullptr ? lanes_.erase(lane) : std::next(lane);
      }
      ready_.clear();
      work_.notify_all();
      // Work outside the medium ends soon; idle threads end at once.
      settled_.wait(held, [this] {
        return std::all_of(threads_.begin(), threads_.end(), [](const Thread& t) {
          return t.state == Thread::Ended || t.state == Thread::InMedium || t.state == Thread::Abandoned;
        });
      });
      for (auto t = threads_.begin(); t != threads_.end();) {
        if (t->state == Thread::Ended) {
          ended.push_back(std::move(t->thread));
          t = threads_.erase(t);
          continue;
        }
        if (t->thread.joinable()) t->thread.detach();  // in the medium: abandoned
        ++t;
      }
    }
    for (std::thread& t : ended) t.join();
  }

  void Run(ReadFor about, std::function<void()> run) {
    std::vector<std::thread> ended;
    {
      const std::lock_guard<std::mutex> held(lock_);
      if (state_ == State::NotMade) Fault("work was given to the reader before it was made");
      if (state_ == State::Closed) return;
      ended = TakeEnded();
      std::string key = about.file.empty() ? "\x01" + std::to_string(++anonymous_) : about.file;
      Lane& lane = lanes_[key];
      lane.waiting.push_back(Work{std::move(about), std::move(run)});
      if (lane.running == nullptr && lane.waiting.size() == 1) ready_.push_back(std::move(key));
      if (ready_.size() > static_cast<std::size_t>(idle_)) StartThread();
      work_.notify_one();
    }
    for (std::thread& t : ended) t.join();
  }

  void Medium(const std::function<void()>& call) {
    Thread* me = current;
    if (me == nullptr || me->state != Thread::Working) {  // not reader work, or already in the medium
      call();
      return;
    }
    {
      const std::lock_guard<std::mutex> held(lock_);
      me->state = Thread::InMedium;
      me->mediumSince = Clock::now();
      settled_.notify_all();
    }
    call();
    std::unique_lock<std::mutex> held(lock_);
    if (state_ != State::Open || me->generation != generation_) {
      // The reader has ended: nothing of the process may be touched any more.
      me->state = Thread::Abandoned;
      for (;;) never_.wait(held);
    }
    me->state = Thread::Working;
  }

  bool Ending() const { return ending_; }

  std::optional<std::string> LongWait(Waiter waiter) {
    const std::lock_guard<std::mutex> held(lock_);
    const Clock::time_point now = Clock::now();
    std::optional<std::string> longest;
    Clock::time_point since = now;
    for (const auto& [key, lane] : lanes_) {
      const Thread* running = lane.running;
      if (running == nullptr || running->state != Thread::InMedium || now - running->mediumSince < kLongWait) continue;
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

 private:
  enum class State { NotMade, Open, Closed };

  [[noreturn]] static void Fault(const char* what) {
    std::fprintf(stderr, "catalogo: %s\n", what);
    std::abort();
  }

  // Under the lock.
  void StartThread() {
    if (threads_.size() >= static_cast<std::size_t>(kMostReaderThreads)) return;
    Thread& t = threads_.emplace_back();
    t.generation = generation_;
    try {
      t.thread = std::thread([this, &t] { Serve(t); });
    } catch (const std::system_error&) {
      threads_.pop_back();  // the work waits for a thread that is there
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
    current = &me;
    std::unique_lock<std::mutex> held(lock_);
    for (;;) {
      if (state_ != State::Open || me.generation != generation_) break;
      if (ready_.empty()) {
        me.state = Thread::Idle;
        ++idle_;
        const bool woken = work_.wait_for(held, kIdleEnd, [this] { return state_ != State::Open || !ready_.empty(); });
        --idle_;
        if (!woken) break;
        continue;
      }
      const std::string key = std::move(ready_.front());
      ready_.pop_front();
      Lane& lane = lanes_.at(key);
      Work work = std::move(lane.waiting.front());
      lane.waiting.pop_front();
      if (work.about.Dropped()) {  // not begun: what it held goes outside the lock
        if (lane.waiting.empty()) lanes_.erase(key);
        else ready_.push_front(key);
        held.unlock();
        work = Work{};
        held.lock();
        continue;
      }
      lane.running = &me;
      me.state = Thread::Working;
      me.about = work.about;
      held.unlock();
      try {
        work.run();
      } catch (...) {
        // the work's own fault; its lane goes on
      }
      work = Work{};  // what it held goes here, on the reader
      held.lock();
      if (const auto after = lanes_.find(key); after != lanes_.end()) {
        after->second.running = nullptr;
        if (after->second.waiting.empty()) lanes_.erase(after);
        else ready_.push_back(key);
      }
      me.about = ReadFor{};
      settled_.notify_all();
    }
    me.state = Thread::Ended;
    settled_.notify_all();
  }

  static thread_local Thread* current;

  std::mutex lock_;
  std::condition_variable work_;     // idle threads wait for work or the end
  std::condition_variable settled_;  // Close waits for the threads to settle
  std::condition_variable never_;    // abandoned threads wait here for good
  std::unordered_map<std::string, Lane> lanes_;
  std::deque<std::string> ready_;  // lanes with waiting work and no thread, in order
  std::list<Thread> threads_;
  int idle_ = 0;
  State state_ = State::NotMade;
  std::atomic<bool> ending_{false};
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
void OnMedium(const std::function<void()>& call) { ThePool().Medium(call); }
std::optional<std::string> LongWait(Waiter waiter) { return ThePool().LongWait(waiter); }
bool ReaderEnding() { return ThePool().Ending(); }

const ReaderCalls& TheReader() {
  static const ReaderCalls calls{RunOnReader, OnMedium};
  return calls;
}

}  // namespace catalogo
