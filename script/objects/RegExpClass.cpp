// The RegExp class: construction and compile, exec and test, the instance properties and the
// static last-match properties, and the String operations that take a RegExp.
#include "script/objects/RegExpClass.h"

#include <memory>

#include "script/ArrayElements.h"
#include "script/Atoms.h"
#include "script/ClassRecords.h"
#include "script/EngineContext.h"
#include "script/PropertyTable.h"
#include "script/ScriptStrings.h"
#include "script/Trace.h"
#include "script/objects/CoreObjects.h"
#include "script/objects/StringRules.h"

namespace script {

namespace {

// Each value is the position of its name in the list that registerRegExpClass interns, so the two
// must keep one order: $1 is 0, $9 is 8, $_ is 9, and so on up to test at 22. multiline (14) sits
// among the last-match names and rightContext (15) among the instance names, which is why
// accessRegExpProperty cuts each out of the other's range.
enum RegExpName { kGroup1, kGroup9 = 8, kInputShort, kInput, kLastMatch, kLastParen,
                  kLeftContext, kMultiline, kRightContext, kGlobal, kIgnoreCase, kLastIndex,
                  kSource, kCompile, kExec, kTest };

// The class data is the RegExpClassData that registerRegExpClass installs; the cast holds only for
// that class.
RegExpClassData& stateOf(HostClass& cls) { return *static_cast<RegExpClassData*>(cls.classData); }

// Besides freeing, this function's address tells the class apart: regExpClassOf and
// compiledRegExpOf compare a class's freeClassData with it.
void freeRegExpClassData(void* classData) noexcept {
  delete static_cast<RegExpClassData*>(classData);
}

// lastInput is the one script value the shared state holds, so marking it keeps $_, input and the
// contexts readable after a collection.
void markRegExp(EngineContext& ctx, HostClass&, void* classData) {
  if (classData == nullptr) return;
  auto* state = static_cast<RegExpClassData*>(classData);
  markValue(ctx, state->lastInput);
}

// Installed as forgetUnmarkedClassData, so it runs once marking is done and the wide-input cache
// can drop what was left unmarked.
void forgetUnmarkedInputs(EngineContext&, HostClass&, void* classData) {
  if (classData != nullptr) static_cast<RegExpClassData*>(classData)->wideInputs.forgetUnmarked();
}

// Keeps the budget's kept string alive with the instance, so budgetOn goes on comparing against a
// live string.
void markRegExpInstance(EngineContext& ctx, HostClass&, void* data) {
  if (data != nullptr) markValue(ctx, static_cast<RegExpData*>(data)->budgetText.source.string);
}

void finalizeRegExp(HostClass&, void* data) noexcept { delete static_cast<RegExpData*>(data); }

HostClass* regExpClassOf(EngineContext& ctx) {
  // The class is found through the global binding each time, so rebinding the global "RegExp" to
  // another value makes this return null.
  const ScriptValue bound = ctx.globals[static_cast<std::size_t>(internName(ctx, "RegExp"))];
  if (bound.tag != kTagHostObject || bound.host->cls == nullptr ||
      bound.host->cls->freeClassData != freeRegExpClassData) {
    return nullptr;
  }
  return bound.host->cls;
}

// Letters other than g, i and m are ignored and repeats change nothing; for example "gxg" gives
// kRegExpGlobal alone and "" gives 0.
std::uint32_t flagLetters(std::u16string_view text) {
  std::uint32_t flags = 0;
  for (char16_t unit : text) {
    if (unit == u'g') flags |= kRegExpGlobal;
    if (unit == u'i') flags |= kRegExpIgnoreCase;
    if (unit == u'm') flags |= kRegExpMultiline;
  }
  return flags;
}

void traceRegExpError(EngineContext& ctx, int code) { writeTraceA(ctx, regExpErrorLine(code)); }

[[noreturn]] void raiseRegExpError(EngineContext& ctx, const std::exception& error) {
  // The trace line is written before raising, so a run-time matcher error shows in the trace
  // output as a compile error does.
  const std::string line = std::string("RegExp runtime error: ") + error.what();
  writeTraceA(ctx, line);
  raiseError(ctx, line.c_str());
}

// Runs a match; a pattern that no matcher can match within its limits (or a matcher whose bound
// did not take hold) is a run-time error, written to the trace output as a compile error is. A
// match that spends the step limit, or that a stop asked ends, stops the run as the interpreter
// does.
template <class Match>
auto matching(EngineContext& ctx, Match match) {
  try {
    return match();
  } catch (const RegExpLimit& limit) {
    raiseRegExpError(ctx, limit);
  } catch (const RegExpUnbounded& unbounded) {
    raiseRegExpError(ctx, unbounded);
  } catch (const RegExpStepLimit& limit) {
    // Step-limit and stop errors raise without a trace line, unlike the two matcher errors above.
    raiseError(ctx, limit.what());
  } catch (const RegExpStopped&) {
    raiseError(ctx, kStoppedText);
  }
}

// The expression's budget on the string: kept while it is the same string with the same text
// (a store into the text in place keeps it: the bound is on the text's length).
RegExpBudget& budgetOn(RegExpData& re, const ScriptValue& string) {
  BudgetText& kept = re.budgetText;
  // A different string drops the old budget before the new string is kept, so an exec loop over
  // one string keeps drawing on one budget while a switch of string starts afresh.
  if (!kept.source.same(string)) {
    kept.budget.forget();
    kept.source.keep(string);
  }
  return kept.budget;
}

// An element per counted group, with "index" and "input" as own properties; null for no match.
ScriptValue execResult(EngineContext& ctx, RegExpClassData& state, bool matched) {
  if (!matched) return ScriptValue::null();
  // The last input is a string here (exec and match make it one); its text is not copied.
  const std::u16string_view input = stringView(state.lastInput);
  // Only counted groups become elements; a group that took no part in the match becomes null
  // rather than an empty string.
  const std::size_t groups = countMatchedGroups(state.table);
  ScriptValue result = newArrayValue(ctx, 0);
  for (std::size_t g = 0; g < groups; ++g) {
    const auto text = matchGroupText(state.table, g, input);
    addArrayElement(ctx, *result.array, static_cast<std::int64_t>(g),
                    text ? newString(ctx, *text) : ScriptValue::null());
  }
  // The length is set to the group count once every element is added.
  result.array->length = static_cast<std::int64_t>(groups);
  primitivePrototype(kTagArray, ctx, result.array->properties);
  // index is the start of the whole match (table entry 0); input is the last input itself, not a
  // copy.
  setTableProperty(ctx, result.array->properties, internName(ctx, "index"),
                   ScriptValue::fromInteger(state.table[0].start));
  setTableProperty(ctx, result.array->properties, internName(ctx, "input"), state.lastInput);
  return result;
}

// exec, test and calls of an instance take the argument as the last input, or without one the
// last input converted to a string.
void chooseInput(EngineContext& ctx, RegExpClassData& state, ArgumentList arguments) {
  // Arguments are numbered from 1 here: arguments[1] is the first argument.
  const ScriptValue input = argumentCount(arguments) >= 1 ? arguments[1] : state.lastInput;
  // After this, lastInput is always a string, which execResult and the static properties rely on
  // when they read it as text.
  state.lastInput = input.tag == kTagString ? input : newString(ctx, textOf(ctx, input));
}

ScriptValue execInstance(EngineContext& ctx, HostClass& cls, RegExpData& re,
                         ArgumentList arguments) {
  RegExpClassData& state = stateOf(cls);
  chooseInput(ctx, state, arguments);
  // The table is cleared before the compiled check, so an uncompiled expression leaves no stale $1
  // or lastMatch behind.
  clearMatchTable(state.table);
  if (!re.compiled.compiled()) return ScriptValue::null();
  const bool matched = matching(ctx, [&] {
    return execRegExp(re.compiled, state.wideInputs.widened(state.lastInput, &ctx.stopRequest),
                      (re.flags & kRegExpGlobal) != 0, re.lastIndex, state.table,
                      budgetOn(re, state.lastInput));
  });
  return execResult(ctx, state, matched);
}

ScriptValue testInstance(EngineContext& ctx, HostClass& cls, RegExpData& re,
                         ArgumentList arguments) {
  RegExpClassData& state = stateOf(cls);
  chooseInput(ctx, state, arguments);
  // testRegExp is not reached on this path, so the table is cleared here instead.
  if (!re.compiled.compiled()) {
    clearMatchTable(state.table);
    return ScriptValue::boolean(false);
  }
  // testRegExp clears the match table itself.
  return ScriptValue::boolean(matching(ctx, [&] {
    return testRegExp(re.compiled, state.wideInputs.widened(state.lastInput, &ctx.stopRequest),
                      (re.flags & kRegExpGlobal) != 0, re.lastIndex, state.table,
                      budgetOn(re, state.lastInput));
  }));
}

ScriptValue compileInstance(EngineContext& ctx, RegExpData& re, ArgumentList arguments) {
  // With no argument the expression stays as it was and the call answers false.
  if (argumentCount(arguments) == 0) return ScriptValue::boolean(false);
  re.source = std::u16string(untilNul(textOf(ctx, arguments[1])));
  // The old expression and its budget are dropped before compiling, so no budget measured for the
  // old expression carries over to the new one.
  re.compiled.release();
  re.budgetText.budget.forget();
  const std::uint32_t letters =
      argumentCount(arguments) >= 2 ? flagLetters(textOf(ctx, arguments[2])) : 0;
  // Bits above the low three, such as kRegExpLiteral, are kept; the low three (g, i, m) are
  // replaced, so compile("a") on /x/gi leaves neither g nor i set.
  re.flags = (re.flags & ~7u) | letters;
  const int code = matching(
      ctx, [&] { return re.compiled.compile(re.source, regExpCompileMethodOptions(re.flags)); });
  if (code != 0) {
    traceRegExpError(ctx, code);
    return ScriptValue::boolean(false);
  }
  return ScriptValue::boolean(true);
}

ScriptValue regExpText(EngineContext& ctx, const RegExpData& re) {
  // The letters always come in the order g, i, m: source "a+b" with global and multiline reads
  // "/a+b/gm".
  std::u16string text = u"/" + re.source + u"/";
  if ((re.flags & kRegExpGlobal) != 0) text += u'g';
  if ((re.flags & kRegExpIgnoreCase) != 0) text += u'i';
  if ((re.flags & kRegExpMultiline) != 0) text += u'm';
  return newString(ctx, text);
}

int dispatchRegExpMethod(EngineContext& ctx, HostClass& cls, void* data, Atom atom,
                         ScriptValue& out, ArgumentList arguments) {
  auto* re = static_cast<RegExpData*>(data);
  if (atom == kAtomToString) {
    // toString is answered even without instance data, as on the class object itself.
    out = re != nullptr ? regExpText(ctx, *re) : newAsciiString(ctx, "[Object RegExp]");
    return 1;
  }
  // The other methods need an instance; 0 tells the caller the method was not handled here.
  if (re == nullptr) return 0;
  // Property names such as global also have an index but fall to default, so they are not methods.
  switch (stateOf(cls).indexOf(atom)) {
    case kCompile: out = compileInstance(ctx, *re, arguments); return 1;
    case kExec: out = execInstance(ctx, cls, *re, arguments); return 1;
    case kTest: out = testInstance(ctx, cls, *re, arguments); return 1;
    default: return 0;
  }
}

ScriptValue optionalText(EngineContext& ctx, const std::optional<std::u16string>& text) {
  return text ? newString(ctx, *text) : ScriptValue::null();
}

// The static last-match properties; none when the name is no such property.
std::optional<ScriptValue> lastMatchProperty(EngineContext& ctx, RegExpClassData& state,
                                             int name) {
  // When lastInput is not a string, input is an empty view and every group and context reads null;
  // $_ and input still return the value as it is.
  const bool isText = state.lastInput.tag == kTagString;
  const std::u16string_view input = isText ? stringView(state.lastInput) : std::u16string_view();
  const MatchPair whole = state.table[0];
  if (name >= kGroup1 && name <= kGroup9) {
    if (!isText) return ScriptValue::null();
    // $1 has index 0 and maps to group 1, up to $9 at index 8 for group 9.
    return optionalText(ctx, matchGroupText(state.table, name - kGroup1 + 1, input));
  }
  switch (name) {
    case kInputShort:
    case kInput: return state.lastInput;
    case kLastMatch:
      return isText ? optionalText(ctx, matchGroupText(state.table, 0, input)) : ScriptValue::null();
    case kLastParen: {
      const std::size_t group = lastParenGroup(state.table);
      // lastParenGroup answering 0 means no group took part, which reads null rather than the
      // whole match.
      if (!isText || group == 0) return ScriptValue::null();
      return optionalText(ctx, matchGroupText(state.table, group, input));
    }
    case kLeftContext:
      // A negative start (no match) or one past the input reads null; for input "abcde" matched at
      // [2,4), leftContext is "ab" and rightContext is "e".
      if (!isText || whole.start < 0 || static_cast<std::size_t>(whole.start) > input.size()) {
        return ScriptValue::null();
      }
      return newString(ctx, input.substr(0, static_cast<std::size_t>(whole.start)));
    case kRightContext:
      if (!isText || whole.end < 0 || static_cast<std::size_t>(whole.end) > input.size()) {
        return ScriptValue::null();
      }
      return newString(ctx, input.substr(static_cast<std::size_t>(whole.end)));
    // accessRegExpProperty only passes names handled above, so its dereference always finds a
    // value.
    default: return std::nullopt;
  }
}

std::optional<ScriptValue> instanceProperty(EngineContext& ctx, const RegExpData& re, int name) {
  switch (name) {
    case kGlobal: return ScriptValue::boolean((re.flags & kRegExpGlobal) != 0);
    case kIgnoreCase: return ScriptValue::boolean((re.flags & kRegExpIgnoreCase) != 0);
    case kMultiline: return ScriptValue::boolean((re.flags & kRegExpMultiline) != 0);
    case kSource: return newString(ctx, re.source);
    case kLastIndex: return ScriptValue::fromInteger(re.lastIndex);
    default: return std::nullopt;
  }
}

int accessRegExpProperty(EngineContext& ctx, HostClass& cls, void* data, Atom atom, int isPut,
                         ScriptValue& value) {
  auto* re = static_cast<RegExpData*>(data);
  RegExpClassData& state = stateOf(cls);
  const int name = state.indexOf(atom);
  // The two ranges share no name: multiline goes to the instance side, rightContext to the
  // last-match side.
  const bool lastMatchName = name >= kGroup1 && name <= kRightContext && name != kMultiline;
  // Instance names need instance data, so on the class object global or source fall through as
  // unknown names.
  const bool instanceName = re != nullptr && name >= kMultiline && name <= kSource &&
                            name != kRightContext;
  if (!lastMatchName && !instanceName) {
    // A get of an unknown name leaves an empty value; a put leaves the value alone.
    if (isPut == 0) value = ScriptValue();
    return 0;
  }
  // Every known name accepts a put and answers 1, but only lastIndex with an integer value is
  // stored; the rest are read-only in effect.
  if (isPut != 0) {
    if (instanceName && name == kLastIndex && value.tag == kTagInteger) {
      // The integer is cast to 32 unsigned bits: 5 is stored as 5, and -1 becomes 4294967295.
      re->lastIndex = static_cast<std::uint32_t>(value.integer);
    }
    return 1;
  }
  value = lastMatchName ? *lastMatchProperty(ctx, state, name) : *instanceProperty(ctx, *re, name);
  return 1;
}

void constructRegExp(EngineContext& ctx, HostClass& cls, ArgumentList arguments,
                     ScriptValue& out) {
  const ScriptValue pattern = argumentAt(arguments, 1);
  const ScriptValue flags = argumentAt(arguments, 2);
  // A non-string pattern becomes an empty pattern and non-string flags become 0; construction is
  // never literal.
  newRegExp(ctx, pattern.tag == kTagString ? stringView(pattern) : std::u16string_view(),
            flags.tag == kTagString ? flagLetters(stringView(flags)) : 0, false, &cls, out);
}

void callRegExp(EngineContext& ctx, HostClass& cls, void* data, ScriptValue& out,
                ArgumentList arguments) {
  // Calling the class object constructs; calling an instance runs exec on the arguments.
  if (data == nullptr) {
    constructRegExp(ctx, cls, arguments, out);
  } else {
    out = execInstance(ctx, cls, *static_cast<RegExpData*>(data), arguments);
  }
}

ScriptValue newRegExpHook(EngineContext& ctx, const char16_t* pattern, std::uint32_t length,
                          std::uint32_t flags) {
  HostClass* cls = regExpClassOf(ctx);
  // The engine makes regular-expression literals through this hook; once the global RegExp is
  // rebound, no class is found and a literal raises.
  if (cls == nullptr) raiseError(ctx, "RegExp is not available");
  ScriptValue out;
  // Flags are cut to the low three bits, so a caller cannot set kRegExpLiteral through them;
  // literal=true sets it.
  newRegExp(ctx, std::u16string_view(pattern, length), flags & 7u, true, cls, out);
  return out;
}

// The instance's data and the engine's last-match state of a RegExp argument.
struct RegExpArgument {
  RegExpData* re;
  RegExpClassData* state;
};

// An uncompiled RegExp counts as no RegExp; the state comes from the value's own class.
RegExpArgument regExpArgument(EngineContext& ctx, const ScriptValue& value) {
  RegExpData* re = compiledRegExpOf(ctx, value);
  if (re == nullptr) return {nullptr, nullptr};
  return {re, &stateOf(*value.host->cls)};
}

}  // namespace

bool isInstanceOfClass(const ScriptValue& value, EngineContext& ctx, const char* name) {
  if (value.tag != kTagHostObject) return false;
  // The binding is read on every call, so after the global is rebound, objects of the old class no
  // longer count as instances.
  const ScriptValue bound = ctx.globals[static_cast<std::size_t>(internName(ctx, name))];
  return bound.tag == kTagHostObject && bound.host->cls == value.host->cls;
}

RegExpData* compiledRegExpOf(EngineContext& ctx, const ScriptValue& value) {
  // Both tests are needed: a matching global binding alone does not prove the class is this RegExp
  // class.
  if (!isInstanceOfClass(value, ctx, "RegExp") || value.host->cls->freeClassData != freeRegExpClassData) {
    return nullptr;
  }
  auto* re = static_cast<RegExpData*>(value.host->nativeData);
  return re != nullptr && re->compiled.compiled() ? re : nullptr;
}

void newRegExp(EngineContext& ctx, std::u16string_view pattern, std::uint32_t flags,
               bool literal, HostClass* cls, ScriptValue& out) {
  // The data stays owned here until newHostObject takes it; on a compile error the early return
  // deletes it.
  auto data = std::make_unique<RegExpData>();
  // An empty pattern becomes "^" in the copy itself, so its source reads "^" too.
  data->source = std::u16string(regExpCreatePattern(untilNul(pattern)));
  data->flags = (flags & 7u) | (literal ? kRegExpLiteral : 0u);
  // The compiled expression charges the engine's step limit and reads its stop request through
  // these, during compile and every later match.
  data->compiled.drawStepsFrom(&ctx.stepLimit);
  data->compiled.readStopFrom(&ctx.stopRequest);
  const int code = matching(
      ctx, [&] { return data->compiled.compile(data->source, regExpCreateOptions(data->flags)); });
  if (code != 0) {
    traceRegExpError(ctx, code);
    out = ScriptValue::null();
    return;
  }
  newHostObject(ctx, out, cls, data.release());
}

ScriptValue matchWithRegExp(EngineContext& ctx, const ScriptValue& receiver,
                            const ScriptValue& regExp) {
  const RegExpArgument arg = regExpArgument(ctx, regExp);
  if (arg.re == nullptr) return ScriptValue::null();
  RegExpClassData& state = *arg.state;
  // lastInput is set before matching, so the static properties describe this match; the receiver
  // is read as string text below.
  state.lastInput = receiver;
  clearMatchTable(state.table);
  // Without g, match behaves as exec with global off: one match and an exec-style result.
  if ((arg.re->flags & kRegExpGlobal) == 0) {
    return execResult(ctx, state, matching(ctx, [&] {
      return execRegExp(arg.re->compiled, state.wideInputs.widened(receiver, &ctx.stopRequest),
                        false, arg.re->lastIndex, state.table, budgetOn(*arg.re, receiver));
    }));
  }
  // With g, every match text is collected into one array, and the per-string budget is not passed
  // in.
  return newArrayOfTextsUntilStopped(ctx, matching(ctx, [&] {
    return matchAllWithRegExp(arg.re->compiled,
                              state.wideInputs.widened(receiver, &ctx.stopRequest),
                              stringView(receiver), arg.re->lastIndex, state.table);
  }));
}

ScriptValue replaceWithRegExp(EngineContext& ctx, const ScriptValue& receiver,
                              const ScriptValue& regExp, std::u16string_view replacement) {
  const RegExpArgument arg = regExpArgument(ctx, regExp);
  // An argument that is no compiled RegExp gives an empty string.
  if (arg.re == nullptr) return newString(ctx, u"");
  arg.state->lastInput = receiver;
  return newString(ctx, matching(ctx, [&] {
    return replaceWithRegExp(arg.re->compiled, stringView(receiver), replacement,
                             (arg.re->flags & kRegExpGlobal) != 0, arg.re->lastIndex,
                             arg.state->table);
  }));
}

ScriptValue searchWithRegExp(EngineContext& ctx, const ScriptValue& receiver,
                             const ScriptValue& regExp) {
  const RegExpArgument arg = regExpArgument(ctx, regExp);
  // An argument that is no compiled RegExp gives -1, the answer for no match.
  if (arg.re == nullptr) return ScriptValue::fromInteger(-1);
  arg.state->lastInput = receiver;
  return ScriptValue::fromInteger(matching(ctx, [&] {
    return searchWithRegExp(arg.re->compiled,
                            arg.state->wideInputs.widened(receiver, &ctx.stopRequest),
                            (arg.re->flags & kRegExpGlobal) != 0, arg.re->lastIndex,
                            arg.state->table, budgetOn(*arg.re, receiver));
  }));
}

ScriptValue splitWithRegExp(EngineContext& ctx, const ScriptValue& receiver,
                            const ScriptValue& regExp, std::int64_t limit) {
  const RegExpArgument arg = regExpArgument(ctx, regExp);
  // A limit of 0 or less, or no compiled RegExp, gives an empty array; split leaves lastInput
  // unchanged.
  if (arg.re == nullptr || limit <= 0) return newArrayValue(ctx, 0);
  return newArrayOfTextsUntilStopped(ctx, matching(ctx, [&] {
    return splitWithRegExp(arg.re->compiled, stringView(receiver),
                           static_cast<std::size_t>(limit));
  }));
}

void registerRegExpClass(EngineContext& ctx) {
  auto data = std::make_unique<RegExpClassData>();
  // Only the NameTable base part of the data is assigned; this list must keep the order of
  // RegExpName.
  static_cast<NameTable&>(*data) = internNameTable(
      ctx, {"$1", "$2", "$3", "$4", "$5", "$6", "$7", "$8", "$9", "$_", "input", "lastMatch",
            "lastParen", "leftContext", "multiline", "rightContext", "global", "ignoreCase",
            "lastIndex", "source", "compile", "exec", "test"});
  // Cleared so the static properties read as no match before any match has run.
  clearMatchTable(data->table);
  HostClass* cls = defineHostClass(ctx);
  // The class owns the data from here; freeRegExpClassData deletes it when the class is freed.
  cls->classData = data.release();
  cls->freeClassData = freeRegExpClassData;
  cls->markClassData = markRegExp;
  cls->forgetUnmarkedClassData = forgetUnmarkedInputs;
  cls->mark = markRegExpInstance;
  cls->call = callRegExp;
  cls->method = dispatchRegExpMethod;
  cls->property = accessRegExpProperty;
  cls->construct = constructRegExp;
  cls->finalize = finalizeRegExp;
  bindClassObject(ctx, "RegExp", cls);
  // The hook is set only after the global is bound, since newRegExpHook finds the class through
  // that binding.
  ctx.newRegExp = newRegExpHook;
}

}  // namespace script
