// String through the front door: construction, length, and the methods with their index rules.
#include "CoreObjectsTestSupport.h"

namespace script::testing {
namespace {

using StringClassTest = CoreObjectsTest;

// Each case calls a String method by name on a string receiver and compares the shown result. That
// result is a quoted string, a plain number, or an array shown as length:[elements].
TEST_F(StringClassTest, MethodTable) {
  struct Case {
    std::u16string receiver;
    const char* method;
    std::vector<ScriptValue> args;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {u"abc", "charAt", {I(5)}, "\"\""},
      {u"abc", "charAt", {D(1.0)}, "\"\""},
      {u"abc", "charAt", {I(1)}, "\"b\""},
      {u"abc", "charCodeAt", {}, "97"},
      {u"abc", "charCodeAt", {D(1.0)}, "NaN"},
      {u"abc", "concat", {I(1), D(2.5)}, "\"abc12.5\""},
      {u"abcabc", "indexOf", {S(u"c"), I(-1)}, "-1"},
      {u"abcabc", "indexOf", {S(u"c"), I(3)}, "5"},
      {u"abcabc", "indexOf", {}, "-1"},
      {u"abcabc", "lastIndexOf", {S(u"c")}, "5"},
      {u"abcabc", "lastIndexOf", {S(u"c"), I(4)}, "2"},
      {u"abc", "replace", {S(u"x"), S(u"y")}, "\"abc\""},
      {u"abc", "replace", {S(u"b"), I(5)}, "\"\""},
      {u"abcb", "replace", {S(u"b"), S(u"$&$1")}, "\"a$&$1cb\""},
      {u"abc", "match", {S(u"b")}, "0:[]"},
      {u"abc", "search", {S(u"c")}, "2"},
      {u"abc", "search", {I(1)}, "-1"},
      {u"abcdef", "substring", {I(4), I(2)}, "\"\""},
      {u"abcdef", "substring", {I(-3), I(2)}, "\"ab\""},
      {u"abcdef", "slice", {I(4), I(2)}, "\"\""},
      {u"abcdef", "slice", {I(-2)}, "\"ef\""},
      {u"abcdef", "slice", {I(1), D(3.0)}, "\"\""},
      {u"abcdef", "substr", {I(-2), I(1)}, "\"e\""},
      {u"abcdef", "substr", {I(2)}, "\"cdef\""},
      {u"a,b,,c", "split", {S(u",")}, "4:[\"a\",\"b\",\"\",\"c\"]"},
      {u"a,b,,c", "split", {S(u","), I(1)}, "1:[\"a\"]"},
      {u"abc", "split", {S(u"")}, "3:[\"a\",\"b\",\"c\"]"},
      {u"abc", "split", {}, "1:[\"abc\"]"},
      {u"a,", "split", {S(u",")}, "2:[\"a\",\"\"]"},
      {u"AbC-\u00c4", "toLowerCase", {}, "\"abc-\u00c4\""},
      {u"abc", "toUpperCase", {}, "\"ABC\""},
      {u"x", "anchor", {S(u"n")}, "\"<A NAME=\"n\">x</A>\""},
      {u"x", "fontColor", {}, "\"<FONT COLOR=\"\">x</FONT>\""},
      {u"x", "sup", {}, "\"<SUP>x</SUP>\""},
      {u"abc", "toString", {}, "\"abc\""},
  };
  for (const Case& c : cases) {
    // The argument array begins with the count as an integer and then holds the arguments;
    // callMethodByName is also given the count separately.
    std::vector<ScriptValue> l{I(static_cast<std::int64_t>(c.args.size()))};
    l.insert(l.end(), c.args.begin(), c.args.end());
    // A return of 1 means the method ran; its value is then read from ctx().lastResult.
    ASSERT_EQ(callMethodByName(ctx(), S(c.receiver), c.method,
                               static_cast<std::uint32_t>(c.args.size()), l.data()),
              1)
        << c.method;
    const std::string shown = show(ctx().lastResult);
    EXPECT_EQ(shown, c.expected) << c.method;
  }
}

TEST_F(StringClassTest, ClassObjectConstructionAndLength) {
  const ScriptValue string = global("String");
  // The arguments may be integers, numeric strings or doubles: "105" gives "i" and 33.9 truncates
  // to 33, "!". 0x10041 gives "A" because only the low 16 bits are kept.
  EXPECT_EQ(show(call(string, "fromCharCode", {I(72), S(u"105"), D(33.9), I(0x10041)})),
            "\"Hi!A\"");
  EXPECT_EQ(show(call(string, "toString")), "\"[Object String]\"");
  EXPECT_EQ(call(string, "valueOf").host, string.host);
  // Instance methods such as charAt are not answered by the class object itself.
  EXPECT_FALSE(answers(string, "charAt"));
  EXPECT_EQ(show(callGlobal("String", {I(12)})), "\"12\"");
  EXPECT_EQ(show(callGlobal("String")), "\"\"");

  const ScriptValue s = construct("String", {D(1.5)});
  EXPECT_EQ(show(s), "\"1.5\"");
  ASSERT_NE(s.string->properties, nullptr);
  EXPECT_EQ(show(prop(s, "length")), "3");
  // Setting length is accepted (it returns true), but the length still reads 3 afterwards.
  EXPECT_TRUE(setProp(s, "length", I(9)));
  EXPECT_EQ(show(prop(s, "length")), "3");
  EXPECT_EQ(show(prop(string, "length")), "undefined");

  std::u16string big(5000, u'x');
  // bold adds seven units of markup to the 5000-unit text and fixed adds nine; the text is long
  // enough to test that nothing is cut short.
  EXPECT_EQ(prop(call(S(big), "bold"), "length").integer, 5007);
  EXPECT_EQ(prop(call(S(big), "fixed"), "length").integer, 5009);
}

}  // namespace
}  // namespace script::testing
