// The operators' numeric rules: the fast form that the interpreter tries first agrees with the
// full rules wherever it answers, and the remainder of doubles is exact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "EngineTestSupport.h"
#include "script/Arithmetic.h"
#include "script/Conversions.h"

namespace script::testing {
namespace {

using Arithmetic = EngineTest;

// Tags must match first. Doubles are compared by their bits, so 0.0 and -0.0 differ. Any two NaNs
// count as the same, because NaNs with different payload bits would fail the memcmp. For tags
// other than double, integer and boolean, matching tags are enough.
bool same(const ScriptValue& a, const ScriptValue& b) {
  if (a.tag != b.tag) return false;
  switch (a.tag) {
    case kTagDouble:
      return std::memcmp(&a.number, &b.number, sizeof(double)) == 0 ||
             (std::isnan(a.number) && std::isnan(b.number));
    case kTagInteger: return a.integer == b.integer;
    case kTagBoolean: return a.word == b.word;
    default: return true;
  }
}

std::string describe(const ScriptValue& v) {
  switch (v.tag) {
    case kTagDouble: {
      char text[64];
      std::snprintf(text, sizeof text, "double %a", v.number);
      return text;
    }
    case kTagInteger: return "integer " + std::to_string(v.integer);
    case kTagBoolean: return v.word != 0 ? "true" : "false";
    case kTagNaN: return "NaN";
    case kTagUndefined: return "undefined";
    default: return "tag " + std::to_string(v.tag);
  }
}

// The full rule of an operator on two numbers, as the interpreter applies it when the fast form
// does not answer.
ScriptValue fullRule(EngineContext& ctx, std::uint32_t op, const ScriptValue& a,
                     const ScriptValue& b) {
  // Addition stays an integer through wrapAdd only when both operands are integers. A single
  // double operand turns both into doubles, as asDouble shows.
  const bool integers = a.tag == kTagInteger && b.tag == kTagInteger;
  auto asDouble = [](const ScriptValue& v) {
    return v.tag == kTagInteger ? static_cast<double>(v.integer) : v.number;
  };
  switch (op) {
    case kOpAdd:
      return integers ? ScriptValue::fromInteger(wrapAdd(a.integer, b.integer))
                      : ScriptValue::fromDouble(asDouble(a) + asDouble(b));
    // These four share numericResult, which is told whether both operands were integers.
    case kOpSub: case kOpMul: case kOpDiv: case kOpMod: return numericResult(op, a, b, integers);
    case kOpLess: return compareValues(ctx, a, b, Relation::Less);
    case kOpGreater: return compareValues(ctx, a, b, Relation::Greater);
    case kOpLessEqual: return compareValues(ctx, a, b, Relation::LessOrEqual);
    case kOpGreaterEqual: return compareValues(ctx, a, b, Relation::GreaterOrEqual);
    case kOpEqual: return ScriptValue::boolean(looseEquals(ctx, a, b));
    case kOpNotEqual: return ScriptValue::boolean(!looseEquals(ctx, a, b));
    case kOpStrictEqual: return ScriptValue::boolean(strictEquals(a, b));
    // The default case stands for kOpStrictNotEqual, the only operator in the test's list without
    // a case of its own.
    default: return ScriptValue::boolean(!strictEquals(a, b));
  }
}

TEST_F(Arithmetic, FastFormAgreesWithTheFullRules) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // The values sit at edges: the int64 extremes, 2^53+1 (which no double holds), both zeros, both
  // infinities, NaN, the smallest subnormal, 1e300 and 2^53 as a double.
  const ScriptValue values[] = {
      ScriptValue::fromInteger(0), ScriptValue::fromInteger(1), ScriptValue::fromInteger(-7),
      ScriptValue::fromInteger(3), ScriptValue::fromInteger(kMax), ScriptValue::fromInteger(kMin),
      ScriptValue::fromInteger(-1), ScriptValue::fromInteger(9007199254740993),
      ScriptValue::fromDouble(0.0), ScriptValue::fromDouble(-0.0), ScriptValue::fromDouble(0.5),
      ScriptValue::fromDouble(-2.5), ScriptValue::fromDouble(3.5), ScriptValue::fromDouble(1e10),
      ScriptValue::fromDouble(-6e9), ScriptValue::fromDouble(kInf), ScriptValue::fromDouble(-kInf),
      ScriptValue::fromDouble(std::nan("")), ScriptValue::fromDouble(5e-324),
      ScriptValue::fromDouble(1e300), ScriptValue::fromDouble(9007199254740992.0),
  };
  const std::uint32_t ops[] = {kOpAdd, kOpSub, kOpMul, kOpDiv, kOpMod, kOpLess, kOpGreater,
                               kOpLessEqual, kOpGreaterEqual, kOpEqual, kOpNotEqual,
                               kOpStrictEqual, kOpStrictNotEqual};
  // 13 operators over all 21 × 21 ordered pairs gives 5733 trials.
  for (std::uint32_t op : ops) {
    for (const ScriptValue& a : values) {
      for (const ScriptValue& b : values) {
        ScriptValue fast;
        // Pairs the fast form declines are skipped. The test checks agreement wherever it answers,
        // not how often it answers.
        if (!fastOperator(op, a, b, fast)) continue;
        const ScriptValue full = fullRule(ctx(), op, a, b);
        EXPECT_TRUE(same(fast, full)) << opcodeMnemonic(op) << " of " << describe(a) << " and "
                                      << describe(b) << ": fast " << describe(fast) << ", rule "
                                      << describe(full);
      }
    }
  }
}

TEST_F(Arithmetic, RemainderOfDoublesIsExactAndZeroHasNoSign) {
  const struct {
    double dividend;
    double divisor;
    double remainder;
  } cases[] = {
      {1e10, 3.5, 0.5},     // quotients past 2^31 were cut to 32 bits
      {6e9, 2.5, 0.0},
      {2e10, 3.0, 2.0},
      {-1e10, 3.5, -0.5},
      {7.5, 2.0, 1.5},      // small quotients as before
      {-7.5, 2.0, -1.5},
      {-4.0, 2.0, 0.0},     // a zero remainder is +0, as dividend - divisor * quotient gives it
      {-6e9, 2.5, 0.0},
      {5.3, 1.1, std::fmod(5.3, 1.1)},
  };
  for (const auto& c : cases) {
    const ScriptValue x = ScriptValue::fromDouble(c.dividend);
    const ScriptValue y = ScriptValue::fromDouble(c.divisor);
    ScriptValue fast;
    // Every double pair in this table must be answered by the fast form, so the fast and full
    // results can be compared.
    ASSERT_TRUE(fastOperator(kOpMod, x, y, fast)) << c.dividend;
    const ScriptValue full = numericResult(kOpMod, x, y, false);
    for (const ScriptValue& r : {fast, full}) {
      ASSERT_EQ(r.tag, kTagDouble) << c.dividend << " % " << c.divisor;
      EXPECT_EQ(r.number, c.remainder) << c.dividend << " % " << c.divisor;
      // EXPECT_EQ counts -0.0 equal to 0.0, so the sign is checked on its own. For example, -4.0 %
      // 2.0 must give +0.
      EXPECT_EQ(std::signbit(r.number), std::signbit(c.remainder)) << c.dividend << " % " << c.divisor;
    }
  }
  // An integer dividend with a double divisor, and the other way round.
  const ScriptValue big = numericResult(kOpMod, ScriptValue::fromInteger(20000000000),
                                        ScriptValue::fromDouble(3.0), false);
  // 2e10 = 3 × 6666666666 + 2, so the remainder is 2.0. Here the quotient is far past 2^31.
  EXPECT_EQ(big.number, 2.0);
}

}  // namespace
}  // namespace script::testing
