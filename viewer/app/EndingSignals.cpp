// A signal whose default action ends the process (a fault, abort(), SIGQUIT, SIGPIPE, ...) ends it
// only once what the viewer changed on the machine is put back, within kEndingSignalPutBack.
//
// The handshake, between the thread that the signal reaches and the watchdog's thread:
//
// - A fault (SIGSEGV, SIGBUS, ..., abort()) reaches the thread that made it; no thread of the
//   viewer's blocks those (ThreadSignals.h), and each catches them on an alternate stack.
//   OnEndingSignal, on that thread, writes a byte to the watchdog's `fatal` pipe and waits, with
//   poll, until the `putBack` pipe's writing end is closed or kEndingSignalPutBack (and a little)
//   has passed. The watchdog's thread reads the byte, puts back (PutBackMachineChanges), closes
//   the writing end: every thread waiting so goes on at once. The handler then sets the signal's
//   default action and raises it; it is blocked until the handler returns, so a fault comes back
//   as its instruction runs again, and a raised signal is taken then: the process ends by it.
// - A signal sent to the process (kill, a terminal's quit) goes to whichever thread the kernel
//   chooses, often the window's: held in a medium's request, that thread runs no handler until
//   the medium answers. So the watchdog's thread reads the same signals from a signal descriptor
//   (`ending`) too, which takes a signal pending for the process whichever thread was chosen: the
//   first of the two to take it does the put back; taken by the watchdog, the signal is raised
//   again there, its default action set (EndWithTheSignal).
// - The watchdog's thread blocks every ending signal and never waits for itself; a handler on it
//   (a fault of its own) takes the default at once. The put backs' threads take faults only
//   (MachineChanges), so that one that faults leaves the others to complete.
// - Only calls that a signal handler may make run in OnEndingSignal.
#include <errno.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "viewer/app/ExitWatch.h"
#include "viewer/app/ExitWatchdog.h"
#include "viewer/app/MachineChanges.h"
#include "viewer/formats/ThreadSignals.h"

namespace catalogo::exit_watch {
namespace {

// Signals whose default action ends the process, other than the exit signals that the watchdog
// receives: faults, abort(), and those nobody here sends.
constexpr int kEndingSignals[] = {SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,
                                  SIGALRM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

void TakeTheDefault(int signal) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
}

void OnEndingSignal(int signal) {
  const int error = errno;
  Watch* w = watch;
  if (w != nullptr && getpid() == w->process && !pthread_equal(pthread_self(), w->thread.load())) {
    const char byte = 1;
    [[maybe_unused]] const auto written = write(w->fatal[1], &byte, 1);
    pollfd done{w->putBack[0], POLLIN, 0};
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kEndingSignalPutBack + std::chrono::milliseconds(100));
    while (poll(&done, 1, static_cast<int>(wait.count())) < 0 && errno == EINTR) {
    }
  }
  TakeTheDefault(signal);
  raise(signal);
  errno = error;
}

// Puts back once; every thread that waits in OnEndingSignal goes on.
void PutBackAndLetGo(Watch& w) {
  if (w.putBack[1] < 0) return;
  PutBackMachineChanges(std::chrono::steady_clock::now() + kEndingSignalPutBack);
  close(w.putBack[1]);
  w.putBack[1] = -1;
}

// A signal taken from the process by the watchdog's thread: put back, then its default course
// from this thread. One whose action is no longer the viewer's (a library set its own since) is
// given back to the process and no longer taken here.
void EndWithTheSignal(Watch& w, int signal) {
  struct sigaction now {};
  if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler != OnEndingSignal) {
    sigdelset(&w.caught, signal);
    signalfd(w.ending, &w.caught, 0);
    kill(getpid(), signal);
    return;
  }
  PutBackAndLetGo(w);
  TakeTheDefault(signal);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached: the signal's default ends the process
}

}  // namespace

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals) sigaddset(&set, s);
  return set;
}

sigset_t CatchEndingSignals() {
  // The window's thread's alternate stack (a stack overflow there is a fault too); the viewer's
  // other threads make their own.
  static const SignalStack windowsThread;
  sigset_t caught;
  sigemptyset(&caught);
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int s : kEndingSignals) {
    struct sigaction before {};
    if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_DFL && !(before.sa_flags & SA_SIGINFO) &&
        sigaction(s, &action, nullptr) == 0) {
      sigaddset(&caught, s);
    }
  }
  return caught;
}

void PutBackForAnEndingSignal(Watch& w) {
  char bytes[64];
  while (read(w.fatal[0], bytes, sizeof bytes) > 0) {
  }
  PutBackAndLetGo(w);
}

void TakeAnEndingSignal(Watch& w) {
  signalfd_siginfo info{};
  // Another thread may have taken it first: its handler then waits for PutBackForAnEndingSignal.
  if (read(w.ending, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) EndWithTheSignal(w, static_cast<int>(info.ssi_signo));
}

}  // namespace catalogo::exit_watch
