#include "viewer/formats/MachineChanges.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace catalogo {
namespace {

struct Changes {
  std::mutex lock;
  std::condition_variable ended;
  std::map<MachineChange, std::function<void()>> kept;  // under `lock`
  int running = 0;                                      // put backs begun and not ended, under `lock`
};

// Never destroyed: a put back may still run while the process ends.
Changes& changes() {
  static Changes* c = new Changes;
  return *c;
}

void RunPutBack(const std::function<void()>& putBack) {
  try {
    putBack();
  } catch (...) {
    // what could not be put back stays as it is
  }
  Changes& c = changes();
  {
    const std::lock_guard<std::mutex> held(c.lock);
    --c.running;
  }
  c.ended.notify_all();
}

}  // namespace

void KeepPutBack(MachineChange change, std::function<void()> putBack) {
  Changes& c = changes();
  {
    const std::lock_guard<std::mutex> held(c.lock);
    c.kept[change] = std::move(putBack);
  }
  static std::once_flag atExit;
  std::call_once(atExit, [] {
    std::atexit([] { PutBackMachineChanges(std::chrono::steady_clock::now() + kPutBackTime); });
  });
}

void ForgetPutBack(MachineChange change) {
  Changes& c = changes();
  const std::lock_guard<std::mutex> held(c.lock);
  c.kept.erase(change);
}

bool PutBackMachineChanges(std::chrono::steady_clock::time_point deadline) {
  Changes& c = changes();
  std::unique_lock<std::mutex> held(c.lock);
  auto taken = std::move(c.kept);
  c.kept.clear();
  // The threads take no signal: one that ends the process waits for the put back elsewhere.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  for (auto& [change, putBack] : taken) {
    if (!putBack) continue;
    ++c.running;
    try {
      std::thread([putBack] { RunPutBack(putBack); }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: put back here, the lock left for others meanwhile.
      held.unlock();
      RunPutBack(putBack);
      held.lock();
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return c.ended.wait_until(held, deadline, [&c] { return c.running == 0; });
}

}  // namespace catalogo
