/*
 * Exercises the regular-expression matcher's free functions on UTF-16 text: patterns compiled with
 * option words built from script flags, then exec, test and search run against a shared MatchTable
 * and caller-held lastIndex, plus the match-all, split and replace helpers. Each matching call
 * rewrites the table's group spans, so assertions read positions and group text back from it right
 * after the call. The global forms move the caller's lastIndex forward or reset it to 0.
 * Alternatives follow leftmost-longest rules, not first-written-wins.
 */
#include "script/objects/RegExpMatcher.h"

#include <gtest/gtest.h>

namespace script {
namespace {

// Compiles with create-time options and records a non-fatal test failure when compile returns
// nonzero; the test still continues with the returned object.
CompiledRegExp compiled(std::u16string_view pattern, std::uint32_t flags = 0) {
  CompiledRegExp re;
  EXPECT_EQ(re.compile(regExpCreatePattern(pattern), regExpCreateOptions(flags)), 0);
  return re;
}

using Pieces = std::vector<std::u16string>;

TEST(RegExpMatcher, CompileOptionsAndErrors) {
  // With no flags the create options still carry bit 1 and the 0x100 and 0x200 bits; the
  // compile-method form for ignore-case gives only 1|2, without those two high bits.
  EXPECT_EQ(regExpCreateOptions(0), 1 | 0x100 | 0x200);
  EXPECT_EQ(regExpCreateOptions(kRegExpIgnoreCase | kRegExpMultiline | kRegExpGlobal), 1 | 2 | 8 | 0x100 | 0x200);
  EXPECT_EQ(regExpCompileMethodOptions(kRegExpIgnoreCase), 1 | 2);

  CompiledRegExp re;
  // "a(b" leaves a group open, so compile returns a nonzero code and the object reports itself
  // uncompiled.
  const int code = re.compile(u"a(b", regExpCreateOptions(0));
  EXPECT_NE(code, 0);
  EXPECT_FALSE(re.compiled());
  // The error line starts with the fixed 22-character prefix, must carry a message after it, and
  // stays within 511 characters.
  const std::string line = regExpErrorLine(code);
  EXPECT_EQ(line.rfind("RegExp runtime error: ", 0), 0u);
  EXPECT_GT(line.size(), 22u);
  EXPECT_LE(line.size(), 511u);

  // A failed recompile leaves no expression: matching finds nothing.
  CompiledRegExp moved = compiled(u"a");
  EXPECT_NE(moved.compile(u"(", regExpCompileMethodOptions(0)), 0);
  MatchTable table;
  std::uint32_t lastIndex = 0;
  EXPECT_FALSE(execRegExp(moved, u"a", false, lastIndex, table));
}

TEST(RegExpMatcher, FlagsAndLeftmostLongest) {
  MatchTable table;
  std::uint32_t lastIndex = 0;
  // Without ignore-case the uppercase text has no match; with it the match starts at offset 1,
  // just after the "x".
  EXPECT_FALSE(execRegExp(compiled(u"abc"), u"xABC", false, lastIndex, table));
  EXPECT_TRUE(execRegExp(compiled(u"abc", kRegExpIgnoreCase), u"xABC", false, lastIndex, table));
  EXPECT_EQ(table[0].start, 1);
  // Leftmost-longest: the longer alternative wins even when written second.
  EXPECT_TRUE(execRegExp(compiled(u"a|ab"), u"xab", false, lastIndex, table));
  EXPECT_EQ(matchGroupText(table, 0, u"xab"), u"ab");
  // Multiline keeps "." from matching a newline.
  EXPECT_TRUE(execRegExp(compiled(u"a.b"), u"a\nb", false, lastIndex, table));
  EXPECT_FALSE(execRegExp(compiled(u"a.b", kRegExpMultiline), u"a\nb", false, lastIndex, table));
  // In multiline mode "^" also matches right after a newline, so "b" is found at offset 2.
  EXPECT_TRUE(execRegExp(compiled(u"^b", kRegExpMultiline), u"a\nb", false, lastIndex, table));
  EXPECT_EQ(table[0].start, 2);
  // The empty pattern is compiled as ^ and matches at the start.
  EXPECT_TRUE(execRegExp(compiled(u""), u"abc", false, lastIndex, table));
  EXPECT_EQ(table[0].start, 0);
  EXPECT_EQ(table[0].end, 0);
  // Positions are UTF-16 offsets, also after a surrogate pair.
  EXPECT_TRUE(execRegExp(compiled(u"b"), u"\U0001F600b", false, lastIndex, table));
  EXPECT_EQ(table[0].start, 2);
}

TEST(RegExpMatcher, GroupsAndStatics) {
  MatchTable table;
  std::uint32_t lastIndex = 0;
  const std::u16string input = u"x-ab12-y";
  // Group 3 "(z)?" takes no part in the match, yet countMatchedGroups still counts all three
  // groups, while lastParenGroup reports 2, the highest group that did match.
  ASSERT_TRUE(execRegExp(compiled(u"([a-z]+)([0-9]+)(z)?"), input, false, lastIndex, table));
  EXPECT_EQ(countMatchedGroups(table), 3u);
  EXPECT_EQ(matchGroupText(table, 1, input), u"ab");
  EXPECT_EQ(matchGroupText(table, 2, input), u"12");
  EXPECT_EQ(matchGroupText(table, 3, input), std::nullopt);
  EXPECT_EQ(lastParenGroup(table), 2u);
  // The table is cleared before every match: a failed match leaves $1 without text.
  EXPECT_FALSE(testRegExp(compiled(u"(q)"), input, false, lastIndex, table));
  EXPECT_EQ(matchGroupText(table, 1, input), std::nullopt);
  EXPECT_EQ(lastParenGroup(table), 0u);
}

TEST(RegExpMatcher, GlobalExecLoopEndsWithLastIndexZero) {
  const CompiledRegExp re = compiled(u"[0-9]+");
  MatchTable table;
  std::uint32_t lastIndex = 0;
  const std::u16string text = u"a1b22c333";
  std::vector<std::int32_t> starts;
  // Each global exec resumes at lastIndex and leaves it at the match end: "1" at 1, "22" at 3,
  // "333" at 6; the failing fourth exec resets lastIndex to 0 and ends the loop.
  while (execRegExp(re, text, true, lastIndex, table)) {
    starts.push_back(table[0].start);
    EXPECT_EQ(lastIndex, static_cast<std::uint32_t>(table[0].end));
  }
  EXPECT_EQ(starts, (std::vector<std::int32_t>{1, 3, 6}));
  EXPECT_EQ(lastIndex, 0u);
  lastIndex = 100;  // beyond the end: no match
  EXPECT_FALSE(testRegExp(re, text, true, lastIndex, table));
  // A failed global test also resets lastIndex to 0.
  EXPECT_EQ(lastIndex, 0u);
  lastIndex = 4;
  // A non-global search starts from lastIndex too: from 4 the next digit is the second "2", at
  // index 4, and lastIndex is left as it was.
  EXPECT_EQ(searchWithRegExp(re, text, false, lastIndex, table), 4);
  EXPECT_EQ(lastIndex, 4u);
}

TEST(RegExpMatcher, GlobalMatchAdvancesOnEmptyMatches) {
  MatchTable table;
  std::uint32_t lastIndex = 7;
  // The starting lastIndex of 7 is ignored; "x*" matches empty at 0, 1, 2 and 3, and after each
  // empty match the search steps on by one, giving four empty pieces.
  EXPECT_EQ(matchAllWithRegExp(compiled(u"x*", kRegExpGlobal), u"abc", lastIndex, table),
            (Pieces{u"", u"", u"", u""}));
  EXPECT_EQ(lastIndex, 0u);
  // The statics keep the last match of the loop.
  EXPECT_EQ(matchAllWithRegExp(compiled(u"[a-z]([0-9])"), u"a1 b2 c", lastIndex, table),
            (Pieces{u"a1", u"b2"}));
  EXPECT_EQ(matchGroupText(table, 1, u"a1 b2 c"), u"2");
  // "xx" matches at 0..2, an empty match is still taken at 2 before "a", then "x" at 3..4, empty
  // at 4 before "b" and empty at the end, 5: five pieces.
  EXPECT_EQ(matchAllWithRegExp(compiled(u"x*"), u"xxaxb", lastIndex, table),
            (Pieces{u"xx", u"", u"x", u"", u""}));
  // No match at all gives an empty list.
  EXPECT_EQ(matchAllWithRegExp(compiled(u"[0-9]"), u"abc", lastIndex, table), Pieces{});
}

TEST(RegExpMatcher, Split) {
  struct Case {
    std::u16string pattern, text;
    std::size_t limit;
    Pieces pieces;
  };
  // Limit 2 keeps only the first two pieces and limit 0 keeps none; the capture "(,)" adds no
  // piece of its own; "x*" on "ab" matches empty at 0, 1 and 2, so there is a leading and a
  // trailing empty piece; an empty text gives one empty piece, and a trailing separator gives a
  // trailing empty piece.
  const Case cases[] = {
      {u"[0-9]", u"a1b2c", SIZE_MAX, {u"a", u"b", u"c"}},
      {u"[0-9]", u"a1b2c", 2, {u"a", u"b"}},
      {u"[0-9]", u"a1b2c", 0, {}},
      {u"(,)", u"a,b", SIZE_MAX, {u"a", u"b"}},  // groups are not added
      {u"x*", u"ab", SIZE_MAX, {u"", u"a", u"b", u""}},
      {u",", u"", SIZE_MAX, {u""}},
      {u",", u"a,", SIZE_MAX, {u"a", u""}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitWithRegExp(compiled(c.pattern), c.text, c.limit), c.pieces);
}

TEST(RegExpMatcher, Replace) {
  struct Case {
    std::u16string pattern;
    std::uint32_t flags;
    std::u16string text, replacement, result;
  };
  // Empty matches of "x*" or "$" replace nothing. "$&" is the match, "$`" and "$'" the text before
  // and after it, "$$" one dollar; "$x" and a lone "$" stay literal. "$+" is the last group that
  // matched, group 2 "b"; the unmatched "$3" and the absent "$9" give nothing. In the last case
  // "$`" is the text since the previous match: "b" at 1 gives "a", then "xxb" at 2..5 gives "".
  const Case cases[] = {
      {u"x*", kRegExpGlobal, u"abc", u"-", u"abc"},
      {u"$", kRegExpGlobal, u"abc", u"-", u"abc"},
      {u"b", kRegExpGlobal, u"abcb", u"[$&]", u"a[b]c[b]"},
      {u"b", 0, u"abcb", u"-", u"a-cb"},
      {u"([a-z])([0-9])", kRegExpGlobal, u"a1 b2", u"$2$1", u"1a 2b"},
      {u"b", 0, u"abc", u"$`|$'|$$|$x|$", u"aa|c|$|$x|$c"},
      {u"(a)(b)?(c)?", 0, u"ab", u"<$+><$3><$9>", u"<b><><>"},
      {u"x*b", kRegExpGlobal, u"abxxbc", u"($`)", u"a(a)()c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    MatchTable table;
    const bool global = (c.flags & kRegExpGlobal) != 0;
    std::uint32_t lastIndex = global ? 5 : 0;  // a global replace starts at 0 whatever it is
    EXPECT_EQ(replaceWithRegExp(compiled(c.pattern, c.flags), c.text, c.replacement,
                                (c.flags & kRegExpGlobal) != 0, lastIndex, table),
              c.result);
    // Every global replace leaves lastIndex at 0.
    if (c.flags & kRegExpGlobal) { EXPECT_EQ(lastIndex, 0u); }
  }
  // A non-global expression searches from lastIndex and copies the text before it.
  MatchTable table;
  std::uint32_t lastIndex = 2;
  // From index 2 the match is the "b" at 3, and the text "abc" before it is copied unchanged.
  EXPECT_EQ(replaceWithRegExp(compiled(u"b"), u"abcb", u"-", false, lastIndex, table), u"abc-");
  EXPECT_EQ(table[0].start, 3);
}

}  // namespace
}  // namespace script
