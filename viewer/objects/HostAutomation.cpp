#include "viewer/objects/HostAutomation.h"

#include "viewer/app/Host.h"
#include "viewer/app/MainFrame.h"
#include "viewer/app/PlayerWindow.h"
#include "viewer/controls/HostedControl.h"
#include "viewer/objects/ActiveXObject.h"
#include "viewer/objects/CreateControl.h"
#include "viewer/objects/DirectX.h"

namespace catalogo {

void PrepareHostAutomation() { PrepareHostedControls(); }

void InstallHostAutomation() {
  RegisterHostedControls();
  installActiveXClasses();
  installCreateControl();
  installDirectXClass();
  SetControlParentProvider([]() -> QWidget* {
    CShockwaveFlash* player = GetMainPlayerWnd();
    return player != nullptr ? player->Window() : nullptr;
  });
  SetMainWindowCentre([]() -> std::optional<QPoint> {
    CMainFrame* frame = GetMainFrame();
    if (frame == nullptr) return std::nullopt;
    return frame->frameGeometry().center();
  });
}

}  // namespace catalogo
