#pragma once
// What every thread of the viewer's own keeps about signals (Threads.md in viewer/controls/reader
// tells which thread blocks what). A fault (a bad address, a stack overflow, abort()) is caught
// on the thread that made it, which then waits for the exit watchdog to put back what the viewer
// changed on the machine: so no thread blocks the fault signals, and each one catches them on an
// alternate stack of its own, since a thread whose stack overflowed has none left to run a
// handler on.
#include <signal.h>

#include <memory>

namespace catalogo {

// The signals that a thread's own fault raises on it: blocking them would end the process at
// once, nothing put back.
inline constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

// Every signal but the fault signals: the mask of a thread that takes no signal sent to the
// process.
sigset_t AllButFaults();

// An alternate signal stack for the calling thread while it lives (one made on a thread is
// undone on that thread).
class SignalStack {
 public:
  SignalStack();
  ~SignalStack();
  SignalStack(const SignalStack&) = delete;
  SignalStack& operator=(const SignalStack&) = delete;

 private:
  std::unique_ptr<char[]> stack_;
  bool installed_ = false;
};

}  // namespace catalogo
