#pragma once
// The window manager's check that a window still answers (_NET_WM_PING), declined for the main
// window. The toolkit answers it on the window's thread, which a catalogue script that loops
// without taking its events holds for as long as it runs; a window manager that gets no answer
// then shows a box of its own that takes the keys, and Esc no longer reaches the Esc watch. The
// answer cannot come from another connection: the window manager sends the check to the
// connection that made the window only. The viewer's own watches stand in for the check: Esc,
// the signals and the exit watchdog end it whatever its window's thread is doing.
#include <QWidget>

namespace catalogo {

// Takes the check out of the protocols that the window's X window offers (on the window's
// thread, once the toolkit has made that X window; again whenever it makes it anew). Nothing on
// a platform other than X.
void DeclineWindowManagerPing(const QWidget& window);

}  // namespace catalogo
