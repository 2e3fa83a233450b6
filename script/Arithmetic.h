#pragma once
// The numeric rules of the operators. Integers are 64-bit and wrap; doubles follow IEEE, except
// where the rules give the engine's own NaN kind. The fast form takes two operands as they
// stand on the stack and answers only for integers and doubles, and only where the plain IEEE
// or integer result is the rule's result; everything else (conversions, NaN, infinities, zero
// divisors) goes through the full rules.
#include <cmath>
#include <cstdint>

#include "script/Opcodes.h"
#include "script/ScriptValue.h"

namespace script {

// The fast form sits in the interpreter's dispatch loop, where a call would spill its
// registers: optimised builds always inline it. Unoptimised ones keep the calls, so that the
// loop's stack frame stays small enough for runs nested a hundred deep.
#if defined(__OPTIMIZE__)
#define SCRIPT_FAST_RULE [[gnu::always_inline]] inline
#else
#define SCRIPT_FAST_RULE inline
#endif

inline std::int64_t wrapAdd(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
inline std::int64_t wrapSub(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
inline std::int64_t wrapMul(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
inline std::int64_t wrapNegate(std::int64_t a) {
  return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(a));
}
// The remainder with the sign of the dividend; the caller handles a zero divisor.
inline std::int64_t wrapRem(std::int64_t a, std::int64_t b) {
  if (b == -1) return 0;  // INT64_MIN % -1 would trap
  return a % b;
}
std::int64_t shiftLeft(std::int64_t value, std::int64_t count);
std::int64_t shiftRight(std::int64_t value, std::int64_t count);
std::int64_t shiftRightUnsigned(std::int64_t value, std::int32_t count);

// The remainder of two doubles that are finite and not zero: exact (as fmod), a zero result
// without a sign.
SCRIPT_FAST_RULE double doubleRemainder(double x, double y) {
  const double r = std::fmod(x, y);
  return r == 0.0 ? 0.0 : r;
}

// sub, mul, div and mod once both operands are numbers (integers, doubles or NaN).
// integerOperands: both operands were integers before any conversion; only then do mul and mod
// keep integers (sub of two converted integers stays an integer, as add's does).
ScriptValue numericResult(std::uint32_t op, const ScriptValue& x, const ScriptValue& y,
                          bool integerOperands);

// Both operands integers or doubles: their values as doubles.
SCRIPT_FAST_RULE bool bothNumbers(const ScriptValue& a, const ScriptValue& b, double& x, double& y) {
  if (a.tag == kTagInteger) {
    x = static_cast<double>(a.integer);
  } else if (a.tag == kTagDouble) {
    x = a.number;
  } else {
    return false;
  }
  if (b.tag == kTagInteger) {
    y = static_cast<double>(b.integer);
  } else if (b.tag == kTagDouble) {
    y = b.number;
  } else {
    return false;
  }
  return true;
}

constexpr bool isComparisonOpcode(std::uint32_t op) {
  return op >= kOpStrictNotEqual && op <= kOpEqual;
}
constexpr bool isArithmeticOpcode(std::uint32_t op) { return op >= kOpMod && op <= kOpSub; }
constexpr bool isBitwiseOpcode(std::uint32_t op) {
  return (op >= kOpUshr && op <= kOpBitOr) || op == kOpBitAnd;
}

// A two-operand operator (arithmetic, comparison, bitwise) on two operands as they stand on
// the stack: true with the result when both are integers or doubles and the plain arithmetic
// gives the rule's result (integers wrap; a comparison of an integer and a double compares
// doubles, an IEEE NaN compares false and unequal); false when the full rule must decide.
template <std::uint32_t Op>
SCRIPT_FAST_RULE bool fastOperation(const ScriptValue& a, const ScriptValue& b, ScriptValue& out) {
  constexpr bool comparison = isComparisonOpcode(Op);
  constexpr bool bitwise = isBitwiseOpcode(Op);
  // Two integers keep integers, except in a division, which gives a double.
  if (Op != kOpDiv && a.tag == kTagInteger && b.tag == kTagInteger) {
    const std::int64_t i = a.integer;
    const std::int64_t j = b.integer;
    std::int64_t r = 0;
    bool truth = false;
    switch (Op) {
      case kOpAdd: r = wrapAdd(i, j); break;
      case kOpSub: r = wrapSub(i, j); break;
      case kOpMul: r = wrapMul(i, j); break;
      case kOpMod:
        if (j == 0) return false;
        r = wrapRem(i, j);
        break;
      case kOpLess: truth = i < j; break;
      case kOpGreater: truth = i > j; break;
      case kOpLessEqual: truth = i <= j; break;
      case kOpGreaterEqual: truth = i >= j; break;
      case kOpEqual: case kOpStrictEqual: truth = i == j; break;
      case kOpNotEqual: case kOpStrictNotEqual: truth = i != j; break;
      case kOpBitAnd: r = i & j; break;
      case kOpBitOr: r = i | j; break;
      case kOpBitXor: r = i ^ j; break;
      case kOpShl: r = shiftLeft(i, j); break;
      case kOpShr: r = shiftRight(i, j); break;
      case kOpUshr: r = shiftRightUnsigned(i, static_cast<std::int32_t>(j)); break;
      default: return false;
    }
    out = comparison ? ScriptValue::boolean(truth) : ScriptValue::fromInteger(r);
    return true;
  }
  if constexpr (bitwise) {
    return false;
  } else {
    double x = 0.0;
    double y = 0.0;
    if (a.tag == kTagDouble && b.tag == kTagDouble) {
      x = a.number;
      y = b.number;
    } else if (!bothNumbers(a, b, x, y)) {
      return false;
    }
    double r = 0.0;
    bool truth = false;
    switch (Op) {
      case kOpAdd: r = x + y; break;
      case kOpSub: r = x - y; break;
      case kOpMul:
        r = x * y;
        if (std::isnan(r)) return false;  // zero times an infinity, or an IEEE NaN operand
        break;
      case kOpDiv:
        if (y == 0.0 || !std::isfinite(x)) return false;
        r = x / y;
        break;
      case kOpMod:
        if (x == 0.0 || y == 0.0 || !std::isfinite(x) || !std::isfinite(y)) return false;
        r = doubleRemainder(x, y);
        break;
      case kOpLess: truth = x < y; break;
      case kOpGreater: truth = x > y; break;
      case kOpLessEqual: truth = x <= y; break;
      case kOpGreaterEqual: truth = x >= y; break;
      case kOpEqual: case kOpStrictEqual: truth = x == y; break;
      case kOpNotEqual: case kOpStrictNotEqual: truth = !(x == y); break;
      default: return false;
    }
    out = comparison ? ScriptValue::boolean(truth) : ScriptValue::fromDouble(r);
    return true;
  }
}

// Every two-operand operator, for macros that make one piece of code per operator.
#define SCRIPT_OPERATORS(X)                                                                   \
  X(kOpUshr) X(kOpShr) X(kOpShl) X(kOpBitXor) X(kOpBitOr) X(kOpBitAnd) X(kOpMod) X(kOpDiv)   \
  X(kOpMul) X(kOpAdd) X(kOpSub) X(kOpStrictNotEqual) X(kOpStrictEqual) X(kOpGreaterEqual)    \
  X(kOpLessEqual) X(kOpGreater) X(kOpLess) X(kOpNotEqual) X(kOpEqual)

// The same with the operator known only at run time.
inline bool fastOperator(std::uint32_t op, const ScriptValue& a, const ScriptValue& b,
                         ScriptValue& out) {
  switch (op) {
#define SCRIPT_OPERATOR_CASE(code) \
  case code: return fastOperation<code>(a, b, out);
    SCRIPT_OPERATORS(SCRIPT_OPERATOR_CASE)
#undef SCRIPT_OPERATOR_CASE
    default: return false;
  }
}

}  // namespace script
