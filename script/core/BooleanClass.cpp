/*
 * Registers the Boolean host class. Calling or constructing it gives a plain boolean from the
 * first argument. Its method slot answers toString and valueOf, both for the class object (null
 * data) and for a boolean value passed as data.
 */
#include "script/Atoms.h"
#include "script/ClassRecords.h"
#include "script/Conversions.h"
#include "script/EngineContext.h"
#include "script/ScriptStrings.h"
#include "script/core/CoreClasses.h"

namespace script::core {

namespace {

ScriptValue booleanOf(EngineContext& ctx, ArgumentList arguments) {
  // Element 0 holds the argument count and the values start at element 1, so Boolean() with no
  // arguments gives false.
  if (arguments[0].integer <= 0) return ScriptValue::boolean(false);
  return ScriptValue::boolean(toBooleanValue(ctx, arguments[1]));
}

}  // namespace

void callBoolean(EngineContext& ctx, HostClass&, void*, ScriptValue& out, ArgumentList arguments) {
  out = booleanOf(ctx, arguments);
}

void constructBoolean(EngineContext& ctx, HostClass&, ArgumentList arguments, ScriptValue& out) {
  out = booleanOf(ctx, arguments);
}

int dispatchBooleanMethod(EngineContext& ctx, HostClass&, void* data, Atom atom, ScriptValue& out,
                          ArgumentList) {
  const auto* receiver = static_cast<const ScriptValue*>(data);
  if (atom == kAtomToString) {
    // Null data means the receiver is the class object itself, not a boolean value.
    if (receiver == nullptr) {
      out = staticString(ctx, u"[type Function]");
    } else {
      out = staticString(ctx, toBooleanValue(ctx, *receiver) ? u"true" : u"false");
    }
    return 1;
  }
  if (atom == kAtomValueOf) {
    out = receiver == nullptr ? ctx.globals[internName(ctx, "Boolean")] : *receiver;
    return 1;
  }
  // Returning 0 reports any other atom as unhandled, while 1 means `out` was set.
  return 0;
}

void registerBooleanClass(EngineContext& ctx) {
  HostClass* cls = defineHostClass(ctx);
  cls->call = callBoolean;
  cls->method = dispatchBooleanMethod;
  cls->property = noProperties;
  cls->construct = constructBoolean;
  // Values tagged kTagBoolean find this class through this slot.
  ctx.classTable[kTagBoolean] = cls;
  bindClassObject(ctx, "Boolean", cls);
}

}  // namespace script::core
