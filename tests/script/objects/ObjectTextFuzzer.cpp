// Feeds outside text to the parsers of the core objects: date texts, escapes, URI coding,
// number-format templates, the string split rules, and regular-expression patterns as the
// fallback matcher takes them and as scripts match them (both matchers, one search and a
// global match over the text itself, within their budgets).
#include "script/objects/DateMath.h"
#include "script/objects/GlobalText.h"
#include "script/objects/NumberFormat.h"
#include "script/objects/RegExpFallback.h"
#include "script/objects/StringRules.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool within(const script::MatchPair& pair, std::size_t size) {
  return pair.start >= 0 && pair.start <= pair.end && static_cast<std::size_t>(pair.end) <= size;
}

// The expression matched against its own pattern text as a script would: one search and a
// global match, answered or ended as too complex within their budgets.
void matchAsScriptsDo(const script::CompiledRegExp& re, const std::u16string& text) {
  try {
    const script::WideText wide(text);
    script::MatchTable table;
    script::clearMatchTable(table);
    if (re.matchFrom(wide, 0, table) && !within(table[0], wide.size())) __builtin_trap();
    std::uint32_t lastIndex = 0;
    const auto matches = script::matchAllWithRegExp(re, text, lastIndex, table);
    if (matches.size() > text.size() + 1 || lastIndex != 0) __builtin_trap();
  } catch (const script::RegExpLimit&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  script::parseDateString(bytes, -3600000.0);

  std::u16string units;
  for (std::size_t i = 0; i + 1 < size; i += 2) units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  const std::u16string widened(bytes.begin(), bytes.end());
  for (const std::u16string& text : {units, widened}) {
    script::unescapeText(text);
    if (script::unescapeText(script::escapeText(text)) != text) __builtin_trap();
    if (const auto encoded = script::encodeUriComponentText(text)) {
      if (!script::decodeUriComponentText(*encoded)) __builtin_trap();
    }
    script::decodeUriText(text);
    script::formatIntegerWithTemplate(text, -12345);
    script::formatDoubleWithTemplate(text, 3.25);
    script::splitByText(text, u"%", 1000);
    for (const bool multiline : {false, true}) {
      // As in a script: only patterns that the exact matcher compiles reach the fallback.
      const int options = multiline
                              ? script::regExpCompileMethodOptions(script::kRegExpMultiline)
                              : script::regExpCreateOptions(script::kRegExpIgnoreCase);
      script::CompiledRegExp exact;
      if (exact.compile(text, options) != 0) continue;
      matchAsScriptsDo(exact, text);
      try {
        const script::FallbackRegExp re(text, !multiline, multiline, !multiline);
        const script::WideText wide(text);
        script::MatchTable table;
        script::clearMatchTable(table);
        if (re.match(wide.wide().c_str(), 0, wide.endFrom(0), table, script::kMaxMatchPairs) &&
            (table[0].start < 0 || table[0].end < table[0].start ||
             static_cast<std::size_t>(table[0].end) > wide.size())) {
          __builtin_trap();
        }
      } catch (const script::RegExpLimit&) {
      }
    }
  }
  return 0;
}
