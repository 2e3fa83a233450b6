/*
 * Gives the script objects one process-wide pointer to the running application, set by SetApp, and
 * derives every other accessor from it through the main frame and its player; each accessor
 * returns null or 0 as soon as any link in that chain is missing. The file also fills script
 * arrays with the movie list, turns script arguments into a window shape, and computes and plays
 * the pixel steps of a window's flight.
 */
#include "viewer/app/Host.h"

#include <QCoreApplication>
#include <QWidget>
#include <chrono>
#include <cstdlib>

#include "script/Conversions.h"
#include "script/ScriptStrings.h"
#include "script/objects/CoreObjects.h"
#include "viewer/app/MainFrame.h"
#include "viewer/app/ProjectorApp.h"
#include "viewer/formats/PathText.h"

namespace catalogo {
namespace {

// A function-local static, so the pointer is null before any SetApp call; it is returned by
// reference so that SetApp can assign through it.
CProjectorApp*& current() {
  static CProjectorApp* app = nullptr;
  return app;
}

}  // namespace

CProjectorApp* GetApp() { return current(); }
void SetApp(CProjectorApp* app) { current() = app; }

CMainFrame* GetMainFrame() { return current() != nullptr ? current()->MainFrame() : nullptr; }

win::Handle GetMainHwnd() {
  CMainFrame* frame = GetMainFrame();
  // A frame that has already closed counts as no window and gives 0, although the frame object
  // still exists.
  return frame != nullptr && !frame->IsClosed() ? frame->Handle() : 0;
}

CShockwaveFlash* GetMainPlayerWnd() {
  CMainFrame* frame = GetMainFrame();
  return frame != nullptr ? frame->Player() : nullptr;
}

win::Handle GetMainPlayerHwnd() {
  CShockwaveFlash* player = GetMainPlayerWnd();
  return player != nullptr ? player->Handle() : 0;
}

IShockwaveFlash* GetMainFlashPlayer() {
  CShockwaveFlash* player = GetMainPlayerWnd();
  return player != nullptr ? player->Control() : nullptr;
}

const ResourceStore* GetResourceInstance() { return current() != nullptr ? current()->Env().resources : nullptr; }

void GetMovieSize(int& width, int& height) {
  CShockwaveFlash* player = GetMainPlayerWnd();
  width = player != nullptr ? player->MovieWidth() : 0;
  height = player != nullptr ? player->MovieHeight() : 0;
}

std::optional<int> RunCompiledScript(const std::string& name) {
  CMainFrame* frame = GetMainFrame();
  if (frame == nullptr) return std::nullopt;
  return frame->Runtime().RunCompiledScript(name);
}

bool IsQuitPending() {
  CMainFrame* frame = GetMainFrame();
  return frame != nullptr && frame->Dispatcher().IsQuitPending();
}

void SetQuitPending(bool pending) {
  if (CMainFrame* frame = GetMainFrame()) frame->Dispatcher().SetQuitPending(pending);
}

// Every caller runs on the user-interface thread, so this is always that thread.
std::thread::id GetMainThreadId() { return std::this_thread::get_id(); }

void FillMovieArray(script::EngineContext& ctx, script::ScriptValue& array) {
  // Only kind-matching entries raise the index, so the array stays dense: entries of kinds 1, 2, 1
  // give elements 0 and 1 and a length of 2.
  if (array.tag != script::kTagArray || current() == nullptr) return;
  std::int64_t index = 0;
  for (const MovieEntry& entry : current()->movies.list) {
    if (entry.kind != kMovieKind) continue;
    script::putArrayElement(ctx, *array.array, index++, script::stringValueFromWide(ctx, TextOfPath(entry.path)));
  }
  array.array->length = index;
}

void SetWindowShapeFromScript(script::EngineContext& ctx, script::ArgumentList arguments) {
  if (current() == nullptr) return;
  AppearanceSettings& a = current()->settings.appearance;
  // The first argument holds the count of arguments that follow; a null list counts as none.
  const std::int64_t count = arguments != nullptr ? arguments[0].integer : 0;
  if (count < 1) {
    a.windowShape = 0;
  } else if (arguments[1].tag == script::kTagString) {
    a.maskName = script::stringValueToAnsi(arguments[1]).substr(0, kFixedTextLength);
    a.windowShape = 2;
  } else {
    a.windowShape = script::toBooleanValue(ctx, arguments[1]) ? 1 : 0;
  }
  // The shape is applied later by the window's own message handler, and only while an unclosed
  // main window exists.
  if (const win::Handle main = GetMainHwnd()) win::MessageLoop::instance().post(main, kApplyShapeMessage);
}

std::vector<QPoint> AnimationPath(int x, int y, int tx, int ty) {
  std::vector<QPoint> path;
  if (x == tx) {
    const int step = ty > y ? 1 : -1;
    // The step is added before each point is pushed, so the start is left out and the target put
    // in; a start equal to the target gives an empty path.
    for (int cy = y; cy != ty;) {
      cy += step;
      path.emplace_back(x, cy);
    }
    return path;
  }
  const int dx = std::abs(tx - x);
  const int step = tx > x ? 1 : -1;
  // The integer division truncates: from (0,0) to (3,2) the steps are (1,0), (2,1) and (3,2),
  // since 2/3 is 0 and 4/3 is 1.
  for (int i = 1; i <= dx; ++i) path.emplace_back(x + i * step, y + i * (ty - y) / dx);
  return path;
}

void AnimateWindowSteps(QWidget& window, int x, int y, int tx, int ty, int delay) {
  for (const QPoint& p : AnimationPath(x, y, tx, ty)) {
    window.move(p);
    // Only non-input events are handled here, so each move gets painted but no key or click
    // reaches a handler during the flight.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  }
}

}  // namespace catalogo
