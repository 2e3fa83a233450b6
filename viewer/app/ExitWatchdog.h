#pragma once
// The viewer's promise to end. Once its end is asked (SIGTERM, SIGINT, SIGHUP, or the window's
// own close: Esc, the close box, the movie's quit), its main window is hidden at once, and
// unless the clean exit has ended the process first, its temporary folder is removed and the
// process ends kExitGrace later, whatever any of its threads is doing (a read that waits on a
// medium, a teardown that never returns). The watchdog's thread needs no other thread: it
// receives the signals itself and speaks to the X server over a connection of its own.
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>

namespace catalogo {

// Time that the clean exit has (it restores the display mode and the speakers' mute) before the
// watchdog ends the process; within the 3 s that an exit may take.
inline constexpr std::chrono::milliseconds kExitGrace{2000};

// Starts the watchdog, once, before any other thread exists: SIGTERM, SIGINT and SIGHUP are then
// blocked in every thread but the watchdog's (programs that the viewer starts get them back),
// and each one asks the end and then calls `onSignal` on the watchdog's thread.
void StartExitWatchdog(std::function<void()> onSignal);
// Asks the end, from any thread; without a started watchdog, nothing.
void AskExit();
// The temporary folder that an ended process must not leave behind.
void WatchTempFolder(const std::string& folder);
// The main window, hidden on the X server when the end is asked, as long as it lives.
void WatchWindow(QWidget& window);

}  // namespace catalogo
