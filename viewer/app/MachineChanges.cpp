#include "viewer/app/MachineChanges.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "viewer/formats/ThreadSignals.h"

namespace catalogo {
namespace {

struct Kept {
  std::function<void()> putBack;
  std::string record;
};

struct Changes {
  std::mutex lock;
  std::condition_variable ended;
  std::map<MachineChange, Kept> kept;  // under `lock`
  int running = 0;                     // put backs begun and not ended, under `lock`
  // Writing the record: never under `lock`, which an end takes (the temporary folder may be slow).
  std::mutex writing;
};

// Never destroyed: a put back may still run while the process ends.
Changes& changes() {
  static Changes* c = new Changes;
  return *c;
}

// Under `lock`.
std::string RecordText(const std::map<MachineChange, Kept>& kept) {
  std::map<MachineChange, std::string> texts;
  for (const auto& [change, one] : kept) texts[change] = one.record;
  return MachineChangesText(texts);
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

// Records what is kept now. A put back that took the changes meanwhile finds the record gone once
// this ends: it removes the record itself after taking them, and this one removes what it wrote
// when it then finds them taken.
void WriteRecord() {
  Changes& c = changes();
  const std::lock_guard<std::mutex> writing(c.writing);
  std::string text;
  {
    const std::lock_guard<std::mutex> held(c.lock);
    text = RecordText(c.kept);
  }
  WriteMachineChangesRecord(text);
  if (text.empty()) return;
  const std::lock_guard<std::mutex> held(c.lock);
  if (RecordText(c.kept).empty()) RemoveMachineChangesRecord();
}

}  // namespace

void KeepPutBack(MachineChange change, std::function<void()> putBack, std::string record) {
  Changes& c = changes();
  {
    const std::lock_guard<std::mutex> held(c.lock);
    c.kept[change] = {std::move(putBack), std::move(record)};
  }
  WriteRecord();
}

void ForgetPutBack(MachineChange change) {
  Changes& c = changes();
  {
    const std::lock_guard<std::mutex> held(c.lock);
    if (c.kept.erase(change) == 0) return;
  }
  WriteRecord();
}

bool PutBackMachineChanges(std::chrono::steady_clock::time_point deadline) {
  Changes& c = changes();
  std::unique_lock<std::mutex> held(c.lock);
  auto taken = std::move(c.kept);
  c.kept.clear();
  // What is put back is no longer recorded: a later start must not put it back again over what
  // the user sets meanwhile.
  if (!RecordText(taken).empty()) RemoveMachineChangesRecord();
  // The threads take no signal sent to the process (the watchdog's thread takes those), but a
  // fault of their own is caught as any thread's is: the other put backs go on meanwhile. (The
  // mask is set whole: the watchdog's thread, which may call this, blocks the faults.)
  const sigset_t all = AllButFaults();
  sigset_t before;
  pthread_sigmask(SIG_SETMASK, &all, &before);
  for (auto& [change, kept] : taken) {
    if (!kept.putBack) continue;
    ++c.running;
    try {
      std::thread([putBack = kept.putBack] {
        const SignalStack stack;
        RunPutBack(putBack);
      }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: put back here, the lock left for others meanwhile.
      held.unlock();
      RunPutBack(kept.putBack);
      held.lock();
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return c.ended.wait_until(held, deadline, [&c] { return c.running == 0; });
}

void PutBackMachineChangesAtExit() {
  static std::once_flag atExit;
  std::call_once(atExit, [] {
    std::atexit([] { PutBackMachineChanges(std::chrono::steady_clock::now() + kPutBackTime); });
  });
}

}  // namespace catalogo
