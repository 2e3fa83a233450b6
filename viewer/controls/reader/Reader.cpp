#include "viewer/controls/reader/Reader.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace catalogo {
namespace {

// Threads beyond this many wait for one to be free: that many reads stuck at once is a medium
// gone, and more threads would not bring it back.
constexpr int kMostThreads = 48;
// A thread with nothing to do ends after this long.
constexpr auto kIdleEnd = std::chrono::seconds(20);

class Pool {
 public:
  void Run(std::function<void()> work) {
    const std::lock_guard<std::mutex> held(lock_);
    queue_.push_back(std::move(work));
    if (idle_ > 0) {
      ready_.notify_one();
    } else if (threads_ < kMostThreads) {
      ++threads_;
      std::thread([this] { Serve(); }).detach();
    }
  }

 private:
  void Serve() {
    std::unique_lock<std::mutex> held(lock_);
    for (;;) {
      ++idle_;
      const bool some = ready_.wait_for(held, kIdleEnd, [this] { return !queue_.empty(); });
      --idle_;
      if (!some) {
        --threads_;
        return;
      }
      std::function<void()> work = std::move(queue_.front());
      queue_.pop_front();
      held.unlock();
      work();
      work = nullptr;  // what it held goes here, on the reader
      held.lock();
    }
  }

  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  int threads_ = 0;
  int idle_ = 0;
};

// Never destroyed: threads stuck in a read may outlive everything else of the process.
Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

}  // namespace

void RunOnReader(std::function<void()> work) { ThePool().Run(std::move(work)); }

}  // namespace catalogo
