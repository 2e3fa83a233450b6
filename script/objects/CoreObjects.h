#pragma once
// The core classes of the script engine and their registrations: global functions, Date, Math,
// RegExp, Array, Number and String.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/HostClass.h"
#include "script/ScriptValue.h"
#include "script/objects/StringRules.h"

namespace script {

void registerCoreGlobals(EngineContext& ctx);
void registerDateClass(EngineContext& ctx);
void registerMathClass(EngineContext& ctx);
void registerRegExpClass(EngineContext& ctx);
void registerArrayClass(EngineContext& ctx);
void registerNumberClass(EngineContext& ctx);
void registerStringClass(EngineContext& ctx);

// Puts the registrations above into their rows of the builtin registration order, for every
// engine created afterwards. Programs that run scripts call it once at start-up.
void installCoreObjects();

// Binds encodeURI, encodeURIComponent, decodeURI and decodeURIComponent as globals. The host
// (viewer, runner) calls it after the engine is created.
void registerUriFunctions(EngineContext& ctx);
void encodeURI(EngineContext& ctx, HostClass& cls, void* data, ScriptValue& out,
               ArgumentList arguments);
void encodeURIComponent(EngineContext& ctx, HostClass& cls, void* data, ScriptValue& out,
                        ArgumentList arguments);
void decodeURI(EngineContext& ctx, HostClass& cls, void* data, ScriptValue& out,
               ArgumentList arguments);
void decodeURIComponent(EngineContext& ctx, HostClass& cls, void* data, ScriptValue& out,
                        ArgumentList arguments);

// Array element tables (values that are no arrays are ignored).
// Present elements as (index, value) pairs in index order.
struct ArrayEntry {
  std::int64_t index;
  ScriptValue value;
};
std::vector<ArrayEntry> arrayEntries(const ScriptValue& array);
// The same for the engine's own walks: it raises "script stopped" as it goes once the host asks
// the run to stop (see endIfStopped).
std::vector<ArrayEntry> arrayEntries(EngineContext& ctx, const ScriptValue& array);
// Replaces the element at the index.
void putArrayElement(EngineContext& ctx, ScriptArray& array, std::int64_t index,
                     const ScriptValue& value);
// A new array holding the texts as elements 0 to n - 1.
ScriptValue newArrayOfTexts(EngineContext& ctx, const std::vector<std::u16string>& texts);
// The same for the engine's own methods, and one of the pieces of a text: made as a method's
// result, they read the stop request as they go ("script stopped"; see endIfStopped), which
// host code outside a run must not meet.
ScriptValue newArrayOfTextsUntilStopped(EngineContext& ctx, const std::vector<std::u16string>& texts);
ScriptValue newArrayOfPieces(EngineContext& ctx, std::u16string_view text, TextSplitter& pieces);

}  // namespace script
