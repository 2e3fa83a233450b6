#pragma once
// RegExp instances as String sees them: the native data of an instance and the String
// operations that take a RegExp argument.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "script/ScriptValue.h"
#include "script/objects/ObjectSupport.h"
#include "script/objects/RegExpMatcher.h"

namespace script {

// A string a match saw, known again while it is the same string with its text where it was and
// of the same length.
struct KeptString {
  ScriptValue string;  // marked by its holder, so its address is never another's meanwhile
  const char16_t* text = nullptr;
  std::uint32_t length = 0;

  bool is(const ScriptString* s) const { return string.tag == kTagString && string.string == s; }
  bool same(const ScriptValue& value) const {
    return is(value.string) && text == value.string->text && length == value.string->length;
  }
  void keep(const ScriptValue& value) {
    string = value;
    text = value.string->text;
    length = value.string->length;
  }
};

// The expression's budget on the string its exec, test, search or match searched last: an exec
// or test loop over one string draws on one budget, whatever else the loop matches meanwhile.
struct BudgetText {
  KeptString source;  // marked with the instance
  RegExpBudget budget;
};

struct RegExpData {
  std::u16string source;
  std::uint32_t flags = 0;  // kRegExpGlobal, kRegExpIgnoreCase, kRegExpMultiline, kRegExpLiteral
  CompiledRegExp compiled;
  std::uint32_t lastIndex = 0;
  BudgetText budgetText;
};

// The widened form of a string matched lately, kept while that string is unchanged, so that a
// loop of matches over one long text widens it once.
struct WideInput {
  KeptString source;  // marked with the class data
  std::uint64_t lastUse = 0;
  WideText wide;
};

// The strings whose widened forms are kept: a loop over one text that matches a few other
// strings between its matches (a group, another expression's input) still widens it once.
inline constexpr std::size_t kKeptWideInputs = 4;

// The last-match state shared by every RegExp of an engine, after the class's name table.
struct RegExpClassData : NameTable {
  ScriptValue lastInput;
  MatchTable table;
  std::array<WideInput, kKeptWideInputs> wideInputs;
  std::uint64_t wideUses = 0;
};

// True when the value is a host object of the class bound to the global of that name.
bool isInstanceOfClass(const ScriptValue& value, EngineContext& ctx, const char* name);
// The instance's data when the value is a RegExp with a compiled expression; else null.
RegExpData* compiledRegExpOf(EngineContext& ctx, const ScriptValue& value);

// Makes a RegExp object (null after a compile error, which goes to the trace output).
void newRegExp(EngineContext& ctx, std::u16string_view pattern, std::uint32_t flags,
               bool literal, HostClass* cls, ScriptValue& out);

// String's match, replace, search and split with a RegExp argument.
ScriptValue matchWithRegExp(EngineContext& ctx, const ScriptValue& receiver,
                            const ScriptValue& regExp);
ScriptValue replaceWithRegExp(EngineContext& ctx, const ScriptValue& receiver,
                              const ScriptValue& regExp, std::u16string_view replacement);
ScriptValue searchWithRegExp(EngineContext& ctx, const ScriptValue& receiver,
                             const ScriptValue& regExp);
ScriptValue splitWithRegExp(EngineContext& ctx, const ScriptValue& receiver,
                            const ScriptValue& regExp, std::int64_t limit);

}  // namespace script
