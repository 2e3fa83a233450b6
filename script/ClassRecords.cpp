/*
 * Resolves property reads and writes on every kind of value and keeps the records of host classes,
 * whose callbacks let native code answer for objects and for values of the engine's own kinds.
 * getValueProperty and setValueProperty pick a route by the value's tag: plain objects go straight
 * to their property table, host objects to their class, and other values to the class that
 * classTable names for their tag. On each route the class's property callback speaks first; a zero
 * answer falls back to the value's own table and then to the class prototype.
 * registerBuiltinClasses fills each class row either from a registration installed earlier or with
 * a placeholder class.
 */
#include "script/ClassRecords.h"

#include <array>
#include <cmath>
#include <limits>

#include "script/Atoms.h"
#include "script/EngineContext.h"
#include "script/PropertyTable.h"
#include "script/ScriptStrings.h"
#include "script/SystemHeap.h"

namespace script {

namespace {

// Runs when the collector frees the record; classData is cleared after its free function so that
// the record no longer points at freed memory.
void destroyClassRecord(void* block) noexcept {
  auto* cls = static_cast<HostClass*>(block);
  if (cls->freeClassData != nullptr) cls->freeClassData(cls->classData);
  cls->classData = nullptr;
}

// The class's finalize callback sees the native data once, and the field is then cleared.
void finalizeHostObject(void* block) noexcept {
  auto* host = static_cast<HostObject*>(block);
  if (host->cls != nullptr && host->cls->finalize != nullptr) {
    host->cls->finalize(*host->cls, host->nativeData);
  }
  host->nativeData = nullptr;
}

// A new table whose __proto__ entry is the given value, so a lookup that misses can continue at
// that value.
PropertyTable* tableWithProto(EngineContext& ctx, const ScriptValue& proto) {
  PropertyTable* table = newPropertyTable(ctx);
  setTableProperty(ctx, table, kAtomProto, proto);
  return table;
}

// The table a host object's names resolve in: its own, else the class prototype.
PropertyTable* hostLookupTable(const HostObject& host) {
  if (host.properties != nullptr) return host.properties;
  return host.cls != nullptr ? host.cls->prototype : nullptr;
}

// Without a property callback a host object answers nothing, not even from its tables;
// noProperties is the placeholder that opens the table route. For __proto__ the answer is the
// lookup table itself, or null when there is none.
bool getHostProperty(EngineContext& ctx, const ScriptValue& value, Atom atom, ScriptValue& out) {
  HostObject& host = *value.host;
  HostClass* cls = host.cls;
  if (cls == nullptr || cls->property == nullptr) return false;
  if (cls->property(ctx, *cls, host.nativeData, atom, 0, out) != 0) return true;
  PropertyTable* table = hostLookupTable(host);
  if (atom == kAtomProto) {
    out = table != nullptr ? ScriptValue::fromTable(table) : ScriptValue::null();
    return true;
  }
  return table != nullptr && getTableProperty(ctx, table, atom, out);
}

// The class comes from classTable by tag. Its callback receives a pointer to a copy of the value
// as its data, so it can read the value but not change the caller's.
bool getOtherProperty(EngineContext& ctx, const ScriptValue& value, Atom atom, ScriptValue& out) {
  HostClass* cls = value.tag < ctx.classTable.size() ? ctx.classTable[value.tag] : nullptr;
  if (cls == nullptr) return false;
  if (cls->property != nullptr) {
    ScriptValue receiver = value;
    if (cls->property(ctx, *cls, &receiver, atom, 0, out) != 0) return true;
  }
  PropertyTable** slot = valueTableSlot(value);
  // A string, array or function that has no own table gets one on first asking for __proto__; it
  // is made by primitivePrototype and stored in the value's slot, so later asks return the same
  // table.
  if (atom == kAtomProto) {
    if (slot == nullptr) return false;
    if (*slot == nullptr) primitivePrototype(value.tag, ctx, *slot);
    out = ScriptValue::fromTable(*slot);
    return true;
  }
  if (slot != nullptr && *slot != nullptr && getTableProperty(ctx, *slot, atom, out)) return true;
  return cls->prototype != nullptr && getTableProperty(ctx, cls->prototype, atom, out);
}

// Only names the own table or the class prototype already holds are overwritten; a new name
// returns false and nothing is added.
bool setHostProperty(EngineContext& ctx, const ScriptValue& value, Atom atom,
                     const ScriptValue& newValue) {
  HostObject& host = *value.host;
  HostClass* cls = host.cls;
  if (cls == nullptr || cls->property == nullptr) return false;
  ScriptValue written = newValue;
  if (cls->property(ctx, *cls, host.nativeData, atom, 1, written) != 0) return true;
  if (atom == kAtomProto) {
    if (newValue.tag != kTagObject) return false;
    if (host.properties != nullptr) {
      host.properties = newValue.table;
    } else {
      cls->prototype = newValue.table;
    }
    return true;
  }
  ScriptValue found;
  if (host.properties != nullptr && getTableProperty(ctx, host.properties, atom, found)) {
    setTableProperty(ctx, host.properties, atom, newValue);
    return true;
  }
  if (cls->prototype != nullptr && getTableProperty(ctx, cls->prototype, atom, found)) {
    setTableProperty(ctx, cls->prototype, atom, newValue);
    return true;
  }
  return false;
}

// As in setHostProperty, a write changes only a name already present in the value's own table; a
// value with no table slot takes no write at all.
bool setOtherProperty(EngineContext& ctx, const ScriptValue& value, Atom atom,
                      const ScriptValue& newValue) {
  HostClass* cls = value.tag < ctx.classTable.size() ? ctx.classTable[value.tag] : nullptr;
  if (cls == nullptr) return false;
  if (cls->property != nullptr) {
    ScriptValue receiver = value;
    ScriptValue written = newValue;
    (void)receiver;
    if (cls->property(ctx, *cls, &receiver, atom, 1, written) != 0) return true;
  }
  PropertyTable** slot = valueTableSlot(value);
  if (slot == nullptr) return false;
  if (atom == kAtomProto) {
    if (newValue.tag != kTagObject) return false;
    *slot = newValue.table;
    return true;
  }
  ScriptValue found;
  if (*slot != nullptr && getTableProperty(ctx, *slot, atom, found)) {
    setTableProperty(ctx, *slot, atom, newValue);
    return true;
  }
  return false;
}

// Stand-in registrations: a class whose method operation answers toString of its class object
// with the class name, so that scripts and the front door run before the class is built.
struct StubRow {
  const char* globals[2];
  std::uint32_t tags[3];
};

// One row per ClassRow, in that order. A row may bind two global names, each to its own class. Tag
// lists are zero-filled, and zero marks an unused place; the Number row maps three tags onto one
// class.
constexpr std::array<StubRow, static_cast<std::size_t>(ClassRow::Count)> kStubRows = {{
    {{nullptr, nullptr}, {}},
    {{"Date", nullptr}, {}},
    {{"Math", nullptr}, {}},
    {{"RegExp", nullptr}, {}},
    {{"Array", nullptr}, {kTagArray}},
    {{"Boolean", nullptr}, {kTagBoolean}},
    {{"Function", nullptr}, {kTagFunction}},
    {{"Number", nullptr}, {kTagInteger, kTagDouble, kTagNaN}},
    {{"String", nullptr}, {kTagString}},
    {{"Object", nullptr}, {kTagObject}},
    {{"ActiveXObject", nullptr}, {}},
    {{"Enumerator", nullptr}, {}},
    {{"Shell", nullptr}, {}},
    {{"createControl", "ActiveXControl"}, {}},
    {{"FlashPlayer", nullptr}, {}},
    {{"MovieClip", nullptr}, {}},
    {{nullptr, nullptr}, {}},
    {{"Window", nullptr}, {}},
    {{"SysInfo", nullptr}, {}},
    {{"Application", nullptr}, {}},
    {{"DirectX", nullptr}, {}},
}};

// Instances of placeholder classes carry null data, and only the class record's classData holds
// the name, which is the engine-owned copy made in registerStubRow.
int stubMethod(EngineContext& ctx, HostClass& cls, void* data, Atom atom, ScriptValue& out,
               ArgumentList) {
  // Values of the engine's kinds keep their built-in text; only class objects answer.
  if (atom != kAtomToString || data != nullptr || cls.classData == nullptr) return 0;
  const char* name = static_cast<const char*>(cls.classData);
  out = stringValueFromAnsi(ctx, name, std::char_traits<char>::length(name));
  return 1;
}

void freeStubName(void* classData) noexcept { engineFree(classData); }

void registerStubRow(EngineContext& ctx, std::size_t row) {
  const StubRow& stub = kStubRows[row];
  for (const char* global : stub.globals) {
    if (global == nullptr) continue;
    HostClass* cls = defineHostClass(ctx);
    cls->classData = engineStrDup(&ctx, global);
    cls->freeClassData = freeStubName;
    cls->method = stubMethod;
    cls->property = noProperties;
    cls->construct = constructEmptyInstance;
    for (std::uint32_t tag : stub.tags) {
      if (tag != 0) ctx.classTable[tag] = cls;
    }
    bindClassObject(ctx, global, cls);
  }
}

void registerCoreGlobalsStub(EngineContext& ctx) {
  ctx.globals[internName(ctx, "NaN")] = ScriptValue::nan();
  ctx.globals[internName(ctx, "Infinity")] =
      ScriptValue::fromDouble(std::numeric_limits<double>::infinity());
}

// A function-local static is built on first use, so installClassRegistration works from any point,
// even a static initializer in another file, before registerBuiltinClasses reads it.
std::array<RegistrationFunction, static_cast<std::size_t>(ClassRow::Count)>& registrations() {
  static std::array<RegistrationFunction, static_cast<std::size_t>(ClassRow::Count)> table{};
  return table;
}

}  // namespace

// The returned slot lies inside the value's object, so a table stored through it stays with that
// object. Null for every other tag, and for a value whose pointer is null.
PropertyTable** valueTableSlot(const ScriptValue& value) {
  if (value.pointer == nullptr) return nullptr;
  switch (value.tag) {
    case kTagString: return &value.string->properties;
    case kTagArray: return &value.array->properties;
    case kTagFunction: return &value.function->properties;
    default: return nullptr;
  }
}

// Freed late in finalization, after ordinary objects, so a class record is still intact when its
// instances' finalizers reach it through host->cls.
HostClass* defineHostClass(EngineContext& ctx) {
  auto* cls = static_cast<HostClass*>(
      heapAllocFinalized(ctx, sizeof(HostClass), FinalizeOrder::Late));
  *cls = HostClass{};
  cls->destroyClass = destroyClassRecord;
  // The record is reachable from nothing yet; keep the prototype reachable through it.
  cls->prototype = tableWithProto(ctx, ScriptValue::null());
  return cls;
}

// Only objects with native data get an own table, chained to the class prototype; objects without
// it, class objects among them, resolve names in the prototype directly.
void newHostObject(EngineContext& ctx, ScriptValue& out, HostClass* cls, void* data) {
  PropertyTable* own = nullptr;
  if (data != nullptr) {
    own = tableWithProto(ctx, cls->prototype != nullptr ? ScriptValue::fromTable(cls->prototype)
                                                        : ScriptValue::null());
  }
  auto* host = static_cast<HostObject*>(heapAllocFinalized(ctx, sizeof(HostObject)));
  host->finalizer = finalizeHostObject;
  host->cls = cls;
  host->nativeData = data;
  host->properties = own;
  out = ScriptValue::fromHost(host);
}

// Example: for kTagString the table's __proto__ is the prototype of the class mapped to that tag,
// or null when no class is mapped.
void primitivePrototype(std::uint32_t tag, EngineContext& ctx, PropertyTable*& table) {
  HostClass* cls = tag < ctx.classTable.size() ? ctx.classTable[tag] : nullptr;
  const ScriptValue proto = cls != nullptr && cls->prototype != nullptr
                                ? ScriptValue::fromTable(cls->prototype)
                                : ScriptValue::null();
  table = tableWithProto(ctx, proto);
}

// A null top keeps the saved top from an earlier call, while the position is always replaced.
bool getValueProperty(EngineContext& ctx, const ScriptValue& value, Atom atom, ScriptValue& out,
                      ScriptValue* top, std::uint32_t position) {
  ctx.savedTop = top != nullptr ? top : ctx.savedTop;
  ctx.savedPosition = position;
  switch (value.tag) {
    case kTagObject: return getTableProperty(ctx, value.table, atom, out);
    case kTagHostObject: return getHostProperty(ctx, value, atom, out);
    default: return getOtherProperty(ctx, value, atom, out);
  }
}

bool setValueProperty(EngineContext& ctx, const ScriptValue& value, Atom atom,
                      const ScriptValue& newValue, ScriptValue* top, std::uint32_t position) {
  ctx.savedTop = top != nullptr ? top : ctx.savedTop;
  ctx.savedPosition = position;
  switch (value.tag) {
    case kTagObject: {
      ScriptValue found;
      // A plain object's write succeeds only for a name already in its table; otherwise it returns
      // false without adding anything.
      if (!getTableProperty(ctx, value.table, atom, found)) return false;
      setTableProperty(ctx, value.table, atom, newValue);
      return true;
    }
    case kTagHostObject: return setHostProperty(ctx, value, atom, newValue);
    default: return setOtherProperty(ctx, value, atom, newValue);
  }
}

void constructEmptyInstance(EngineContext& ctx, HostClass& cls, ArgumentList, ScriptValue& out) {
  newHostObject(ctx, out, &cls, nullptr);
}

void freeNativeData(HostClass&, void* data) noexcept { engineFree(data); }

// Reads give undefined, but the zero answer still sends the lookup on to the tables, so the
// callback owner gets table behaviour with no native names.
int noProperties(EngineContext&, HostClass&, void*, Atom, int isPut, ScriptValue& value) {
  if (isPut == 0) value = ScriptValue::undefined();
  return 0;
}

// The atom's number is the index of its global slot, so the class object is stored directly at
// ctx.globals[atom]. One name also records its class in ctx.activeXClass.
void bindClassObject(EngineContext& ctx, std::string_view name, HostClass* cls) {
  const Atom atom = internAtom(ctx, name);
  ScriptValue object;
  newHostObject(ctx, object, cls, nullptr);
  ctx.globals[atom] = object;
  if (name == "ActiveXObject") ctx.activeXClass = cls;
}

// The class object is what scripts call; its prototype is the plain one defineHostClass gives it.
void bindGlobalFunction(EngineContext& ctx, std::string_view name, CallOperation call) {
  HostClass* cls = defineHostClass(ctx);
  cls->call = call;
  bindClassObject(ctx, name, cls);
}

void installClassRegistration(ClassRow row, RegistrationFunction registration) {
  registrations()[static_cast<std::size_t>(row)] = registration;
}

// Rows are handled in kStubRows order, so a later row's tag mapping replaces an earlier one for
// the same tag. An installed registration takes the place of the row's placeholder entirely.
void registerBuiltinClasses(EngineContext& ctx) {
  for (std::size_t row = 0; row < kStubRows.size(); ++row) {
    if (RegistrationFunction installed = registrations()[row]) {
      installed(ctx);
    } else if (row == static_cast<std::size_t>(ClassRow::CoreGlobals)) {
      registerCoreGlobalsStub(ctx);
    } else {
      registerStubRow(ctx, row);
    }
  }
}

}  // namespace script
