// The exit's deadline: once the end is asked, the clean exit has kExitGrace; past it the watchdog
// ends the process itself, whatever any other thread is doing (with the clean exit's status when
// only the libraries' teardown was left, ClearedUp).
#include <unistd.h>

#include <string>

#include "viewer/app/ExitWatch.h"
#include "viewer/app/ExitWatchdog.h"
#include "viewer/formats/HostPaths.h"
#include "viewer/app/MachineChanges.h"

namespace catalogo::exit_watch {

int MillisecondsToTheDeadline(Watch& w, const std::chrono::steady_clock::time_point* asked) {
  if (asked == nullptr) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*asked + kExitGrace - std::chrono::steady_clock::now());
  if (left.count() <= 0) EndNow(w);
  return static_cast<int>(left.count());
}

// What the viewer changed on the machine is put back and the temporary folder goes by the rule of
// the clean exit (links removed, never followed), both at once and within kForcedRemoval; nothing
// else runs.
void EndNow(Watch& w) {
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
  // A clean exit that did its part is cut short only in the libraries' teardown: its status.
  if (const int status = w.clearedUp; status >= 0) _exit(status);
  static const char line[] = "catalogo: the exit did not complete in time; ended by the watchdog\n";
  [[maybe_unused]] const auto written = write(STDERR_FILENO, line, sizeof line - 1);
  _exit(kForcedExitStatus);
}

}  // namespace catalogo::exit_watch
