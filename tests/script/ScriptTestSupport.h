#pragma once
// Small helpers shared by the script engine's tests.
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Texto.h"
#include "script/Conversions.h"
#include "script/EngineContext.h"
#include "script/PropertyTable.h"
#include "script/ScriptStrings.h"

namespace script::testing {

inline ScriptValue str(EngineContext& ctx, std::u16string_view text) {
  return stringValueFromWide(ctx, text);
}

// A string value's text as UTF-8, for readable failures.
inline std::string text(const ScriptValue& value) {
  return value.tag == kTagString ? texto::utf16ToUtf8(stringView(value)) : "<not a string>";
}

// A table's names in enumeration order.
inline std::vector<std::string> enumeratedNames(EngineContext& ctx, PropertyTable* table) {
  std::vector<std::string> out;
  for (std::int64_t n = 0;; ++n) {
    const auto name = getNthPropertyName(ctx, table, n);
    if (!name) break;
    out.push_back(text(*name));
  }
  return out;
}

// Runs an operation that may raise; gives the message buffer's text when it did, else "".
template <class Operation>
std::string raised(EngineContext& ctx, Operation&& operation) {
  return runProtected(ctx, operation) ? std::string() : std::string(ctx.message);
}

}  // namespace script::testing
