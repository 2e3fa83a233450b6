#pragma once
// Regular expressions for RegExp and String: an owned compiled expression (the exact matcher,
// and the fallback matcher where it gives up), the shared match table, and the iteration rules
// of exec, test, match, search, replace and split. Each UTF-16 unit is widened to one wchar_t
// (no surrogate pairing), so every position a matcher gives is a UTF-16 offset.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace script {

// RegExp flag bits of an instance.
inline constexpr std::uint32_t kRegExpGlobal = 1;
inline constexpr std::uint32_t kRegExpIgnoreCase = 2;
inline constexpr std::uint32_t kRegExpMultiline = 4;
inline constexpr std::uint32_t kRegExpLiteral = 8;

inline constexpr std::size_t kMaxMatchPairs = 256;

// One group's position in the last input; -1 for a group that did not take part.
struct MatchPair {
  std::int32_t start = -1;
  std::int32_t end = -1;
};
using MatchTable = std::array<MatchPair, kMaxMatchPairs>;

void clearMatchTable(MatchTable& table);

// A pattern that no matcher can match within its limits: matching it is a run-time error,
// never a "no match".
class RegExpLimit : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The exact matcher's state budget did not take hold in the library's matcher (a library whose
// matcher differs from the one the budget was made for): the match is refused rather than run
// without a bound.
class RegExpUnbounded : public std::logic_error {
public:
  using std::logic_error::logic_error;
};

// The engine's step limit spent during a match.
class RegExpStepLimit : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The host's stop request as the engine holds it (see EngineContext::stopRequest): the place of
// the pointer to the host's flag, which the host may set at any time; none when null.
using StopRequest = const std::atomic<bool>* const*;

// The host asked the run to stop during a pass of matches or a long match.
class RegExpStopped : public std::runtime_error {
public:
  RegExpStopped() : std::runtime_error("script stopped") {}
};

// Throws RegExpStopped when the request is raised.
inline void endMatchIfStopped(StopRequest stop) {
  if (stop != nullptr && *stop != nullptr && (*stop)->load(std::memory_order_relaxed)) {
    throw RegExpStopped();
  }
}

// The work of a match that counts as one step of the engine's step limit, for either matcher
// (states of the exact matcher, units of work of the fallback matcher).
inline constexpr std::uint64_t kRegExpWorkPerStep = 16;

// Charges steps to the engine's step limit (none when null or 0); RegExpStepLimit when they
// spend it, which is left spent.
void chargeRegExpSteps(std::uint64_t* stepLimit, std::uint64_t steps);

// The states the exact matcher may visit in the searches of a text of `length` units before the
// fallback matcher takes over: of the order of the length times the pattern's size.
std::uint64_t exactStateBudget(std::size_t length, std::size_t patternSize);

// The work one pass over a text of `length` units may do, both matchers together (states of the
// exact matcher, units of work of the fallback matcher): kPassWorkPerUnit per text unit and unit
// of the pattern's size, and at least what one search of the fallback matcher may do
// (kFallbackWorkLimit); for a pattern the fallback matcher cannot take, at least
// kRefusedPassFloor (the exact matcher alone answers, so a short text gets a short search).
inline constexpr std::uint64_t kPassWorkPerUnit = 16;
inline constexpr std::uint64_t kRefusedPassFloor = std::uint64_t{1} << 20;
std::uint64_t passWorkBudget(std::size_t length, std::size_t patternSize, bool fallbackTakesIt);

// What one expression may still spend on one text. The exact matcher's states are shared by all
// of the expression's searches of the text (exactStateBudget); once they are spent the fallback
// matcher answers. A pass, searches of the text whose starts move forward (one global match,
// replace or split, or an exec or test loop, whatever else the script matches meanwhile), may
// do passWorkBudget's work in all; past it the pass is a RegExpLimit. A search from at or
// before the previous search's start begins a new pass.
class RegExpBudget {
public:
  // The next search is on another text (or by a recompiled expression): both budgets anew.
  void forget() { known_ = false; }

private:
  friend class CompiledRegExp;
  bool known_ = false;
  std::size_t lastStart_ = 0;
  std::uint64_t exactLeft_ = 0;
  std::uint64_t passLimit_ = 0;
  std::uint64_t passSpent_ = 0;
};

// One wchar_t per UTF-16 unit.
std::wstring widenUnits(std::u16string_view text);

// A text widened for matching, with the end that a match from each position sees: the
// matchers stop at a U+0000 unit.
class WideText {
public:
  WideText() = default;
  explicit WideText(std::u16string_view text, StopRequest stop = nullptr) { assign(text, stop); }
  // A long text is widened piece by piece, each piece after a look at the stop request
  // (RegExpStopped, the text left as it was).
  void assign(std::u16string_view text, StopRequest stop = nullptr) { assign(text, stop, {}); }
  // The same, widening into the memory of `room` (units no longer wanted) as far as it goes.
  void assign(std::u16string_view text, StopRequest stop, std::wstring room);
  // Gives the units' memory up for another text; this one becomes empty.
  std::wstring releaseUnits() {
    nuls_.clear();
    return std::move(wide_);
  }
  const std::wstring& wide() const { return wide_; }
  std::size_t size() const { return wide_.size(); }
  // The units its memory holds (none while empty: an empty one holds no memory of its own).
  std::size_t capacity() const { return wide_.empty() ? 0 : wide_.capacity(); }
  // The first U+0000 at or after `start`, else the size.
  std::size_t endFrom(std::size_t start) const;

private:
  std::wstring wide_;
  std::vector<std::size_t> nuls_;
};

// The pattern an expression is created from: the empty pattern becomes "^".
std::u16string_view regExpCreatePattern(std::u16string_view pattern);
// Groups counted from group 0 up to the first that did not take part.
std::size_t countMatchedGroups(const MatchTable& table);
// The last group of the uninterrupted run 1, 2, ... that took part; 0 when group 1 did not.
std::size_t lastParenGroup(const MatchTable& table);
// A group's text in the input; none when it did not take part or starts beyond the input.
std::optional<std::u16string> matchGroupText(const MatchTable& table, std::size_t group,
                                             std::u16string_view input);

// Compile options: `regExpCreateOptions` when an expression is created (new RegExp, literals),
// `regExpCompileMethodOptions` for the compile method.
int regExpCreateOptions(std::uint32_t flags);
int regExpCompileMethodOptions(std::uint32_t flags);

// The trace line of a library error code: "RegExp runtime error: " and the library's message,
// at most 512 characters in all.
std::string regExpErrorLine(int code);

// A compiled expression; freed with the object.
class CompiledRegExp {
public:
  CompiledRegExp();
  ~CompiledRegExp();
  CompiledRegExp(CompiledRegExp&&) noexcept;
  CompiledRegExp& operator=(CompiledRegExp&&) noexcept;
  CompiledRegExp(const CompiledRegExp&) = delete;
  CompiledRegExp& operator=(const CompiledRegExp&) = delete;

  // Replaces the expression; 0 on success, else the library's error code (and no expression).
  // RegExpStopped when the stop request is raised while the library compiles.
  int compile(std::u16string_view pattern, int options);
  void release();
  bool compiled() const;

  // Matches the text from `start` to its end (the matchers see it as a text of its own, so "^"
  // matches at `start`), filling up to `pairs` pairs with absolute positions. False when there
  // is no match or `start` lies beyond the end. The exact matcher searches within its state
  // budget on the text; once it gives up the fallback matcher answers, each search within the
  // fallback's work limit. A pattern the fallback matcher cannot take is searched by the exact
  // matcher alone, within the same limit. All of it within the pass's work (RegExpBudget).
  // RegExpLimit when no matcher answers within its limits, RegExpStepLimit when the work of
  // either spends the step limit, RegExpStopped when the stop request is raised.
  bool matchFrom(const WideText& wide, std::size_t start, MatchTable& table, std::size_t pairs,
                 RegExpBudget& budget) const;
  // One search with budgets of its own.
  bool matchFrom(const WideText& wide, std::size_t start, MatchTable& table,
                 std::size_t pairs = kMaxMatchPairs) const;

  // The engine step limit (0: none) that the matchers' work counts against; it must outlive
  // the expression.
  void drawStepsFrom(std::uint64_t* stepLimit) { stepLimit_ = stepLimit; }
  // The stop request that ends a search before it starts, and a compile, an exact search or a
  // fallback match as it goes (RegExpStopped); it must outlive the expression.
  void readStopFrom(StopRequest stop) { stop_ = stop; }
  StopRequest stopRequest() const { return stop_; }

private:
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
  std::uint64_t* stepLimit_ = nullptr;
  StopRequest stop_ = nullptr;
};

// execRegExp: one match from lastIndex; after a match the table holds absolute positions, after
// none it is left as it was (exec, test, search and match clear it first, so that a global
// match loop leaves the last match in it). A global expression moves lastIndex to the match's
// end, or to 0 when nothing matched. The forms with a budget draw on the expression's budget on
// that text (a loop over the text is one pass); the others on budgets of their own.
bool execRegExp(const CompiledRegExp& re, const WideText& text, bool global,
                std::uint32_t& lastIndex, MatchTable& table, RegExpBudget& budget);
bool execRegExp(const CompiledRegExp& re, std::u16string_view text, bool global,
                std::uint32_t& lastIndex, MatchTable& table);

// test: clears the table, then as execRegExp.
bool testRegExp(const CompiledRegExp& re, const WideText& text, bool global,
                std::uint32_t& lastIndex, MatchTable& table, RegExpBudget& budget);
bool testRegExp(const CompiledRegExp& re, std::u16string_view text, bool global,
                std::uint32_t& lastIndex, MatchTable& table);

// String match with a global expression: every match's whole text from position 0, lastIndex
// raised by one whenever a match leaves it in place (so an empty match always advances). The
// table is cleared once and keeps the last match. Global match, split and global replace are each
// one pass over the text, with budgets of their own.
std::vector<std::u16string> matchAllWithRegExp(const CompiledRegExp& re, std::u16string_view text,
                                               std::uint32_t& lastIndex, MatchTable& table);
// The same over the text already widened.
std::vector<std::u16string> matchAllWithRegExp(const CompiledRegExp& re, const WideText& wide,
                                               std::u16string_view text, std::uint32_t& lastIndex,
                                               MatchTable& table);

// String search: clears the table; the absolute start of the match from lastIndex, or -1.
std::int64_t searchWithRegExp(const CompiledRegExp& re, const WideText& text, bool global,
                              std::uint32_t& lastIndex, MatchTable& table, RegExpBudget& budget);
std::int64_t searchWithRegExp(const CompiledRegExp& re, std::u16string_view text, bool global,
                              std::uint32_t& lastIndex, MatchTable& table);

// String split: pieces between matches (groups are not added), at most `limit` of them; the
// last-match state is not touched.
std::vector<std::u16string> splitWithRegExp(const CompiledRegExp& re, std::u16string_view text,
                                            std::size_t limit);

// String replace: each non-empty match (only the first for a non-global expression, searched
// from lastIndex) is replaced by the replacement with its "$" forms expanded; empty matches
// insert nothing and always advance. A global expression's lastIndex becomes 0.
std::u16string replaceWithRegExp(const CompiledRegExp& re, std::u16string_view text,
                                 std::u16string_view replacement, bool global,
                                 std::uint32_t& lastIndex, MatchTable& table);

// The "$" forms of a replacement for the match in `table` (absolute positions in `text`);
// `previousEnd` is the end of the previous match, or the start of the search.
void expandReplacement(std::u16string& out, std::u16string_view replacement,
                       std::u16string_view text, const MatchTable& table, std::size_t previousEnd);

}  // namespace script
