// Feeds arbitrary UTF-16 text to the number-text parser and the string conversions.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/Conversions.h"
#include "script/EngineContext.h"
#include "script/NumberText.h"
#include "script/ScriptStrings.h"

// Input bytes become a radix and a UTF-16 text; the text then goes through both number parsers and
// the string-value conversions under a fresh EngineContext.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte gives radices 0 to 39, so radices past 36 are tried as well as 0.
  const int radix = data[0] % 40;
  std::u16string text;
  // Later bytes pair up low byte first; an odd trailing byte has no partner and is dropped.
  for (std::size_t i = 1; i + 1 < size; i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  script::parseNumberText(text.c_str(), radix);
  script::numberFromText(text.c_str());
  script::EngineContext ctx;
  const script::ScriptValue s = script::stringValueFromWide(ctx, text);
  script::toInt32Value(ctx, s);
  script::looseEquals(ctx, s, script::ScriptValue::fromInteger(1));
  script::compareValues(ctx, s, script::ScriptValue::fromDouble(0.5), script::Relation::Less);
  return 0;
}
