#include "viewer/app/ExitWatchdog.h"

#include <fcntl.h>
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "viewer/app/ExitKeyWatch.h"
#include "viewer/formats/HostPaths.h"
#include "viewer/formats/MachineChanges.h"

namespace catalogo {
namespace {

// What the watchdog's thread works with. Made once and never destroyed: the thread may still use
// it while the process ends.
struct Watch {
  int exitSignals = -1;          // the exit signals, read by the watchdog's thread
  int asked[2] = {-1, -1};       // a byte for each end asked by the viewer itself (kAskedByWindow or kAskedForWindow)
  int fatal[2] = {-1, -1};       // a byte for each thread that a signal ends (see OnEndingSignal)
  int putBack[2] = {-1, -1};     // its writing end closed once the machine's changes are put back
  pid_t process = 0;             // a child forked before its exec is not the viewer
  std::atomic<pthread_t> thread{};  // the watchdog's own
  std::function<void()> onSignal;
  std::mutex lock;
  std::string folder;            // under `lock`
  std::atomic<std::uint32_t> window{0};  // the main window's X window, 0 for none
};

Watch* watch = nullptr;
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

// Unmaps the window over a connection of its own (the toolkit's belongs to the window's thread);
// the window manager then takes it off the screen.
void HideOnTheXServer(std::uint32_t window) {
  if (window == 0) return;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) == 0) {
    xcb_unmap_window(connection, window);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  }
  xcb_disconnect(connection);
}

// The process ends here: what the viewer changed on the machine is put back and the temporary
// folder goes by the rule of the clean exit (links removed, never followed), both at once and
// within kForcedRemoval; nothing else runs.
[[noreturn]] void EndNow(Watch& w) {
  const auto deadline = std::chrono::steady_clock::now() + kForcedRemoval;
  PutBackMachineChanges(std::chrono::steady_clock::time_point{});  // begun, on threads of their own
  std::string folder;
  {
    const std::lock_guard<std::mutex> held(w.lock);
    folder = w.folder;
  }
  try {
    DeleteFolderTree(folder, deadline);
  } catch (...) {
    // what could not be removed stays, as on the clean exit
  }
  PutBackMachineChanges(deadline);
  static const char line[] = "catalogo: the exit did not complete in time; ended by the watchdog\n";
  [[maybe_unused]] const auto written = write(STDERR_FILENO, line, sizeof line - 1);
  _exit(kForcedExitStatus);
}

// A thread that a signal ends asked for the machine's changes: they are put back, then every
// such thread is let go on to its end.
void PutBackForAnEndingSignal(Watch& w) {
  char bytes[64];
  while (read(w.fatal[0], bytes, sizeof bytes) > 0) {
  }
  if (w.putBack[1] < 0) return;
  PutBackMachineChanges(std::chrono::steady_clock::now() + kEndingSignalPutBack);
  close(w.putBack[1]);
  w.putBack[1] = -1;
}

// Signals whose default action ends the process, other than the exit signals that the watchdog
// receives: faults, abort(), and those nobody here sends.
constexpr int kEndingSignals[] = {SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,
                                  SIGALRM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

void Run(Watch& w) {
  w.thread = pthread_self();
  // Such a signal sent to the process reaches a thread that can wait for this one.
  sigset_t ending;
  sigemptyset(&ending);
  for (int s : kEndingSignals) sigaddset(&ending, s);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  bool asked = false;
  std::chrono::steady_clock::time_point deadline;
  for (;;) {
    int timeout = -1;
    if (asked) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) EndNow(w);
      timeout = static_cast<int>(left.count());
    }
    pollfd ready[3] = {{w.exitSignals, POLLIN, 0}, {w.asked[0], POLLIN, 0}, {w.fatal[0], POLLIN, 0}};
    if (poll(ready, 3, timeout) <= 0) continue;
    if (ready[2].revents & POLLIN) PutBackForAnEndingSignal(w);
    if ((ready[0].revents | ready[1].revents) == 0) continue;
    // A signal, or an end asked for the window, is passed on to the window.
    bool tellWindow = false;
    if (ready[0].revents & POLLIN) {
      signalfd_siginfo info{};
      tellWindow = read(w.exitSignals, &info, sizeof info) == static_cast<ssize_t>(sizeof info);
    }
    if (ready[1].revents & POLLIN) {
      char bytes[64];
      const ssize_t got = read(w.asked[0], bytes, sizeof bytes);
      for (ssize_t i = 0; i < got; ++i) tellWindow = tellWindow || bytes[i] == kAskedForWindow;
    }
    if (!asked) {
      asked = true;
      exitAsked = true;
      deadline = std::chrono::steady_clock::now() + kExitGrace;
      // An X server that does not answer must not hold the deadline.
      std::thread([window = w.window.load()] { HideOnTheXServer(window); }).detach();
    }
    if (tellWindow && w.onSignal) w.onSignal();
  }
}

// Keeps the watch told of the window's X window as the toolkit makes and replaces it.
class WindowWatch final : public QObject {
 public:
  explicit WindowWatch(QWidget& window) : QObject(&window), window_(window) {
    window.installEventFilter(this);
    Note();
  }
  ~WindowWatch() override { watch->window = 0; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show) Note();
    return false;
  }

 private:
  void Note() { watch->window = static_cast<std::uint32_t>(window_.internalWinId()); }
  QWidget& window_;
};

// Such a signal has the watchdog put back the machine's changes (waiting a moment for it), then
// takes its default action. Only calls that a signal handler may make; the watchdog's own thread
// does not wait for itself.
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
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  // Blocked until this handler returns: a fault comes back as the instruction runs again.
  raise(signal);
  errno = error;
}

// Catches the ending signals whose action is still the default, on a stack of their own for the
// window's thread (a stack overflow there is a fault too).
void CatchEndingSignals() {
  static char stack[64 * 1024];
  stack_t alternate{};
  alternate.ss_sp = stack;
  alternate.ss_size = sizeof stack;
  sigaltstack(&alternate, nullptr);
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int s : kEndingSignals) {
    struct sigaction before {};
    if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_DFL && !(before.sa_flags & SA_SIGINFO)) {
      sigaction(s, &action, nullptr);
    }
  }
}

}  // namespace

void StartExitWatchdog(std::function<void()> onSignal) {
  if (watch != nullptr) return;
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
  made->onSignal = std::move(onSignal);
  watch = made.release();
  std::thread([w = watch] { Run(*w); }).detach();
  CatchEndingSignals();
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

const std::atomic<bool>& ExitAsked() { return exitAsked; }

std::uint32_t WatchedXWindow() { return watch != nullptr ? watch->window.load() : 0; }

void WatchTempFolder(const std::string& folder) {
  if (watch == nullptr) return;
  const std::lock_guard<std::mutex> held(watch->lock);
  watch->folder = folder;
}

void WatchWindow(QWidget& window) {
  if (watch == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  new WindowWatch(window);
  StartExitKeyWatch();
}

}  // namespace catalogo
