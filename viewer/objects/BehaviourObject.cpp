// `_Behaviour_`: the menus' extension entries, autoplay, start minimised, always on top and the
// icon in the tray.
#include "script/Conversions.h"
#include "viewer/app/MainFrame.h"
#include "viewer/app/ProjectorApp.h"
#include "viewer/app/TrayIcon.h"
#include "viewer/app/WindowRules.h"
#include "viewer/formats/ProjectorSettings.h"
#include "viewer/objects/ConfigObjects.h"
#include "viewer/objects/ConfigSupport.h"

namespace catalogo {
namespace {

using namespace config;

// The order must match the names given in registerBehaviourClass, because MemberIndex answers a
// position in that list.
enum Member { AllowExtendContextMenu, ExtendContextMenu, AutoPlay, StartMinimized, AlwaysOnTop, ShowInSystemTray };

int BehaviourMethod(EngineContext& ctx, HostClass&, void*, Atom atom, ScriptValue& out, ArgumentList) {
  return AnswerToString(ctx, atom, out, "[object Behaviour]");
}

// Each flag member has its own bit in flags. ShowInSystemTray falls to the default, 0x1000, which
// is the same bit that ShowInTray sets and clears.
std::uint32_t FlagOf(int member) {
  switch (member) {
    case AutoPlay: return 0x1;
    case StartMinimized: return 0x10;
    case AlwaysOnTop: return 0x100;
    default: return 0x1000;
  }
}

void RebuildSystemMenu(CProjectorApp& app) {
  if (CMainFrame* frame = Frame()) {
    BuildSystemMenu(frame->SystemMenu(), app.settings.behaviour.extendContextMenu, app.systemMenuBaseCount);
  }
}

// Hiding clears only 0x1000 and removes the icon; 0x2, set when showing, stays set. Showing sets
// the tip from the frame's title, the icon and the link to the main window before the icon is
// added.
void ShowInTray(CProjectorApp& app, bool show) {
  BehaviourSettings& b = app.settings.behaviour;
  CTrayIcon& tray = app.Tray();
  if (!show) {
    b.flags &= ~0x1000u;
    tray.Remove();
    return;
  }
  b.flags |= 0x1000 | 0x2;
  if (CMainFrame* frame = Frame()) tray.SetTip(frame->DisplayTitle());
  tray.SetIcon(ViewerIcon(128));
  ConnectTrayToMainWindow(app);
  tray.Add();
}

int BehaviourProperty(EngineContext& ctx, HostClass& cls, void*, Atom atom, int isPut, ScriptValue& value) {
  const int member = MemberIndex(cls, atom);
  CProjectorApp* app = App();
  if (member < 0 || app == nullptr) return 0;
  BehaviourSettings& b = app->settings.behaviour;
  if (isPut == 0) {
    if (member == AllowExtendContextMenu) {
      // Bit 0x2 works the other way round: when set, extending the menu is not allowed.
      value = ScriptValue::boolean((b.extendContextMenu & 0x2) == 0);
    } else if (member == ExtendContextMenu) {
      // The mask hides bit 0x2: a stored 0x13 reads as 0x11.
      value = ScriptValue::fromInteger(b.extendContextMenu & 0x1111);
    } else {
      value = ScriptValue::boolean((b.flags & FlagOf(member)) != 0);
    }
    return 1;
  }
  switch (member) {
    case AllowExtendContextMenu:
      if (script::toBooleanValue(ctx, value)) {
        b.extendContextMenu &= ~0x2u;
      } else {
        b.extendContextMenu |= 0x2;
      }
      RebuildSystemMenu(*app);
      break;
    case ExtendContextMenu:
      if (!IsInteger(value)) break;
      // Bits can only be added through this member: a stored 0x10 and a put of 0x1 give 0x11.
      b.extendContextMenu |= static_cast<std::uint32_t>(value.integer) & 0x1111;  // bits are only added
      RebuildSystemMenu(*app);
      break;
    case ShowInSystemTray: ShowInTray(*app, script::toBooleanValue(ctx, value)); break;
    default:
      if (script::toBooleanValue(ctx, value)) {
        b.flags |= FlagOf(member);
      } else {
        b.flags &= ~FlagOf(member);
      }
      // AutoPlay is only stored. The other flags are reapplied to the window through ApplyTopmost,
      // which receives the full set of flags.
      if (member != AutoPlay) {
        if (CMainFrame* frame = Frame()) frame->ApplyTopmost(b.flags, false);
      }
      break;
  }
  return 1;
}

}  // namespace

void registerBehaviourClass(script::EngineContext& ctx) {
  HostClass* cls = DefineConfigClass(ctx,
                                     {"bAllowExtendContextMenu", "extendContextMenu", "bAutoPlay", "bStartMinimized",
                                      "bAlwaysOnTop", "bShowInSystemTray"},
                                     BehaviourMethod, BehaviourProperty);
  BindGlobal(ctx, "_Behaviour_", cls);
  // These constants are defined by name for use with extendContextMenu.
  for (const char* name : {"$CMCONFIGURE", "$CMFLASHPLAY", "$CMABOUT", "$CMHELP"}) DefineSettingsConstant(ctx, name);
}

}  // namespace catalogo
