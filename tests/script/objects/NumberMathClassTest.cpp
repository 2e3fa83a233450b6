// Number and Math through the front door: conversion, radix text, format templates, constants,
// and Math's exact results.
#include <cmath>

#include "CoreObjectsTestSupport.h"

namespace script::testing {
namespace {

using NumberMathClassTest = CoreObjectsTest;

TEST_F(NumberMathClassTest, ConversionAndText) {
  // Called as a function, Number converts its argument: an empty string gives 0, unreadable text
  // gives NaN, true gives 1, and no argument gives 0. Constructing from a string gives a double,
  // which show marks with a d suffix.
  EXPECT_EQ(show(callGlobal("Number", {S(u"")})), "0");
  EXPECT_EQ(show(callGlobal("Number", {S(u"abc")})), "NaN");
  EXPECT_EQ(show(callGlobal("Number", {ScriptValue::boolean(true)})), "1");
  EXPECT_EQ(show(callGlobal("Number")), "0");
  EXPECT_EQ(show(construct("Number", {S(u"2.5")})), "2.5d");

  // A radix applies to integers only, so the double 255.0 ignores radix 16 and prints in base 10.
  // Negative integers in a non-decimal radix print their 64-bit two's-complement pattern.
  EXPECT_EQ(show(call(I(255), "toString", {I(16)})), "\"ff\"");
  EXPECT_EQ(show(call(D(255.0), "toString", {I(16)})), "\"255\"");
  EXPECT_EQ(show(call(D(0.1), "toString")), "\"0.1\"");
  EXPECT_EQ(show(call(I(-1), "toString", {I(2)})), "\"" + std::string(64, '1') + "\"");
  EXPECT_EQ(show(call(I(-1), "toString", {I(16)})), "\"ffffffffffffffff\"");
  EXPECT_EQ(show(call(I(-12), "toString")), "\"-12\"");
  EXPECT_EQ(show(call(I(12), "toString", {I(0)})), "\"12\"");  // radix 0 is read as 10
  EXPECT_EQ(show(call(ScriptValue::nan(), "toString")), "\"NaN\"");
  EXPECT_EQ(show(call(I(5), "valueOf")), "5");
  // The Number class object answers toString with its type text, and its valueOf returns the same
  // host object.
  EXPECT_EQ(show(call(global("Number"), "toString")), "\"[type Function]\"");
  EXPECT_EQ(call(global("Number"), "valueOf").host, global("Number").host);
}

TEST_F(NumberMathClassTest, FormatTemplates) {
  struct Case {
    ScriptValue number;
    std::u16string templ;
    const char* expected;
  };
  // A rejected template does not fail the call; the number prints as if no template were given. So
  // %s, two conversions, %f on an integer, %n, %*d and %lld all give "3", and NaN ignores the
  // template.
  const std::vector<Case> cases = {
      {I(3), u"%05d", "\"00003\""},       {D(3.14159), u"%.2f", "\"3.14\""},
      {I(3), u"%s", "\"3\""},             {I(3), u"%d %d", "\"3\""},
      {I(3), u"%f", "\"3\""},             {I(3), u"%n", "\"3\""},
      {I(3), u"%*d", "\"3\""},            {I(3), u"%lld", "\"3\""},
      {I(255), u"%x%%", "\"ff%\""},       {ScriptValue::nan(), u"%d", "\"NaN\""},
      {D(1.5), u"[%8.3e]", "\"[1.500e+00]\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(call(c.number, "format", {S(c.templ)})), c.expected) << text(S(c.templ));
  }
  // With no template the number prints plainly. Only number values answer format; the Number class
  // does not.
  EXPECT_EQ(show(call(I(3), "format")), "\"3\"");
  EXPECT_FALSE(answers(global("Number"), "format"));
}

TEST_F(NumberMathClassTest, Constants) {
  // Constants can be read through any number value as well as through the class. MIN_VALUE is the
  // smallest normal double.
  EXPECT_EQ(prop(I(1), "MAX_VALUE").number, 1.7976931348623157e308);
  EXPECT_EQ(prop(global("Number"), "MIN_VALUE").number, 2.2250738585072014e-308);
  EXPECT_EQ(show(prop(global("Number"), "NaN")), "NaN");
  EXPECT_EQ(prop(global("Number"), "NEGATIVE_INFINITY").number, -HUGE_VAL);
  // Writing a constant reports success, but the value does not change.
  EXPECT_TRUE(setProp(global("Number"), "POSITIVE_INFINITY", I(1)));
  EXPECT_EQ(prop(global("Number"), "POSITIVE_INFINITY").number, HUGE_VAL);
  // Math constants are doubles, shown with 17 significant digits.
  EXPECT_EQ(show(prop(global("Math"), "PI")), "3.1415926535897931d");
  EXPECT_EQ(prop(global("Math"), "SQRT1_2").number, std::sqrt(0.5));
  EXPECT_EQ(prop(global("Math"), "LOG2E").number, 1 / std::log(2.0));
  EXPECT_TRUE(setProp(global("Math"), "E", I(3)));
  EXPECT_EQ(prop(global("Math"), "E").number, std::exp(1.0));
}

TEST_F(NumberMathClassTest, MathFunctions) {
  const ScriptValue math = global("Math");
  struct Case {
    const char* name;
    std::vector<ScriptValue> args;
    const char* expected;
  };
  // Max with no arguments or with a NaN gives NaN, and max and min return doubles. Pow gives an
  // exact integer when it can and converts a string operand. Round gives an integer wrapped to 32
  // bits (3e9 minus 2^32 is -1294967296) but passes an infinity through as a double. A missing
  // argument gives NaN.
  const std::vector<Case> cases = {
      {"max", {}, "NaN"},
      {"max", {I(1), ScriptValue::nan(), I(3)}, "NaN"},
      {"max", {I(2), I(7)}, "7d"},
      {"min", {I(2), D(-0.5), I(7)}, "-0.5d"},
      {"pow", {I(2), I(10)}, "1024"},
      {"pow", {I(2), D(0.5)}, "1.4142135623730951d"},
      {"pow", {S(u"2"), I(3)}, "8d"},
      {"pow", {I(2)}, "NaN"},
      {"round", {D(2.5)}, "3"},
      {"round", {D(-2.5)}, "-2"},
      {"round", {D(-HUGE_VAL)}, "-infd"},
      {"round", {D(3e9)}, "-1294967296"},
      {"abs", {I(-3)}, "3d"},
      {"floor", {I(4)}, "4d"},
      {"sqrt", {I(-1)}, "-nand"},
      {"atan2", {I(1), I(1)}, "0.78539816339744828d"},
      {"sin", {}, "NaN"},
  };
  for (const Case& c : cases) {
    // callMethodByName expects the argument count, as an integer, ahead of the arguments. It must
    // report one result, which is left in lastResult.
    std::vector<ScriptValue> l{I(static_cast<std::int64_t>(c.args.size()))};
    l.insert(l.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(callMethodByName(ctx(), math, c.name, static_cast<std::uint32_t>(c.args.size()),
                               l.data()),
              1);
    std::string shown = show(ctx().lastResult);
    if (shown == "nand") shown = "-nand";  // the sign of a domain error's NaN varies
    EXPECT_EQ(shown, c.expected) << c.name;
  }
  const ScriptValue r = call(math, "random");
  EXPECT_TRUE(r.tag == kTagDouble && r.number >= 0 && r.number < 1);
  EXPECT_EQ(show(call(math, "toString")), "\"[object Math]\"");
  // Math has neither a call nor a construct hook, unlike Number.
  EXPECT_EQ(math.host->cls->call, nullptr);
  EXPECT_EQ(math.host->cls->construct, nullptr);
}

}  // namespace
}  // namespace script::testing
