// The watchdog's thread and the routing of the exit signals: SIGTERM, SIGINT and SIGHUP are
// blocked in every thread and read here, with each end that the viewer itself asks; the first
// one raises ExitAsked, hides the window and starts the deadline (ForcedEnd.cpp), and each one
// that the window must hear of is passed on to it. The other parts: EndingSignals.cpp (the
// handshake with a thread that a signal ends), WindowHiding.cpp, WatchedWindow.cpp.
#include "viewer/app/ExitWatchdog.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "viewer/app/ExitWatch.h"
#include "viewer/app/MachineChanges.h"
#include "viewer/formats/ThreadSignals.h"

namespace catalogo {
namespace exit_watch {
Watch* watch = nullptr;
}  // namespace exit_watch

namespace {

using exit_watch::Watch;
using exit_watch::watch;

std::atomic<bool> exitAsked{false};

// What a byte of the `asked` pipe says: the window's own close, or an end that the window must
// still hear of.
constexpr char kAskedByWindow = 1;
constexpr char kAskedForWindow = 2;

sigset_t ExitSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
  return set;
}

// Whether an exit signal or an end asked is one that the window must hear of (read from the
// ready descriptors).
bool ForTheWindow(Watch& w, const pollfd& exitSignal, const pollfd& asked) {
  bool tellWindow = false;
  if (exitSignal.revents & POLLIN) {
    signalfd_siginfo info{};
    tellWindow = read(w.exitSignals, &info, sizeof info) == static_cast<ssize_t>(sizeof info);
  }
  if (asked.revents & POLLIN) {
    char bytes[64];
    const ssize_t got = read(w.asked[0], bytes, sizeof bytes);
    for (ssize_t i = 0; i < got; ++i) tellWindow = tellWindow || bytes[i] == kAskedForWindow;
  }
  return tellWindow;
}

void Run(Watch& w) {
  w.thread = pthread_self();
  const SignalStack stack;
  // An ending signal sent to the process reaches a thread that can wait for this one.
  const sigset_t ending = exit_watch::EndingSignals();
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  std::optional<std::chrono::steady_clock::time_point> asked;
  for (;;) {
    const int timeout = exit_watch::MillisecondsToTheDeadline(w, asked ? &*asked : nullptr);
    pollfd ready[4] = {{w.exitSignals, POLLIN, 0}, {w.asked[0], POLLIN, 0}, {w.fatal[0], POLLIN, 0}, {w.ending, POLLIN, 0}};
    if (poll(ready, 4, timeout) <= 0) continue;
    if (ready[2].revents & POLLIN) exit_watch::PutBackForAnEndingSignal(w);
    if (ready[3].revents & POLLIN) exit_watch::TakeAnEndingSignal(w);
    if ((ready[0].revents | ready[1].revents) == 0) continue;
    const bool tellWindow = ForTheWindow(w, ready[0], ready[1]);
    if (!asked) {
      asked = std::chrono::steady_clock::now();
      exitAsked = true;
      exit_watch::HideWindowSoon(w.window.load());
    }
    if (tellWindow && w.onSignal) w.onSignal();
  }
}

}  // namespace

void StartExitWatchdog(std::function<void()> onSignal) {
  if (watch != nullptr) return;
  PutBackMachineChangesAtExit();
  auto made = std::make_unique<Watch>();
  const sigset_t blocked = ExitSignals();
  if (pipe2(made->asked, O_CLOEXEC | O_NONBLOCK) != 0) return;
  if (pipe2(made->fatal, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(made->putBack, O_CLOEXEC) != 0) return;
  made->process = getpid();
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  made->exitSignals = signalfd(-1, &blocked, SFD_CLOEXEC);
  if (made->exitSignals < 0) {
    pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
    close(made->asked[0]);
    close(made->asked[1]);
    return;
  }
  sigset_t none;
  sigemptyset(&none);
  made->ending = signalfd(-1, &none, SFD_CLOEXEC | SFD_NONBLOCK);
  made->onSignal = std::move(onSignal);
  watch = made.get();
  try {
    std::thread([w = watch] { Run(*w); }).detach();
  } catch (const std::system_error&) {
    // No watchdog: the process ends as it would without one.
    watch = nullptr;
    pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
    return;
  }
  made.release();
  // Taken from the process by the watchdog's thread too, once caught (EndingSignals.cpp).
  watch->caught = exit_watch::CatchEndingSignals();
  if (watch->ending >= 0) signalfd(watch->ending, &watch->caught, 0);
}

void AskExit() {
  if (watch == nullptr) return;
  exitAsked = true;
  [[maybe_unused]] const auto written = write(watch->asked[1], &kAskedByWindow, 1);
}

void AskExitForTheWindow() {
  if (watch == nullptr) return;
  exitAsked = true;
  [[maybe_unused]] const auto written = write(watch->asked[1], &kAskedForWindow, 1);
}

void ClearedUp(int status) {
  if (watch != nullptr) watch->clearedUp = std::max(status, 0);
}

const std::atomic<bool>& ExitAsked() { return exitAsked; }

void WatchTempFolder(const std::string& folder) {
  if (watch == nullptr) return;
  const std::lock_guard<std::mutex> held(watch->lock);
  watch->folder = folder;
}

}  // namespace catalogo
