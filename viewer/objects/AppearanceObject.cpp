// `_Appearance_`: the window's shape, border style and icons, scale mode, caption and icon.
#include <QIcon>
#include <QPixmap>

#include "platform/win/MessageLoop.h"
#include "script/ScriptStrings.h"
#include "viewer/app/MainFrame.h"
#include "viewer/app/PictureFile.h"
#include "viewer/formats/PathText.h"
#include "viewer/formats/ProjectorSettings.h"
#include "viewer/objects/ConfigObjects.h"
#include "viewer/objects/ConfigSupport.h"

namespace catalogo {
namespace {

using namespace config;

// The Appearance texts are cut to this many characters.
constexpr std::size_t kAppearanceTextLength = 258;

// The order must match the names given to DefineConfigClass in registerAppearanceClass, because
// MemberIndex answers a position in that list.
enum Member { WindowShape, BorderStyle, BorderIcons, ScaleMode, Caption, Icon };

// Only toString is answered here; for any other name this returns whatever AnswerToString returns.
int AppearanceMethod(EngineContext& ctx, HostClass&, void*, Atom atom, ScriptValue& out, ArgumentList) {
  return AnswerToString(ctx, atom, out, "[object Appearance]");
}

// The icon can only be set: the getter has no case for Icon, so reading it yields an empty value.
// The value must be a string, the frame must exist and the picture must load; otherwise the icon
// is left as it was. The picture is scaled to 16 by 16, keeping its aspect ratio.
void SetIcon(const ScriptValue& value) {
  CMainFrame* frame = Frame();
  if (value.tag != script::kTagString || frame == nullptr) return;
  const QPixmap pixmap = LoadPictureFile(PathOfLocation(script::stringView(value)));
  if (pixmap.isNull()) return;
  frame->setWindowIcon(QIcon(pixmap.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Both directions work on the live settings object. Unknown names, or missing settings, answer 0;
// every known name answers 1.
int AppearanceProperty(EngineContext& ctx, HostClass& cls, void*, Atom atom, int isPut, ScriptValue& value) {
  const int member = MemberIndex(cls, atom);
  ProjectorSettings* settings = Settings();
  if (member < 0 || settings == nullptr) return 0;
  AppearanceSettings& a = settings->appearance;
  if (isPut == 0) {
    value = ScriptValue();
    switch (member) {
      case WindowShape:
        // Shape 2 stands for a mask picture, so the getter answers the mask's name instead of the
        // number. Setting a string stores that name and forces the shape to 2.
        value = a.windowShape == 2 ? AnsiValue(ctx, a.maskName) : ScriptValue::fromInteger(a.windowShape);
        break;
      case BorderStyle: value = ScriptValue::fromInteger(a.borderStyle); break;
      case BorderIcons: value = ScriptValue::fromInteger(a.borderIcons); break;
      case ScaleMode: value = ScriptValue::fromInteger(a.scaleMode); break;
      case Caption: value = AnsiValue(ctx, a.caption); break;
      default: break;
    }
    return 1;
  }
  CMainFrame* frame = Frame();
  switch (member) {
    case WindowShape:
      if (IsInteger(value)) {
        a.windowShape = static_cast<std::uint32_t>(value.integer);
      } else if (value.tag == script::kTagString) {
        a.windowShape = 2;
        a.maskName = AnsiOf(value, kAppearanceTextLength);
      }
      // This runs even when the value was neither integer nor string, and then reapplies the
      // unchanged shape.
      if (frame != nullptr) frame->ApplyWindowShape();
      break;
    case BorderStyle:
    case BorderIcons:
      if (!IsInteger(value)) break;
      (member == BorderStyle ? a.borderStyle : a.borderIcons) = static_cast<std::uint32_t>(value.integer);
      if (frame != nullptr) frame->ApplyWindowStyle();
      break;
    case ScaleMode:
      if (!IsInteger(value)) break;
      a.scaleMode = static_cast<std::uint32_t>(value.integer);
      // The new mode travels to the frame's window as the last argument of kSetScaleModeMessage.
      if (frame != nullptr) win::MessageLoop::instance().send(frame->Handle(), kSetScaleModeMessage, 0, a.scaleMode);
      break;
    case Caption:
      if (value.tag != script::kTagString) break;
      // The stored text is the cut one, and the title is built from it, so title and setting
      // always agree.
      a.caption = AnsiOf(value, kAppearanceTextLength);
      if (frame != nullptr) frame->setWindowTitle(QStringOfAnsi(a.caption));
      break;
    case Icon: SetIcon(value); break;
    default: break;
  }
  // A put of the wrong type still answers 1, so the script's assignment is dropped without an
  // error.
  return 1;
}

}  // namespace

// The `$` names are handed to DefineSettingsConstant one by one, so scripts can use them as values
// for these members.
void registerAppearanceClass(script::EngineContext& ctx) {
  HostClass* cls = DefineConfigClass(ctx, {"windowShape", "borderStyle", "borderIcons", "scaleMode", "caption", "icon"},
                                     AppearanceMethod, AppearanceProperty);
  BindGlobal(ctx, "_Appearance_", cls);
  for (const char* name : {"$WSRECTANGLE", "$WSTRANSPARENT", "$BSNONE", "$BSSINGLE", "$BSRESIZABLE", "$BSSMALLCAPTION",
                           "$BSHIDETASKBUTTON", "$BIMAXIMIZE", "$BIMINIMIZE", "$BISYSTEMMENU", "$BIHELP", "$SMSHOWALL",
                           "$SMNORMAL", "$SMNOBORDER", "$SMSTRETCHFIT"}) {
    DefineSettingsConstant(ctx, name);
  }
}

}  // namespace catalogo
