/*
 * Converts script values between kinds and carries out the interpreter's equality and relational
 * comparisons. Objects, arrays, functions and host objects become primitives through
 * toPrimitiveValue. It asks a plain object's toString or valueOf through the context's
 * callMethodByName, and a host object through its class's method hook, in an order set by the
 * hint, and otherwise falls back to toStringValue. toNumberValue, the integer conversions and the
 * comparisons are built on these. Conversions of kinds that may call back into code run inside a
 * ReentryScope.
 */
#include "script/Conversions.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "script/Atoms.h"
#include "script/EngineContext.h"
#include "script/NumberText.h"
#include "script/ScriptStrings.h"

namespace script {

namespace {

const ScriptValue kNoArguments[1] = {ScriptValue::fromInteger(0)};

ScriptValue asciiString(EngineContext& ctx, const std::string& text) {
  return stringValueFromAnsi(ctx, text.data(), text.size());
}

// What toStringValue gives for an engine kind whose class does not answer.
ScriptValue builtinText(EngineContext& ctx, const ScriptValue& value) {
  // Arrays, functions and every other kind not listed read as "object"; a string comes back as the
  // same value.
  switch (value.tag) {
    case kTagBoolean: return staticString(ctx, value.word != 0 ? u"true" : u"false");
    case kTagInteger: return asciiString(ctx, formatInteger(value.integer));
    case kTagDouble: return asciiString(ctx, formatDouble(value.number));
    case kTagNaN: return staticString(ctx, u"NaN");
    case kTagString: return value;
    default: return staticString(ctx, u"object");
  }
}

// Calls a plain object's method by name through the front door; the result is in the
// context's last result. Every conversion that runs a script's method passes here. A method
// that failed lets the conversion try its next rule, but one that a stop ended is no failure
// to fall back from: the stop goes on, ending the conversion and whatever asked for it (an
// operator, a native, a host function about to write the text), so that nothing is done with a
// value the script never made.
bool callObjectMethod(EngineContext& ctx, const ScriptValue& object, const char* name) {
  // A context without the hook makes every script method "fail", so each conversion goes straight
  // to its next rule.
  if (ctx.callMethodByName == nullptr) return false;
  if (ctx.callMethodByName(ctx, object, name, 1, kNoArguments) != 0) return true;
  endIfStopped(ctx);
  return false;
}

// Only an answer of exactly 1 from the class's hook counts. The value must be a host object, since
// its host record is read without a check.
bool askHostMethod(EngineContext& ctx, const ScriptValue& value, Atom atom, ScriptValue& out) {
  HostClass* cls = value.host->cls;
  if (cls == nullptr || cls->method == nullptr) return false;
  return cls->method(ctx, *cls, value.host->nativeData, atom, out, kNoArguments) == 1;
}

// Never returns, so no code after a call to it runs.
[[noreturn]] void cannotConvertToPrimitive(EngineContext& ctx) {
  raiseError(ctx, "Can't convert to primitive type");
}

// A string hint tries toString, then valueOf, and raises if neither gives a primitive. Any other
// hint tries valueOf and then toStringValue, which calls toString again and needs a string back.
// For example, under the number hint an object whose valueOf returns 7 gives 7.
ScriptValue objectToPrimitive(EngineContext& ctx, const ScriptValue& value, int hint) {
  if (hint == kHintString) {
    if (callObjectMethod(ctx, value, "toString") && isPrimitiveTag(ctx.lastResult.tag)) {
      return ctx.lastResult;
    }
    if (callObjectMethod(ctx, value, "valueOf") && isPrimitiveTag(ctx.lastResult.tag)) {
      return ctx.lastResult;
    }
    cannotConvertToPrimitive(ctx);
  }
  if (callObjectMethod(ctx, value, "valueOf") && isPrimitiveTag(ctx.lastResult.tag)) {
    return ctx.lastResult;
  }
  // Never raises for a plain object: a toString with no string answer gives the text "object".
  return toStringValue(ctx, value);
}

// A host method's answer counts only when it is a primitive value: class objects answer
// valueOf with themselves, which converted again would never end.
bool askHostPrimitive(EngineContext& ctx, const ScriptValue& value, Atom atom, ScriptValue& out) {
  return askHostMethod(ctx, value, atom, out) && isPrimitiveTag(out.tag);
}

// Unlike a plain object, a host object whose class has no method hook raises at once, even for the
// default hint.
ScriptValue hostToPrimitive(EngineContext& ctx, const ScriptValue& value, int hint) {
  HostClass* cls = value.host->cls;
  if (cls == nullptr || cls->method == nullptr) cannotConvertToPrimitive(ctx);
  ScriptValue out;
  if (hint == kHintString) {
    if (askHostPrimitive(ctx, value, kAtomToString, out)) return out;
    if (askHostPrimitive(ctx, value, kAtomValueOf, out)) return out;
    cannotConvertToPrimitive(ctx);
  }
  if (askHostPrimitive(ctx, value, kAtomValueOf, out)) return out;
  return toStringValue(ctx, value);
}

// The kinds that looseEquals compares by converting both sides to numbers.
bool isEqualityScalar(std::uint32_t tag) {
  return tag == kTagString || tag == kTagBoolean || isNumericTag(tag);
}

// Callers pass only integers and doubles here; any kind other than integer is read as its double
// field.
double asDouble(const ScriptValue& v) {
  return v.tag == kTagInteger ? static_cast<double>(v.integer) : v.number;
}

// Two host values are equal when they share both class and native data, even if their host records
// differ.
bool sameHostObject(const ScriptValue& a, const ScriptValue& b) {
  return a.host->cls == b.host->cls && a.host->nativeData == b.host->nativeData;
}

// Kinds without a payload always equal their own kind. Doubles use IEEE ==, strings compare by
// content, reference kinds by pointer, and any tag not listed (NaN included) is unequal.
bool sameTagEquals(const ScriptValue& a, const ScriptValue& b) {
  switch (a.tag) {
    case kTagUndefined:
    case kTagNull:
    case kTagReserved8:
    case kTagReserved9: return true;
    case kTagBoolean: return a.word == b.word;
    case kTagInteger: return a.integer == b.integer;
    case kTagString: return compareStringValues(a, b) == 0;
    case kTagDouble: return a.number == b.number;
    case kTagArray:
    case kTagObject:
    case kTagFunction:
    case kTagFrameMarker: return a.pointer == b.pointer;
    case kTagAtom: return a.word == b.word;
    case kTagHostObject: return sameHostObject(a, b);
    default: return false;
  }
}

// One switch serves int64 pairs, double pairs, and a string comparison's result measured against
// 0.
template <class T>
bool relate(T x, T y, Relation relation) {
  switch (relation) {
    case Relation::Less: return x < y;
    case Relation::Greater: return x > y;
    case Relation::LessOrEqual: return x <= y;
    case Relation::GreaterOrEqual: return x >= y;
  }
  return false;
}

}  // namespace

namespace {

// True for the kinds whose conversion may run script code or class code that converts again.
bool mayCallBack(std::uint32_t tag) {
  return tag == kTagArray || tag == kTagObject || tag == kTagHostObject || tag == kTagFunction;
}

}  // namespace

// Only the kinds that may call back hold a ReentryScope. Undefined and null both read as
// "undefined".
ScriptValue toStringValue(EngineContext& ctx, const ScriptValue& value) {
  std::optional<ReentryScope> reentry;
  if (mayCallBack(value.tag)) reentry.emplace(ctx);
  switch (value.tag) {
    case kTagUndefined:
    case kTagNull: return staticString(ctx, u"undefined");
    case kTagBoolean:
    case kTagInteger:
    case kTagString:
    case kTagDouble:
    case kTagArray:
    case kTagFunction:
    case kTagNaN: {
      // The class registered for the tag gets the first say; the receiver is copied because the
      // hook takes a pointer. Without an answer of 1, the built-in text is used.
      if (HostClass* cls = ctx.classTable[value.tag]; cls != nullptr && cls->method != nullptr) {
        ScriptValue receiver = value;
        ScriptValue out;
        if (cls->method(ctx, *cls, &receiver, kAtomToString, out, kNoArguments) == 1) return out;
      }
      return builtinText(ctx, value);
    }
    case kTagObject:
      // A plain object's toString counts only when it returns a string; a host object's answer
      // below is taken whatever its kind.
      if (callObjectMethod(ctx, value, "toString") && ctx.lastResult.tag == kTagString) {
        return ctx.lastResult;
      }
      return staticString(ctx, u"object");
    case kTagAtom: {
      const char* name = atomName(ctx, static_cast<Atom>(value.word));
      return stringValueFromAnsi(ctx, name, std::strlen(name));
    }
    case kTagHostObject: {
      ScriptValue out;
      if (askHostMethod(ctx, value, kAtomToString, out)) return out;
      return staticString(ctx, u"object");
    }
    default: return staticString(ctx, u"unknown");
  }
}

// Numbers, NaN and reference kinds pass through unchanged, and a string is rebuilt from its wide
// text. Undefined, null and atoms raise.
ScriptValue toObjectValue(EngineContext& ctx, const ScriptValue& value) {
  switch (value.tag) {
    case kTagBoolean:
    case kTagInteger:
    case kTagDouble:
    case kTagNaN:
    case kTagArray:
    case kTagObject:
    case kTagHostObject:
    case kTagFunction: return value;
    case kTagString: return stringValueFromWide(ctx, stringView(value));
    default: raiseError(ctx, "Can't convert to object");
  }
}

bool toBooleanValue(EngineContext&, const ScriptValue& value) { return isTruthy(value); }

// Arrays and functions ignore the hint and always become their string. The ReentryScope is held
// for the whole conversion, including the final check.
ScriptValue toPrimitiveValue(EngineContext& ctx, const ScriptValue& value, int hint) {
  if (isPrimitiveTag(value.tag)) return value;
  const ReentryScope reentry(ctx);
  ScriptValue result;
  switch (value.tag) {
    case kTagObject: result = objectToPrimitive(ctx, value, hint); break;
    case kTagArray:
    case kTagFunction: result = toStringValue(ctx, value); break;
    case kTagHostObject: result = hostToPrimitive(ctx, value, hint); break;
    default: cannotConvertToPrimitive(ctx);
  }
  // A class whose toString answers with an object gives no primitive either.
  if (!isPrimitiveTag(result.tag)) cannotConvertToPrimitive(ctx);
  return result;
}

// The text is first read as an integer. If the integer stops at '.', 'e', 'E', 'd' or 'D', the
// whole text is read again as a decimal float. For example, "12.5" stops at '.' after 12 and
// becomes the double 12.5, while "42" stays the integer 42. Text with no digits gets one float
// attempt, then NaN.
ScriptValue numberFromText(const char16_t* text, WorkCheck check) {
  const ParsedNumber parsed = parseNumberText(text, 0, check);
  double number = 0.0;
  switch (parsed.kind) {
    case kNoDigits:
      return readDecimalFloat(text, number, check) ? ScriptValue::fromDouble(number)
                                                   : ScriptValue::nan();
    case kIntegerResult: {
      const char16_t next = *parsed.end;
      if (next == u'.' || next == u'e' || next == u'E' || next == u'd' || next == u'D') {
        if (readDecimalFloat(text, number, check)) return ScriptValue::fromDouble(number);
      }
      return ScriptValue::fromInteger(parsed.integer);
    }
    case kDoubleResult: return ScriptValue::fromDouble(parsed.number);
  }
  return ScriptValue::nan();
}

// Null gives 0, while undefined falls to the default and gives NaN. An empty string gives integer
// 0 without being parsed.
ScriptValue toNumberValue(EngineContext& ctx, const ScriptValue& value) {
  switch (value.tag) {
    case kTagNull: return ScriptValue::fromInteger(0);
    case kTagBoolean: return ScriptValue::fromInteger(value.word != 0 ? 1 : 0);
    case kTagInteger:
    case kTagDouble:
    case kTagNaN: return value;
    case kTagString: {
      if (value.string->length == 0) return ScriptValue::fromInteger(0);
      const std::u16string text = wideCopyUntilStopped(ctx, stringView(value));  // NUL-terminated
      return numberFromText(text.c_str(), stopCheck(ctx));
    }
    case kTagArray:
    case kTagObject:
    case kTagHostObject:
    // toPrimitiveValue returns a primitive or raises, so the recursive call converts at most one
    // more level.
    case kTagFunction: return toNumberValue(ctx, toPrimitiveValue(ctx, value, kHintNumber));
    default: return ScriptValue::nan();
  }
}

// The infinity test must come first, or infinities would take the out-of-range branch. The range
// is half-open: -2^63 converts exactly, but 2^63 gives the least value. Truncation goes toward
// zero, so 3.9 gives 3 and -3.9 gives -3.
std::int64_t doubleToInt64(double value) {
  if (std::isinf(value)) return 0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (std::isnan(value) || value >= kLimit || value < -kLimit) {
    return std::numeric_limits<std::int64_t>::min();
  }
  return static_cast<std::int64_t>(value);
}

std::int64_t toInt64Value(EngineContext& ctx, const ScriptValue& value) {
  const ScriptValue number = toNumberValue(ctx, value);
  // The NaN kind and anything non-numeric give 0; only an IEEE NaN double reaches the least value.
  if (number.tag == kTagInteger) return number.integer;
  if (number.tag == kTagDouble) return doubleToInt64(number.number);
  return 0;
}

std::int32_t toInt32Value(EngineContext& ctx, const ScriptValue& value) {
  // Keeps the low 32 bits. For example, 4294967297 (2^32+1) gives 1 and 2147483648 gives
  // -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(toInt64Value(ctx, value)));
}

// Null reads "object", like the reference kinds.
const char16_t* typeofText(std::uint32_t tag) {
  switch (tag) {
    case kTagUndefined: return u"undefined";
    case kTagNull:
    case kTagArray:
    case kTagObject:
    case kTagHostObject: return u"object";
    case kTagBoolean: return u"boolean";
    case kTagInteger:
    case kTagDouble:
    case kTagNaN: return u"number";
    case kTagString: return u"string";
    case kTagFunction: return u"function";
    default: return u"";
  }
}

ScriptValue typeofValue(EngineContext& ctx, const ScriptValue& value) {
  return staticString(ctx, typeofText(value.tag));
}

// Loops while an object side still has to become a primitive. Tags at or below kTagNull, such as
// undefined and null, equal each other. Integer against double compares as doubles. For example,
// "1" == true converts both sides to the integer 1 and gives true. Only kTagObject is converted;
// arrays, functions and host objects against a scalar are unequal without any call.
bool looseEquals(EngineContext& ctx, const ScriptValue& left, const ScriptValue& right) {
  ScriptValue a = left;
  ScriptValue b = right;
  for (;;) {
    if (a.tag == b.tag) return sameTagEquals(a, b);
    if (a.tag <= kTagNull && b.tag <= kTagNull) return true;
    if (isNumericTag(a.tag) && isNumericTag(b.tag)) {
      if (a.tag == kTagNaN || b.tag == kTagNaN) return false;
      return asDouble(a) == asDouble(b);
    }
    if (isEqualityScalar(a.tag) && isEqualityScalar(b.tag)) {
      const ScriptValue x = toNumberValue(ctx, a);
      const ScriptValue y = toNumberValue(ctx, b);
      if (x.tag == kTagNaN || y.tag == kTagNaN) return false;
      if (x.tag == kTagInteger && y.tag == kTagInteger) return x.integer == y.integer;
      return asDouble(x) == asDouble(y);
    }
    if (a.tag == kTagObject && isEqualityScalar(b.tag)) {
      a = toPrimitiveValue(ctx, a, kHintDefault);
      continue;
    }
    if (b.tag == kTagObject && isEqualityScalar(a.tag)) {
      b = toPrimitiveValue(ctx, b, kHintDefault);
      continue;
    }
    return false;
  }
}

// Needs no context because nothing is converted. The NaN kind, atoms and the reserved kinds are
// never strictly equal, even to themselves. Integer 1 and double 1.0 are strictly equal.
bool strictEquals(const ScriptValue& a, const ScriptValue& b) {
  if (a.tag == b.tag) {
    switch (a.tag) {
      case kTagReserved8:
      case kTagReserved9:
      case kTagAtom:
      case kTagNaN: return false;
      default: return sameTagEquals(a, b);
    }
  }
  if ((a.tag == kTagInteger && b.tag == kTagDouble) ||
      (a.tag == kTagDouble && b.tag == kTagInteger)) {
    return asDouble(a) == asDouble(b);
  }
  return false;
}

// Two strings compare by content, so "10" < "9" is true. Mixed kinds convert to numbers, so "10" <
// 9 becomes 10 < 9, which is false. A NaN-kind result on either side gives undefined instead of a
// boolean.
ScriptValue compareValues(EngineContext& ctx, const ScriptValue& a, const ScriptValue& b,
                          Relation relation) {
  if (a.tag == kTagString && b.tag == kTagString) {
    return ScriptValue::boolean(relate(compareStringValues(a, b), 0, relation));
  }
  if (a.tag == kTagInteger && b.tag == kTagInteger) {
    return ScriptValue::boolean(relate(a.integer, b.integer, relation));
  }
  const ScriptValue x = isNumericTag(a.tag) ? a : toNumberValue(ctx, a);
  const ScriptValue y = isNumericTag(b.tag) ? b : toNumberValue(ctx, b);
  if (x.tag == kTagNaN || y.tag == kTagNaN) return ScriptValue::undefined();
  if (x.tag == kTagInteger && y.tag == kTagInteger) {
    return ScriptValue::boolean(relate(x.integer, y.integer, relation));
  }
  return ScriptValue::boolean(relate(asDouble(x), asDouble(y), relation));
}

}  // namespace script
