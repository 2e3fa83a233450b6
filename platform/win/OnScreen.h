#pragma once
// Whether a top-level window is on the screen now, as the window system has it: on X, mapped
// together with the frame the window manager put it in, asked of the display server, which may
// still be working on a window shown a moment ago; elsewhere, what the toolkit was last told.
class QWindow;

namespace win {

bool IsOnScreen(const QWindow& window);

}  // namespace win
