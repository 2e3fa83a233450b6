/*
 * Keeps the keyword table as a chained hash in the engine context. addKeyword prepends an entry to
 * the bucket chosen from the word's hash, and lookupKeyword walks that chain; the lexer uses it to
 * tell keywords from identifiers.
 */
#include "script/compiler/Keywords.h"

#include <memory>

#include "script/Atoms.h"
#include "script/EngineContext.h"
#include "script/compiler/Tokens.h"

namespace script::compiler {

namespace {

struct KeywordRow {
  const char* word;
  int token;
};

// These rows are fed to addKeyword in this order. Because a repeated word keeps its first entry,
// an earlier row would win over a later duplicate.
constexpr KeywordRow kKeywords[] = {
    {"break", kTokenBreak},       {"continue", kTokenContinue}, {"delete", kTokenDelete},
    {"else", kTokenElse},         {"for", kTokenFor},           {"function", kTokenFunction},
    {"if", kTokenIf},             {"in", kTokenIn},             {"new", kTokenNew},
    {"return", kTokenReturn},     {"this", kTokenThis},         {"typeof", kTokenTypeof},
    {"var", kTokenVar},           {"void", kTokenVoid},         {"while", kTokenWhile},
    {"with", kTokenWith},         {"case", kTokenCase},         {"catch", kTokenCatch},
    {"class", kTokenClass},       {"const", kTokenConst},       {"debugger", kTokenDebugger},
    {"default", kTokenDefault},   {"do", kTokenDo},             {"enum", kTokenEnum},
    {"export", kTokenExport},     {"extends", kTokenExtends},   {"finally", kTokenFinally},
    {"import", kTokenImport},     {"super", kTokenSuper},       {"switch", kTokenSwitch},
    {"throw", kTokenThrow},       {"try", kTokenTry},           {"null", kTokenNull},
    {"true", kTokenTrue},         {"false", kTokenFalse},       {"undefined", kTokenUndefined},
};

// Masking instead of taking a remainder relies on kKeywordBuckets being a power of two.
std::size_t bucketOf(std::string_view word) { return hashString(word) & (kKeywordBuckets - 1); }

}  // namespace

void addKeyword(EngineContext& ctx, std::string_view word, int token) {
  KeywordEntry*& bucket = ctx.keywordBuckets[bucketOf(word)];
  for (const KeywordEntry* entry = bucket; entry != nullptr; entry = entry->next) {
    // A word already entered is left alone, so calling registerKeywords again in a later compile
    // adds nothing.
    if (entry->text == word) return;
  }
  auto entry = std::make_unique<KeywordEntry>();
  entry->text = std::string(word);
  entry->token = token;
  entry->next = bucket;
  bucket = entry.get();
  // The context's vector owns every entry, while the chains hold raw pointers to the heap objects,
  // which stay where they are when the vector grows.
  ctx.keywordEntries.push_back(std::move(entry));
}

void registerKeywords(EngineContext& ctx) {
  for (const KeywordRow& row : kKeywords) addKeyword(ctx, row.word, row.token);
}

int lookupKeyword(const EngineContext& ctx, std::string_view word) {
  for (const KeywordEntry* entry = ctx.keywordBuckets[bucketOf(word)]; entry != nullptr;
       entry = entry->next) {
    if (entry->text == word) return entry->token;
  }
  return kTokenEnd;
}

}  // namespace script::compiler
