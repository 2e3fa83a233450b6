/*
 * Tests the plain string rules that the script String methods are built on, calling each one
 * directly on UTF-16 text. The rules covered are searching with an optional start, the text search
 * checked against std::u16string_view's own find and rfind and against its work check, and the
 * index ranges of slice, substr and substring. Splitting, first-match replacement, char-code
 * conversion, ASCII-only case mapping and HTML wrapping are covered too. The range functions
 * return UnitRange start/end pairs, which pick turns back into strings for comparison.
 */
#include "script/objects/StringRules.h"

#include <gtest/gtest.h>

namespace script {
namespace {

// Copies the units from r.start up to r.end, so a range with start equal to end gives an empty
// string.
std::u16string pick(std::u16string_view text, UnitRange r) {
  return std::u16string(text.substr(r.start, r.end - r.start));
}

TEST(StringRules, Searching) {
  const std::u16string_view s = u"abcabc";
  EXPECT_EQ(stringIndexOf(s, u"c", -1), -1);  // a negative start is not raised to 0
  EXPECT_EQ(stringIndexOf(s, u"c", 0), 2);
  EXPECT_EQ(stringIndexOf(s, u"c", 3), 5);
  EXPECT_EQ(stringIndexOf(s, u"bc", 5), -1);
  // An empty needle matches at the start itself while the start is at most the length (6 here),
  // and gives -1 one step past it.
  EXPECT_EQ(stringIndexOf(s, u"", 6), 6);
  EXPECT_EQ(stringIndexOf(s, u"", 7), -1);
  EXPECT_EQ(stringLastIndexOf(s, u"c", std::nullopt), 5);
  EXPECT_EQ(stringLastIndexOf(s, u"c", 4), 2);
  // A start beyond the end is clamped, so "abc" is still found at its last place, 3.
  EXPECT_EQ(stringLastIndexOf(s, u"abc", 100), 3);
  EXPECT_EQ(stringLastIndexOf(s, u"c", -1), -1);
  EXPECT_EQ(stringLastIndexOf(u"ab", u"abc", std::nullopt), -1);
  // The view is built with an explicit length of 4, so the NUL and the "c" after it are inside it;
  // untilNul keeps only what comes before the first NUL.
  EXPECT_EQ(untilNul(std::u16string_view(u"ab\0c", 4)), u"ab");
}

// The text search finds what a plain search finds, from every start, forward and backward,
// over texts whose needles overlap themselves (where the search falls back on a border).
TEST(StringRules, TextSearchFindsWhatAPlainSearchFinds) {
  // The needles overlap themselves ("abab", "aab", forty a's then b) so that a mismatch must
  // resume from a border rather than from the next place.
  const std::u16string texts[] = {u"", u"a", u"aaaa", u"abababcab", u"aabaabaaab", u"abcabcabd",
                                  u"xyzzyxzyxyzzyz", std::u16string(100, u'a') + u"b"};
  const std::u16string needles[] = {u"", u"a", u"ab", u"aab", u"abab", u"abcabd", u"zyx",
                                    u"aaaaab", u"ba", std::u16string(40, u'a') + u"b"};
  WorkCheck check;
  for (const std::u16string& text : texts) {
    for (const std::u16string& needle : needles) {
      // The starts run to one past the end, so an out-of-range start is checked too; forward
      // expects npos there, while rfind clamps such a start itself.
      for (std::size_t from = 0; from <= text.size() + 1; ++from) {
        const std::u16string_view t(text);
        const std::size_t forward = from > t.size() ? t.npos : t.find(needle, from);
        EXPECT_EQ(findText(t, needle, from, check), forward)
            << std::string(text.begin(), text.end()) << " " << std::string(needle.begin(), needle.end()) << " " << from;
        EXPECT_EQ(findLastText(t, needle, from, check), t.rfind(needle, from))
            << std::string(text.begin(), text.end()) << " " << std::string(needle.begin(), needle.end()) << " " << from;
      }
    }
  }
}

// A long search reads its check as it goes, a needle that a plain search would compare nearly
// whole at every place included: a check that ends the work ends the search.
TEST(StringRules, TextSearchReadsItsCheck) {
  struct Stopped {};
  // A million a's never contain the needle, but a plain search would compare about 2000 units at
  // every place, which is the case that must still read its check.
  const std::u16string text(std::size_t{1} << 20, u'a');
  const std::u16string needle = std::u16string(2000, u'a') + u"b";
  const std::u16string reversed = u"b" + std::u16string(2000, u'a');
  int checks = 0;
  WorkCheck counting([&checks] { ++checks; });
  EXPECT_EQ(findText(text, needle, 0, counting), std::u16string_view::npos);
  EXPECT_EQ(findLastText(text, reversed, text.size(), counting), std::u16string_view::npos);
  // Each search calls the check about once per kWorkBetweenStopChecks units of text, so the two
  // searches together make at least twice that count, less two.
  EXPECT_GE(checks, 2 * static_cast<int>(text.size() / kWorkBetweenStopChecks) - 2);
  // This check throws on its first call, and the exception leaves findText, findLastText and
  // TextSplitter::next unchanged.
  WorkCheck stopping([] { throw Stopped(); });
  EXPECT_THROW(findText(text, needle, 0, stopping), Stopped);
  EXPECT_THROW(findLastText(text, reversed, text.size(), stopping), Stopped);
  // Both a real separator and the empty one, which splits into single units, must read the check
  // while pieces.next() works.
  for (const std::u16string_view separator : {std::u16string_view(needle), std::u16string_view()}) {
    TextSplitter pieces(text, separator, kDefaultSplitLimit, stopping);
    EXPECT_THROW(while (pieces.next()) {}, Stopped);
  }
}

TEST(StringRules, SliceSubstrSubstring) {
  const std::u16string_view s = u"abcdef";
  struct Case {
    char kind;
    std::int64_t start;
    std::optional<std::int64_t> second;
    std::u16string result;
  };
  // 'l' is sliceRange, 'r' substrRange and 'g' substringRange. For example slice(1, -1) counts the
  // negative end from the length 6, giving end 5 and "bcde"; substr(-2, 1) starts at 4 and takes
  // one unit, "e".
  const Case cases[] = {
      {'l', 4, 2, u""},   {'l', -2, std::nullopt, u"ef"}, {'l', -100, 2, u"ab"}, {'l', 1, -1, u"bcde"},
      {'l', 2, 100, u"cdef"}, {'l', 100, std::nullopt, u""},
      {'r', -2, 1, u"e"}, {'r', 2, std::nullopt, u"cdef"}, {'r', 1, -3, u""}, {'r', -100, 2, u"ab"},
      {'r', 4, 100, u"ef"}, {'r', 9, 1, u""},
      {'g', 4, 2, u""},   {'g', -3, 2, u"ab"}, {'g', 2, std::nullopt, u"cdef"}, {'g', 1, 100, u"bcdef"},
      {'g', 9, std::nullopt, u""}, {'g', 0, -1, u""},
  };
  for (const Case& c : cases) {
    // Labels any failure with the case's kind and start, since the table has no other name per
    // row.
    SCOPED_TRACE(testing::Message() << c.kind << c.start);
    const UnitRange r = c.kind == 'l'   ? sliceRange(s.size(), c.start, c.second)
                        : c.kind == 'r' ? substrRange(s.size(), c.start, c.second)
                                        : substringRange(s.size(), c.start, c.second);
    EXPECT_EQ(pick(s, r), c.result);
  }
}

TEST(StringRules, SplitAndReplace) {
  using Pieces = std::vector<std::u16string>;
  const auto split = [](std::u16string_view text, std::u16string_view separator, std::int64_t limit) {
    Pieces pieces;
    for (const UnitRange& r : splitByText(text, separator, limit)) pieces.push_back(pick(text, r));
    return pieces;
  };
  EXPECT_EQ(split(u"a,b,,c", u",", kDefaultSplitLimit), (Pieces{u"a", u"b", u"", u"c"}));
  EXPECT_EQ(split(u"a,b,,c", u",", 1), Pieces{u"a"});
  EXPECT_EQ(split(u"a,b,", u",", kDefaultSplitLimit), (Pieces{u"a", u"b", u""}));
  EXPECT_EQ(split(u"abc", u"", kDefaultSplitLimit), (Pieces{u"a", u"b", u"c"}));
  EXPECT_EQ(split(u"abc", u"", 2), (Pieces{u"a", u"b"}));
  // A limit of 0 gives no pieces at all.
  EXPECT_EQ(split(u"a--b", u"--", 0), Pieces{});
  EXPECT_EQ(split(u"a--b", u"--", kDefaultSplitLimit), (Pieces{u"a", u"b"}));
  // Matches are taken from the left and do not overlap: the first "--" is consumed, so the third
  // dash stays in "-b".
  EXPECT_EQ(split(u"a---b", u"--", kDefaultSplitLimit), (Pieces{u"a", u"-b"}));
  // A separator longer than the text never matches, so the whole text is the one piece.
  EXPECT_EQ(split(u"a", u"abc", kDefaultSplitLimit), Pieces{u"a"});

  EXPECT_EQ(replaceFirstText(u"abc", u"x", u"y"), u"abc");
  // The replacement is inserted as plain text, so "$&" and "$1" appear literally, and only the
  // first "b" is replaced.
  EXPECT_EQ(replaceFirstText(u"abcb", u"b", u"$&$1"), u"a$&$1cb");
}

TEST(StringRules, CharCodesCaseAndHtml) {
  // 33.9 truncates to 33, "!". -1.5 gives 0xFFFF and 65608 gives 72, "H", as the value is taken
  // modulo 65536. 1e300 gives 0.
  EXPECT_EQ(charCodeOfDouble(33.9), u'!');
  EXPECT_EQ(charCodeOfDouble(-1.5), u'\xFFFF');
  EXPECT_EQ(charCodeOfDouble(65536.0 + 72), u'H');
  EXPECT_EQ(charCodeOfDouble(1e300), 0);
  EXPECT_EQ(charCodeOfText(u"105"), u'i');
  // Leading space is skipped and the leading digits are read, 65 giving "A". Text with no number
  // gives 0.
  EXPECT_EQ(charCodeOfText(u" 65xyz"), u'A');
  EXPECT_EQ(charCodeOfText(u"abc"), 0);
  // Only ASCII letters change case; the accented letters pass through unchanged in both
  // directions.
  EXPECT_EQ(asciiUpperCase(u"ab\u00E9Z"), u"AB\u00E9Z");
  EXPECT_EQ(asciiLowerCase(u"AB\u00C9z"), u"ab\u00C9z");
  EXPECT_EQ(wrapInHtml("anchor", u"t", u"n"), u"<A NAME=\"n\">t</A>");
  EXPECT_EQ(wrapInHtml("fontColor", u"t", u"red"), u"<FONT COLOR=\"red\">t</FONT>");
  EXPECT_EQ(wrapInHtml("sup", u"t", u"ignored"), u"<SUP>t</SUP>");
  EXPECT_EQ(wrapInHtml("bold", std::u16string(5000, u'x'), u"")->size(), 5007u);  // "<B>" and "</B>" around it
  // An unknown name gives no result (nullopt) rather than an empty string.
  EXPECT_EQ(wrapInHtml("bolder", u"t", u""), std::nullopt);
}

}  // namespace
}  // namespace script
