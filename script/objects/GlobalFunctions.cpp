// The core global values and functions (NaN, Infinity, parseInt, parseFloat, escape, unescape,
// isNaN, isFinite, trace), the four URI functions that hosts bind, and the installation of the
// core registrations.
#include <cmath>
#include <limits>

#include "script/Atoms.h"
#include "script/Conversions.h"
#include "script/EngineContext.h"
#include "script/ScriptStrings.h"
#include "script/Trace.h"
#include "script/objects/CoreObjects.h"
#include "script/objects/GlobalText.h"
#include "script/objects/ObjectSupport.h"

namespace script {

namespace {

// Arguments are indexed from 1: the text is arguments[1] and the radix is arguments[2]. An omitted
// radix is passed on as 0.
void parseIntCall(EngineContext& ctx, HostClass&, void*, ScriptValue& out,
                  ArgumentList arguments) {
  if (argumentCount(arguments) == 0) {
    out = ScriptValue::nan();
    return;
  }
  int radix = 0;
  if (argumentCount(arguments) >= 2) {
    const ScriptValue r = arguments[2];
    // An integer-tagged radix is used as it is, and any other value is converted with
    // toInt32Value.
    radix = r.tag == kTagInteger ? static_cast<std::int32_t>(r.integer) : toInt32Value(ctx, r);
  }
  const ParsedNumber parsed = parseIntText(textOf(ctx, arguments[1]), radix, stopCheck(ctx));
  // The parser reports whether the text gave an integer, a double or neither, and neither becomes
  // NaN.
  switch (parsed.kind) {
    case kIntegerResult: out = ScriptValue::fromInteger(parsed.integer); break;
    case kDoubleResult: out = ScriptValue::fromDouble(parsed.number); break;
    default: out = ScriptValue::nan(); break;
  }
}

void parseFloatCall(EngineContext& ctx, HostClass&, void*, ScriptValue& out,
                    ArgumentList arguments) {
  if (argumentCount(arguments) == 0) {
    out = ScriptValue::nan();
    return;
  }
  // Converts the whole argument with toNumberValue, then widens an integer result to a double.
  out = toNumberValue(ctx, arguments[1]);
  if (out.tag == kTagInteger) out = ScriptValue::fromDouble(static_cast<double>(out.integer));
}

void escapeCall(EngineContext& ctx, HostClass&, void*, ScriptValue& out,
                ArgumentList arguments) {
  if (argumentCount(arguments) == 0) {
    out = newString(ctx, u"");
    return;
  }
  const std::u16string text = textOf(ctx, arguments[1]);
  // Checks the length before escaping, since one unit can become at most six ("%uXXXX").
  checkTextLength(ctx, static_cast<std::uint64_t>(text.size()) * 6);
  out = newString(ctx, escapeText(text, stopCheck(ctx)));
}

void unescapeCall(EngineContext& ctx, HostClass&, void*, ScriptValue& out,
                  ArgumentList arguments) {
  // Without an argument the result is a default ScriptValue; otherwise the argument's text is
  // unescaped.
  out = argumentCount(arguments) == 0 ? ScriptValue()
                                      : newString(ctx, unescapeText(textOf(ctx, arguments[1]),
                                                                    stopCheck(ctx)));
}

void isNaNCall(EngineContext& ctx, HostClass&, void*, ScriptValue& out, ArgumentList arguments) {
  if (argumentCount(arguments) == 0) {
    out = ScriptValue();
    return;
  }
  const ScriptValue x = arguments[1];
  // Numeric tags are answered without conversion; only values of other tags go through
  // toNumberValue.
  if (x.tag == kTagInteger || x.tag == kTagDouble) {
    out = ScriptValue::boolean(false);
  } else if (x.tag == kTagNaN) {
    out = ScriptValue::boolean(true);
  } else {
    out = ScriptValue::boolean(toNumberValue(ctx, x).tag == kTagNaN);
  }
}

void isFiniteCall(EngineContext& ctx, HostClass&, void*, ScriptValue& out,
                  ArgumentList arguments) {
  if (argumentCount(arguments) == 0) {
    out = ScriptValue();
    return;
  }
  // Values that are not already numeric are converted first. An integer is always finite, a double
  // is finite unless infinite, and NaN or any other tag gives false.
  const ScriptValue x = isNumericTag(arguments[1].tag) ? arguments[1]
                                                       : toNumberValue(ctx, arguments[1]);
  switch (x.tag) {
    case kTagInteger: out = ScriptValue::boolean(true); break;
    case kTagDouble: out = ScriptValue::boolean(!std::isinf(x.number)); break;
    default: out = ScriptValue::boolean(false); break;
  }
}

void traceCall(EngineContext& ctx, HostClass&, void*, ScriptValue& out, ArgumentList arguments) {
  // Writes every argument to the trace; the result is a default ScriptValue.
  writeTrace(ctx, arguments);
  out = ScriptValue();
}

using TextCoding = std::optional<std::u16string> (*)(std::u16string_view, WorkCheck);

void uriCall(EngineContext& ctx, ScriptValue& out, ArgumentList arguments, TextCoding coding) {
  // out is reset first, so a call with no argument, or a failed coding, leaves the default value.
  out = ScriptValue();
  if (argumentCount(arguments) == 0) return;
  const std::u16string text = textOf(ctx, arguments[1]);
  // One unit encodes to at most three %XX triplets, so nine units per input unit bound the result.
  checkTextLength(ctx, static_cast<std::uint64_t>(text.size()) * 9);
  if (auto coded = coding(text, stopCheck(ctx))) {
    out = newString(ctx, *coded);
  } else {
    // A failed coding writes kInvalidUriMessage to the trace.
    writeTraceA(ctx, kInvalidUriMessage);
  }
}

}  // namespace

// The four URI entry points differ only in the coding function they pass to uriCall.
void encodeURI(EngineContext& ctx, HostClass&, void*, ScriptValue& out, ArgumentList arguments) {
  uriCall(ctx, out, arguments, encodeUriText);
}

void encodeURIComponent(EngineContext& ctx, HostClass&, void*, ScriptValue& out,
                        ArgumentList arguments) {
  uriCall(ctx, out, arguments, encodeUriComponentText);
}

void decodeURI(EngineContext& ctx, HostClass&, void*, ScriptValue& out, ArgumentList arguments) {
  uriCall(ctx, out, arguments, decodeUriText);
}

void decodeURIComponent(EngineContext& ctx, HostClass&, void*, ScriptValue& out,
                        ArgumentList arguments) {
  uriCall(ctx, out, arguments, decodeUriComponentText);
}

void registerCoreGlobals(EngineContext& ctx) {
  // NaN and Infinity are stored directly in the globals slot indexed by their interned names.
  ctx.globals[static_cast<std::size_t>(internName(ctx, "NaN"))] = ScriptValue::nan();
  ctx.globals[static_cast<std::size_t>(internName(ctx, "Infinity"))] =
      ScriptValue::fromDouble(std::numeric_limits<double>::infinity());
  bindGlobalFunction(ctx, "parseInt", parseIntCall);
  bindGlobalFunction(ctx, "parseFloat", parseFloatCall);
  bindGlobalFunction(ctx, "escape", escapeCall);
  bindGlobalFunction(ctx, "unescape", unescapeCall);
  bindGlobalFunction(ctx, "isNaN", isNaNCall);
  bindGlobalFunction(ctx, "isFinite", isFiniteCall);
  bindGlobalFunction(ctx, "trace", traceCall);
}

// Kept apart from registerCoreGlobals and absent from installCoreObjects.
void registerUriFunctions(EngineContext& ctx) {
  bindGlobalFunction(ctx, "encodeURI", encodeURI);
  bindGlobalFunction(ctx, "encodeURIComponent", encodeURIComponent);
  bindGlobalFunction(ctx, "decodeURI", decodeURI);
  bindGlobalFunction(ctx, "decodeURIComponent", decodeURIComponent);
}

// Pairs each ClassRow with its registration function.
void installCoreObjects() {
  installClassRegistration(ClassRow::CoreGlobals, registerCoreGlobals);
  installClassRegistration(ClassRow::Date, registerDateClass);
  installClassRegistration(ClassRow::Math, registerMathClass);
  installClassRegistration(ClassRow::RegExp, registerRegExpClass);
  installClassRegistration(ClassRow::Array, registerArrayClass);
  installClassRegistration(ClassRow::Number, registerNumberClass);
  installClassRegistration(ClassRow::String, registerStringClass);
}

}  // namespace script
