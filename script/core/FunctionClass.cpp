/*
 * Implements the Function host class. new Function builds source text from its string arguments,
 * evaluates it on the context's engine, and returns the global that holds the new function. The
 * method slot answers toString and valueOf, both for the class object and for a function value
 * passed as data.
 */
#include <cstdio>
#include <memory>

#include "script/Atoms.h"
#include "script/ClassRecords.h"
#include "script/Engine.h"
#include "script/EngineContext.h"
#include "script/ScriptStrings.h"
#include "script/core/CoreClasses.h"

namespace script::core {

namespace {

// Evaluates source text on the engine that owns the context; a context made without the
// front door gets a passing engine record that carries only the context.
int evalOnContext(EngineContext& ctx, const std::string& text) {
  if (ctx.engine != nullptr) {
    return evalText(*static_cast<Engine*>(ctx.engine), text.data(), text.size());
  }
  // The passing record borrows `ctx`. `release` is declared after it, so it is destroyed first,
  // even on an exception, and takes the pointer back before the record could delete a context it
  // does not own.
  Engine passing;
  passing.context.reset(&ctx);
  struct Release {
    Engine& engine;
    ~Release() { static_cast<void>(engine.context.release()); }
  } release{passing};
  return evalText(passing, text.data(), text.size());
}

}  // namespace

std::string functionSourceText(ArgumentList arguments) {
  const std::int64_t count = arguments[0].integer;
  std::string text = "function (";
  // Example: three arguments "a", "b", "return a+b" give "function (a, b) {return a+b}". Arguments
  // that are not strings are skipped.
  for (std::int64_t i = 1; i < count; ++i) {
    if (arguments[i].tag != kTagString) continue;
    text += stringValueToAnsi(arguments[i]);
    if (i != count - 1) text += ", ";
  }
  text += ") {";
  // Without the count check, a call with no arguments would read element 0 as the body; here it
  // yields "function () {}".
  if (count >= 1 && arguments[count].tag == kTagString) text += stringValueToAnsi(arguments[count]);
  text += "}";
  return text;
}

void constructFunction(EngineContext& ctx, HostClass&, ArgumentList arguments, ScriptValue& out) {
  out = ScriptValue::null();
  // The count is read before the evaluation, and the result is fetched as the global named from
  // it, so a count of 4 gives "@F_4".
  const std::uint32_t number = ctx.anonymousFunctionCount;
  const std::string text = functionSourceText(arguments);
  // Any evaluation result other than 1 leaves `out` null.
  if (evalOnContext(ctx, text) != 1) return;
  char name[32];
  std::snprintf(name, sizeof name, "@F_%u", static_cast<unsigned>(number));
  out = ctx.globals[internName(ctx, name)];
}

int dispatchFunctionMethod(EngineContext& ctx, HostClass&, void* data, Atom atom,
                           ScriptValue& out, ArgumentList) {
  if (atom == kAtomToString) {
    out = staticString(ctx, u"[object Function]");
    return 1;
  }
  if (atom == kAtomValueOf) {
    // Null data gives the Function class object; otherwise the function value itself.
    out = data == nullptr ? ctx.globals[internName(ctx, "Function")]
                          : *static_cast<const ScriptValue*>(data);
    return 1;
  }
  return 0;
}

void registerFunctionClass(EngineContext& ctx) {
  HostClass* cls = defineHostClass(ctx);
  cls->method = dispatchFunctionMethod;
  cls->property = noProperties;
  cls->construct = constructFunction;
  ctx.classTable[kTagFunction] = cls;
  bindClassObject(ctx, "Function", cls);
}

}  // namespace script::core
