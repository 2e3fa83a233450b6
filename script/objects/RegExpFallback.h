#pragma once
// The matcher that answers when the exact matcher gives up on a pattern (its backtracking
// search grows too large): a matcher that runs in polynomial time, over the same wide text.
// It finds the same leftmost-longest match; where several ways to reach that match exist, it
// may give the groups other positions. A pattern neither matcher can serve is a RegExpLimit.
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "script/objects/RegExpMatcher.h"

namespace script {

// The pattern in the fallback matcher's syntax, with the meaning the exact matcher gives it:
// "." also matches a line break unless `multiline`, and a backslash inside a bracket
// expression escapes when `escapesInLists`. None when the pattern uses a form that the
// fallback matcher has no counterpart for.
std::optional<std::wstring> fallbackPattern(std::u16string_view pattern, bool multiline,
                                            bool escapesInLists);

// How many character positions the fallback matcher's automaton holds for a pattern in its
// syntax: bounded repetitions are copies, so "(ab){1,100}" counts 200. Counting stops at
// `limit` (the result is then `limit`).
std::size_t fallbackPatternSize(std::wstring_view pattern, std::size_t limit);

// The most positions the fallback matcher is given: its time and memory grow with their square.
inline constexpr std::size_t kMaxFallbackPositions = 4096;

class FallbackRegExp {
public:
  // Compiles the pattern for the expression's flags; throws RegExpLimit when it cannot.
  FallbackRegExp(std::u16string_view pattern, bool ignoreCase, bool multiline,
                 bool escapesInLists);
  ~FallbackRegExp();
  FallbackRegExp(const FallbackRegExp&) = delete;
  FallbackRegExp& operator=(const FallbackRegExp&) = delete;

  // Matches text[start, end) as a text of its own, filling up to `pairs` pairs with absolute
  // positions; throws RegExpLimit when the matcher runs out of memory.
  bool match(const wchar_t* text, std::size_t start, std::size_t end, MatchTable& table,
             std::size_t pairs) const;

private:
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace script
