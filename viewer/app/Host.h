#pragma once
// What the host offers the script objects: the main window and its player, the resources, the
// compiled scripts, the quit-pending flag, the movie list and the window operations that take
// script values. Everything runs on the user-interface thread.
#include <QPoint>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/Messages.h"
#include "script/EngineContext.h"
#include "viewer/formats/ResourceStore.h"

class QWidget;

namespace catalogo {

class CMainFrame;
class CProjectorApp;
class CShockwaveFlash;
class IShockwaveFlash;

// The running application (null outside start-up and exit).
CProjectorApp* GetApp();
void SetApp(CProjectorApp* app);

CMainFrame* GetMainFrame();
win::Handle GetMainHwnd();
CShockwaveFlash* GetMainPlayerWnd();
win::Handle GetMainPlayerHwnd();
IShockwaveFlash* GetMainFlashPlayer();
const ResourceStore* GetResourceInstance();
// The pixel size of the movie last loaded into the main player (0 x 0 without one).
void GetMovieSize(int& width, int& height);

// The global function invoke: finds and runs a compiled script by name without counting as a
// dispatch; nothing when there is no such script.
std::optional<int> RunCompiledScript(const std::string& name);
bool IsQuitPending();
void SetQuitPending(bool pending);
std::thread::id GetMainThreadId();

// Fills a script array with the paths of the movie list's movies (kind 1), in order, and sets
// its length to their count; with no list the array stays empty.
void FillMovieArray(script::EngineContext& ctx, script::ScriptValue& array);

// Window shape from a script: no argument 0; a string names the mask (ANSI, at most 259
// characters) and sets 2; any other value 1 when it converts to true, else 0. The shape is
// applied through a posted message.
void SetWindowShapeFromScript(script::EngineContext& ctx, script::ArgumentList arguments);

// The window positions of a pixel-by-pixel flight from (x, y) to the target, after the start:
// along y only when x does not change, else one pixel along x per step with y interpolated.
std::vector<QPoint> AnimationPath(int x, int y, int targetX, int targetY);
// Moves the window along the path, sleeping the delay between steps.
void AnimateWindowSteps(QWidget& window, int x, int y, int targetX, int targetY, int delayMilliseconds);

}  // namespace catalogo
