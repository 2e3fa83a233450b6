#pragma once
// A pattern of the script dialect compiled for the fallback matcher: a list of instructions of
// a nondeterministic automaton (one per character position, split, jump, assertion and group
// mark), with the exact matcher's meaning of every form it takes. Bounded repetitions are
// written out as copies.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace script {

// Units consumed go on at `b`; the other instructions but Split and Jump go on at the next.
enum class RegExpOp : std::uint8_t {
  Unit,         // one unit equal to `a` (after case folding under i)
  Set,          // one unit of set `a`
  Any,          // any unit
  AnyInLine,    // any unit but a line break (the m flag)
  Split,        // go on at `a`, and with a lower priority at `b`
  Jump,         // go on at `a`
  Assert,       // a position test of kind `a` (RegExpAssertion)
  Save,         // record the position in slot `a` (group g's start 2g, its end 2g + 1)
  Match,
};

enum class RegExpAssertion : std::uint8_t {
  LineStart,     // ^
  LineEnd,       // $
  WordBoundary,  // \b
  InsideWord,    // \B
  WordStart,     // \<
  WordEnd,       // \>
  TextStart,     // \`
  TextEnd,       // \'
  NotTextEnd,    // anywhere but at the end of the text
};

struct RegExpInstruction {
  RegExpOp op = RegExpOp::Match;
  std::uint32_t a = 0;
  std::uint32_t b = 0;
};

// A bracket expression or class escape: units and ranges (case folded under i), classes of the
// exact matcher's character traits, negation.
struct RegExpUnitSet {
  bool negated = false;
  std::vector<std::pair<wchar_t, wchar_t>> ranges;  // single units as ranges of one
  std::uint32_t classes = 0;
};

struct RegExpProgram {
  std::vector<RegExpInstruction> code;  // starts at 0
  std::vector<RegExpUnitSet> sets;
  std::size_t groups = 0;     // groups of the pattern, group 0 not counted
  std::size_t positions = 0;  // character positions, copies of bounded repetitions included
  bool ignoreCase = false;
};

// The most character positions a program holds, and the most instructions: the matcher's time
// per text unit grows with their number.
inline constexpr std::size_t kMaxFallbackPositions = 4096;
inline constexpr std::size_t kMaxFallbackInstructions = 16 * kMaxFallbackPositions;

// Compiles a pattern that the exact matcher accepted, for the expression's flags: "." matches
// a line break unless `multiline`, a backslash inside a bracket expression escapes when
// `escapesInLists`. Throws RegExpLimit for a form it has no counterpart for and for a program
// beyond the limits above.
RegExpProgram compileRegExpProgram(std::u16string_view pattern, bool ignoreCase, bool multiline,
                                   bool escapesInLists);

// The character rules of the exact matcher: line breaks for "^", "$" and "." under m, word
// units for the word assertions, case folding under i, and membership of a set.
bool isRegExpLineBreak(wchar_t unit);
bool isRegExpWordUnit(wchar_t unit);
wchar_t foldRegExpCase(wchar_t unit);
bool inRegExpSet(const RegExpUnitSet& set, wchar_t folded);

// Whether an assertion holds at `position` of text[start, end), the text seen as one of its own.
bool regExpAssertionHolds(RegExpAssertion kind, const wchar_t* text, std::size_t start,
                          std::size_t end, std::size_t position);

}  // namespace script
