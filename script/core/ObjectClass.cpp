/*
 * Provides the script-level Object class by wiring a call handler, a constructor, a method
 * dispatcher and no properties into a new host class stored under the object tag. Calling and
 * constructing both give a fresh empty property table for a missing, undefined or null first
 * argument. Otherwise they convert that argument through toObjectValue.
 */
#include "script/Atoms.h"
#include "script/ClassRecords.h"
#include "script/Conversions.h"
#include "script/EngineContext.h"
#include "script/PropertyTable.h"
#include "script/ScriptStrings.h"
#include "script/core/CoreClasses.h"

namespace script::core {

namespace {

ScriptValue newEmptyObject(EngineContext& ctx) {
  return ScriptValue::fromTable(newPropertyTable(ctx));
}

bool isUndefinedOrNull(const ScriptValue& v) {
  return v.tag == kTagUndefined || v.tag == kTagNull;
}

}  // namespace

// arguments[0] holds the argument count, so arguments[1] is the first script argument.
void callObject(EngineContext& ctx, HostClass&, void*, ScriptValue& out, ArgumentList arguments) {
  const std::int64_t count = arguments[0].integer;
  // Only a lone undefined or null argument yields an empty object; with two or more arguments the
  // first is converted even when it is undefined or null.
  if (count <= 0 || (count == 1 && isUndefinedOrNull(arguments[1]))) {
    out = newEmptyObject(ctx);
    return;
  }
  out = toObjectValue(ctx, arguments[1]);
}

void constructObject(EngineContext& ctx, HostClass&, ArgumentList arguments, ScriptValue& out) {
  // Unlike callObject, an undefined or null first argument gives an empty object whatever the
  // count.
  if (arguments[0].integer <= 0 || isUndefinedOrNull(arguments[1])) {
    out = newEmptyObject(ctx);
    return;
  }
  const ScriptValue& first = arguments[1];
  // Primitives, arrays, host objects, functions and NaN are wrapped by toObjectValue; any other
  // tag is returned unchanged.
  switch (first.tag) {
    case kTagBoolean: case kTagInteger: case kTagString: case kTagDouble: case kTagArray:
    case kTagHostObject: case kTagFunction: case kTagNaN:
      out = toObjectValue(ctx, first);
      return;
    default: out = first; return;
  }
}

int dispatchObjectMethod(EngineContext& ctx, HostClass&, void* data, Atom atom, ScriptValue& out,
                         ArgumentList) {
  // A null data pointer marks a call made on the Object class itself; for an instance, data points
  // at its ScriptValue, which valueOf returns.
  const bool classObject = data == nullptr;
  if (atom == kAtomToSource) {
    out = classObject ? staticString(ctx, u"new Object()") : ScriptValue::undefined();
    return 1;
  }
  if (atom == kAtomToString) {
    out = staticString(ctx, classObject ? u"[type Function]" : u"[object Object]");
    return 1;
  }
  if (atom == kAtomValueOf) {
    out = classObject ? ctx.globals[internName(ctx, "Object")] : *static_cast<ScriptValue*>(data);
    return 1;
  }
  // Returning 0 reports the atom as not handled here.
  return 0;
}

void registerObjectClass(EngineContext& ctx) {
  HostClass* cls = defineHostClass(ctx);
  cls->call = callObject;
  cls->method = dispatchObjectMethod;
  cls->property = noProperties;
  cls->construct = constructObject;
  // Storing the class under kTagObject lets values with that tag find these handlers.
  ctx.classTable[kTagObject] = cls;
  bindClassObject(ctx, "Object", cls);
}

}  // namespace script::core
