#pragma once
// The seven conversions, typeof and the comparison rules of the interpreter. Integers and
// doubles are separate kinds and NaN is a kind of its own.
#include <cstdint>

#include "script/WorkCheck.h"
#include "script/ScriptValue.h"

namespace script {

inline constexpr int kHintDefault = 0;  // the interpreter's equality
inline constexpr int kHintNumber = 3;
inline constexpr int kHintString = 4;

ScriptValue toStringValue(EngineContext& ctx, const ScriptValue& value);
// Raises "Can't convert to object".
ScriptValue toObjectValue(EngineContext& ctx, const ScriptValue& value);
bool toBooleanValue(EngineContext& ctx, const ScriptValue& value);
// The same rule without the context: false for false, 0, 0.0, the empty string, undefined, null
// and NaN; true otherwise (an IEEE NaN double included).
inline bool isTruthy(const ScriptValue& value) {
  switch (value.tag) {
    case kTagBoolean: return value.word != 0;
    case kTagInteger: return value.integer != 0;
    case kTagDouble: return value.number != 0.0;
    case kTagString: return value.string->length != 0;
    case kTagArray:
    case kTagObject:
    case kTagHostObject:
    case kTagFunction: return true;
    default: return false;
  }
}
// A value of tag 0-5 or NaN; raises "Can't convert to primitive type".
ScriptValue toPrimitiveValue(EngineContext& ctx, const ScriptValue& value, int hint);
// An integer, a double or NaN.
ScriptValue toNumberValue(EngineContext& ctx, const ScriptValue& value);
std::int32_t toInt32Value(EngineContext& ctx, const ScriptValue& value);
std::int64_t toInt64Value(EngineContext& ctx, const ScriptValue& value);

// Converts NUL-terminated text as toNumberValue converts a string, charging each unit read to
// `check`.
ScriptValue numberFromText(const char16_t* text, WorkCheck check = {});
// A double truncated toward zero; out-of-range values and IEEE NaN give the least 64-bit
// value, infinities give 0.
std::int64_t doubleToInt64(double value);

// The typeof text of a tag ("" for the internal ones).
const char16_t* typeofText(std::uint32_t tag);
ScriptValue typeofValue(EngineContext& ctx, const ScriptValue& value);

bool looseEquals(EngineContext& ctx, const ScriptValue& a, const ScriptValue& b);
bool strictEquals(const ScriptValue& a, const ScriptValue& b);

enum class Relation { Less, Greater, LessOrEqual, GreaterOrEqual };
// A boolean, or undefined when either side converts to NaN.
ScriptValue compareValues(EngineContext& ctx, const ScriptValue& a, const ScriptValue& b,
                          Relation relation);

}  // namespace script
