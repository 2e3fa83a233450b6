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
#include "script/objects/WideInputs.h"

namespace script {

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

// The last-match state shared by every RegExp of an engine, after the class's name table.
struct RegExpClassData : NameTable {
  ScriptValue lastInput;
  MatchTable table;
  WideInputs wideInputs;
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
