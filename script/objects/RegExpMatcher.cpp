#include "script/objects/RegExpMatcher.h"

#include <boost/cregex.hpp>

#include <algorithm>
#include <limits>

#include "script/objects/RegExpExact.h"
#include "script/objects/RegExpFallback.h"

namespace script {

namespace {

// The exact matcher's budget on one text: a state per text unit and pattern unit, of the order
// of the fallback matcher's own work on the text, so that the two together cost no more than
// about twice the fallback's slowest search...
constexpr std::uint64_t kExactStatesPerUnit = 1;
// ... and at least the library's own floor, which short texts keep.
constexpr std::uint64_t kExactStatesFloor = 100000;

// The units a long text's widening takes between two looks at the stop request.
constexpr std::size_t kUnitsBetweenStopChecks = std::size_t{1} << 18;

// The most work the step limit leaves one match; unbounded without a step limit.
std::uint64_t stepRoom(const std::uint64_t* stepLimit) {
  if (stepLimit == nullptr || *stepLimit == 0) return std::numeric_limits<std::uint64_t>::max();
  return *stepLimit > std::numeric_limits<std::uint64_t>::max() / kRegExpWorkPerStep
             ? std::numeric_limits<std::uint64_t>::max()
             : *stepLimit * kRegExpWorkPerStep;
}

// `perUnit` for each text unit and unit of the pattern's size (each at least 1), saturated.
std::uint64_t workPerUnit(std::size_t length, std::size_t patternSize, std::uint64_t perUnit) {
  const std::uint64_t units = std::max<std::uint64_t>(length, 1);
  const std::uint64_t size = std::max<std::uint64_t>(patternSize, 1);
  const std::uint64_t most = std::numeric_limits<std::uint64_t>::max() / perUnit;
  const std::uint64_t product = units > most / size ? most : units * size;
  return product * perUnit;
}

}  // namespace

std::uint64_t exactStateBudget(std::size_t length, std::size_t patternSize) {
  return std::max(workPerUnit(length, patternSize, kExactStatesPerUnit), kExactStatesFloor);
}

std::uint64_t passWorkBudget(std::size_t length, std::size_t patternSize, bool fallbackTakesIt) {
  return std::max(workPerUnit(length, patternSize, kPassWorkPerUnit),
                  fallbackTakesIt ? kFallbackWorkLimit : kRefusedPassFloor);
}

void chargeRegExpSteps(std::uint64_t* stepLimit, std::uint64_t steps) {
  if (stepLimit == nullptr || *stepLimit == 0 || steps == 0) return;
  if (*stepLimit > steps) {
    *stepLimit -= steps;
    return;
  }
  // Spent for good, as the interpreter leaves it.
  *stepLimit = 1;
  throw RegExpStepLimit("step limit reached");
}

struct CompiledRegExp::Compiled {
  ExactRegExp exact;
  std::u16string pattern;
  int options = 0;
  // Made the first time the exact matcher gives up on the pattern; a pattern the fallback
  // matcher cannot take is left to the exact matcher alone.
  mutable std::unique_ptr<FallbackRegExp> fallback;
  mutable bool fallbackRefused = false;
  // Whether the pattern's exact matches are checked, and by which matcher (checkingMatcher).
  mutable bool checkKnown = false;
  mutable const FallbackRegExp* checker = nullptr;

  const FallbackRegExp* fallbackMatcher() const {
    if (!fallback && !fallbackRefused) {
      try {
        fallback = std::make_unique<FallbackRegExp>(pattern, (options & boost::REG_ICASE) != 0,
                                                    (options & boost::REG_NEWLINE) != 0,
                                                    (options & boost::REG_ESCAPE_IN_LISTS) != 0);
      } catch (const RegExpLimit&) {
        fallbackRefused = true;
      }
    }
    return fallback.get();
  }

  // The fallback matcher of a pattern whose exact matches it checks: one that tests for a
  // word's start or end; none for other patterns.
  const FallbackRegExp* checkingMatcher() const {
    if (!checkKnown) {
      checkKnown = true;
      const std::u16string_view text(pattern);
      if (text.find(u"\\<") != text.npos || text.find(u"\\>") != text.npos) {
        const FallbackRegExp* matcher = fallbackMatcher();
        checker = matcher != nullptr && matcher->testsWordEdges() ? matcher : nullptr;
      }
    }
    return checker;
  }

  // Starts a search from `start` of a text of `length` units on the budget: a new text, or a
  // start at or before the last, begins a new pass.
  void begin(RegExpBudget& budget, std::size_t length, std::size_t start) const {
    const bool newText = !budget.known_;
    if (newText) {
      budget.known_ = true;
      budget.exactLeft_ = exactStateBudget(length, exact.size());
    }
    if (newText || start <= budget.lastStart_) {
      budget.passLimit_ = 0;  // made when the pass first needs it
      budget.passSpent_ = 0;
    }
    budget.lastStart_ = start;
  }

  // The pass's work limit, by what is known of the fallback matcher (made or refused).
  std::uint64_t passLimit(std::size_t length) const {
    const std::size_t size = std::max(exact.size(), fallback ? fallback->size() : 0);
    return passWorkBudget(length, size, !fallbackRefused);
  }

  // The work the pass may still do; RegExpLimit once it is spent.
  std::uint64_t passLeft(RegExpBudget& budget, std::size_t length) const {
    if (budget.passLimit_ == 0) budget.passLimit_ = passLimit(length);
    if (budget.passSpent_ >= budget.passLimit_) throw RegExpLimit("pattern too complex to match");
    return budget.passLimit_ - budget.passSpent_;
  }

  // One search of the fallback matcher: within its own work limit and what the pass has left,
  // its work added to the pass.
  FallbackLimits fallbackLimits(RegExpBudget& budget, std::size_t length,
                                std::uint64_t* stepLimit, StopRequest stop) const {
    return {stepLimit, std::min(kFallbackWorkLimit, passLeft(budget, length)),
            &budget.passSpent_, stop};
  }

  // An exact search within `budget` states and the step limit, its states charged as steps.
  ExactSearch searchExactly(const wchar_t* units, std::size_t start, std::size_t end,
                            MatchTable& table, std::size_t pairs, std::uint64_t budget,
                            std::uint64_t* stepLimit, StopRequest stop) const {
    const ExactSearch search = exact.search(units, start, end, table, pairs,
                                            std::min(budget, stepRoom(stepLimit)), stop);
    chargeRegExpSteps(stepLimit, search.states / kRegExpWorkPerStep);
    return search;
  }
};

void clearMatchTable(MatchTable& table) { table.fill(MatchPair{}); }

std::wstring widenUnits(std::u16string_view text) {
  std::wstring wide(text.size(), L'\0');
  std::transform(text.begin(), text.end(), wide.begin(),
                 [](char16_t unit) { return static_cast<wchar_t>(unit); });
  return wide;
}

void WideText::assign(std::u16string_view text, StopRequest stop, std::wstring room) {
  std::wstring wide = std::move(room);
  wide.clear();
  std::vector<std::size_t> nuls;
  // Reserved only: the pieces take their memory as they are widened.
  wide.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); at += kUnitsBetweenStopChecks) {
    endMatchIfStopped(stop);
    const std::size_t end = std::min(text.size(), at + kUnitsBetweenStopChecks);
    wide.resize(end);
    for (std::size_t i = at; i < end; ++i) {
      wide[i] = static_cast<wchar_t>(text[i]);
      if (text[i] == u'\0') nuls.push_back(i);
    }
  }
  wide_ = std::move(wide);
  nuls_ = std::move(nuls);
}

std::size_t WideText::endFrom(std::size_t start) const {
  const auto nul = std::lower_bound(nuls_.begin(), nuls_.end(), start);
  return nul != nuls_.end() ? *nul : wide_.size();
}

std::u16string_view regExpCreatePattern(std::u16string_view pattern) {
  return pattern.empty() ? std::u16string_view(u"^") : pattern;
}

std::size_t countMatchedGroups(const MatchTable& table) {
  std::size_t n = 0;
  while (n < table.size() && table[n].start != -1) ++n;
  return n;
}

std::size_t lastParenGroup(const MatchTable& table) {
  std::size_t n = countMatchedGroups(table);
  return n <= 1 ? 0 : n - 1;
}

std::optional<std::u16string> matchGroupText(const MatchTable& table, std::size_t group,
                                             std::u16string_view input) {
  if (group >= table.size()) return std::nullopt;
  const MatchPair& pair = table[group];
  if (pair.start < 0 || pair.end < pair.start) return std::nullopt;
  const auto start = static_cast<std::size_t>(pair.start);
  if (start > input.size()) return std::nullopt;
  return std::u16string(input.substr(start, static_cast<std::size_t>(pair.end) - start));
}

int regExpCreateOptions(std::uint32_t flags) {
  return boost::REG_NOCOLLATE | boost::REG_ESCAPE_IN_LISTS | regExpCompileMethodOptions(flags);
}

int regExpCompileMethodOptions(std::uint32_t flags) {
  int options = boost::REG_EXTENDED;
  if (flags & kRegExpIgnoreCase) options |= boost::REG_ICASE;
  if (flags & kRegExpMultiline) options |= boost::REG_NEWLINE;
  return options;
}

std::string regExpErrorLine(int code) {
  constexpr std::string_view prefix = "RegExp runtime error: ";
  constexpr std::size_t limit = 512;
  wchar_t message[limit] = {};
  boost::regerrorW(code, nullptr, message, limit);
  std::string line(prefix);
  for (std::size_t i = 0; message[i] != L'\0' && line.size() < limit - 1; ++i)
    line += (message[i] > 0 && message[i] < 0x80) ? static_cast<char>(message[i]) : '?';
  return line;
}

CompiledRegExp::CompiledRegExp() = default;
CompiledRegExp::~CompiledRegExp() = default;
CompiledRegExp::CompiledRegExp(CompiledRegExp&&) noexcept = default;
CompiledRegExp& CompiledRegExp::operator=(CompiledRegExp&&) noexcept = default;

int CompiledRegExp::compile(std::u16string_view pattern, int options) {
  release();
  auto fresh = std::make_unique<Compiled>();
  const int code = fresh->exact.compile(pattern, options, stop_);
  if (code != 0) return code;
  fresh->pattern = std::u16string(pattern);
  fresh->options = options;
  compiled_ = std::move(fresh);
  return 0;
}

void CompiledRegExp::release() { compiled_.reset(); }

bool CompiledRegExp::compiled() const { return compiled_ != nullptr; }

namespace {

// The exact matcher's answer (in `table` when `matched`), or the fallback matcher's where it
// lies further left or, from the same start, is longer: the exact matcher missed it. A check
// beyond the fallback matcher's work limit leaves the exact matcher's answer.
bool leftmostLongest(const FallbackRegExp& fallback, bool matched, const wchar_t* units,
                     std::size_t start, std::size_t end, MatchTable& table, std::size_t pairs,
                     FallbackLimits limits) {
  MatchTable other;
  clearMatchTable(other);
  try {
    if (!fallback.match(units, start, end, other, pairs, limits)) return matched;
  } catch (const RegExpLimit&) {
    return matched;
  }
  const bool further = !matched || other[0].start < table[0].start ||
                       (other[0].start == table[0].start && other[0].end > table[0].end);
  if (further) std::copy_n(other.begin(), std::min(pairs, kMaxMatchPairs), table.begin());
  return true;
}

}  // namespace

bool CompiledRegExp::matchFrom(const WideText& text, std::size_t start, MatchTable& table,
                               std::size_t pairs, RegExpBudget& budget) const {
  if (!compiled_ || start > text.size()) return false;
  // Every search of a pass starts here: a stop asked ends the pass between its searches.
  endMatchIfStopped(stop_);
  const Compiled& c = *compiled_;
  const wchar_t* units = text.wide().c_str();
  // The span is given, so neither matcher measures the rest of the text nor sees what lies
  // before the start.
  const std::size_t end = text.endFrom(start);
  const std::size_t length = text.size();
  c.begin(budget, length, start);
  using Outcome = ExactSearch::Outcome;
  if (budget.exactLeft_ > 0 && !c.fallbackRefused) {
    // A pass's limit is above the exact matcher's whole budget on the text: the first search of
    // a pass may spend what is left of that budget.
    const std::uint64_t allowed = budget.passSpent_ == 0
                                      ? budget.exactLeft_
                                      : std::min(budget.exactLeft_, c.passLeft(budget, length));
    const ExactSearch exact =
        c.searchExactly(units, start, end, table, pairs, allowed, stepLimit_, stop_);
    budget.exactLeft_ -= std::min(budget.exactLeft_, exact.states);
    budget.passSpent_ += exact.states;
    if (exact.outcome != Outcome::GaveUp) {
      const bool matched = exact.outcome == Outcome::Match;
      const FallbackRegExp* checking = c.checkingMatcher();
      if (checking == nullptr) return matched;
      return leftmostLongest(*checking, matched, units, start, end, table, pairs,
                             c.fallbackLimits(budget, length, stepLimit_, stop_));
    }
    // A search given up: never "no match".
    budget.exactLeft_ = 0;
  }
  const FallbackRegExp* fallback = c.fallbackMatcher();
  // Now that the fallback matcher is made or refused, the pass's limit is its own.
  budget.passLimit_ = c.passLimit(length);
  if (fallback != nullptr) {
    return fallback->match(units, start, end, table, pairs,
                           c.fallbackLimits(budget, length, stepLimit_, stop_));
  }
  // The exact matcher alone, within what one search of the fallback matcher may do.
  const std::uint64_t allowed = std::min(kFallbackWorkLimit, c.passLeft(budget, length));
  const ExactSearch alone =
      c.searchExactly(units, start, end, table, pairs, allowed, stepLimit_, stop_);
  budget.passSpent_ += alone.states;
  if (alone.outcome == Outcome::GaveUp) throw RegExpLimit("pattern too complex to match");
  return alone.outcome == Outcome::Match;
}

bool CompiledRegExp::matchFrom(const WideText& text, std::size_t start, MatchTable& table,
                               std::size_t pairs) const {
  RegExpBudget budget;
  return matchFrom(text, start, table, pairs, budget);
}

bool execRegExp(const CompiledRegExp& re, const WideText& text, bool global,
                std::uint32_t& lastIndex, MatchTable& table, RegExpBudget& budget) {
  if (re.matchFrom(text, lastIndex, table, kMaxMatchPairs, budget)) {
    if (global) lastIndex = static_cast<std::uint32_t>(table[0].end);
    return true;
  }
  if (global) lastIndex = 0;
  return false;
}

bool execRegExp(const CompiledRegExp& re, std::u16string_view text, bool global,
                std::uint32_t& lastIndex, MatchTable& table) {
  RegExpBudget budget;
  return execRegExp(re, WideText(text, re.stopRequest()), global, lastIndex, table, budget);
}

bool testRegExp(const CompiledRegExp& re, const WideText& text, bool global,
                std::uint32_t& lastIndex, MatchTable& table, RegExpBudget& budget) {
  clearMatchTable(table);
  return execRegExp(re, text, global, lastIndex, table, budget);
}

bool testRegExp(const CompiledRegExp& re, std::u16string_view text, bool global,
                std::uint32_t& lastIndex, MatchTable& table) {
  RegExpBudget budget;
  return testRegExp(re, WideText(text, re.stopRequest()), global, lastIndex, table, budget);
}

std::vector<std::u16string> matchAllWithRegExp(const CompiledRegExp& re, std::u16string_view text,
                                               std::uint32_t& lastIndex, MatchTable& table) {
  return matchAllWithRegExp(re, WideText(text, re.stopRequest()), text, lastIndex, table);
}

std::vector<std::u16string> matchAllWithRegExp(const CompiledRegExp& re, const WideText& wide,
                                               std::u16string_view text, std::uint32_t& lastIndex,
                                               MatchTable& table) {
  std::vector<std::u16string> matches;
  RegExpBudget budget;
  clearMatchTable(table);
  lastIndex = 0;
  for (;;) {
    const std::uint32_t before = lastIndex;
    if (!execRegExp(re, wide, true, lastIndex, table, budget)) break;
    matches.push_back(matchGroupText(table, 0, text).value_or(std::u16string()));
    if (lastIndex == before) ++lastIndex;
  }
  return matches;
}

std::int64_t searchWithRegExp(const CompiledRegExp& re, const WideText& text, bool global,
                              std::uint32_t& lastIndex, MatchTable& table, RegExpBudget& budget) {
  clearMatchTable(table);
  if (!execRegExp(re, text, global, lastIndex, table, budget)) return -1;
  return table[0].start;
}

std::int64_t searchWithRegExp(const CompiledRegExp& re, std::u16string_view text, bool global,
                              std::uint32_t& lastIndex, MatchTable& table) {
  RegExpBudget budget;
  return searchWithRegExp(re, WideText(text, re.stopRequest()), global, lastIndex, table, budget);
}

std::vector<std::u16string> splitWithRegExp(const CompiledRegExp& re, std::u16string_view text,
                                            std::size_t limit) {
  std::vector<std::u16string> pieces;
  if (limit == 0) return pieces;
  const WideText wide(text, re.stopRequest());
  RegExpBudget budget;
  MatchTable local;
  std::size_t scan = 0;
  std::size_t previousEnd = 0;
  while (scan <= text.size() && pieces.size() < limit &&
         re.matchFrom(wide, scan, local, 1, budget)) {
    const auto start = static_cast<std::size_t>(local[0].start);
    const auto end = static_cast<std::size_t>(local[0].end);
    pieces.emplace_back(text.substr(previousEnd, start - previousEnd));
    previousEnd = end;
    scan = end == start ? end + 1 : end;
  }
  if (pieces.size() < limit) pieces.emplace_back(text.substr(std::min(previousEnd, text.size())));
  return pieces;
}

void expandReplacement(std::u16string& out, std::u16string_view replacement,
                       std::u16string_view text, const MatchTable& table, std::size_t previousEnd) {
  auto appendGroup = [&](std::size_t group) {
    if (const auto piece = matchGroupText(table, group, text)) out += *piece;
  };
  const auto matchStart = static_cast<std::size_t>(table[0].start);
  const auto matchEnd = static_cast<std::size_t>(table[0].end);
  for (std::size_t i = 0; i < replacement.size(); ++i) {
    const char16_t c = replacement[i];
    if (c != u'$' || i + 1 >= replacement.size()) {
      out += c;
      continue;
    }
    const char16_t next = replacement[++i];
    if (next == u'$') {
      out += u'$';
    } else if (next == u'&') {
      appendGroup(0);
    } else if (next == u'`') {
      if (previousEnd <= matchStart) out += text.substr(previousEnd, matchStart - previousEnd);
    } else if (next == u'\'') {
      out += text.substr(std::min(matchEnd, text.size()));
    } else if (next == u'+') {
      if (const std::size_t last = lastParenGroup(table)) appendGroup(last);
    } else if (next >= u'1' && next <= u'9') {
      appendGroup(static_cast<std::size_t>(next - u'0'));
    } else {
      out += c;
      out += next;
    }
  }
}

std::u16string replaceWithRegExp(const CompiledRegExp& re, std::u16string_view text,
                                 std::u16string_view replacement, bool global,
                                 std::uint32_t& lastIndex, MatchTable& table) {
  clearMatchTable(table);
  std::u16string out;
  const WideText wide(text, re.stopRequest());
  RegExpBudget budget;
  std::size_t position = global ? 0 : std::min<std::size_t>(lastIndex, text.size());
  out += text.substr(0, position);
  std::size_t previousEnd = position;
  MatchTable found;
  while (position < text.size()) {
    clearMatchTable(found);
    if (!re.matchFrom(wide, position, found, kMaxMatchPairs, budget)) break;
    table = found;
    const auto start = static_cast<std::size_t>(found[0].start);
    const auto end = static_cast<std::size_t>(found[0].end);
    out += text.substr(position, start - position);
    if (end > start) {
      expandReplacement(out, replacement, text, found, previousEnd);
      position = end;
      previousEnd = end;
      if (!global) break;
    } else {
      previousEnd = end;
      if (start >= text.size()) {
        position = start;
        break;
      }
      out += text[start];
      position = start + 1;
    }
  }
  out += text.substr(std::min(position, text.size()));
  if (global) lastIndex = 0;
  return out;
}

}  // namespace script
