/*
 * Registers the hosted controls, ActiveX classes, CreateControl and the DirectX class, then
 * installs callbacks that let those layers reach the main player window, the main frame, the
 * application's resources and folder, and the message loop's window handles. The callbacks keep no
 * state. Those that need the application, frame or player look them up on each call, so they
 * return null, nothing or an empty string while it is absent.
 */
#include "viewer/objects/HostAutomation.h"

#include "platform/win/MessageLoop.h"
#include "viewer/app/Host.h"
#include "viewer/app/MainFrame.h"
#include "viewer/app/PlayerWindow.h"
#include "viewer/app/ProjectorApp.h"
#include "viewer/app/ScriptRuntime.h"
#include "viewer/controls/HostedControl.h"
#include "viewer/controls/web/PageModule.h"
#include "viewer/formats/HostPaths.h"
#include "viewer/objects/ActiveXObject.h"
#include "viewer/objects/CreateControl.h"
#include "viewer/objects/DirectX.h"
#include "viewer/objects/WindowObject.h"

namespace catalogo {

void PrepareHostAutomation() { PrepareHostedControls(); }

void InstallHostAutomation() {
  RegisterHostedControls();
  installActiveXClasses();
  // What the runtime's objects dropped goes as soon as the runtime has ended: at exit the event
  // loop that would have released it later has stopped.
  static const bool once = [] {
    ScriptRuntime::AddRuntimeEnded([] { releaseDroppedObjects(); });
    return true;
  }();
  (void)once;
  installCreateControl();
  installDirectXClass();
  // Controls are parented to the main player's window; with no player they get no parent.
  SetControlParentProvider([]() -> QWidget* {
    CShockwaveFlash* player = GetMainPlayerWnd();
    return player != nullptr ? player->Window() : nullptr;
  });
  // A control's window becomes a window of the viewer with a handle, for its Window object.
  SetWindowWrapper([](script::EngineContext& ctx, script::ScriptValue& out, QWidget& window) {
    // A widget the loop already knows keeps its handle. Otherwise it is registered, and the
    // registration is dropped when the widget is destroyed, so the handle never outlives it.
    auto& loop = win::MessageLoop::instance();
    win::Handle handle = loop.handleOf(&window);
    if (handle == 0) {
      handle = loop.registerWindow(nullptr, &window);
      QObject::connect(&window, &QObject::destroyed, [handle] { win::MessageLoop::instance().unregisterWindow(handle); });
    }
    wrapWindow(ctx, out, handle);
  });
  // With no application or no resources there is no page view.
  SetPageViewMaker([](QWidget& window, PageEvents events) -> std::unique_ptr<PageView> {
    const CProjectorApp* app = GetApp();
    if (app == nullptr || app->Env().resources == nullptr) return nullptr;
    return MakeCarriedPageView(*app->Env().resources, GetTempFolder(), PageMayReach, OpenPageFile, window, std::move(events));
  });
  SetCatalogueFolder([]() -> std::string {
    const CProjectorApp* app = GetApp();
    return app != nullptr ? app->Env().exeFolder.native() : std::string();
  });
  SetDisplayChangedHandler([](int width, int height, bool switched) {
    if (CMainFrame* frame = GetMainFrame()) frame->OnDisplayChanged(QSize(width, height), switched);
  });
  // This is the centre of the frame geometry, which includes the window frame, not only the client
  // area.
  SetMainWindowCentre([]() -> std::optional<QPoint> {
    CMainFrame* frame = GetMainFrame();
    if (frame == nullptr) return std::nullopt;
    return frame->frameGeometry().center();
  });
}

}  // namespace catalogo
