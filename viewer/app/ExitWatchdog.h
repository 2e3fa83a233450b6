#pragma once
// The viewer's promise to end. Once its end is asked (SIGTERM, SIGINT, SIGHUP, or the window's
// own close: Esc, the close box, the movie's quit), its main window is hidden at once, and
// unless the clean exit has ended the process first, its temporary folder is removed and the
// process ends kExitGrace later, whatever any of its threads is doing (a read that waits on a
// medium, a teardown that never returns). The watchdog's thread needs no other thread: it
// receives the signals itself and speaks to the X server over a connection of its own. Whatever
// ends the process short of kill -9 (the clean exit, the watchdog, a fault or another signal
// whose default ends it) puts back what the viewer changed on the machine (MachineChanges.h).
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace catalogo {

// Time that the clean exit has (it restores the display mode and the speakers' mute) before the
// watchdog ends the process; within the 3 s that an exit may take.
inline constexpr std::chrono::milliseconds kExitGrace{2000};
// Time that the watchdog then has to remove the temporary folder before the process ends: what is
// left (a folder of very many files) keeps the folder's lock file, and the next start's sweep
// removes it.
inline constexpr std::chrono::milliseconds kForcedRemoval{600};
// Time that a signal that ends the process (a fault, abort(), SIGQUIT, ...) gives the watchdog to
// put back what the viewer changed on the machine before the signal takes its course.
inline constexpr std::chrono::milliseconds kEndingSignalPutBack{1000};
// The status of a process that the watchdog ended (its clean exit did not complete in time), as
// of a command whose time ran out.
inline constexpr int kForcedExitStatus = 124;

// Starts the watchdog, once, before any other thread exists (it also has exit() put back what
// the viewer changed, PutBackMachineChangesAtExit): SIGTERM, SIGINT and SIGHUP are then
// blocked in every thread but the watchdog's (programs that the viewer starts get them back),
// and each one (and each end asked for the window) asks the end and then calls `onSignal` on
// the watchdog's thread, which must not wait on anything.
void StartExitWatchdog(std::function<void()> onSignal);
// Asks the end, from any thread; without a started watchdog, nothing.
void AskExit();
// Asks the end for the window, from a thread other than the window's, as a signal asks it: the
// window closes itself once its thread takes its events again (an exit key that the window's
// thread, busy, could not take).
void AskExitForTheWindow();
// Tells the watchdog, from main, that the clean exit has done all that the viewer owes (its
// windows, controls and reader gone, the temporary folder removed, the machine put back) and ends
// with `status`; what is left is the toolkit's and the libraries' own teardown (the web engine's
// takes a second or more on a busy machine). Past the deadline the process then ends with that
// status, that teardown cut short, instead of as an exit that did not complete.
void ClearedUp(int status);
// Raised once the end is asked, and never lowered: running scripts and extractions stop when
// they see it, so that the clean exit can run. Stays down without a started watchdog.
const std::atomic<bool>& ExitAsked();
// The temporary folder that an ended process must not leave behind.
void WatchTempFolder(const std::string& folder);
// The main window, hidden on the X server when the end is asked, as long as it lives.
void WatchWindow(QWidget& window);
// The main window's X window as last known (0 for none).
std::uint32_t WatchedXWindow();

}  // namespace catalogo
