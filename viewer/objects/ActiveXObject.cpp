/*
 * Exposes COM dispatch objects to scripts as the ActiveXObject host class, and their collections
 * through an Enumerator class. Constructing or calling ActiveXObject creates a dispatch by name,
 * and wrapDispatch wraps it in an ActiveXObjectData together with an event sink. After that,
 * method calls and property reads or writes are bound by name against the dispatch at call time,
 * once the built-in names from the class's name table have been checked. Script functions assigned
 * to event names go to the event sink instead. When a finalizer deletes the data, its destructor
 * queues the dispatch, and releaseDroppedObjects later empties that queue from the Qt event loop.
 */
#include "viewer/objects/ActiveXObject.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

#include "platform/com/qt/QObjectDispatch.h"
#include "platform/text/Texto.h"
#include "script/Atoms.h"
#include "script/ClassRecords.h"
#include "script/Conversions.h"
#include "script/Heap.h"
#include "script/ScriptStrings.h"
#include "script/Trace.h"
#include "viewer/objects/EventSinks.h"
#include "viewer/objects/VariantConversion.h"

namespace catalogo {
namespace {

using script::ScriptValue;

// The order must match the name table in registerActiveXObjectClass, because indexOf returns
// positions in that list.
enum Member { kGetTypeInfoCount, kOnPropertyWillChange, kOnPropertyChanged, kEnablePropertyNotify, kRegister, kUnregister };

// Upper-cases ASCII letters only and passes other characters through. Event names therefore match
// regardless of ASCII case.
std::u16string upper(std::u16string_view name) {
  std::u16string u(name);
  for (auto& c : u) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return u;
}

std::u16string atomText(script::EngineContext& ctx, script::Atom atom) {
  return texto::ansiToUtf16(script::atomName(ctx, atom));
}

ActiveXClassData& classDataOf(script::HostClass& cls) { return *static_cast<ActiveXClassData*>(cls.classData); }

// A function-local static, so the queue exists before any destructor first uses it.
std::vector<std::shared_ptr<com::Dispatch>>& dropped() {
  static std::vector<std::shared_ptr<com::Dispatch>> list;
  return list;
}

void dropLater(std::shared_ptr<com::Dispatch> dispatch) {
  if (!dispatch) return;
  dropped().push_back(std::move(dispatch));
  // Only the first queued entry schedules a drain, and later entries wait on that pending
  // zero-delay timer. Without a Qt application, entries stay queued until releaseDroppedObjects is
  // called.
  if (dropped().size() == 1 && QCoreApplication::instance() != nullptr)
    QTimer::singleShot(0, QCoreApplication::instance(), [] { releaseDroppedObjects(); });
}

// Binds a member; a method call that does not bind as a function binds as any kind, and a
// property is accepted only for a property read or write.
std::optional<com::MemberDesc> findDispatchMember(com::Dispatch& dispatch, std::u16string_view name, std::uint16_t kind) {
  std::optional<com::MemberDesc> d;
  try {
    d = dispatch.Bind(name, kind);
    // Kind 0 is the fallback, so a method call can still reach a member that does not bind as a
    // function.
    if (!d) d = dispatch.Bind(name, 0);
  } catch (const com::Error&) {
    return std::nullopt;
  }
  // A property found for a method call is refused here, so calling a property like a function
  // fails instead of reading it.
  if (d && d->isProperty && kind != com::INVOKE_PROPERTYGET && kind != com::INVOKE_PROPERTYPUT) return std::nullopt;
  return d;
}

// Calls a member with a signature and reports a failure to the trace output; undefined then.
ScriptValue invokeWithArgs(script::EngineContext& ctx, com::Dispatch& dispatch, com::DISPID dispid, std::uint16_t flags,
                           std::uint16_t resultType, const std::vector<std::uint16_t>& signature,
                           script::ArgumentList arguments) {
  // A put needs a signature entry to carry the value. With none, nothing is invoked and undefined
  // is returned.
  if ((flags & (com::INVOKE_PROPERTYPUT | com::INVOKE_PROPERTYPUTREF)) && signature.empty()) return ScriptValue();
  DispArguments built(ctx, signature, arguments);
  ScriptValue out;
  try {
    const com::Variant result = dispatch.Invoke(dispid, flags, built.Values());
    // WriteBack is reached only when Invoke returns, not when it throws.
    built.WriteBack();
    variantToValue(ctx, out, resultType, result);
  } catch (const com::Error& e) {
    reportComError(ctx, e);
    out = ScriptValue();
  }
  return out;
}

ScriptValue invokeComMethod(script::EngineContext& ctx, com::Dispatch& dispatch, const com::MemberDesc& d,
                            script::ArgumentList arguments) {
  std::vector<std::uint16_t> signature;
  // Each parameter type is normalised to form the signature used to build the arguments.
  for (const auto& p : d.params) signature.push_back(com::normalizeVarType(p.vt));
  return invokeWithArgs(ctx, dispatch, d.memid, d.invokeKind, com::normalizeVarType(d.returnType), signature, arguments);
}

ScriptValue invokeComProperty(script::EngineContext& ctx, com::Dispatch& dispatch, const com::MemberDesc& d,
                              bool write, script::ArgumentList arguments) {
  const std::uint16_t type = com::normalizeVarType(d.returnType);
  if (!write) return invokeWithArgs(ctx, dispatch, d.memid, com::INVOKE_PROPERTYGET, type, {}, arguments);
  // A read sends no arguments and converts the result to the property's type. A write sends one
  // argument of that type and converts the result as VT_EMPTY.
  return invokeWithArgs(ctx, dispatch, d.memid, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, {type}, arguments);
}

// Gives the handler to the first event interface that has a member of that name.
bool bindEvent(script::EngineContext& ctx, script::HostClass& cls, ActiveXObjectData& data, std::u16string_view name,
               const ScriptValue& handler) {
  // The key is upper-cased the same way wrapDispatch built the tables, so onclick and OnClick find
  // the same member.
  const std::u16string key = upper(name);
  // Interfaces are tried in the order wrapDispatch recorded them. The first one that has the name
  // wins, even if a later one has it too.
  for (const auto& id : data.eventInterfaces) {
    const auto& members = classDataOf(cls).eventMembers[id];
    auto it = members.find(key);
    if (it == members.end()) continue;
    data.eventSink->BindDispid(it->second.dispid, handler, it->second.outPositions);
    (void)ctx;
    return true;
  }
  return false;
}

bool registrationRefused(script::EngineContext& ctx, script::ArgumentList arguments, const char* what) {
  // register and unregister always answer false. Index 0 holds the argument count, as the lists
  // built in activeXProperty show, so the first real argument is at 1. When it is a string, it is
  // also traced.
  if (script::argumentAt(arguments, 1).tag != script::kTagString) return false;
  const std::string line = std::string(what) + " of component files is not supported: " +
                           script::stringValueToAnsi(arguments[1]);
  script::writeTraceA(ctx, line);
  return false;
}

void setEnablePropertyNotify(script::EngineContext& ctx, ActiveXObjectData& data, bool on) {
  // A sink is created only when none exists and dropped only when one does, so setting the same
  // value twice does nothing.
  if (on && !data.propertySink) {
    data.propertySink = std::make_shared<CScriptPropertyNotifySink>();
    data.propertySink->SetContext(ctx);
    data.propertySink->Advise(*data.dispatch);
  } else if (!on && data.propertySink) {
    data.propertySink->Unadvise(*data.dispatch);
    data.propertySink.reset();
  }
}

int activeXMethod(script::EngineContext& ctx, script::HostClass& cls, void* native, script::Atom atom, ScriptValue& out,
                  script::ArgumentList arguments) {
  // toString is answered before the native data is checked, so it works even without a dispatch.
  if (atom == script::kAtomToString) {
    out = script::newAsciiString(ctx, "[object ActiveXObject]");
    return 1;
  }
  const int member = classDataOf(cls).names.indexOf(atom);
  // These two need no dispatch either.
  if (member == kRegister || member == kUnregister) {
    out = ScriptValue::boolean(registrationRefused(ctx, arguments, member == kRegister ? "Registration" : "Unregistration"));
    return 1;
  }
  auto* data = static_cast<ActiveXObjectData*>(native);
  if (data == nullptr || !data->dispatch) return 0;
  if (member == kGetTypeInfoCount) {
    // A failing GetTypeInfoCount yields undefined, with no trace.
    try {
      out = ScriptValue::fromInteger(data->dispatch->GetTypeInfoCount());
    } catch (const com::Error&) {
      out = ScriptValue();
    }
    return 1;
  }
  const char* name = script::atomName(ctx, atom);
  if (name == nullptr || std::string_view(name) == "???") return 0;
  // The name is bound as a function call. A name that binds to nothing is left unhandled.
  const auto d = findDispatchMember(*data->dispatch, atomText(ctx, atom), com::INVOKE_FUNC);
  if (!d) return 0;
  out = d->isProperty ? invokeComProperty(ctx, *data->dispatch, *d, false, arguments)
                      : invokeComMethod(ctx, *data->dispatch, *d, arguments);
  return 1;
}

int activeXProperty(script::EngineContext& ctx, script::HostClass& cls, void* native, script::Atom atom, int isPut,
                    ScriptValue& value) {
  auto* data = static_cast<ActiveXObjectData*>(native);
  if (data == nullptr || !data->dispatch) return 0;
  // Built-in names are checked first, so a dispatch member with one of those names is never
  // reached as a property.
  switch (classDataOf(cls).names.indexOf(atom)) {
    case kEnablePropertyNotify:
      if (isPut) setEnablePropertyNotify(ctx, *data, script::toBooleanValue(ctx, value));
      else value = ScriptValue::boolean(data->propertySink != nullptr);
      return 1;
    case kOnPropertyChanged:
    case kOnPropertyWillChange:
      if (!isPut) return 0;
      // A handler is kept only while property notification is on and the value is a function.
      // Otherwise the assignment is still accepted and nothing is stored, so EnablePropertyNotify
      // must be set first.
      if (data->propertySink && value.tag == script::kTagFunction) {
        if (classDataOf(cls).names.indexOf(atom) == kOnPropertyChanged) data->propertySink->SetOnChanged(value);
        else data->propertySink->SetOnRequestEdit(value);
      }
      return 1;
    default: break;
  }
  const char* name = script::atomName(ctx, atom);
  // The prototype atom is never forwarded to the dispatch.
  if (name == nullptr || std::string_view(name) == "???" || atom == script::kAtomProto) return 0;
  const std::u16string text = atomText(ctx, atom);
  // A function assigned to a name that an event interface knows becomes a handler and never
  // reaches the dispatch. Any other put falls through to a property write.
  if (isPut && value.tag == script::kTagFunction && data->eventSink && bindEvent(ctx, cls, *data, text, value)) return 1;
  const auto d = findDispatchMember(*data->dispatch, text, isPut ? com::INVOKE_PROPERTYPUT : com::INVOKE_PROPERTYGET);
  if (!d) return 0;
  // The argument list is the count, then the value: count 1 for a put that carries the value,
  // count 0 for a get, where the value is ignored.
  const ScriptValue one[2] = {ScriptValue::fromInteger(isPut ? 1 : 0), value};
  const ScriptValue result = d->isProperty ? invokeComProperty(ctx, *data->dispatch, *d, isPut != 0, one)
                                           : invokeComMethod(ctx, *data->dispatch, *d, one);
  // Only a get copies the result back. For a put, value keeps what the script assigned.
  if (!isPut) value = result;
  return 1;
}

// Creation by name: a ProgID or class text registered with the component registry.
void createDispatchObject(script::EngineContext& ctx, ScriptValue& out, script::ArgumentList arguments) {
  // Starts as null so every early return leaves null.
  out = ScriptValue::null();
  if (script::argumentAt(arguments, 1).tag != script::kTagString) return;
  const std::string name = script::stringValueToAnsi(arguments[1]);
  try {
    wrapDispatch(ctx, out, com::createDispatch(name));
  } catch (const com::Error& e) {
    out = ScriptValue::null();
    // A name containing ':' gets the moniker message and a trace line. Any other failure gets the
    // system text for its error code.
    if (name.find(':') != std::string::npos) {
      // Monikers would bind arbitrary objects (and load their code): not supported here.
      script::setMessage(ctx, "%s", "Objects cannot be created from monikers");
      script::writeTraceA(ctx, "Objects cannot be created from monikers: " + name);
    } else {
      script::setMessage(ctx, "%s", com::systemMessage(e.code()).c_str());
    }
  }
}

// new ActiveXObject(name) and a plain call ActiveXObject(name) both go through
// createDispatchObject.
void constructActiveX(script::EngineContext& ctx, script::HostClass&, script::ArgumentList arguments, ScriptValue& out) {
  createDispatchObject(ctx, out, arguments);
}

void callActiveX(script::EngineContext& ctx, script::HostClass&, void*, ScriptValue& out, script::ArgumentList arguments) {
  createDispatchObject(ctx, out, arguments);
}

void finalizeActiveX(script::HostClass&, void* native) noexcept {
  auto* data = static_cast<ActiveXObjectData*>(native);
  // Deleting runs ~ActiveXObjectData, which unadvises the sinks and queues the dispatch rather
  // than releasing it here.
  delete data;
}

// Lets the collector see script values handed to the sinks, such as handlers and the owner, so
// they live as long as this object.
void markActiveX(script::EngineContext& ctx, script::HostClass&, void* native) {
  auto* data = static_cast<ActiveXObjectData*>(native);
  if (data == nullptr) return;
  if (data->eventSink) data->eventSink->Mark(ctx);
  if (data->propertySink) data->propertySink->Mark(ctx);
}

// Its address doubles as a tag: activeXClassData compares freeClassData with it to tell that a
// class is this one.
void freeActiveXClassData(void* classData) noexcept { delete static_cast<ActiveXClassData*>(classData); }

// Enumerator
struct EnumeratorData {
  // The collection's Count, read once when the enumerator is created.
  std::int32_t count = 0;
  // Counts moveNext calls since creation or moveFirst, and only atEnd reads it.
  std::int32_t position = 0;
  std::shared_ptr<com::EnumVariant> enumerator;
};

void newEnumerator(script::EngineContext& ctx, script::HostClass& cls, ScriptValue& out, script::ArgumentList arguments) {
  out = ScriptValue::null();
  ActiveXObjectData* collection = activeXDataOf(ctx, script::argumentAt(arguments, 1));
  if (collection == nullptr || !collection->dispatch) return;
  com::Dispatch& dispatch = *collection->dispatch;
  // A list holding only count 0, so both members are read with no arguments.
  const ScriptValue none[1] = {ScriptValue::fromInteger(0)};
  const auto newEnum = findDispatchMember(dispatch, u"_NewEnum", com::INVOKE_PROPERTYGET);
  const auto count = findDispatchMember(dispatch, u"Count", com::INVOKE_PROPERTYGET);
  if (!newEnum || !count) return;
  const ScriptValue handle = newEnum->isProperty ? invokeComProperty(ctx, dispatch, *newEnum, false, none)
                                                 : invokeComMethod(ctx, dispatch, *newEnum, none);
  // _NewEnum must come back as an integer handle, which findEnumerator turns into the enumerator.
  if (handle.tag != script::kTagInteger) return;
  auto enumerator = findEnumerator(ctx, handle.integer, true);
  const ScriptValue n = count->isProperty ? invokeComProperty(ctx, dispatch, *count, false, none)
                                          : invokeComMethod(ctx, dispatch, *count, none);
  if (!enumerator || n.tag != script::kTagInteger) return;
  auto* data = new EnumeratorData{static_cast<std::int32_t>(n.integer), 0, std::move(enumerator)};
  script::newHostObject(ctx, out, &cls, data);
}

void constructEnumerator(script::EngineContext& ctx, script::HostClass& cls, script::ArgumentList arguments, ScriptValue& out) {
  newEnumerator(ctx, cls, out, arguments);
}

void callEnumerator(script::EngineContext& ctx, script::HostClass& cls, void*, ScriptValue& out, script::ArgumentList arguments) {
  newEnumerator(ctx, cls, out, arguments);
}

int enumeratorMethod(script::EngineContext& ctx, script::HostClass& cls, void* native, script::Atom atom, ScriptValue& out,
                     script::ArgumentList) {
  if (atom == script::kAtomToString) {
    out = script::newAsciiString(ctx, "[object Enumerator]");
    return 1;
  }
  auto* data = static_cast<EnumeratorData*>(native);
  if (data == nullptr) return 0;
  switch (script::namesOf(cls).indexOf(atom)) {
    case 0:  // atEnd
      // atEnd compares position with the Count read at creation, so later changes in the
      // collection's size are not seen.
      out = ScriptValue::boolean(data->position >= data->count);
      return 1;
    case 1: {  // item
      out = ScriptValue();
      // item calls Next on every use and leaves position unchanged. When Next gives nothing, the
      // result is undefined.
      if (auto next = data->enumerator->Next()) variantToValue(ctx, out, com::VT_VARIANT, *next);
      return 1;
    }
    case 2:  // moveFirst
      // moveFirst resets the enumerator and position together so they start again in step.
      data->enumerator->Reset();
      data->position = 0;
      out = ScriptValue();
      return 1;
    case 3:  // moveNext
      // moveNext only increments position and does not touch the enumerator.
      ++data->position;
      out = ScriptValue();
      return 1;
    default: return 0;
  }
}

void finalizeEnumerator(script::HostClass&, void* native) noexcept { delete static_cast<EnumeratorData*>(native); }

}  // namespace

ActiveXObjectData::~ActiveXObjectData() {
  if (dispatch) {
    try {
      // The sinks are unadvised while the dispatch is still held. Any exception is swallowed
      // because the destructor must not throw.
      if (eventSink) eventSink->Unadvise(*dispatch);
      if (propertySink) propertySink->Unadvise(*dispatch);
    } catch (...) {
    }
  }
  // The dispatch is handed to the queue instead of being released in place, so its release happens
  // later in releaseDroppedObjects.
  dropLater(std::move(dispatch));
}

void releaseDroppedObjects() {
  // Releasing one object may drop others.
  while (!dropped().empty()) {
    auto list = std::move(dropped());
    // A moved-from vector is valid but unspecified, so it is cleared to start empty. Objects
    // dropped during the releases below land in this fresh queue, and the loop takes them on its
    // next pass.
    dropped().clear();
    list.clear();
  }
}

ActiveXClassData* activeXClassData(script::EngineContext& ctx) {
  // Checks freeClassData as well as the pointer, so a class slot holding some other class gives
  // nullptr.
  return ctx.activeXClass != nullptr && ctx.activeXClass->freeClassData == freeActiveXClassData
             ? static_cast<ActiveXClassData*>(ctx.activeXClass->classData)
             : nullptr;
}

ActiveXObjectData* activeXDataOf(script::EngineContext& ctx, const ScriptValue& value) {
  // Only host objects of exactly the registered ActiveXObject class qualify; anything else gives
  // nullptr.
  if (value.tag != script::kTagHostObject || ctx.activeXClass == nullptr || value.host->cls != ctx.activeXClass ||
      activeXClassData(ctx) == nullptr)
    return nullptr;
  return static_cast<ActiveXObjectData*>(value.host->nativeData);
}

bool isInstanceOf(const ScriptValue& value, script::EngineContext& ctx, const char* className) {
  if (value.tag != script::kTagHostObject) return false;
  // Reads the global bound to className through its interned index. A value counts as an instance
  // when its class is the class of the object bound there.
  const ScriptValue bound = ctx.globals[static_cast<std::size_t>(script::internName(ctx, className))];
  return bound.tag == script::kTagHostObject && bound.host->cls == value.host->cls;
}

void reportComError(script::EngineContext& ctx, const com::Error& error) {
  // A component exception writes its own source, description and help file as one trace line and
  // sets no message. Other errors set the message and trace the system text for their code.
  if (const auto* e = dynamic_cast<const com::Exception*>(&error)) {
    std::u16string line = e->source() + u":" + e->description() + u". See also: " + e->helpFile() + u".";
    script::writeTraceW(ctx, line);
    return;
  }
  const std::string text = com::systemMessage(error.code());
  script::setMessage(ctx, "%s", text.c_str());
  script::writeTraceA(ctx, text);
}

void wrapDispatch(script::EngineContext& ctx, ScriptValue& out, std::shared_ptr<com::Dispatch> dispatch) {
  ActiveXClassData* classData = activeXClassData(ctx);
  if (classData == nullptr || !dispatch) {
    out = ScriptValue::null();
    return;
  }
  auto data = std::make_unique<ActiveXObjectData>();
  data->dispatch = std::move(dispatch);
  try {
    // Interface ids are kept per object, but each member table lives in the class data and is
    // filled only once per id. Later objects reuse it, and try_emplace keeps the first member
    // among names equal after upper-casing.
    for (const auto& events : data->dispatch->EventInterfaces()) {
      data->eventInterfaces.push_back(events.id);
      auto& table = classData->eventMembers[events.id];
      if (!table.empty()) continue;
      for (const auto& m : events.members) table.try_emplace(upper(m.name), m);
    }
  } catch (const com::Error& e) {
    script::setMessage(ctx, "%s", com::systemMessage(e.code()).c_str());
  }
  data->eventSink = std::make_shared<CScriptEventSink>();
  data->eventSink->Init(data->eventInterfaces, ctx);
  try {
    // A failed Advise is ignored, so the object still works, only without events.
    data->eventSink->Advise(*data->dispatch);
  } catch (const com::Error&) {
  }
  // The raw sink pointer is kept because data is released to the host object on the next line and
  // can no longer be used.
  CScriptEventSink* sink = data->eventSink.get();
  script::newHostObject(ctx, out, ctx.activeXClass, data.release());
  // The owner can be set only now, since the script object exists only after newHostObject.
  sink->SetOwner(out);
}

void registerActiveXObjectClass(script::EngineContext& ctx) {
  script::HostClass* cls = script::defineHostClass(ctx);
  auto* classData = new ActiveXClassData;
  // The order must match enum Member above.
  classData->names = script::internNameTable(ctx, {"GetTypeInfoCount", "OnPropertyWillChange", "OnPropertyChanged",
                                                   "EnablePropertyNotify", "register", "unregister"});
  cls->classData = classData;
  cls->freeClassData = freeActiveXClassData;
  cls->call = callActiveX;
  cls->method = activeXMethod;
  cls->property = activeXProperty;
  cls->construct = constructActiveX;
  cls->finalize = finalizeActiveX;
  cls->mark = markActiveX;
  script::bindClassObject(ctx, "ActiveXObject", cls);
}

void registerEnumeratorClass(script::EngineContext& ctx) {
  // enumeratorMethod's indices follow this list, from atEnd at 0 to moveNext at 3.
  script::HostClass* cls = script::defineNamedClass(ctx, {"atEnd", "item", "moveFirst", "moveNext"});
  cls->call = callEnumerator;
  cls->method = enumeratorMethod;
  cls->construct = constructEnumerator;
  cls->finalize = finalizeEnumerator;
  script::bindClassObject(ctx, "Enumerator", cls);
}

void installActiveXClasses() {
  // Only hands the two builders over. No class is defined until a builder is called with a
  // context.
  script::installClassRegistration(script::ClassRow::ActiveXObject, registerActiveXObjectClass);
  script::installClassRegistration(script::ClassRow::Enumerator, registerEnumeratorClass);
}

}  // namespace catalogo
