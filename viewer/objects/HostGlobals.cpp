// The global functions of the host: the main window, the program's folder and file, the movie
// list, the window shape, profile strings, the message pump, additional files, running another
// compiled script, and the URI functions under their global names.

#include "script/Atoms.h"
#include "script/ClassRecords.h"
#include "script/Conversions.h"
#include "script/EngineContext.h"
#include "script/objects/CoreObjects.h"
#include "viewer/formats/Attachments.h"
#include "viewer/formats/HostPaths.h"
#include "viewer/formats/QtPathText.h"
#include "viewer/objects/HostObjects.h"
#include "viewer/objects/HostSupport.h"
#include "viewer/objects/ViewerHost.h"
#include "viewer/objects/WindowObject.h"

namespace catalogo {
namespace {

using script::ScriptValue;
using namespace host;

// Mask names longer than this are ignored by setWindowless.
constexpr std::size_t kMaxMaskName = 259;

// The wrapper is cached in a global slot, so repeated calls give the same object while it still
// wraps the current main handle. It is rewrapped when the main window changes, and the result is
// null when there is none.
void GetMainWnd(EngineContext& ctx, script::HostClass&, void*, ScriptValue& out, ArgumentList) {
  out = ScriptValue::null();
  const win::Handle main = Host().MainWindow();
  if (main == 0) return;
  ScriptValue& global = ctx.globals[static_cast<std::size_t>(script::internName(ctx, "$_REELBOX_MAIN_WINDOW_"))];
  if (!isWrappedWindow(ctx, global, main)) {
    ScriptValue made;
    wrapWindow(ctx, made, main);
    ctx.globals[static_cast<std::size_t>(script::internName(ctx, "$_REELBOX_MAIN_WINDOW_"))] = made;
  }
  out = ctx.globals[static_cast<std::size_t>(script::internName(ctx, "$_REELBOX_MAIN_WINDOW_"))];
}

// Returns undefined when the host knows no executable; otherwise returns the executable's folder
// as path text.
void GetAppDir(EngineContext& ctx, script::HostClass&, void*, ScriptValue& out, ArgumentList) {
  out = ScriptValue();
  const std::filesystem::path exe = Host().ExeFile();
  if (exe.empty()) return;
  out = NewPathText(ctx, GetFolderOfPath(exe.native()));
}

void GetExeName(EngineContext& ctx, script::HostClass&, void*, ScriptValue& out, ArgumentList) {
  const std::filesystem::path exe = Host().ExeFile();
  out = exe.empty() ? ScriptValue() : NewPathText(ctx, exe);
}

// When the host lists no movies, the result is an empty array rather than null.
void GetMovies(EngineContext& ctx, script::HostClass&, void*, ScriptValue& out, ArgumentList) {
  QStringList texts;
  for (const std::filesystem::path& movie : Host().MoviePaths()) texts << QTextOfPath(movie);
  out = NewTextArray(ctx, texts);
}

// Arguments are read from index 1 because element 0 holds the count. No argument gives shape 0. A
// string gives shape 2 with that mask name, so setWindowless("m") passes 2 and "m". Any other
// value gives 1 when it converts to true, so setWindowless(true) passes 1 and setWindowless(0)
// passes 0.
void SetWindowless(EngineContext& ctx, script::HostClass&, void*, ScriptValue& out, ArgumentList arguments) {
  out = ScriptValue();
  if (script::argumentCount(arguments) == 0) {
    Host().SetWindowShape(0, {});
  } else if (arguments[1].tag == script::kTagString) {
    const QString name = TextOf(arguments[1]);
    if (static_cast<std::size_t>(name.size()) > kMaxMaskName) return;  // no such mask can exist
    Host().SetWindowShape(2, name);
  } else {
    Host().SetWindowShape(script::toBooleanValue(ctx, arguments[1]) ? 1 : 0, {});
  }
}

// Section and entry must both be strings. A missing or empty profile text gives undefined, never
// an empty string.
void ReadProfile(EngineContext& ctx, script::HostClass&, void*, ScriptValue& out, ArgumentList arguments) {
  out = ScriptValue();
  const auto section = TextArgument(arguments, 1);
  const auto entry = TextArgument(arguments, 2);
  if (!section || !entry) return;
  if (auto text = Host().ReadProfile(*section, *entry); text && !text->isEmpty()) out = NewText(ctx, *text);
}

// Needs three arguments. The value is converted to a string, so writeProfile("s", "e", 5) writes
// "5".
void WriteProfile(EngineContext& ctx, script::HostClass&, void*, ScriptValue& out, ArgumentList arguments) {
  out = ScriptValue();
  const auto section = TextArgument(arguments, 1);
  const auto entry = TextArgument(arguments, 2);
  if (script::argumentCount(arguments) < 3 || !section || !entry) return;
  Host().WriteProfile(*section, *entry, TextOf(script::toStringValue(ctx, arguments[3])));
}

void ProcessMsg(EngineContext&, script::HostClass&, void*, ScriptValue& out, ArgumentList) {
  out = ScriptValue::boolean(Host().ProcessMessages());
}

// With no argument the empty name is resolved. The result is null when there is no executable or
// the name resolves to nothing.
void GetAdditionalFile(EngineContext& ctx, script::HostClass&, void*, ScriptValue& out, ArgumentList arguments) {
  out = ScriptValue::null();
  const QString name = script::argumentCount(arguments) >= 1 ? TextOf(script::toStringValue(ctx, arguments[1])) : QString();
  const std::filesystem::path exe = Host().ExeFile();
  if (exe.empty()) return;
  const std::string resolved = ResolveAttachment(exe.native(), PathOfQText(name).native());
  if (!resolved.empty()) out = NewPathText(ctx, resolved);
}

// A non-string name is ignored, and the result is always undefined.
void Invoke(EngineContext&, script::HostClass&, void*, ScriptValue& out, ArgumentList arguments) {
  out = ScriptValue();
  if (auto name = TextArgument(arguments, 1)) Host().RunCompiledScript(*name);
}

}  // namespace

// The four URI functions are the engine's own, bound again under global names.
void registerGlobalFunctions(EngineContext& ctx) {
  script::bindGlobalFunction(ctx, "getMainWnd", GetMainWnd);
  script::bindGlobalFunction(ctx, "getAppDir", GetAppDir);
  script::bindGlobalFunction(ctx, "getMovies", GetMovies);
  script::bindGlobalFunction(ctx, "setWindowless", SetWindowless);
  script::bindGlobalFunction(ctx, "readProfile", ReadProfile);
  script::bindGlobalFunction(ctx, "writeProfile", WriteProfile);
  script::bindGlobalFunction(ctx, "processMsg", ProcessMsg);
  script::bindGlobalFunction(ctx, "getAdditionalFile", GetAdditionalFile);
  script::bindGlobalFunction(ctx, "getExeName", GetExeName);
  script::bindGlobalFunction(ctx, "invoke", Invoke);
  script::bindGlobalFunction(ctx, "decodeURI", script::decodeURI);
  script::bindGlobalFunction(ctx, "encodeURI", script::encodeURI);
  script::bindGlobalFunction(ctx, "decodeURIComponent", script::decodeURIComponent);
  script::bindGlobalFunction(ctx, "encodeURIComponent", script::encodeURIComponent);
}

}  // namespace catalogo
