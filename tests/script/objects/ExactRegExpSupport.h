#pragma once
// The exact matcher alone, without the fallback matcher, for comparing the two.
#include <cstdint>
#include <optional>
#include <string_view>

#include "script/objects/RegExpMatcher.h"

namespace script {

struct ExactSpan {
  std::int32_t start = -1, end = -1;  // -1 for no match
};

// The whole match of the pattern (compiled for `flags` as a script creates it) on the text
// from 0; none when the exact matcher gives up or refuses the pattern.
std::optional<ExactSpan> exactWholeMatch(std::u16string_view pattern, std::uint32_t flags,
                                         const WideText& text);

}  // namespace script
