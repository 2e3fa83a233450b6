/*
 * Computes 64-bit shifts and the results of subtraction, multiplication, division and remainder on
 * script values tagged as integer, double or NaN. Shift counts keep only their low eight bits, and
 * any count of 64 or more yields 0, or -1 when a negative value is shifted right. numericResult
 * picks its case by operator and tags, returning NaN for NaN operands and zero/infinity pairs
 * before any arithmetic.
 */
#include "script/Arithmetic.h"

namespace script {

namespace {

// Integers widen to double, so mixed integer/double operands share one floating-point path.
double asDouble(const ScriptValue& v) {
  return v.tag == kTagInteger ? static_cast<double>(v.integer) : v.number;
}

bool isZero(const ScriptValue& v) {
  return (v.tag == kTagInteger && v.integer == 0) || (v.tag == kTagDouble && v.number == 0.0);
}

bool isInfinite(const ScriptValue& v) { return v.tag == kTagDouble && std::isinf(v.number); }

}  // namespace

std::int64_t shiftLeft(std::int64_t value, std::int64_t count) {
  // Masking keeps the low byte: a count of 257 shifts by 1, and -1 becomes 255, which returns 0.
  const unsigned c = static_cast<unsigned>(count) & 0xFF;
  if (c >= 64) return 0;
  // Shifting as unsigned sidesteps signed overflow; 1 shifted by 63 yields the most negative
  // value.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(value) << c);
}

std::int64_t shiftRight(std::int64_t value, std::int64_t count) {
  const unsigned c = static_cast<unsigned>(count) & 0xFF;
  // An arithmetic shift fills with sign bits, so a full shift leaves only the sign: -1 or 0.
  if (c >= 64) return value < 0 ? -1 : 0;
  return value >> c;
}

std::int64_t shiftRightUnsigned(std::int64_t value, std::int32_t count) {
  if (count == 0) return value;
  const unsigned c = static_cast<unsigned>(count) & 0xFF;
  if (c >= 64) return 0;
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(value) >> c);
}

ScriptValue numericResult(std::uint32_t op, const ScriptValue& x, const ScriptValue& y,
                          bool integerOperands) {
  const bool nan = x.tag == kTagNaN || y.tag == kTagNaN;
  switch (op) {
    case kOpSub:
      if (nan) return ScriptValue::nan();
      if (x.tag == kTagInteger && y.tag == kTagInteger) {
        return ScriptValue::fromInteger(wrapSub(x.integer, y.integer));
      }
      return ScriptValue::fromDouble(asDouble(x) - asDouble(y));
    case kOpMul:
      if (integerOperands) return ScriptValue::fromInteger(wrapMul(x.integer, y.integer));
      if (nan) return ScriptValue::nan();
      // Tags decide zero, so an integer 0 times a double infinity also gives NaN.
      if ((isZero(x) && isInfinite(y)) || (isInfinite(x) && isZero(y))) return ScriptValue::nan();
      return ScriptValue::fromDouble(asDouble(x) * asDouble(y));
    case kOpDiv:
      if (nan) return ScriptValue::nan();
      if (isInfinite(x) && isInfinite(y)) return ScriptValue::nan();
      // Infinity divided by zero returns x itself, keeping its sign.
      if (isInfinite(x) && isZero(y)) return x;
      if (isZero(x) && isZero(y)) return ScriptValue::nan();
      return ScriptValue::fromDouble(asDouble(x) / asDouble(y));
    default:  // mod
      if (integerOperands) {
        if (y.integer == 0) return ScriptValue::nan();
        return ScriptValue::fromInteger(wrapRem(x.integer, y.integer));
      }
      if (nan || isInfinite(x) || isZero(y)) return ScriptValue::nan();
      // x mod infinity, or zero mod y, is x unchanged.
      if (isInfinite(y) || isZero(x)) return x;
      // The exact remainder: a quotient past 2^31 must not be cut.
      return ScriptValue::fromDouble(doubleRemainder(asDouble(x), asDouble(y)));
  }
}

}  // namespace script
