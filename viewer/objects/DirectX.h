#pragma once
// The script object DirectX: switches the screen of the main window to a display mode and back.
// All its state lives in the class; releasing the class (the engine's end) puts the user's
// mode back.
#include <QPoint>
#include <functional>
#include <optional>

#include "script/EngineContext.h"

namespace catalogo {

// Where the main window is, so that its screen is the one switched (nothing: the first screen).
using MainWindowCentre = std::function<std::optional<QPoint>()>;
void SetMainWindowCentre(MainWindowCentre centre);
// Told after the display switched to a mode (switched) or back to the user's mode, with the
// size the screen now has; it returns once the windows have taken in the new screen.
using DisplayChanged = std::function<void(int width, int height, bool switched)>;
void SetDisplayChangedHandler(DisplayChanged handler);

void registerDirectXClass(script::EngineContext& ctx);
void installDirectXClass();

}  // namespace catalogo
