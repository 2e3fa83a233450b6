/*
 * Implements the pieces the configuration objects share: class records whose call and construct
 * give instances without native data, lookups in the class's name table, writing globals and
 * integer constants, text conversion between script strings, QString and ANSI, and access to the
 * running app and its main frame. It also keeps one handler record per EngineContext. HandlersOf
 * makes the record and roots it through a host object in the context's constant pool, then lists
 * it in a process-wide vector. The collector's mark hook marks the stored handler values. Its
 * finalizer takes the record out of that vector, clears the active pointer when it pointed there,
 * and deletes the record.
 */
#include "viewer/objects/ConfigSupport.h"

#include <vector>

#include "platform/text/Texto.h"
#include "script/Atoms.h"
#include "script/ClassRecords.h"
#include "script/Engine.h"
#include "script/EngineContext.h"
#include "script/Heap.h"
#include "script/ScriptStrings.h"
#include "viewer/app/Host.h"
#include "viewer/app/MainFrame.h"
#include "viewer/app/ProjectorApp.h"
#include "viewer/app/TrayIcon.h"
#include "platform/win/MessageLoop.h"

namespace catalogo::config {

// Data and arguments are ignored; each call gives a fresh host object of cls with null native
// data.
void CallEmptyInstance(EngineContext& ctx, HostClass& cls, void*, ScriptValue& out, ArgumentList) {
  script::newHostObject(ctx, out, &cls, nullptr);
}

HostClass* DefineConfigClass(EngineContext& ctx, std::initializer_list<const char*> names,
                             script::MethodOperation method, script::PropertyOperation property) {
  HostClass* cls = script::defineNamedClass(ctx, names);
  cls->call = CallEmptyInstance;
  cls->construct = script::constructEmptyInstance;
  cls->method = method;
  cls->property = property;
  return cls;
}

int MemberIndex(const HostClass& cls, Atom atom) { return script::namesOf(cls).indexOf(atom); }

// Only toString is answered (1); any other atom returns 0, so the caller treats the method as not
// handled.
int AnswerToString(EngineContext& ctx, Atom atom, ScriptValue& out, const char* text) {
  if (atom != script::kAtomToString) return 0;
  out = script::newAsciiString(ctx, text);
  return 1;
}

void BindGlobal(EngineContext& ctx, const char* name, HostClass* cls) { script::bindClassObject(ctx, name, cls); }

ScriptValue GlobalValue(EngineContext& ctx, const char* name) {
  // The interned atom is the index into globals, the same slot DefineConstant writes.
  return ctx.globals[static_cast<std::size_t>(script::internName(ctx, name))];
}

void DefineConstant(EngineContext& ctx, const char* name, std::int64_t value) {
  ctx.globals[static_cast<std::size_t>(script::internName(ctx, name))] = ScriptValue::fromInteger(value);
}

void DefineSettingsConstant(EngineContext& ctx, const char* name) {
  // A name that is not in the settings list defines nothing; a name listed twice ends with the
  // later value, since each match writes.
  for (const auto& [constant, value] : SettingsConstants()) {
    if (constant == name) DefineConstant(ctx, name, value);
  }
}

QString TextOf(const ScriptValue& value) {
  // Any non-string value, a number included, gives an empty QString and is not converted.
  if (value.tag != script::kTagString) return {};
  const std::u16string_view view = script::stringView(value);
  return QString::fromUtf16(view.data(), static_cast<qsizetype>(view.size()));
}

ScriptValue NewText(EngineContext& ctx, const QString& text) {
  // The size passed is in UTF-16 code units, which is what QString::size counts.
  return script::newString(ctx, std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                    static_cast<std::size_t>(text.size())));
}

ScriptValue AnsiValue(EngineContext& ctx, const std::string& ansi) {
  return script::stringValueFromAnsi(ctx, ansi.data(), ansi.size());
}

std::string AnsiOf(const ScriptValue& value, std::size_t maxLength) {
  // The cut counts bytes of the ANSI text; for example, maxLength 3 turns "abcdef" into "abc".
  return script::stringValueToAnsi(value).substr(0, maxLength);
}

QString QStringOfAnsi(const std::string& ansi) { return QString::fromStdString(texto::ansiToUtf8(ansi)); }

CProjectorApp* App() { return GetApp(); }
ProjectorSettings* Settings() { return GetApp() != nullptr ? &GetApp()->settings : nullptr; }
CMainFrame* Frame() {
  CMainFrame* frame = GetMainFrame();
  // A closed frame counts as absent, so callers get null both before the frame exists and after it
  // closes.
  return frame != nullptr && !frame->IsClosed() ? frame : nullptr;
}

void ConnectTrayToMainWindow(CProjectorApp& app) {
  TrayArea& area = app.Tray().Area();
  // An existing onMouse is kept, so repeated calls install the forwarding lambda only once.
  if (area.onMouse) return;
  area.onMouse = [](std::uint32_t message) {
    if (const win::Handle main = GetMainHwnd()) {
      // The message is posted with the tray icon id and the mouse message as parameters, and the
      // main window handles it later. It is dropped when there is no main window.
      win::MessageLoop::instance().post(main, kTrayMessage, kTrayIconId, message);
    }
  };
}

namespace {

std::vector<RuntimeHandlers*>& Live() {
  static std::vector<RuntimeHandlers*> live;
  return live;
}

RuntimeHandlers*& Active() {
  static RuntimeHandlers* active = nullptr;
  return active;
}

void MarkHandlers(EngineContext& ctx, HostClass&, void* data) {
  if (data == nullptr) return;
  auto* h = static_cast<RuntimeHandlers*>(data);
  for (const ScriptValue& v : h->tray) script::markValue(ctx, v);
  for (const ScriptValue& v : h->drop) script::markValue(ctx, v);
  script::markValue(ctx, h->imageClass);
}

// Runs when the context releases its heap: nothing of this runtime is called afterwards.
void DropHandlers(HostClass&, void* data) noexcept {
  if (data == nullptr) return;
  auto* h = static_cast<RuntimeHandlers*>(data);
  // Clearing the active pointer first stops ActiveHandlers from handing out the record about to be
  // deleted.
  if (Active() == h) Active() = nullptr;
  std::erase(Live(), h);
  delete h;
}

}  // namespace

RuntimeHandlers& HandlersOf(EngineContext& ctx) {
  // The search compares context pointers, so each context gets at most one record.
  for (RuntimeHandlers* h : Live()) {
    if (h->ctx == &ctx) return *h;
  }
  auto handlers = std::make_unique<RuntimeHandlers>();
  handlers->ctx = &ctx;
  HostClass* cls = script::defineHostClass(ctx);
  cls->mark = MarkHandlers;
  cls->finalize = DropHandlers;
  ScriptValue root;
  script::newHostObject(ctx, root, cls, handlers.get());
  script::appendConstant(ctx, root);  // the constant pool is a root of the collector
  Live().push_back(handlers.get());
  // The rooted host object now owns the record; DropHandlers deletes it when the context frees its
  // heap.
  return *handlers.release();
}

RuntimeHandlers* ActiveHandlers() { return Active(); }
void SetActiveHandlers(RuntimeHandlers* handlers) { Active() = handlers; }

void CallHandler(EngineContext& ctx, const ScriptValue& handler, const char* thisGlobal,
                 std::initializer_list<ScriptValue> arguments) {
  if (!IsFunction(handler)) return;
  // The list starts with the argument count as an integer, then the values; for example, two
  // arguments give {2, a, b}, which has size 3.
  std::vector<ScriptValue> list{ScriptValue::fromInteger(static_cast<std::int64_t>(arguments.size()))};
  list.insert(list.end(), arguments.begin(), arguments.end());
  // this is the global's value at the moment of the call, not a value stored with the handler.
  const ScriptValue self = GlobalValue(ctx, thisGlobal);
  const ScriptValue function = handler;
  script::callFunctionValue(ctx, &self, function, static_cast<std::uint32_t>(list.size()), list.data());
}

void AccessHandler(ScriptValue& slot, int isPut, ScriptValue& value) {
  // isPut 0 is a read: a non-function slot leaves value untouched. A write of a non-function is
  // ignored and the slot keeps its old handler.
  if (isPut == 0) {
    if (IsFunction(slot)) value = slot;
  } else if (IsFunction(value)) {
    slot = value;
  }
}

}  // namespace catalogo::config
