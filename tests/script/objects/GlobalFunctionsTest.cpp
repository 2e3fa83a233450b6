// The global functions and the URI functions through the front door.
#include <cmath>

#include "CoreObjectsTestSupport.h"

namespace script::testing {
namespace {

using GlobalFunctionsTest = CoreObjectsTest;

TEST_F(GlobalFunctionsTest, NumbersAndTests) {
  struct Case {
    const char* name;
    std::vector<ScriptValue> args;
    const char* expected;
  };
  // A leading 0 means octal, so "09" stops at the 9 and gives 0; radix 2 stops at the 2 in "123";
  // the number 17 in base 8 gives 15. Results too big for the integer range come back as doubles.
  // A double holding NaN is not the NaN value, so isNaN gives false for it, and with no argument
  // isNaN gives undefined.
  const std::vector<Case> cases = {
      {"parseInt", {}, "NaN"},
      {"parseInt", {S(u"0x1A")}, "26"},
      {"parseInt", {S(u"010")}, "8"},
      {"parseInt", {S(u"09")}, "0"},
      {"parseInt", {S(u"12px")}, "12"},
      {"parseInt", {S(u"px")}, "NaN"},
      {"parseInt", {S(u"123"), I(2)}, "1"},
      {"parseInt", {S(u"  -42")}, "-42"},
      {"parseInt", {S(u"ff"), D(16.7)}, "255"},
      {"parseInt", {I(17), I(8)}, "15"},
      {"parseInt", {S(u"12345678901234567890")}, "1.2345678901234567e+19d"},
      {"parseInt", {S(u"ffffffffffffffffff"), I(16)}, "4.7223664828696452e+21d"},
      {"parseFloat", {I(3)}, "3d"},
      {"parseFloat", {S(u"2.5e1")}, "25d"},
      {"parseFloat", {}, "NaN"},
      {"isNaN", {ScriptValue::nan()}, "true"},
      {"isNaN", {D(std::nan(""))}, "false"},
      {"isNaN", {S(u"x")}, "true"},
      {"isNaN", {S(u"12")}, "false"},
      {"isNaN", {}, "undefined"},
      {"isFinite", {S(u"1e999")}, "false"},
      {"isFinite", {I(5)}, "true"},
      {"isFinite", {D(-HUGE_VAL)}, "false"},
      {"isFinite", {ScriptValue::nan()}, "false"},
  };
  for (const Case& c : cases) {
    // Builds the count-first list by hand because the arguments are a vector here, not an
    // initializer list.
    std::vector<ScriptValue> l{I(static_cast<std::int64_t>(c.args.size()))};
    l.insert(l.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(callGlobalFunction(ctx(), c.name, nullptr, static_cast<std::uint32_t>(c.args.size()),
                                 l.data()),
              1);
    // When there is a first argument, it labels the failing case.
    EXPECT_EQ(show(ctx().lastResult), c.expected) << c.name << " " << (l.size() > 1 ? show(l[1]) : "");
  }
  EXPECT_EQ(show(global("NaN")), "NaN");
  // Infinity is a double holding HUGE_VAL.
  EXPECT_EQ(global("Infinity").number, HUGE_VAL);
}

TEST_F(GlobalFunctionsTest, TextCoding) {
  struct Case {
    const char* name;
    std::u16string input;
    const char* expected;
    bool traced;
  };
  // traced marks the cases that return undefined and write exactly one trace line. unescape leaves
  // %zz and a lone % as they are, and decodeURI keeps the reserved %3B that decodeURIComponent
  // decodes. Lone surrogates cannot be encoded, while overlong forms, encoded surrogates, code
  // points above U+10FFFF and short escapes cannot be decoded.
  const std::vector<Case> cases = {
      {"escape", u" ", "\"%20\"", false},
      {"escape", u"\u20ac@*_+-./", "\"%u20AC@*_+-./\"", false},
      {"unescape", u"%20%u20ac%zz%", "\" \u20ac%zz%\"", false},
      {"encodeURIComponent", u" ?#", "\"%20%3F%23\"", false},
      {"encodeURI", u"a b?c#d", "\"a%20b?c#d\"", false},
      {"encodeURI", u"\u20ac\U0001F600", "\"%E2%82%AC%F0%9F%98%80\"", false},
      {"encodeURI", u"a\xdc00", "undefined", true},
      {"encodeURI", u"\xd800x", "undefined", true},
      {"decodeURI", u"%3B%E2%82%AC", "\"%3B\u20ac\"", false},
      {"decodeURIComponent", u"%3B%e2%82%ac", "\";\u20ac\"", false},
      {"decodeURIComponent", u"%C0%AF", "undefined", true},
      {"decodeURIComponent", u"%ED%A0%80", "undefined", true},
      {"decodeURIComponent", u"%F4%90%80%80", "undefined", true},
      {"decodeURIComponent", u"%4", "undefined", true},
      {"decodeURIComponent", u"%F0%9F%98%80", "\"\U0001F600\"", false},
  };
  for (const Case& c : cases) {
    // Clearing before each case makes the line count cover one call only.
    trace->lines.clear();
    EXPECT_EQ(show(callGlobal(c.name, {S(c.input)})), c.expected) << c.name;
    if (c.traced) {
      ASSERT_EQ(trace->lines.size(), 1u) << c.name;
      EXPECT_EQ(trace->lines[0], "Invalid URI string");
    } else {
      EXPECT_TRUE(trace->lines.empty()) << c.name;
    }
  }
  // With no argument escape gives the empty string, while unescape and decodeURI give undefined.
  EXPECT_EQ(show(callGlobal("escape")), "\"\"");
  EXPECT_EQ(show(callGlobal("unescape")), "undefined");
  EXPECT_EQ(show(callGlobal("decodeURI")), "undefined");
  // A number is escaped as its text.
  EXPECT_EQ(show(callGlobal("escape", {I(12)})), "\"12\"");
}

TEST_F(GlobalFunctionsTest, TraceWritesOneLine) {
  trace->lines.clear();
  // Arguments are joined into one line with no separator: "a", 1 and 2.5 give a12.5.
  callGlobal("trace", {S(u"a"), I(1), D(2.5)});
  ASSERT_EQ(trace->lines.size(), 1u);
  EXPECT_EQ(trace->lines[0], "a12.5");
}

}  // namespace
}  // namespace script::testing
