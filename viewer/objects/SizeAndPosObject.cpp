// `_SizeAndPos_`: the window's size and place on the screen.
#include "script/Conversions.h"
#include "viewer/app/MainFrame.h"
#include "viewer/formats/ProjectorSettings.h"
#include "viewer/objects/ConfigObjects.h"
#include "viewer/objects/ConfigSupport.h"

namespace catalogo {
namespace {

using namespace config;

// The three properties come before the three methods; the range checks in both handlers depend on
// this order.
enum Member { WindowSize, Pos, KeepRatio, SetCustomSize, SetCustomPos, SetCustomSizeAndPos };

// Sizes and places the window again for the movie it plays; nothing without a movie.
void ApplySize() {
  CMainFrame* frame = Frame();
  if (frame == nullptr || frame->Player() == nullptr) return;
  const std::filesystem::path movie = frame->Player()->MoviePath();
  if (movie.empty()) return;
  // Size and position are applied before the window shape.
  frame->ApplySizeAndPos(movie);
  frame->ApplyWindowShape();
}

int SizeAndPosMethod(EngineContext& ctx, HostClass& cls, void*, Atom atom, ScriptValue& out, ArgumentList arguments) {
  if (AnswerToString(ctx, atom, out, "[object SizeAndPos]")) return 1;
  const int member = MemberIndex(cls, atom);
  // Unknown names and the properties fall below SetCustomSize and are left unhandled here.
  if (member < SetCustomSize) return 0;
  out = ScriptValue();
  const std::uint32_t needed = member == SetCustomSizeAndPos ? 4 : 2;
  ProjectorSettings* settings = Settings();
  // Too few arguments, missing settings or any non-integer argument answer undefined and leave the
  // settings untouched.
  if (script::argumentCount(arguments) < needed || settings == nullptr) return 1;
  for (std::uint32_t i = 1; i <= needed; ++i) {
    if (!IsInteger(arguments[i])) return 1;
  }
  SizeAndPosSettings& s = settings->sizeAndPos;
  // Truncates to 16 bits, e.g. 70000 becomes 4464.
  auto u16 = [&](std::uint32_t i) { return static_cast<std::uint16_t>(arguments[i].integer); };
  if (member == SetCustomPos || member == SetCustomSizeAndPos) {
    // Sets pos 9 and windowSize 3 along with the custom values; setCustomSizeAndPos takes x, y,
    // width and height in that order.
    s.pos = 9;
    s.x = u16(1);
    s.y = u16(2);
  }
  if (member == SetCustomSize) {
    s.windowSize = 3;
    s.width = u16(1);
    s.height = u16(2);
  } else if (member == SetCustomSizeAndPos) {
    s.windowSize = 3;
    s.width = u16(3);
    s.height = u16(4);
  }
  ApplySize();
  return 1;
}

int SizeAndPosProperty(EngineContext& ctx, HostClass& cls, void*, Atom atom, int isPut, ScriptValue& value) {
  const int member = MemberIndex(cls, atom);
  ProjectorSettings* settings = Settings();
  if (member < 0 || member > KeepRatio || settings == nullptr) return 0;
  SizeAndPosSettings& s = settings->sizeAndPos;
  if (isPut == 0) {
    value = member == WindowSize ? ScriptValue::fromInteger(s.windowSize)
            : member == Pos      ? ScriptValue::fromInteger(s.pos)
                                 : ScriptValue::boolean(s.bKeepRatio != 0);
    return 1;
  }
  // bKeepRatio is only stored, while integer writes of windowSize or pos resize the window at
  // once.
  if (member == KeepRatio) {
    s.bKeepRatio = script::toBooleanValue(ctx, value) ? 1 : 0;
  } else if (IsInteger(value)) {
    (member == WindowSize ? s.windowSize : s.pos) = static_cast<std::uint32_t>(value.integer);
    ApplySize();
  }
  return 1;
}

}  // namespace

void registerSizeAndPosClass(script::EngineContext& ctx) {
  HostClass* cls = DefineConfigClass(
      ctx, {"windowSize", "pos", "bKeepRatio", "setCustomSize", "setCustomPos", "setCustomSizeAndPos"},
      SizeAndPosMethod, SizeAndPosProperty);
  BindGlobal(ctx, "_SizeAndPos_", cls);
  for (const char* name : {"$SSDEFAULT", "$SSFULLSCREEN", "$SSMAXIMIZED", "$SSCUSTOMIZED", "$SSPERCENT", "$ASTOPLEFT",
                           "$ASTOPCENTER", "$ASTOPRIGHT", "$ASCENTERLEFT", "$ASSCREENCENTER", "$ASCENTERRIGHT",
                           "$ASBOTTOMLEFT", "$ASBOTTOMCENTER", "$ASBOTTOMRIGHT"}) {
    DefineSettingsConstant(ctx, name);
  }
}

}  // namespace catalogo
