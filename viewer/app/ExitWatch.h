#pragma once
// What the parts of the exit watchdog share (ExitWatchdog.h tells what it promises): the state
// that its thread works with, and what each part gives the others. Only for the watchdog's own
// files: the routing of the exit signals and its thread (ExitWatchdog.cpp), the deadline and the
// forced end (ForcedEnd.cpp), the hiding of the window over X (WindowHiding.cpp), the handshake
// with a thread that a signal ends (EndingSignals.cpp) and the window's X window
// (WatchedWindow.cpp).
#include <pthread.h>
#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace catalogo::exit_watch {

// What the watchdog's thread works with. Made once and never destroyed: the thread may still use
// it while the process ends.
struct Watch {
  int exitSignals = -1;             // the exit signals, read by the watchdog's thread
  int asked[2] = {-1, -1};          // a byte for each end asked by the viewer itself (kAskedByWindow or kAskedForWindow)
  int fatal[2] = {-1, -1};          // a byte for each thread that a signal ends (EndingSignals.cpp)
  int putBack[2] = {-1, -1};        // its writing end closed once the machine's changes are put back
  int ending = -1;                  // the ending signals sent to the process, read by the watchdog's thread
  sigset_t caught{};                // the ending signals that the viewer catches
  pid_t process = 0;                // a child forked before its exec is not the viewer
  std::atomic<pthread_t> thread{};  // the watchdog's own
  std::function<void()> onSignal;
  std::mutex lock;
  std::string folder;                    // under `lock`
  std::atomic<std::uint32_t> window{0};  // the main window's X window, 0 for none
  std::atomic<int> clearedUp{-1};        // the clean exit's status once it has done its part (ClearedUp), else -1
};

// The started watchdog's, or null.
extern Watch* watch;

// ForcedEnd.cpp: the time the watchdog's poll may wait once the end was asked at `asked` (-1 for
// no end asked); past the deadline, the process ends here (EndNow).
int MillisecondsToTheDeadline(Watch& w, const std::chrono::steady_clock::time_point* asked);
[[noreturn]] void EndNow(Watch& w);

// WindowHiding.cpp: hides the main window on the X server without waiting on the server.
void HideWindowSoon(std::uint32_t window);

// EndingSignals.cpp: catches the ending signals (the set caught); the watchdog's part of the
// handshake when its `fatal` pipe is readable, and when its `ending` signal descriptor is.
sigset_t CatchEndingSignals();
sigset_t EndingSignals();
void PutBackForAnEndingSignal(Watch& w);
void TakeAnEndingSignal(Watch& w);

}  // namespace catalogo::exit_watch
