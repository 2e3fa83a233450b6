// `_Tray_`: the viewer's icon in the notification area, its tip and balloon, and the script
// handlers of mouse events on it (called while the host's own tray menu is switched off).
#include <algorithm>
#include <cstdint>

#include "script/Conversions.h"
#include "script/ScriptStrings.h"
#include "viewer/app/ProjectorApp.h"
#include "viewer/app/TrayIcon.h"
#include "viewer/formats/PathText.h"
#include "viewer/objects/ConfigObjects.h"
#include "viewer/objects/ConfigSupport.h"

namespace catalogo {
namespace {

using namespace config;

// Positions follow the names passed to DefineConfigClass. The five handler names, from onMouseMove
// on, map to handler slots 0 to 4.
enum Member {
  Add, Remove, ShowBalloonTip, Tip, Icon, BalloonTip, BalloonTitle, BalloonTimeout, BalloonIcon, UseDefaultHandler,
  OnMouseMove  // then the other four handlers, in slot order
};

int SysTrayMethod(EngineContext& ctx, HostClass& cls, void*, Atom atom, ScriptValue& out, ArgumentList) {
  if (AnswerToString(ctx, atom, out, "[object SysTray]")) return 1;
  const int member = MemberIndex(cls, atom);
  // Properties and unknown atoms, whose index lies outside 0 to 2, return 0 and are left to the
  // property handler.
  if (member < Add || member > ShowBalloonTip) return 0;
  out = ScriptValue::boolean(false);
  CProjectorApp* app = App();
  // Without a running app every method answers false.
  if (app == nullptr) return 1;
  CTrayIcon& tray = app->Tray();
  if (member == Add) {
    // Links the tray to the main window before adding, then reports whether Add succeeded.
    ConnectTrayToMainWindow(*app);
    out = ScriptValue::boolean(tray.Add());
  } else if (member == Remove) {
    const bool wasAdded = tray.IsAdded();
    tray.Remove();
    // True only when an icon was there and is now gone, so removing an absent icon gives false.
    out = ScriptValue::boolean(wasAdded && !tray.IsAdded());
  } else {
    // The result says whether an icon exists to carry the balloon. It is read before the balloon
    // is asked to show.
    out = ScriptValue::boolean(tray.IsAdded());
    tray.ShowBalloon();
  }
  return 1;
}

int SysTrayProperty(EngineContext& ctx, HostClass& cls, void*, Atom atom, int isPut, ScriptValue& value) {
  const int member = MemberIndex(cls, atom);
  CProjectorApp* app = App();
  // Methods (indices 0 to 2), unknown names (-1) and the lack of an app all leave the atom
  // unhandled.
  if (member < Tip || app == nullptr) return 0;
  CTrayIcon& tray = app->Tray();
  // onMouseMove is slot 0, so onRDblClicked, at index 14, reaches slot 4 of the tray handlers.
  if (member >= OnMouseMove) {
    if (isPut == 0) value = ScriptValue();
    AccessHandler(HandlersOf(ctx).tray[static_cast<std::size_t>(member - OnMouseMove)], isPut, value);
    return 1;
  }
  if (isPut == 0) {
    value = ScriptValue();
    // icon and balloonIcon have no getter and read as undefined.
    switch (member) {
      case Tip: value = NewText(ctx, tray.Tip()); break;
      case BalloonTip: value = NewText(ctx, tray.BalloonText()); break;
      case BalloonTitle: value = NewText(ctx, tray.BalloonTitle()); break;
      case BalloonTimeout: value = ScriptValue::fromInteger(tray.BalloonTimeout()); break;
      case UseDefaultHandler: value = ScriptValue::boolean(tray.UseDefaultMenu()); break;
      default: break;
    }
    return 1;
  }
  auto text = [&] { return TextOf(script::toStringValue(ctx, value)); };
  switch (member) {
    case Tip:
      tray.SetTip(text());
      // Modify pushes the changed tip to the icon already shown.
      tray.Modify();
      break;
    case Icon:
      // Only a string path is tried, and the icon is refreshed only if the file loads.
      if (value.tag == script::kTagString && tray.LoadIconFile(PathOfLocation(script::stringView(value)))) tray.Modify();
      break;
    // The balloon is set as a whole, so the other two parts are carried over from their current
    // values.
    case BalloonTip: tray.SetBalloon(tray.BalloonTitle(), text(), tray.BalloonKind()); break;
    case BalloonTitle: tray.SetBalloon(text(), tray.BalloonText(), tray.BalloonKind()); break;
    // Numbers are clamped to the int range, so 1e12 becomes 2147483647. A value that does not
    // convert to a number leaves the timeout as it was.
    case BalloonTimeout: {
      const ScriptValue n = script::toNumberValue(ctx, value);
      std::int64_t ms = 0;
      if (n.tag == script::kTagInteger) {
        ms = n.integer;
      } else if (n.tag == script::kTagDouble) {
        ms = script::doubleToInt64(n.number);
      } else {
        break;
      }
      tray.SetBalloonTimeout(static_cast<int>(std::clamp<std::int64_t>(ms, INT32_MIN, INT32_MAX)));
      break;
    }
    case BalloonIcon:
      if (value.tag == script::kTagString) {
        // Non-string values are ignored. The name is mapped by CTrayIcon::BalloonIconFromName.
        tray.SetBalloon(tray.BalloonTitle(), tray.BalloonText(), CTrayIcon::BalloonIconFromName(TextOf(value)));
      }
      break;
    case UseDefaultHandler: tray.SetUseDefaultMenu(script::toBooleanValue(ctx, value)); break;
    default: break;
  }
  return 1;
}

}  // namespace

void registerSysTrayClass(script::EngineContext& ctx) {
  HostClass* cls = DefineConfigClass(ctx,
                                     {"add", "remove", "showBalloonTip", "tip", "icon", "balloonTip", "balloonTitle",
                                      "balloonTimeout", "balloonIcon", "useDefaultHandler", "onMouseMove",
                                      "onLClicked", "onRClicked", "onLDblClicked", "onRDblClicked"},
                                     SysTrayMethod, SysTrayProperty);
  BindGlobal(ctx, "_Tray_", cls);
  // Tray events go to the handlers of the runtime that registered last, while it lives.
  SetActiveHandlers(&HandlersOf(ctx));
  if (CProjectorApp* app = App()) {
    // The sink holds no runtime of its own. On each event it looks up the active handlers and
    // drops slots outside 0 to kTraySlots - 1.
    app->Tray().SetEventSink([](int index) {
      RuntimeHandlers* h = ActiveHandlers();
      if (h != nullptr && index >= 0 && index < kTraySlots) CallHandler(*h->ctx, h->tray[std::size_t(index)], "_Tray_");
    });
  }
}

}  // namespace catalogo
