#include "script/objects/RegExpFallback.h"

#include <gtest/gtest.h>

namespace script {
namespace {

TEST(RegExpFallback, PatternsInTheFallbackSyntax) {
  struct Case {
    std::u16string pattern;
    bool multiline, escapesInLists;
    std::optional<std::wstring> expected;
  };
  const std::wstring any = std::wstring(L"[^") + L'\0' + L"]";
  const Case cases[] = {
      {u"^(a|b)*c{2,3}$", false, true, L"^(a|b)*c{2,3}$"},
      // "." matches a line break too, except under the m flag.
      {u"a.b", false, true, L"a" + any + L"b"},
      {u"a.b", true, true, L"a.b"},
      // Escapes of one character become that character, escaped where it is special.
      {u"\\n\\t\\x41\\x{263A}\\cA\\.\\/\\e", false, true, L"\n\tA\u263A\x01\\./\x1b"},
      {u"\\x2e\\x5C", false, true, L"\\.\\\\"},
      {u"\\d\\W\\b\\<x\\>", false, true, L"\\d\\W\\b\\<x\\>"},
      // Bracket expressions: escapes inside them only with escapesInLists, specials placed so
      // that they mean themselves.
      {u"[\\n\\]a-c]", false, true, L"[]\na-c]"},
      {u"[\\n]", false, false, L"[\\n]"},
      {u"[^-a\\^]", false, true, L"[^a^-]"},
      {u"[\\^]", false, true, L"\\^"},
      {u"[\\d_x]", false, true, L"[_x[:digit:]]"},
      {u"[\\w]", false, true, L"[_[:alnum:]]"},
      {u"[[:alpha:]\\-]", false, true, L"[[:alpha:]-]"},
      {u"[]a]", false, true, L"[]a]"},
      {u"[.]", false, true, L"[.]"},
      // Forms without a counterpart.
      {u"\\l", false, true, std::nullopt},
      {u"\\Qa\\E", false, true, std::nullopt},
      {u"\\012", false, true, std::nullopt},
      {u"[[.a.]]", false, true, std::nullopt},
      {u"[[:word:]]", false, true, std::nullopt},
      {u"[\\D]", false, true, std::nullopt},
      {u"[a-\\]]", false, true, std::nullopt},
      {u"a\\", false, true, std::nullopt},
      {u"\\\\)", false, true, std::nullopt},
      {u"(a", false, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()));
    EXPECT_EQ(fallbackPattern(c.pattern, c.multiline, c.escapesInLists), c.expected);
  }
}

TEST(RegExpFallback, SizeCountsTheCopiesOfRepetitions) {
  struct Case {
    std::wstring pattern;
    std::size_t size;
  };
  const Case cases[] = {
      {L"abc", 3},
      {L"(a|b)*c", 3},
      {L"(ab){1,100}", 200},
      {L"a{2,}b{4}c{1,3}", 3 + 4 + 3},
      {L"[a-z]+", 2},
      {L"\\d{10}", 10},
      {L"[[:alpha:]]]{3}", 4},
      {L"[^]x]", 1},
      {L"^((a|aa){1,255}){1,255}!$", 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()));
    EXPECT_EQ(fallbackPatternSize(c.pattern, 1000), c.size);
  }
}

// Where the library answers, the fallback matcher finds the same match.
TEST(RegExpFallback, FindsWhatTheLibraryFinds) {
  struct Case {
    std::u16string pattern;
    std::uint32_t flags;
    std::u16string text;
  };
  const Case cases[] = {
      {u"a|ab", 0, u"xabc"},
      {u"(a|ab)(bc|c)", 0, u"abc"},
      {u"^b", 0, u"a\nb"},
      {u"a$", 0, u"a\nb"},
      {u"a.b", 0, u"a\nb"},
      {u"a.b", kRegExpMultiline, u"a\nb"},
      {u"^b", kRegExpMultiline, u"a\nb"},
      {u"[^x]+", 0, u"ab\ncx"},
      {u"ABC", kRegExpIgnoreCase, u"xabc"},
      {u"[A-C]+", kRegExpIgnoreCase, u"xabcd"},
      {u"\\w+\\s\\d", 0, u"-- foo_1 2"},
      {u"\\bb\\w*", 0, u"ab bc"},
      {u"[\\]x]+", 0, u"a]x]b"},
      {u"\\x41\\.", 0, u"zA.z"},
      {u"(x*)(y*)", 0, u"xxy"},
      {u"q", 0, u"abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()));
    CompiledRegExp exact;
    ASSERT_EQ(exact.compile(c.pattern, regExpCreateOptions(c.flags)), 0);
    const FallbackRegExp fallback(c.pattern, (c.flags & kRegExpIgnoreCase) != 0,
                                  (c.flags & kRegExpMultiline) != 0, true);
    const WideText text(c.text);
    MatchTable expected, found;
    clearMatchTable(expected);
    clearMatchTable(found);
    const bool matched = exact.matchFrom(text, 0, expected);
    EXPECT_EQ(fallback.match(text.wide().c_str(), 0, text.size(), found, kMaxMatchPairs), matched);
    EXPECT_EQ(found[0].start, expected[0].start);
    EXPECT_EQ(found[0].end, expected[0].end);
  }
}

TEST(RegExpFallback, TakesOverWhereTheLibraryGivesUp) {
  CompiledRegExp re;
  ASSERT_EQ(re.compile(u"^(a|aa)*!$", regExpCreateOptions(0)), 0);
  MatchTable table;
  const std::u16string many(30, u'a');
  EXPECT_TRUE(re.matchFrom(WideText(many + u"!"), 0, table));
  EXPECT_EQ(table[0].end, 31);
  EXPECT_FALSE(re.matchFrom(WideText(many + u"b!"), 0, table));
  // From a start position, and not past a U+0000 unit.
  EXPECT_TRUE(re.matchFrom(WideText(u"xy" + many + u"!"), 2, table));
  EXPECT_EQ(table[0].start, 2);
  EXPECT_FALSE(re.matchFrom(WideText(many + u'\0' + u"!"), 0, table));
  // A pattern that the fallback matcher cannot take is a limit, never "no match".
  ASSERT_EQ(re.compile(u"^(\\l|aa)*!$", regExpCreateOptions(0)), 0);
  EXPECT_THROW(re.matchFrom(WideText(many + u"!"), 0, table), RegExpLimit);
  // So is one whose automaton would be too large to build in good time.
  ASSERT_EQ(re.compile(u"^((a|aa){1,255}){1,255}!$", regExpCreateOptions(0)), 0);
  EXPECT_THROW(re.matchFrom(WideText(many + u"!"), 0, table), RegExpLimit);
}

TEST(RegExpFallback, WideTextEndsAtEachNul) {
  const WideText text(std::u16string(u"ab\0cd\0e", 7));
  EXPECT_EQ(text.size(), 7u);
  EXPECT_EQ(text.endFrom(0), 2u);
  EXPECT_EQ(text.endFrom(2), 2u);
  EXPECT_EQ(text.endFrom(3), 5u);
  EXPECT_EQ(text.endFrom(6), 7u);
  EXPECT_EQ(text.endFrom(7), 7u);
}

}  // namespace
}  // namespace script
