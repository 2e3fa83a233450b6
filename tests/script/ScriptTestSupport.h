#pragma once
// Small helpers shared by the script engine's tests.
#include <string>
#include <string_view>

#include "platform/text/Texto.h"
#include "script/Conversions.h"
#include "script/EngineContext.h"
#include "script/ScriptStrings.h"

namespace script::testing {

inline ScriptValue str(EngineContext& ctx, std::u16string_view text) {
  return stringValueFromWide(ctx, text);
}

// A string value's text as UTF-8, for readable failures.
inline std::string text(const ScriptValue& value) {
  return value.tag == kTagString ? texto::utf16ToUtf8(stringView(value)) : "<not a string>";
}

// Runs an operation that may raise; gives the message buffer's text when it did, else "".
template <class Operation>
std::string raised(EngineContext& ctx, Operation&& operation) {
  return runProtected(ctx, operation) ? std::string() : std::string(ctx.message);
}

}  // namespace script::testing
