#pragma once
// The compiler's keyword table, kept in the engine context: 32 buckets chained by the low five
// bits of the word's hash. Words are case-sensitive.
#include <string_view>

namespace script {
struct EngineContext;
}

namespace script::compiler {

// Enters the 36 keywords; a word already present keeps its first entry.
void registerKeywords(EngineContext& ctx);
void addKeyword(EngineContext& ctx, std::string_view word, int token);
// The token of a word, or kTokenEnd (128) when it is no keyword.
int lookupKeyword(const EngineContext& ctx, std::string_view word);

}  // namespace script::compiler
