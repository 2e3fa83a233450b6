#pragma once
// Pieces shared by the Application's configuration objects: their class records (a name table
// as class data, the call that makes an empty instance), texts between script values and the
// toolkit, integer constants, and the state one script runtime keeps for them (the tray and
// drop handlers), which is a root of that runtime's collector and goes with it.
#include <QString>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "script/HostClass.h"
#include "script/ScriptValue.h"
#include "script/objects/ObjectSupport.h"

namespace catalogo {

class CProjectorApp;
class CMainFrame;
struct ProjectorSettings;

namespace config {

using script::ArgumentList;
using script::Atom;
using script::EngineContext;
using script::HostClass;
using script::ScriptValue;

// callApplicationFamily: a call of the class makes an instance without native data.
void CallEmptyInstance(EngineContext& ctx, HostClass& cls, void* data, ScriptValue& out, ArgumentList arguments);

// A class of a configuration object: the name table as class data, call and construct making
// empty instances, the given method and property operations.
HostClass* DefineConfigClass(EngineContext& ctx, std::initializer_list<const char*> names,
                             script::MethodOperation method, script::PropertyOperation property);
// The member's position in the class's name table, or -1.
int MemberIndex(const HostClass& cls, Atom atom);
// Answers toString with the text, nothing else; for method slots of property-only objects.
int AnswerToString(EngineContext& ctx, Atom atom, ScriptValue& out, const char* text);
// Binds the global to a class object and returns that object.
void BindGlobal(EngineContext& ctx, const char* name, HostClass* cls);
ScriptValue GlobalValue(EngineContext& ctx, const char* name);
void DefineConstant(EngineContext& ctx, const char* name, std::int64_t value);
// A constant of the settings record ($WSRECTANGLE ...) with its value from the record's list.
void DefineSettingsConstant(EngineContext& ctx, const char* name);

// Texts: script strings hold UTF-16; the record holds ANSI.
QString TextOf(const ScriptValue& value);
ScriptValue NewText(EngineContext& ctx, const QString& text);
ScriptValue AnsiValue(EngineContext& ctx, const std::string& ansi);
std::string AnsiOf(const ScriptValue& value, std::size_t maxLength);
QString QStringOfAnsi(const std::string& ansi);
inline bool IsFunction(const ScriptValue& v) { return v.tag == script::kTagFunction; }
inline bool IsInteger(const ScriptValue& v) { return v.tag == script::kTagInteger; }

// The running viewer and its pieces; null outside start-up and exit.
CProjectorApp* App();
ProjectorSettings* Settings();
CMainFrame* Frame();
// Tray mouse messages reach the main window (WM_APP+2003), also for an icon added by a script.
void ConnectTrayToMainWindow(CProjectorApp& app);

// The handlers of one runtime.
inline constexpr int kTraySlots = 5;
inline constexpr int kDropSlots = 7;
struct RuntimeHandlers {
  EngineContext* ctx = nullptr;
  std::array<ScriptValue, kTraySlots> tray{};
  std::array<ScriptValue, kDropSlots> drop{};
  ScriptValue imageClass;  // the class object of pasted pictures, made on first need
};
// The handlers of the context's runtime, made and rooted in it on first need; they are dropped
// when the context goes.
RuntimeHandlers& HandlersOf(EngineContext& ctx);
// The runtime whose handlers the tray and the drop target call: the one that registered the
// objects last, while it lives; null otherwise.
RuntimeHandlers* ActiveHandlers();
void SetActiveHandlers(RuntimeHandlers* handlers);

// Calls a handler with this = the global and the arguments (none: an empty list); nothing when
// the value is not a script function.
void CallHandler(EngineContext& ctx, const ScriptValue& handler, const char* thisGlobal,
                 std::initializer_list<ScriptValue> arguments = {});

// Handler properties: a read gives the handler when it is a function (else leaves undefined);
// a write stores only a function.
void AccessHandler(ScriptValue& slot, int isPut, ScriptValue& value);

}  // namespace config
}  // namespace catalogo
