#pragma once
// The matcher that answers when the exact matcher gives up on a pattern (its backtracking
// search grows too large): a simulation of the pattern's automaton, all of whose paths advance
// together over the text, so that a match costs at most the program's size times the text's
// length. It finds the same leftmost-longest whole match; its groups take the positions of the
// first way, in the order of the pattern's alternatives and greedy repetitions, that reaches
// exactly that match, which may place them otherwise than the exact matcher does.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/objects/RegExpMatcher.h"
#include "script/objects/RegExpProgram.h"

namespace script {

// The most work one match may do (automaton states visited, group positions copied counted
// by eights; about a second's work); past it the match is a RegExpLimit. Where the engine has a step
// limit, the match also spends one step of it for every kRegExpWorkPerStep of work.
inline constexpr std::uint64_t kFallbackWorkLimit = std::uint64_t{1} << 26;

struct FallbackLimits {
  std::uint64_t* steps = nullptr;  // the engine's step limit (none when null or 0)
  std::uint64_t work = kFallbackWorkLimit;
  std::uint64_t* spent = nullptr;  // when set, the match's work is added to it as it is done
  StopRequest stop = nullptr;      // read as the work is charged
};

class FallbackRegExp {
public:
  // Compiles the pattern for the expression's flags; throws RegExpLimit when it cannot.
  FallbackRegExp(std::u16string_view pattern, bool ignoreCase, bool multiline,
                 bool escapesInLists);

  // Matches text[start, end) as a text of its own, filling up to `pairs` pairs with absolute
  // positions. Throws RegExpLimit past the work limit, RegExpStepLimit when it spends the
  // step limit, and RegExpStopped once the stop request is raised.
  bool match(const wchar_t* text, std::size_t start, std::size_t end, MatchTable& table,
             std::size_t pairs, FallbackLimits limits = {}) const;

  // Whether the pattern tests for a word's start or end ("\<", "\>"): the exact matcher may miss
  // the leftmost-longest match of such a pattern (it skips some of the ways through repetitions
  // before them).
  bool testsWordEdges() const;

  // The program's instructions: a match does at most a few times that much work per unit.
  std::size_t size() const { return program_.code.size(); }

private:
  RegExpProgram program_;
};

}  // namespace script
