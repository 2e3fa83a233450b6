#include "script/objects/RegExpFallback.h"

#include "script/objects/RegExpExact.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ExactRegExpSupport.h"

namespace script {
namespace {

std::string narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c == u'\n') {
      out += "\\n";
    } else if (c == u'\r') {
      out += "\\r";
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += "\\u" + std::to_string(static_cast<unsigned>(c));
    }
  }
  return out;
}

// A whole match as index and length; none for no match.
struct Whole {
  bool matched = false;
  std::int32_t index = 0, length = 0;
  bool operator==(const Whole&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Whole& w) {
  return w.matched ? out << w.index << '+' << w.length : out << "none";
}

Whole wholeOf(bool matched, const MatchTable& table) {
  if (!matched) return {};
  return {true, table[0].start, table[0].end - table[0].start};
}

// The exact matcher alone: none when it gives up.
std::optional<Whole> exactMatch(std::u16string_view pattern, std::uint32_t flags,
                                const WideText& text) {
  const std::optional<ExactSpan> span = exactWholeMatch(pattern, flags, text);
  if (!span) return std::nullopt;
  if (span->start < 0) return Whole{};
  return Whole{true, span->start, span->end - span->start};
}

bool compiles(std::u16string_view pattern, std::uint32_t flags) {
  CompiledRegExp re;
  return re.compile(pattern, regExpCreateOptions(flags)) == 0;
}

Whole fallbackMatch(std::u16string_view pattern, std::uint32_t flags, const WideText& text,
                    MatchTable& table) {
  const FallbackRegExp fallback(pattern, (flags & kRegExpIgnoreCase) != 0,
                                (flags & kRegExpMultiline) != 0, true);
  clearMatchTable(table);
  return wholeOf(fallback.match(text.wide().c_str(), 0, text.endFrom(0), table, kMaxMatchPairs),
                 table);
}

// The pattern with an alternative that the exact matcher gives up on, against a text where that
// alternative fails: the match is the pattern's own, 31 units on, found by the fallback matcher.
TEST(RegExpFallback, ForcedFallbackFindsTheLeftmostLongestMatch) {
  struct Case {
    std::u16string pattern, text;
    Whole expected;
  };
  const Case cases[] = {
      {u"(((b{3}))*c){1}", u"bc", {true, 32, 1}},
      {u"(((a{3}){1})c*)+", u"aaaac", {true, 31, 3}},
      {u"(((a{5}))?.((\\])))+", u"an]", {true, 32, 2}},
      {u"(b)c|(ca*)(a|)", u"bca", {true, 31, 2}},
      {u"b(^)*", u"b", {true, 31, 1}},
      {u"(\\](a{0,3})*|b)+", u"a", {}},
      {u"b((([^c]{2}b)*\\]*)?)", u"bBb", {true, 31, 1}},
      // Rows answered right before, kept right.
      {u"(a|ab)(c|bcd)(d*)", u"abcd", {true, 31, 4}},
      {u"\\bb\\w*", u"ab bc", {true, 34, 2}},
      {u"\\<b+", u"ab bb", {true, 34, 2}},
      {u"[A-C]+", u"xabcd", {true, 32, 3}},
      {u"(a*)(b{2,3})\\B", u"aabbbb", {true, 31, 5}},
  };
  const std::u16string lead = std::u16string(30, u'x') + u"\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.pattern) + " on " + narrow(c.text));
    const std::u16string pattern = c.pattern + u"|^(x|xx)*!$";
    const std::uint32_t flags = c.pattern == u"[A-C]+" ? kRegExpIgnoreCase : 0;
    const WideText text(lead + c.text);
    // The exact matcher gives up on the whole pattern, and answers for the pattern alone.
    ASSERT_FALSE(exactMatch(pattern, flags, text));
    const std::optional<Whole> alone = exactMatch(c.pattern, flags, WideText(c.text));
    ASSERT_TRUE(alone);
    Whole shifted = *alone;
    if (shifted.matched) shifted.index += 31;
    ASSERT_EQ(shifted, c.expected);
    CompiledRegExp re;
    ASSERT_EQ(re.compile(pattern, regExpCreateOptions(flags)), 0);
    MatchTable table;
    clearMatchTable(table);
    EXPECT_EQ(wholeOf(re.matchFrom(text, 0, table), table), c.expected);
  }
}

// Patterns testing for a word's start or end after a repetition, where the exact matcher
// alone misses the leftmost-longest match (finding none, or one starting later or shorter):
// the fallback matcher's match is answered, as it is on texts too long for the exact matcher.
TEST(RegExpFallback, MatchesTheExactMatcherMissesAreAnswered) {
  struct Case {
    std::u16string pattern, text;
    std::optional<Whole> exactAlone;  // none: no match
    Whole expected;
  };
  const Case cases[] = {
      {u"(a(){0}){3}\\>", u"aaa", Whole{}, {true, 0, 3}},
      {u"(a+){2}\\>", u"aaaa", Whole{}, {true, 0, 4}},
      {u"(a(){0})+\\>", u"aaa", Whole{true, 2, 1}, {true, 0, 3}},
      {u"(\\s+){2,}\\<", u"\n a", Whole{}, {true, 0, 2}},
      {u"(.{3,5})+\\<", u" __ \r\nB", Whole{true, 1, 5}, {true, 0, 6}},
      {u"(\\D((\\s+){2,}\\<)*)", u"B\n a", Whole{true, 0, 1}, {true, 0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.pattern) + " on " + narrow(c.text));
    const WideText text(c.text);
    ASSERT_EQ(exactMatch(c.pattern, 0, text), c.exactAlone);
    CompiledRegExp re;
    ASSERT_EQ(re.compile(c.pattern, regExpCreateOptions(0)), 0);
    MatchTable table;
    clearMatchTable(table);
    EXPECT_EQ(wholeOf(re.matchFrom(text, 0, table), table), c.expected);
    EXPECT_GE(table[1].start, 0);
  }
  // Where the exact matcher finds the leftmost-longest match, its groups stay.
  CompiledRegExp re;
  ASSERT_EQ(re.compile(u"(a|ab)(c|bcd)(d*)\\>", regExpCreateOptions(0)), 0);
  MatchTable table;
  ASSERT_TRUE(re.matchFrom(WideText(u"abcd"), 0, table));
  EXPECT_EQ(table[1].end, 2);
}

std::u16string repeated(std::u16string_view piece, std::size_t length) {
  std::u16string out;
  while (out.size() < length) out += piece;
  return out;
}

// A pattern of many positions on long texts: the match ends, with no match or the limit, in
// good time (the bound is generous: it catches a hang, not a slow run).
TEST(RegExpFallback, LongTextsEndInBoundedTime) {
  for (const char16_t* pattern :
       {u"((a?){1,30}(b?){1,30}){1,30}z", u"((a?){1,15}(b?){1,15}){1,15}z"}) {
    CompiledRegExp re;
    ASSERT_EQ(re.compile(pattern, regExpCreateOptions(0)), 0);
    for (std::size_t length : {300u, 1000u, 10000u}) {
      SCOPED_TRACE(narrow(pattern) + " on " + std::to_string(length));
      const WideText text(repeated(u"aaaaaaaaab", length));
      MatchTable table;
      const auto began = std::chrono::steady_clock::now();
      try {
        EXPECT_FALSE(re.matchFrom(text, 0, table));
      } catch (const RegExpLimit&) {
      }
      const auto took = std::chrono::steady_clock::now() - began;
      std::printf("%s on %zu units: %lld ms\n", narrow(pattern).c_str(), length,
                  static_cast<long long>(
                      std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
      EXPECT_LT(took, std::chrono::seconds(5));
    }
  }
}

// The work of a match is bounded: past the limit it is a RegExpLimit, and the engine's step
// limit, where set, stops it as well (and stays spent).
TEST(RegExpFallback, LimitsStopALongMatch) {
  const std::u16string pattern = u"((a?){1,30}(b?){1,30}){1,30}z";
  const WideText text(repeated(u"aaaaaaaaab", 1000));
  const FallbackRegExp fallback(pattern, false, false, true);
  MatchTable table;
  EXPECT_FALSE(fallback.match(text.wide().c_str(), 0, text.size(), table, kMaxMatchPairs));
  EXPECT_THROW(fallback.match(text.wide().c_str(), 0, text.size(), table, kMaxMatchPairs,
                              {nullptr, 100000}),
               RegExpLimit);
  std::uint64_t steps = 400;
  CompiledRegExp re;
  ASSERT_EQ(re.compile(pattern, regExpCreateOptions(0)), 0);
  re.drawStepsFrom(&steps);
  EXPECT_THROW(re.matchFrom(text, 0, table), RegExpStepLimit);
  EXPECT_EQ(steps, 1u);
  // Without a step limit the same match answers.
  steps = 0;
  EXPECT_FALSE(re.matchFrom(text, 0, table));
  EXPECT_EQ(steps, 0u);
}

// The product list of a catalogue, with no price in euros: the exact matcher's search for a
// nested repetition over it grows without bound.
std::u16string productList(std::size_t length) {
  return repeated(u"Blue Widget Large 12.50 USD\nGreen Widget Small 9 USD\n", length)
      .substr(0, length);
}

const char16_t* const kPricePattern = u"([A-Za-z ]+)+ [0-9]+(\\.[0-9][0-9])? EUR;";

// The work of both matchers counts against the step limit: a search the exact matcher
// answers alone spends steps, and a small limit stops it.
TEST(RegExpBounds, ExactWorkCountsAgainstTheStepLimit) {
  CompiledRegExp re;
  ASSERT_EQ(re.compile(u"[a-z]*[a-z]*@", regExpCreateOptions(0)), 0);
  const WideText letters(std::u16string(300, u'a'));
  MatchTable table;
  std::uint64_t steps = 1000000;
  re.drawStepsFrom(&steps);
  EXPECT_FALSE(re.matchFrom(letters, 0, table));
  EXPECT_LT(steps, 1000000u);
  steps = 400;
  EXPECT_THROW(re.matchFrom(WideText(std::u16string(300, u'a')), 0, table), RegExpStepLimit);
  EXPECT_EQ(steps, 1u);
}

// Searches the exact matcher's backtracking makes endless, measured by the step limit (a step
// for each 16 units of work): one search, and a global replace over a text of many matches,
// each stay within a few times the exact matcher's budget on the text, and a small limit stops
// the search at once (the bound on time only catches a search run to its end).
TEST(RegExpBounds, NestedRepetitionsStayWithinTheBudget) {
  struct Case {
    const char16_t* pattern;
    std::uint32_t flags;
    std::u16string text;
  };
  const std::u16string list = productList(10240);
  const Case cases[] = {
      {kPricePattern, 0, list},
      {u"([a-z0-9_.-]+)*@x", 0, repeated(u"john.smith_42@example mary-jones.x@example\n", 10240)},
      {u"([a-z]+ ?)+:", kRegExpIgnoreCase, list},
      {u"(\\w+\\s*)*;", 0, list},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.pattern));
    CompiledRegExp re;
    ASSERT_EQ(re.compile(c.pattern, regExpCreateOptions(c.flags)), 0);
    const std::uint64_t meter = std::uint64_t{1} << 40;
    std::uint64_t steps = meter;
    re.drawStepsFrom(&steps);
    MatchTable table;
    EXPECT_FALSE(re.matchFrom(WideText(c.text), 0, table));
    const std::uint64_t budget =
        exactStateBudget(c.text.size(), std::u16string_view(c.pattern).size());
    EXPECT_LE((meter - steps) * kRegExpWorkPerStep, 4 * budget);
  }
  CompiledRegExp price;
  ASSERT_EQ(price.compile(kPricePattern, regExpCreateOptions(kRegExpGlobal)), 0);
  const std::u16string priced =
      repeated(u"Blue Widget Large 12.50 EUR;\nGreen Widget Small 9 EUR;\n", 10240);
  std::uint64_t steps = std::uint64_t{1} << 40;
  price.drawStepsFrom(&steps);
  std::uint32_t lastIndex = 0;
  MatchTable table;
  const auto began = std::chrono::steady_clock::now();
  const std::u16string replaced = replaceWithRegExp(price, priced, u"x", true, lastIndex, table);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
  EXPECT_EQ(replaced, repeated(u"x\nx\n", 4 * (priced.size() / 55)));
  EXPECT_LE(((std::uint64_t{1} << 40) - steps) * kRegExpWorkPerStep,
            4 * exactStateBudget(priced.size(), std::u16string_view(kPricePattern).size()));

  steps = 400;
  const auto stopping = std::chrono::steady_clock::now();
  EXPECT_THROW(price.matchFrom(WideText(productList(102400)), 0, table), RegExpStepLimit);
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(1));
}

// The exact matcher's budget takes hold in the library's matcher: a search that needs more
// states gives up right past the budget, not at the library's own estimate.
TEST(RegExpBounds, StateBudgetTakesHoldInTheLibrary) {
  ExactRegExp exact;
  ASSERT_EQ(exact.compile(u"^(a|aa)*b", regExpCreateOptions(0)), 0);
  const std::wstring text(40, L'a');
  MatchTable table;
  for (const std::uint64_t budget : {1000u, 20000u}) {
    const ExactSearch search = exact.search(text.c_str(), 0, text.size(), table, 1, budget);
    EXPECT_EQ(search.outcome, ExactSearch::Outcome::GaveUp);
    EXPECT_GE(search.states, budget);
    EXPECT_LT(search.states, budget + budget / 8);
  }
}

// The work of a pass over a text, measured by the step limit (16 units of work a step).
struct PassWork {
  bool tooComplex = false;
  std::uint64_t work = 0;
};

template <class Pass>
PassWork measurePass(CompiledRegExp& re, Pass pass) {
  const std::uint64_t meter = std::uint64_t{1} << 40;
  std::uint64_t steps = meter;
  re.drawStepsFrom(&steps);
  PassWork measured;
  try {
    pass();
  } catch (const RegExpLimit&) {
    measured.tooComplex = true;
  }
  re.drawStepsFrom(nullptr);
  measured.work = (meter - steps) * kRegExpWorkPerStep;
  return measured;
}

enum class Operation { Exec, Match, Replace, Split };

PassWork measureOperation(CompiledRegExp& re, Operation operation, std::u16string_view text) {
  MatchTable table;
  std::uint32_t lastIndex = 0;
  return measurePass(re, [&] {
    switch (operation) {
      case Operation::Exec: execRegExp(re, text, true, lastIndex, table); break;
      case Operation::Match: matchAllWithRegExp(re, text, lastIndex, table); break;
      case Operation::Replace: replaceWithRegExp(re, text, u"x", true, lastIndex, table); break;
      case Operation::Split: splitWithRegExp(re, text, 1000000); break;
    }
  });
}

// Patterns the fallback matcher cannot take ("\l" has no counterpart there; bounded repetitions
// of bounded repetitions are too large) are searched by the exact matcher alone: a whole global
// match, replace or split, and one exec, answer or end as too complex within the work of one
// pass, of the order of the text's length times the pattern's (at least kRefusedPassFloor).
TEST(RegExpBounds, PatternsTheFallbackRefusesStayWithinOnePass) {
  struct Case {
    const char16_t* pattern;
    std::u16string text;
    Operation operation;
  };
  const std::u16string words = repeated(u"abcd efgh ijkl;", 800).substr(0, 800);
  const Case cases[] = {
      {u"((\\l|[a-z])+ ?)+;", words, Operation::Match},
      {u"((\\l|[a-z])+ ?)+;", words, Operation::Replace},
      {u"((\\l|[a-z])+ ?)+;", words, Operation::Split},
      {u"((\\l|[a-z])+ ?)+;", u"the quick brown fox ju", Operation::Exec},
      {u"(([A-Za-z ]|\\l)+)+ [0-9]+ EUR;", productList(1024), Operation::Match},
      {u"([a-z ]{2,500}){2,500}X", repeated(u"abc def ghi ", 1024), Operation::Replace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.pattern) + " on " + std::to_string(c.text.size()) + " units, operation " +
                 std::to_string(static_cast<int>(c.operation)));
    CompiledRegExp re;
    ASSERT_EQ(re.compile(c.pattern, regExpCreateOptions(kRegExpGlobal)), 0);
    const PassWork pass = measureOperation(re, c.operation, c.text);
    const std::size_t size = std::u16string_view(c.pattern).size();
    EXPECT_LE(pass.work, passWorkBudget(c.text.size(), size, false));
  }
}

// Searches that each run to the end of the text ("(.*,)*;" with a ";" every KB) make a pass
// quadratic in the text: a global match is bounded as a whole, and ends as too complex within
// the work of one pass; a search from the start again is a new pass, and answers.
TEST(RegExpBounds, APassOfSearchesToTheEndIsBoundedAsAWhole) {
  const std::u16string kb = repeated(u"alpha, beta, gamma, delta, ", 1023) + u";";
  const std::u16string text = repeated(kb, 320 * 1024);
  CompiledRegExp re;
  ASSERT_EQ(re.compile(u"(.*,)*;", regExpCreateOptions(kRegExpGlobal)), 0);
  const WideText wide(text);
  RegExpBudget budget;
  MatchTable table;
  std::uint32_t lastIndex = 0;
  std::size_t matches = 0;
  const PassWork pass = measurePass(re, [&] {
    while (execRegExp(re, wide, true, lastIndex, table, budget)) ++matches;
  });
  EXPECT_TRUE(pass.tooComplex);
  EXPECT_GT(matches, 10u);
  // This program has fewer than 16 instructions.
  EXPECT_LE(pass.work, passWorkBudget(text.size(), 16, true));
  lastIndex = 0;
  ASSERT_TRUE(execRegExp(re, wide, true, lastIndex, table, budget));
  EXPECT_EQ(table[0].start, static_cast<std::int32_t>(kb.size()) - 1);
}

// Random patterns of the dialect: literals, sets, class escapes, assertions, groups,
// alternatives (empty ones too) and repetitions, bounded ones nested in repeated groups.
class PatternMaker {
public:
  explicit PatternMaker(std::uint32_t seed) : rng_(seed) {}

  std::u16string pattern() { return alternation(0); }

  std::u16string text() {
    static const std::u16string units = u"abcB] _\n\r1";
    std::u16string out;
    for (int n = pick(9); n > 0; --n) out += units[static_cast<std::size_t>(pick(units.size()))];
    return out;
  }

  std::uint32_t flags() {
    std::uint32_t flags = 0;
    if (pick(4) == 0) flags |= kRegExpIgnoreCase;
    if (pick(4) == 0) flags |= kRegExpMultiline;
    return flags;
  }

private:
  int pick(std::size_t n) { return static_cast<int>(rng_() % n); }

  std::u16string alternation(int depth) {
    std::u16string out = branch(depth);
    while (pick(4) == 0) out += u"|" + branch(depth);
    return out;
  }

  std::u16string branch(int depth) {
    std::u16string out;
    for (int n = pick(4); n > 0; --n) out += piece(depth);
    return out;
  }

  std::u16string piece(int depth) {
    static const char16_t* const assertions[] = {u"^", u"$", u"\\b", u"\\B", u"\\<", u"\\>"};
    if (pick(7) == 0) return assertions[pick(std::size(assertions))];
    std::u16string atom;
    if (depth < 3 && pick(3) == 0) {
      atom = u"(" + alternation(depth + 1) + u")";
    } else {
      atom = leaf();
    }
    return atom + quantifier();
  }

  std::u16string leaf() {
    static const char16_t* const leaves[] = {
        u"a", u"b", u"c", u"B", u"]", u"\\]", u".", u"\\w", u"\\W", u"\\s", u"\\d", u"\\D",
        u"[ab]", u"[^a]", u"[a-c]", u"[]a]", u"[^]b]", u"[[:upper:]]", u"[[:alpha:]_]",
        u"[\\n]", u"[^c]", u"[b-]", u"\\n", u"_"};
    return leaves[pick(std::size(leaves))];
  }

  std::u16string quantifier() {
    auto number = [&] { return std::u16string(1, static_cast<char16_t>(u'0' + pick(4))); };
    switch (pick(10)) {
      case 0: return u"*";
      case 1: return u"+";
      case 2: return u"?";
      case 3: return u"{" + number() + u"}";
      case 4: return u"{" + number() + u",}";
      case 5: {
        const std::u16string low = number();
        return u"{" + low + u"," + std::u16string(1, static_cast<char16_t>(low[0] + pick(3))) + u"}";
      }
      default: return u"";
    }
  }

  std::mt19937 rng_;
};

bool sameTable(const MatchTable& a, const MatchTable& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].start != b[i].start || a[i].end != b[i].end) return false;
  }
  return true;
}

struct Differences {
  int pairs = 0, whole = 0, missed = 0, groups = 0, notTaken = 0;
};

Differences compareOn(int pairs, std::uint32_t seed) {
  PatternMaker maker(seed);
  Differences d;
  while (d.pairs < pairs) {
    const std::u16string pattern = maker.pattern();
    const std::uint32_t flags = maker.flags();
    if (!compiles(pattern, flags)) continue;
    for (int t = 0; t < 4 && d.pairs < pairs; ++t) {
      const std::u16string source = maker.text();
      const WideText text(source);
      CompiledRegExp re;
      re.compile(pattern, regExpCreateOptions(flags));
      MatchTable exact;
      clearMatchTable(exact);
      const std::optional<Whole> whole = exactMatch(pattern, flags, text);
      if (!whole) continue;
      ++d.pairs;
      const bool matched = re.matchFrom(text, 0, exact);
      MatchTable found;
      try {
        const Whole answer = fallbackMatch(pattern, flags, text, found);
        const Whole given = wholeOf(matched, exact);
        if (given != answer) {
          ++d.whole;
          ADD_FAILURE() << narrow(pattern) << " flags " << flags << " on \"" << narrow(source)
                        << "\": exact " << *whole << ", answered " << given << ", fallback "
                        << answer;
        } else if (answer != *whole) {
          ++d.missed;
          std::printf("the exact matcher alone misses: %s flags %u on \"%s\": %s, not %s\n",
                      narrow(pattern).c_str(), flags, narrow(source).c_str(),
                      (std::ostringstream() << answer).str().c_str(),
                      (std::ostringstream() << *whole).str().c_str());
        } else if (matched && !sameTable(exact, found)) {
          ++d.groups;
        }
      } catch (const RegExpLimit&) {
        ++d.notTaken;
      }
    }
  }
  return d;
}

// The fallback matcher against the exact one on random pairs that the exact one answers:
// never another whole match than the one answered (which is the exact matcher's, or the
// fallback's where the exact matcher alone misses it). REGEXP_DIFFERENTIAL_PAIRS sets how many
// (the default is a short run), REGEXP_DIFFERENTIAL_SEED the random series.
TEST(RegExpFallback, DifferentialWithTheExactMatcher) {
  const char* pairsSet = std::getenv("REGEXP_DIFFERENTIAL_PAIRS");
  const char* seedSet = std::getenv("REGEXP_DIFFERENTIAL_SEED");
  const int pairs = pairsSet != nullptr ? std::atoi(pairsSet) : 3000;
  const auto seed = seedSet != nullptr ? static_cast<std::uint32_t>(std::atol(seedSet)) : 20261215u;
  const Differences d = compareOn(pairs, seed);
  EXPECT_EQ(d.whole, 0);
  EXPECT_EQ(d.notTaken, 0);
  std::printf(
      "%d pairs: %d differ in the whole match, %d missed by the exact matcher alone, %d differ "
      "in groups only, %d not taken\n",
      d.pairs, d.whole, d.missed, d.groups, d.notTaken);
}

// Positions count each copy of a bounded repetition; forms without a counterpart, and programs
// past the limits, are refused.
TEST(RegExpFallback, ProgramPositionsAndRefusedForms) {
  struct Case {
    std::u16string pattern;
    std::size_t positions;
  };
  const Case cases[] = {
      {u"abc", 3},           {u"(a|b)*c", 3},        {u"(ab){1,100}", 200},
      {u"a{2,}b{4}c{1,3}", 10}, {u"[a-z]+\\d{10}", 12}, {u"[[:alpha:]]]{3}", 4},
      {u"(^|x)\\b()", 1},    {u"[[:word:]\\]-]", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.pattern));
    EXPECT_EQ(compileRegExpProgram(c.pattern, false, false, true).positions, c.positions);
  }
  for (const char16_t* refused :
       {u"\\l", u"\\Qa\\E", u"\\012", u"[[.a.]]", u"[\\D]", u"a\\", u"(a", u"((a|aa){1,255}){1,255}",
        u"(){70000}"}) {
    SCOPED_TRACE(narrow(refused));
    EXPECT_THROW(compileRegExpProgram(refused, false, false, true), RegExpLimit);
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
      {u"b\\'|\\`x", 0, u"bb"},
      {u"c\\'|\\`a", 0, u"ac"},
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
  // A pattern that the fallback matcher cannot take is the exact matcher's alone, within the
  // fallback matcher's own limit; past it the match is a limit, never "no match".
  ASSERT_EQ(re.compile(u"^(\\l|aa)*!$", regExpCreateOptions(0)), 0);
  EXPECT_TRUE(re.matchFrom(WideText(std::u16string(22, u'a') + u"!"), 0, table));
  EXPECT_THROW(re.matchFrom(WideText(std::u16string(40, u'a') + u"!"), 0, table), RegExpLimit);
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
