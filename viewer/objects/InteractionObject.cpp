// `_Interaction_`: what mouse clicks and keys do, the exit keys, the hot key and the switches.
#include "script/Conversions.h"
#include "viewer/app/MainFrame.h"
#include "viewer/app/ProjectorApp.h"
#include "viewer/formats/ProjectorSettings.h"
#include "viewer/objects/ConfigObjects.h"
#include "viewer/objects/ConfigSupport.h"
#include "viewer/objects/HotKey.h"

namespace catalogo {
namespace {

using namespace config;

// The order matches the names in registerInteractionClass: the first four index the numbers array,
// HotKey is text and the last three are switch bits.
enum Member { LBtnClk, RBtnClk, KeyPress, ExitKeys, HotKey, DisableCursor, DisableAltTab, DisableScr };

int InteractionMethod(EngineContext& ctx, HostClass&, void*, Atom atom, ScriptValue& out, ArgumentList) {
  return AnswerToString(ctx, atom, out, "[object Interaction]");
}

// Only called for the three switch members: bDisableAltTab 0x1, bDisableCursor 0x10, and
// bDisableScr 0x100.
std::uint32_t FlagOf(int member) {
  return member == DisableAltTab ? 0x1 : member == DisableCursor ? 0x10 : 0x100;
}

// The switches again: those recorded undone, then the new flags applied and recorded.
void ReapplySwitches(CProjectorApp& app) {
  // Undoing the recorded changes first keeps a new set of switches from being layered over the old
  // one.
  RestoreInteractionSwitches(app.interactionChanges);
  if (CMainFrame* frame = Frame()) app.interactionChanges = ApplyInteractionSwitches(*frame, app.settings.interaction.flags);
}

int InteractionProperty(EngineContext& ctx, HostClass& cls, void*, Atom atom, int isPut, ScriptValue& value) {
  const int member = MemberIndex(cls, atom);
  CProjectorApp* app = App();
  // Without the application, the property is reported as not handled.
  if (member < 0 || app == nullptr) return 0;
  InteractionSettings& s = app->settings.interaction;
  std::uint32_t* numbers[] = {&s.lBtnClk, &s.rBtnClk, &s.keyPress, &s.exitKeys};
  if (isPut == 0) {
    if (member <= ExitKeys) {
      value = ScriptValue::fromInteger(*numbers[member]);
    } else if (member == HotKey) {
      // Packs the modifiers into the high byte and the key into the low byte, e.g. modifiers 0x6
      // and key 0x20 give 0x0620.
      value = NewText(ctx, FormatHotKey(static_cast<std::uint16_t>(((s.hotKeyModifiers & 0xFF) << 8) | (s.hotKey & 0xFF))));
    } else {
      value = ScriptValue::boolean((s.flags & FlagOf(member)) != 0);
    }
    return 1;
  }
  if (member <= ExitKeys) {
    // A non-integer write is ignored but still reported as handled.
    if (IsInteger(value)) *numbers[member] = static_cast<std::uint32_t>(value.integer);
  } else if (member == HotKey) {
    // Only a string changes the hot key, and both fields are replaced together from one parse.
    if (value.tag == script::kTagString) {
      const HotKeyCode code = ParseHotKey(TextOf(value));
      s.hotKey = code.key;
      s.hotKeyModifiers = code.modifiers;
    }
  } else {
    // Any value counts by script truthiness. Only switch writes take effect at once; numbers and
    // the hot key are just stored.
    if (script::toBooleanValue(ctx, value)) {
      s.flags |= FlagOf(member);
    } else {
      s.flags &= ~FlagOf(member);
    }
    ReapplySwitches(*app);
  }
  return 1;
}

}  // namespace

void registerInteractionClass(script::EngineContext& ctx) {
  HostClass* cls = DefineConfigClass(ctx,
                                     {"lBtnClk", "rBtnClk", "keyPress", "exitKeys", "hotKey", "bDisableCursor",
                                      "bDisableAltTab", "bDisableScr"},
                                     InteractionMethod, InteractionProperty);
  BindGlobal(ctx, "_Interaction_", cls);
  for (const char* name : {"$LBSEND", "$LBDRAG", "$LBIGNORE", "$RBSEND", "$RBCONTEXTMENU", "$RBIGNORE", "$KPSEND",
                           "$KPIGNORE", "$KPDISABLEWINDOWKEYS", "$EKESC", "$EKHOTKEY"}) {
    DefineSettingsConstant(ctx, name);
  }
}

}  // namespace catalogo
