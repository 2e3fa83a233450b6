// RegExp through the front door: creation, exec and test with lastIndex, the instance and
// static properties, and String's match, replace, search and split with an expression.
#include "CoreObjectsTestSupport.h"

namespace script::testing {
namespace {

class RegExpClassTest : public CoreObjectsTest {
 protected:
  // Builds an instance through the RegExp constructor, with the pattern and flags passed as
  // strings; the empty flags default gives a plain expression.
  ScriptValue re(std::u16string_view pattern, std::u16string_view flags = u"") {
    return construct("RegExp", {S(pattern), S(flags)});
  }
};

TEST_F(RegExpClassTest, CreationAndText) {
  // toString writes the flags as g, i, m whatever order they were given in, and an unknown flag
  // such as z is ignored.
  EXPECT_EQ(show(call(re(u"a+b", u"mig"), "toString")), "\"/a+b/gim\"");
  EXPECT_EQ(show(call(global("RegExp"), "toString")), "\"[Object RegExp]\"");
  // A number as the pattern gives an expression that matches the empty string at the start. show
  // prints an array as its length, a colon and its elements.
  EXPECT_EQ(show(call(construct("RegExp", {I(5)}), "exec", {S(u"xyz")})), "1:[\"\"]");
  EXPECT_EQ(show(call(re(u""), "test", {S(u"")})), "true");
  EXPECT_EQ(show(prop(re(u"x", u"gz"), "global")), "true");
  EXPECT_EQ(show(prop(re(u"x", u"gz"), "ignoreCase")), "false");
  EXPECT_EQ(show(prop(re(u"x", u"m"), "multiline")), "true");
  EXPECT_EQ(show(prop(re(u"x+"), "source")), "\"x+\"");
  EXPECT_EQ(show(prop(global("RegExp"), "multiline")), "undefined");
  EXPECT_EQ(show(call(re(u"ABC", u"i"), "test", {S(u"xabc")})), "true");

  trace->lines.clear();
  // A pattern that does not compile makes the constructor return null and writes exactly one trace
  // line with the runtime error prefix.
  EXPECT_EQ(show(re(u"(ab")), "null");
  ASSERT_EQ(trace->lines.size(), 1u);
  EXPECT_EQ(trace->lines[0].rfind("RegExp runtime error: ", 0), 0u);

  // Image constants are made through the context's hook, with the literal bit.
  const ScriptValue literal = ctx().newRegExp(ctx(), u"b+", 2, 3);
  EXPECT_EQ(show(call(literal, "toString")), "\"/b+/gi\"");
  EXPECT_EQ(show(call(literal, "exec", {S(u"aBBc")})), "1:[\"BB\"]");
  // Calling the class object constructs; calling an instance executes.
  EXPECT_EQ(show(call(callGlobal("RegExp", {S(u"c")}), "toString")), "\"/c/\"");
  // The constructed instance itself shows as a host object.
  EXPECT_EQ(show(callGlobal("RegExp", {S(u"b+")})), "<host>");
}

TEST_F(RegExpClassTest, ExecTestAndStatics) {
  // With the g flag, exec starts at lastIndex and moves it past each match. The statics $1 to $9,
  // lastMatch, lastParen, leftContext, rightContext and $_ describe the latest match, and they can
  // also be read through an instance.
  const ScriptValue r = re(u"([a-z])([0-9])", u"g");
  ScriptValue m = call(r, "exec", {S(u"..a1..b2")});
  EXPECT_EQ(show(m), "3:[\"a1\",\"a\",\"1\"]");
  EXPECT_EQ(show(prop(m, "index")), "2");
  EXPECT_EQ(show(prop(m, "input")), "\"..a1..b2\"");
  EXPECT_EQ(show(prop(r, "lastIndex")), "4");
  const ScriptValue cls = global("RegExp");
  EXPECT_EQ(show(prop(cls, "$1")), "\"a\"");
  EXPECT_EQ(show(prop(r, "$2")), "\"1\"");
  EXPECT_EQ(show(prop(cls, "$3")), "null");
  EXPECT_EQ(show(prop(cls, "lastMatch")), "\"a1\"");
  EXPECT_EQ(show(prop(cls, "lastParen")), "\"1\"");
  EXPECT_EQ(show(prop(cls, "leftContext")), "\"..\"");
  EXPECT_EQ(show(prop(cls, "rightContext")), "\"..b2\"");
  EXPECT_EQ(show(prop(cls, "$_")), "\"..a1..b2\"");
  // exec with no argument reuses the last input. Once a match fails, lastIndex resets to 0 and $1
  // reads null, and writing a static still reports success.
  EXPECT_EQ(show(call(r, "exec")), "3:[\"b2\",\"b\",\"2\"]");  // the last input again
  EXPECT_EQ(show(prop(r, "lastIndex")), "8");
  EXPECT_EQ(show(call(r, "exec")), "null");
  EXPECT_EQ(show(prop(r, "lastIndex")), "0");
  EXPECT_EQ(show(prop(cls, "$1")), "null");
  EXPECT_TRUE(setProp(cls, "$1", S(u"z")));

  // test also honours lastIndex: starting at 6 it finds "b2" and moves to 8, and the next call
  // fails and resets to 0.
  EXPECT_TRUE(setProp(r, "lastIndex", I(6)));
  EXPECT_EQ(show(call(r, "test", {S(u"..a1..b2")})), "true");
  EXPECT_EQ(show(prop(r, "lastIndex")), "8");
  EXPECT_EQ(show(call(r, "test", {S(u"..a1..b2")})), "false");
  EXPECT_EQ(show(prop(r, "lastIndex")), "0");
  // source cannot be changed by writing: the write reports success, but the old pattern stays.
  EXPECT_TRUE(setProp(r, "source", S(u"q")));
  EXPECT_EQ(show(prop(r, "source")), "\"([a-z])([0-9])\"");

  // Leftmost-longest: the longer alternative wins at the same start.
  EXPECT_EQ(show(call(re(u"a|ab"), "exec", {S(u"xabc")})), "1:[\"ab\"]");
}

TEST_F(RegExpClassTest, CompileMethod) {
  const ScriptValue r = re(u"a", u"g");
  // compile with no pattern reports false. With a pattern it recompiles in place, replacing both
  // the pattern and the flags.
  EXPECT_EQ(show(call(r, "compile")), "false");
  EXPECT_EQ(show(call(r, "compile", {S(u"b+"), S(u"i")})), "true");
  EXPECT_EQ(show(call(r, "toString")), "\"/b+/i\"");
  trace->lines.clear();
  // A failed compile still records the new source and writes one trace line. The instance then
  // matches nothing.
  EXPECT_EQ(show(call(r, "compile", {S(u"(")})), "false");
  EXPECT_EQ(trace->lines.size(), 1u);
  EXPECT_EQ(show(call(r, "toString")), "\"/(/\"");
  EXPECT_EQ(show(call(r, "test", {S(u"(")})), "false");
  // A String method does not take an instance whose compile failed.
  EXPECT_EQ(show(call(S(u"a(b"), "search", {r})), "-1");
}

TEST_F(RegExpClassTest, StringOperations) {
  struct Case {
    std::u16string receiver;
    const char* method;
    std::u16string pattern;
    std::u16string flags;
    std::vector<ScriptValue> more;
    const char* expected;
  };
  // With g, match returns every match, empty ones included (four for x* on three letters); without
  // g it returns the first match and its groups. replace leaves empty matches untouched. In the
  // replacement, $n is a group, $$ a dollar, $+ the last group, $& the match, and $` and $' the
  // text before and after. split takes a part limit, and 0 gives an empty array. search gives the
  // first index or -1.
  const std::vector<Case> cases = {
      {u"abc", "match", u"x*", u"g", {}, "4:[\"\",\"\",\"\",\"\"]"},
      {u"a1b22", "match", u"[0-9]+", u"g", {}, "2:[\"1\",\"22\"]"},
      {u"a1b22", "match", u"([a-z])([0-9])", u"", {}, "3:[\"a1\",\"a\",\"1\"]"},
      {u"abc", "match", u"z", u"", {}, "null"},
      {u"abc", "replace", u"x*", u"g", {S(u"-")}, "\"abc\""},
      {u"abc", "replace", u"$", u"g", {S(u"-")}, "\"abc\""},
      {u"john smith", "replace", u"([a-z]+) ([a-z]+)", u"", {S(u"$2, $1 $$ $+")},
       "\"smith, john $ smith\""},
      {u"aXbX", "replace", u"x", u"gi", {S(u"[$&]")}, "\"a[X]b[X]\""},
      {u"aXbX", "replace", u"x", u"i", {S(u"[$`|$']")}, "\"a[a|bX]bX\""},
      {u"a1b2c", "split", u"[0-9]", u"", {}, "3:[\"a\",\"b\",\"c\"]"},
      {u"a1b2c", "split", u"[0-9]", u"", {I(2)}, "2:[\"a\",\"b\"]"},
      {u"a1b2c", "split", u"([0-9])", u"", {I(0)}, "0:[]"},
      {u"abcabc", "search", u"c", u"", {}, "2"},
      {u"abcabc", "search", u"z", u"", {}, "-1"},
  };
  for (const Case& c : cases) {
    // The count comes first, then the expression and any extra arguments. The count passed
    // excludes its own slot.
    std::vector<ScriptValue> l{I(static_cast<std::int64_t>(1 + c.more.size())),
                               re(c.pattern, c.flags)};
    l.insert(l.end(), c.more.begin(), c.more.end());
    ASSERT_EQ(callMethodByName(ctx(), S(c.receiver), c.method,
                               static_cast<std::uint32_t>(l.size() - 1), l.data()),
              1);
    EXPECT_EQ(show(ctx().lastResult), c.expected) << c.method << " " << text(S(c.pattern));
  }
}

}  // namespace
}  // namespace script::testing
