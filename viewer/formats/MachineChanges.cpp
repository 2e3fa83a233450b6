#include "viewer/formats/MachineChanges.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "viewer/formats/HostPaths.h"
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
  std::string record;  // the record's path once written, under `lock`
  std::map<MachineChange, std::function<bool(std::string_view)>> recordedPutBacks;
};

// Never destroyed: a put back may still run while the process ends.
Changes& changes() {
  static Changes* c = new Changes;
  return *c;
}

const char* NameOf(MachineChange change) { return change == MachineChange::DisplayMode ? "display" : "mute"; }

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

std::string TextOf(const std::map<MachineChange, Kept>& kept) {
  std::string text;
  for (const auto& [change, one] : kept) {
    if (!one.record.empty()) text += std::string(NameOf(change)) + " " + one.record + "\n";
  }
  return text;
}

// Writes the record of what is kept now into the run's temporary folder, whole (written beside it,
// then renamed); without records, removes it. A put back that took the changes meanwhile finds
// the record gone once this ends: it removes the record itself after taking them, and this one
// removes what it renamed into place when it finds them taken.
void WriteRecord() {
  Changes& c = changes();
  const std::lock_guard<std::mutex> writing(c.writing);
  const std::string folder = GetTempFolder();
  if (folder.empty()) return;
  const std::string record = folder + kMachineChangesRecord;
  std::string text;
  {
    const std::lock_guard<std::mutex> held(c.lock);
    text = TextOf(c.kept);
    c.record = record;
  }
  if (text.empty()) {
    unlink(record.c_str());
    return;
  }
  const std::string partial = record + ".new";
  const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct stat st {};
  const bool whole = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                     write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!whole || rename(partial.c_str(), record.c_str()) != 0) {
    unlink(partial.c_str());
    return;
  }
  const std::lock_guard<std::mutex> held(c.lock);
  if (TextOf(c.kept).empty()) unlink(record.c_str());
}

}  // namespace

void KeepPutBack(MachineChange change, std::function<void()> putBack, std::string record) {
  Changes& c = changes();
  {
    const std::lock_guard<std::mutex> held(c.lock);
    c.kept[change] = {std::move(putBack), std::move(record)};
  }
  WriteRecord();
  static std::once_flag atExit;
  std::call_once(atExit, [] {
    std::atexit([] { PutBackMachineChanges(std::chrono::steady_clock::now() + kPutBackTime); });
  });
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
  if (!TextOf(taken).empty()) unlink(c.record.c_str());
  // The threads take no signal sent to the process (the watchdog's thread takes those), but a
  // fault of their own is caught as any thread's is: the other put backs go on meanwhile.
  // (The mask is set whole: the watchdog's thread, which may call this, blocks the faults.)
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

void SetRecordedPutBack(MachineChange change, std::function<bool(std::string_view record)> putBack) {
  Changes& c = changes();
  const std::lock_guard<std::mutex> writing(c.writing);
  c.recordedPutBacks[change] = std::move(putBack);
}

bool PutBackWhatARunLeft(const std::filesystem::path& runFolder) {
  // Nothing that could block (a pipe, a device) is opened: the kind is checked first.
  const int fd = open((runFolder / kMachineChangesRecord).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  struct stat st {};
  char bytes[4096];
  const ssize_t got = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? read(fd, bytes, sizeof bytes) : 0;
  close(fd);
  if (got <= 0) return true;
  std::map<MachineChange, std::function<bool(std::string_view)>> ways;
  {
    Changes& c = changes();
    const std::lock_guard<std::mutex> writing(c.writing);
    ways = c.recordedPutBacks;
  }
  bool settled = true;
  const std::string_view text(bytes, static_cast<std::size_t>(got));
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
    const std::string_view line = text.substr(start, end - start);
    for (MachineChange change : {MachineChange::DisplayMode, MachineChange::SpeakersMute}) {
      const std::string name = std::string(NameOf(change)) + " ";
      const auto way = ways.find(change);
      if (line.substr(0, name.size()) != name || way == ways.end() || !way->second) continue;
      try {
        settled = way->second(line.substr(name.size())) && settled;
      } catch (...) {
        // what cannot be put back stays as it is
      }
    }
  }
  return settled;
}

}  // namespace catalogo
