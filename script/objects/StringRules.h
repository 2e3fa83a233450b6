#pragma once
// String's index and piece rules, free of the engine: positions are UTF-16 units, an optional
// argument is present only when the caller had an integer argument.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/WorkCheck.h"

namespace script {

// The text up to its first U+0000 unit (for the methods that search NUL-terminated copies).
std::u16string_view untilNul(std::u16string_view text);

// The text search under every search by text: the first place at or after `from` where s
// lies in text, or npos; the empty s is found at `from` (when within the text). Its time is
// linear in the text and in s whatever they hold, and its work is charged to check.
std::size_t findText(std::u16string_view text, std::u16string_view s, std::size_t from,
                     WorkCheck& check);
// The last place at or before `from` where s lies whole in text, or npos.
std::size_t findLastText(std::u16string_view text, std::u16string_view s, std::size_t from,
                         WorkCheck& check);

// indexOf: -1 for a negative from or a from past where s can fit; the empty s is found at from.
std::int64_t stringIndexOf(std::u16string_view text, std::u16string_view s, std::int64_t from,
                           WorkCheck check = {});
// lastIndexOf: from defaults to (and is lowered to) length - length(s); negative gives -1.
std::int64_t stringLastIndexOf(std::u16string_view text, std::u16string_view s,
                               std::optional<std::int64_t> from, WorkCheck check = {});

// The unit range [start, end) of slice, substr and substring; empty when it is empty.
struct UnitRange {
  std::size_t start = 0;
  std::size_t end = 0;
};
UnitRange sliceRange(std::size_t length, std::int64_t start, std::optional<std::int64_t> end);
UnitRange substrRange(std::size_t length, std::int64_t start, std::optional<std::int64_t> count);
UnitRange substringRange(std::size_t length, std::int64_t start, std::optional<std::int64_t> end);

// split with a string separator: the pieces' ranges in the text, in order, at most `limit` of
// them (a limit of 0 or below gives none), each found when it is asked for (the empty separator
// makes a piece of each unit).
class TextSplitter {
 public:
  TextSplitter(std::u16string_view text, std::u16string_view separator, std::int64_t limit,
               WorkCheck check = {});
  // The next piece; none once they are all given.
  std::optional<UnitRange> next();

 private:
  std::u16string_view text_;
  std::u16string_view separator_;
  std::uint64_t left_;  // pieces that may still be given
  std::size_t pieceStart_ = 0;
  WorkCheck check_;
};
// Every piece of a TextSplitter at once.
std::vector<UnitRange> splitByText(std::u16string_view text, std::u16string_view separator,
                                   std::int64_t limit);
inline constexpr std::int64_t kDefaultSplitLimit = 2147483647;

// replace with a string pattern: the first occurrence replaced literally (no "$" forms).
std::u16string replaceFirstText(std::u16string_view text, std::u16string_view pattern,
                                std::u16string_view replacement, WorkCheck check = {});

// toLowerCase and toUpperCase in the "C" locale: only A-Z and a-z change.
std::u16string asciiLowerCase(std::u16string_view text, WorkCheck check = {});
std::u16string asciiUpperCase(std::u16string_view text, WorkCheck check = {});

// fromCharCode's unit of a double (truncated toward zero, low 16 bits) and of a string (its
// leading decimal integer, low 16 bits).
char16_t charCodeOfDouble(double value);
char16_t charCodeOfText(std::u16string_view text);

// The HTML wrappers by method name ("bold", "anchor", ...); the attribute is used by anchor,
// fontColor, fontSize and link. None for another name. The copying is charged to check.
std::optional<std::u16string> wrapInHtml(std::string_view method, std::u16string_view text,
                                         std::u16string_view attribute, WorkCheck check = {});

}  // namespace script
