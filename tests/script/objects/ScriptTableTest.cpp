// The core objects used by scripts: tables of small scripts compiled and run through the
// engine's front door, with their expected results (the string form of the last value).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "script/ClassRecords.h"
#include "script/Conversions.h"
#include "script/Engine.h"
#include "script/EngineContext.h"
#include "script/ScriptStrings.h"
#include "script/Trace.h"
#include "script/compiler/Compiler.h"
#include "script/core/CoreClasses.h"
#include "script/objects/CoreObjects.h"
#include "script/objects/RegExpMatcher.h"

namespace script::testing {
namespace {

// One table row: name becomes the test's name suffix through caseName, source is run in a fresh
// engine, and result is the expected text of the last value, or "failed: " followed by the
// engine's message.
struct ScriptCase {
  const char* name;
  const char* source;
  const char* result;
};

// An engine with every core class and the URI functions, in a fixed time zone one hour east of
// UTC without summer time.
class CoreScript : public ::testing::TestWithParam<ScriptCase> {
 protected:
  // TZ is saved before being overwritten so TearDown can restore or remove it; tzset makes the C
  // library read the new zone before any local-time conversion runs.
  void SetUp() override {
    const char* old = std::getenv("TZ");
    hadZone_ = old != nullptr;
    if (hadZone_) savedZone_ = old;
    setenv("TZ", "XXX-1", 1);
    tzset();
    compiler::installScriptCompiler();
    core::installCoreClasses();
    installCoreObjects();
    // The sink is handed over to the trace system; the raw pointer kept in trace serves only for
    // reading logged lines while it is installed.
    auto sink = std::make_unique<MemoryTraceSink>();
    trace = sink.get();
    setTraceSink(std::move(sink));
    EngineOptions options;
    options.flags &= ~kOptionWarnUndefined;
    engine = createEngine(&options);
    ASSERT_NE(engine, nullptr);
    // The URI functions are registered on the engine's context after the engine exists, unlike the
    // class installs made before createEngine.
    registerUriFunctions(*engine->context);
  }
  // The engine is destroyed before the sink is detached, then TZ is put back or unset and tzset
  // rerun, so later tests see the process's own zone.
  void TearDown() override {
    engine.reset();
    setTraceSink(nullptr);
    if (hadZone_) {
      setenv("TZ", savedZone_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // Any evalSource result other than 1 counts as a failure and returns the context's message
  // behind "failed: "; otherwise the last value is turned into text under runProtected.
  std::string run(const char* source) {
    EngineContext& ctx = *engine->context;
    if (evalSource(*engine, source) != 1) return std::string("failed: ") + ctx.message;
    std::string out;
    runProtected(ctx, [&] { out = stringValueToAnsi(toStringValue(ctx, ctx.lastResult)); });
    return out;
  }

  std::unique_ptr<Engine> engine;
  MemoryTraceSink* trace = nullptr;

 private:
  std::string savedZone_;
  bool hadZone_ = false;
};

// Each row gets its own fixture, and so a new engine and zone setup, so no state carries from one
// case to the next.
TEST_P(CoreScript, GivesItsResult) {
  EXPECT_EQ(run(GetParam().source), GetParam().result) << GetParam().source;
}

// A comparison call is a nested run; collecting at the end of each would make sorting
// quadratic in the live heap.
TEST_F(CoreScript, NestedRunsLeaveCollectingToTheThreshold) {
  // Sorting 3000 numbers with a script comparison makes thousands of nested runs, yet fewer than
  // 20 collections may happen during the whole script.
  const std::uint32_t before = engine->context->heap.collectionCount;
  EXPECT_EQ(run("var a = new Array(); for (var i = 0; i < 3000; i++) a[i] = 3000 - i; "
                "function up(x, y) { return x - y; } a.sort(up); a[0] + ',' + a[2999]"),
            "1,3000");
  EXPECT_LT(engine->context->heap.collectionCount - before, 20u);
}

// Reaching the matchers' limit is traced as a compile error is, and stops an uncaught run.
TEST_F(CoreScript, MatcherLimitIsTracedAndStopsTheRun) {
  // The expected message wraps the matcher's error line in the engine's "Runtime error: " prefix;
  // r = 'after' never runs, and the trace holds exactly that one line.
  EXPECT_EQ(run("var r = 'before'; /^(\\l|aa)*!$/.exec('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!'); r = 'after'"),
            "failed: Runtime error: RegExp runtime error: pattern too complex to match");
  ASSERT_EQ(trace->lines.size(), 1u);
  EXPECT_EQ(trace->lines[0], "RegExp runtime error: pattern too complex to match");
}

// The fallback matcher's work counts against the step limit: a long match stops the run.
TEST_F(CoreScript, StepLimitStopsALongMatch) {
  // Seven doublings make a text of 10 * 128 = 1280 units, which is more than a budget of 400 steps
  // allows this nested-repetition pattern.
  engine->context->stepLimit = 400;
  EXPECT_EQ(run("var s = 'aaaaaaaaab'; for (var i = 0; i < 7; i++) s = s + s; "
                "/((a?){1,30}(b?){1,30}){1,30}z/.exec(s)"),
            "failed: Runtime error: step limit reached");
  engine->context->stepLimit = 0;
}

// An exec loop over one text draws on one budget whatever else the loop matches between its
// execs (another expression's test or search of each match, other strings): its work, measured
// by the step limit, stays that of the loop alone.
TEST_F(CoreScript, ExecLoopKeepsItsBudgetWhateverElseItMatches) {
  // Each filler pass adds 53 characters of USD lines until at least 1000, the cut keeps 1000, and
  // the EUR line adds 21, so a block is 1021 units with one EUR price; t holds 20 blocks, 20420
  // units, giving exactly 20 matches. The loop text is left open so a body can be appended before
  // its closing brace.
  const std::string loop =
      "var kb = ''; while (kb.length < 1000) kb += 'Blue Widget Large 12.50 USD\\nGreen Widget "
      "Small 9 USD\\n'; kb = kb.substring(0, 1000) + 'Red Widget 7.25 EUR;\\n'; var t = ''; "
      "for (var i = 0; i < 20; i++) t += kb; var other = /Widget/; var m, n = 0; "
      "var re = /([A-Za-z ]+)+ [0-9]+(\\.[0-9][0-9])? EUR;/g; "
      "while ((m = re.exec(t)) != null) { n++; ";
  // The step limit is set to 2^40 and counted down as the run works, so the steps spent are what
  // was taken off it; setting it back to 0 afterwards keeps the next measurement from starting at
  // a lower value.
  auto stepsOf = [&](const std::string& between) {
    const std::uint64_t meter = std::uint64_t{1} << 40;
    engine->context->stepLimit = meter;
    EXPECT_EQ(run((loop + between + " } n").c_str()), "20") << between;
    const std::uint64_t used = meter - engine->context->stepLimit;
    engine->context->stepLimit = 0;
    return used;
  };
  // The loop alone: of the order of the exact matcher's budget on the text (spent once), then
  // the fallback matcher's linear work.
  const std::uint64_t alone = stepsOf("");
  const std::u16string_view price = u"([A-Za-z ]+)+ [0-9]+(\\.[0-9][0-9])? EUR;";
  // The bound is three times the exact matcher's state budget for a 20 * 1021-unit text and this
  // pattern's length, converted to steps by dividing by kRegExpWorkPerStep.
  EXPECT_LE(alone, 3 * exactStateBudget(20 * 1021, price.size()) / kRegExpWorkPerStep);
  for (const char* between :
       {"other.test(m[0]);", "m[0].search(other);",
        "other.test(m[0]); /[0-9]+/.test(m[1]); m[0].match(/W/g); 'a b c'.split(/ /); "
        "other.exec('x Widget'); /E/.test(n + 'EUR');"}) {
    // Extra matching of other expressions and strings between execs may at most double the loop's
    // own cost.
    EXPECT_LE(stepsOf(between), 2 * alone) << between;
  }
}

// The row name becomes the last part of each test name, so names must be unique and valid
// identifiers.
std::string caseName(const ::testing::TestParamInfo<ScriptCase>& info) { return info.param.name; }

// slice(1, 10) of three elements gives length 9, end minus start, with holes after "2,3"; reversed
// bounds are swapped; a double start such as 1.0 is ignored. push(2, 3) then pop() gives 3 and
// shift() gives 1, summing to 4, leaving "2". Sorting moves holes to the end and keeps equal-keyed
// elements in order.
const ScriptCase kArrayCases[] = {
    {"LengthArgument", "new Array(3).length + new Array(3).join('-')", "3--"},
    {"LiteralWithOneInteger", "[3].length + ',' + [3][0]", "1,3"},
    {"TwoArguments", "new Array(1, 2).length", "2"},
    {"SliceBeyondTheEnd", "var a = [1, 2, 3].slice(1, 10); a.length + ':' + a.join('|')",
     "9:2|3|||||||"},
    {"SliceSwapped", "[1, 2, 3, 4].slice(3, 1).join()", "2,3"},
    {"SliceIgnoresDoubles", "[1, 2, 3].slice(1.0).join()", "1,2,3"},
    {"SpliceBeyondTheEnd", "var a = [1, 2]; a.splice(5, 0, 'x'); a.length + ':' + a[5]", "6:x"},
    {"SpliceToTheEnd", "var a = [1, 2, 3, 4]; var r = a.splice(1); r.join() + ';' + a.join()",
     "2,3,4;1"},
    {"SpliceInserts",
     "var a = [1, 2, 3]; var r = a.splice(1, 1, 'a', 'b'); r.join() + ';' + a.join()",
     "2;1,a,b,3"},
    {"ReverseGivesUndefined", "var a = [1, 2, 3]; typeof a.reverse() + a.join()",
     "undefined3,2,1"},
    {"UnshiftReversesItsArguments", "var a = ['c']; a.unshift('a', 'b') + ':' + a.join()",
     "3:b,a,c"},
    {"PushPopShift", "var a = [1]; a.push(2, 3); a.pop() + a.shift() + ':' + a.join()", "4:2"},
    {"SortDropsMissing",
     "var a = new Array(4); a[1] = 2; a[3] = 1; a.sort(); a.length + ':' + a.join()", "4:1,2,,"},
    {"SortPutsUndefinedLast", "var a = [undefined, 'b', 'a']; a.sort(); a.join()",
     "a,b,undefined"},
    {"SortByText", "var a = [10, 9, 1]; a.sort(); a.join()", "1,10,9"},
    {"SortWithComparison", "function up(x, y) { return x - y; } var a = [3, 1, 2]; a.sort(up); a.join()",
     "1,2,3"},
    {"SortIsStable",
     "function first(x, y) { return x.charCodeAt(0) - y.charCodeAt(0); } "
     "var a = ['b1', 'a1', 'b2', 'a2', 'b3']; a.sort(first); a.join()",
     "a1,a2,b1,b2,b3"},
    // The comparison empties the array and makes enough garbage for collections to run.
    {"ComparisonThatEmptiesTheArray",
     "var a = ['3', '1', '2']; var done = false; "
     "function empties(x, y) { if (!done) { done = true; a.length = 0; var t; "
     "for (var i = 0; i < 60000; i++) t = 'garbage ' + i; } return x - y; } "
     "a.sort(empties); var n = a.length; a.length = 3; n + ':' + a.join()",
     "0:1,2,3"},
    {"JoinOfNullAndMissing", "var a = [null, undefined]; a.length = 3; a.join()",
     "undefined,undefined,"},
    {"LengthWrites",
     "var a = [1, 2, 3]; a.length = 1; var s = a.join(); a.length = 5; a.length = '9'; "
     "s + ':' + a.length",
     "1:5"},
    {"HugeJoinIsRefused", "var a = [1]; a.length = 4000000000; a.join()",
     "failed: Runtime error: Out of memory"},
    {"ConcatOfArrays", "[1].concat([2, 3], 4).join()", "1,2,3,4"},
    // An index below 0 is no array index: delete leaves the array as it was.
    {"DeleteBelowZeroChangesNothing",
     "var a = [1, 2, 3]; delete a[-1]; var s = a.join() + ' ' + a.length; a.sort(); "
     "var b = [1, 2, 3]; delete b[1]; s + ' ' + a.join() + ' ' + a.length + ' ' + b.join() + ' ' + b.length",
     "1,2,3 3 1,2,3 3 1,3 2"},
};
INSTANTIATE_TEST_SUITE_P(Array, CoreScript, ::testing::ValuesIn(kArrayCases), caseName);

// An integer prints in a radix: -1 in base 2 has 64 digits, a 64-bit two's complement, while a
// double ignores the radix. Format widths are capped so a padded result is at most 255 characters.
// Doubles print with six significant digits, as 3.14159 and 1.41421 show, and
// Math.round(-Infinity) prints "-inf".
const ScriptCase kNumberMathCases[] = {
    {"RadixText", "(255).toString(16) + ',' + (-1).toString(2).length", "ff,64"},
    {"DoubleIgnoresRadix", "(255.5).toString(16)", "255.5"},
    {"Conversions", "Number('') + ',' + Number('x') + ',' + Number(true)", "0,NaN,1"},
    {"FormatTemplates",
     "(3).format('%05d') + ',' + (3.14159).format('%.2f') + ',' + (3).format('%s') + ',' + "
     "(3).format('%d %d') + ',' + (3).format('%f')",
     "00003,3.14,3,3,3"},
    {"FormatWidthsOfAnyLength",
     "(3).format('%1000d').length + ',' + (3).format('%300d').length + ',' + "
     "(3).format('%-1000d').charAt(0) + ',' + (3).format('%.1000d').charAt(254)",
     "255,255,3,0"},
    {"RemainderOfLargeQuotients",
     "(1e10 % 3.5) + ',' + (6e9 % 2.5) + ',' + (2e10 % 3) + ',' + (-1e10 % 3.5)", "0.5,0,2,-0.5"},
    {"MaxAndMin", "Math.max() + ',' + Math.max(1, NaN, 3) + ',' + Math.min(2, 7)", "NaN,NaN,2"},
    {"PowExactness", "Math.pow(2, 10) + ',' + Math.pow(2, 0.5) + ',' + Math.pow('2', 3)",
     "1024,1.41421,8"},
    {"Round", "Math.round(2.5) + ',' + Math.round(-2.5) + ',' + Math.round(-Infinity)",
     "3,-2,-inf"},
    {"Constants", "Math.PI + ',' + Number.MAX_VALUE", "3.14159,1.79769e+308"},
    {"MathIsNoConstructor", "typeof new Math()", "object"},
};
INSTANTIATE_TEST_SUITE_P(NumberMath, CoreScript, ::testing::ValuesIn(kNumberMathCases), caseName);

// A double index in charAt gives empty text and charCodeAt() reads index 0. With a text pattern
// "$&" stays literal, and match with a text gives an empty array. In 1 + 2 + 'a' + 1 + 2 the sum 3
// is made first, then the text grows to "3a12".
const ScriptCase kStringCases[] = {
    {"CharAccess", "'abc'.charAt(5) + '|' + 'abc'.charAt(1.0) + '|' + 'abc'.charCodeAt()",
     "||97"},
    {"IndexOf", "'abcabc'.indexOf('c', -1) + ',' + 'abcabc'.lastIndexOf('c')", "-1,5"},
    {"ReplaceWithText", "'abc'.replace('x', 'y') + ',' + 'abc'.replace('b', 5) + ',' + "
     "'abc'.replace('b', '$&')",
     "abc,,a$&c"},
    {"Slicing",
     "'abcdef'.substring(4, 2) + '|' + 'abcdef'.slice(4, 2) + '|' + 'abcdef'.slice(-2) + '|' + "
     "'abcdef'.substr(-2, 1)",
     "||ef|e"},
    {"Split", "'a,b,,c'.split(',').length + ',' + 'a,b,,c'.split(',', 1) + ',' + "
     "'abc'.split('').length + ',' + 'abc'.split().length",
     "4,a,3,1"},
    // The limit counts as an unsigned 32-bit number: -1 is no limit, 2^32 + 2 is 2.
    {"SplitLimitIsUnsigned",
     "'a,b,c'.split(',', -1).length + ',' + 'a1b2c'.split(/[0-9]/, -1).length + ',' + "
     "'a,b,c'.split(',', 4294967298).length + ',' + 'a,b,c'.split(',', 4294967296).length",
     "3,3,2,0"},
    // Any number goes through the same conversion: 2.5 is 2, an infinity or NaN is 0, the text
    // "3" is 3 (and "2x" 2, as texts convert to numbers), -1.0 and "-1" are no limit; undefined
    // is the default.
    {"SplitLimitOfAnyKind",
     "var s = 'a,b,c,d'; var r = []; "
     "var limits = [2.5, 1 / 0, -1 / 0, '3', -1.0, '-1', 0 / 0, null, true, undefined, '2x']; "
     "for (var i = 0; i < limits.length; i++) r[i] = s.split(',', limits[i]).length; "
     "r + ';' + 'a1b2c3d'.split(/[0-9]/, 2.5) + ';' + 'a1b2c3d'.split(/[0-9]/, '3')",
     "2,0,0,3,4,4,0,0,1,4,2;a,b;a,b,c"},
    {"FromCharCode", "String.fromCharCode(72, '105', 33.9)", "Hi!"},
    {"LengthAndCase", "'aBc'.length + 'aBc'.toUpperCase() + 'aBc'.toLowerCase()", "3ABCabc"},
    {"Wrappers", "'x'.bold() + 'x'.link('u')", "<B>x</B><A HREF=\"u\">x</A>"},
    {"MatchWithText", "'abc'.match('b').length", "0"},
    // Concatenations may share a growing text; a store into one of them changes no other.
    {"ConcatenationsStayApart",
     "var s = 'ab'; var t = s + 'cd'; var u = t + 'e'; var v = t + 'f'; var w = u + 'g'; "
     "t[0] = 88; w[1] = 89; s + ',' + t + ',' + u + ',' + v + ',' + w",
     "ab,Xbcd,abcde,abcdf,aYcdeg"},
    {"IntegersInConcatenation",
     "var m = -9223372036854775807; m = m - 1; var z = 0; "
     "'x' + m + ',' + (-5 + 'y') + ',' + ('' + z) + ',' + (7 + '') + (1 + 2 + 'a' + 1 + 2)",
     "x-9223372036854775808,-5y,0,73a12"},
    {"BuildingByConcatenation",
     "var s = ''; for (var i = 0; i < 3000; i++) s += i % 10; var t = s; s += 'x'; "
     "s.length + ':' + t.length + ':' + s.charAt(2999) + s.charAt(3000) + t.charAt(2999)",
     "3001:3000:9x9"},
};
INSTANTIATE_TEST_SUITE_P(String, CoreScript, ::testing::ValuesIn(kStringCases), caseName);

// toString writes flags in the order g, i, m. new RegExp(5) and new RegExp('') both get the source
// "^", and an unbalanced pattern gives null. In the POSIX groups case the overall match is longest
// first, then group 1 takes "ab". In the giving-up case the match starts at 1 and takes 60 letters
// plus the longer "!b", 62 units. In the store case, writing 120 over index 4 replaces the second
// "b", so the second exec fails and lastIndex goes back to 0.
const ScriptCase kRegExpCases[] = {
    {"LiteralText", "/a+b/mig.toString()", "/a+b/gim"},
    {"EmptyPatternMatchesAtStart", "new RegExp(5).exec('xyz').index", "0"},
    {"LeftmostLongest", "/a|ab/.exec('xabc')[0]", "ab"},
    {"GlobalExecLoop",
     "var r = /([a-z])([0-9])/g; var s = ''; var m; "
     "while ((m = r.exec('a1b2')) != null) s += m[0] + r.lastIndex + ';'; s + r.lastIndex",
     "a12;b24;0"},
    {"Statics", "/(x)(y)?/.exec('zxz'); RegExp.$1 + RegExp.lastParen + RegExp.leftContext + "
     "RegExp.rightContext + (RegExp.$2 === null)",
     "xxzztrue"},
    {"StaticsAfterAFailedMatch", "/(q)/.exec('y'); RegExp.$1 === null", "true"},
    {"MultilineOnTheClassIsNotAnswered", "typeof RegExp.multiline", "undefined"},
    {"MatchOfEmptyMatches", "'abc'.match(/x*/g).length", "4"},
    {"ReplaceOfEmptyMatches", "'abc'.replace(/x*/g, '-') + 'abc'.replace(/$/g, '-')", "abcabc"},
    {"ReplaceWithGroups", "'john smith'.replace(/([a-z]+) ([a-z]+)/, '$2, $1')", "smith, john"},
    {"SplitByExpression", "'a1b2c'.split(/[0-9]/) + ';' + 'a1b2c'.split(/[0-9]/, 2)", "a,b,c;a,b"},
    {"Search", "'abcabc'.search(/c/)", "2"},
    {"TestMovesLastIndex", "var r = /a/g; r.test('aa'); r.test('aa'); r.lastIndex", "2"},
    {"UnbalancedPattern", "new RegExp('(ab') === null", "true"},
    {"IgnoreCase", "/ABC/i.test('xabc')", "true"},
    {"EmptyPatternSource", "new RegExp('').source + new RegExp(5).source + new RegExp('').toString()",
     "^^/^/"},
    {"PosixGroups", "/(a|ab)(c|bcd)(d*)/.exec('abcd').join()", "abcd,ab,c,d"},
    // Patterns whose backtracking search the exact matcher gives up on still match.
    {"RepeatedAlternativesMatch", "/^(a|aa)*!$/.test('aaaaaaaaaaaaaaaaaaaa!')", "true"},
    {"ValidationOfASentence",
     "/^([a-z]+ ?)*$/.test('the quick brown fox jumps over the lazy dog and runs away again and "
     "again')",
     "true"},
    {"ReplaceWhereTheMatcherGivesUp",
     "'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!'.replace(/(a|aa)*!/, 'X')", "X"},
    {"GivingUpKeepsLeftmostLongest",
     "var m = /(a|aa)*(!|!b)/.exec('xaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!by'); "
     "m.index + ',' + m[0].length + ',' + m[2]",
     "1,62,!b"},
    {"GivingUpOnALongTextAnswers",
     "var s = 'aaaaaaaaab'; for (var i = 0; i < 10; i++) s = s + s; "
     "s.length + ',' + (/((a?){1,30}(b?){1,30}){1,30}z/.exec(s) === null)",
     "10240,true"},
    {"PriceOnALine",
     "var m = /([A-Za-z ]+)+ [0-9]+(\\.[0-9][0-9])? EUR;/.exec('Blue Widget Large 12.50 EUR;'); "
     "m.join('|') + '|' + m.index",
     "Blue Widget Large 12.50 EUR;|Blue Widget Large|.50|0"},
    {"PricesOfAListReplaced",
     "var s = 'Blue Widget 9 EUR;\\nGreen Widget Small 12.50 EUR;\\n'; "
     "for (var i = 0; i < 8; i++) s = s + s; "
     "var r = s.replace(/([A-Za-z ]+)+ [0-9]+(\\.[0-9][0-9])? EUR;/g, '$1'); r.length + r.substring(0, 31)",
     "7936Blue Widget\nGreen Widget Small\n"},
    // Where the exact matcher misses a match before a word's end, the match is answered.
    {"MatchBeforeAWordEnd", "/(a+){2}\\>/.exec('xaaaa').index + ',' + /(a+){2}\\>/.test('aaaa')",
     "1,true"},
    {"GivingUpWithoutAMatch", "/^(a|aa)*!$/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab!')",
     "false"},
    {"GivingUpKeepsTheDialect",
     "var t = 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\\nb.x'; "
     "[/^(a|aa)*\\n^b[.]./i.test(t), /^(a|aa)*.b/i.test(t), /^(a|aa)*.b/im.test(t), "
     "/^(a|aa)*$/i.test(t), /^(a|aa)*[\\n]b\\.\\x78/i.test(t)].join()",
     "true,true,false,true,true"},
    {"MatcherLimitIsARuntimeError",
     "var r; try { /^(\\l|aa)*!$/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!'); r = 'answered'; } "
     "catch (e) { r = e; } r",
     "Runtime error: RegExp runtime error: pattern too complex to match"},
    // A store into the matched text is seen by the next match of a loop.
    {"ExecLoopSeesAStoreIntoItsText",
     "var s = 'ab' + 'cab'; var r = /b/g; r.exec(s); s[4] = 120; "
     "r.exec(s) === null ? 'none:' + r.lastIndex : 'b at ' + r.lastIndex",
     "none:0"},
};
INSTANTIATE_TEST_SUITE_P(RegExp, CoreScript, ::testing::ValuesIn(kRegExpCases), caseName);

// With the zone one hour east, local midnight on 1 January 2004 is 23:00 UTC the day before:
// 1072915200000 - 3600000 = 1072911600000, and the offset reads -60 in both winter and summer. The
// constructor keeps year 99 while setYear(99) gives 1999. Setting February on 31 January 2004
// overflows the 29-day month to 2 March, printed "2-2". A text argument to a setter and a time of
// 9e15 are ignored; new Date(1e20) gives 0.
const ScriptCase kDateCases[] = {
    {"LocalMidnight", "new Date(2004, 0, 1).getTime()", "1072911600000"},
    {"FixedOffset",
     "new Date(2004, 0, 1).getTimezoneOffset() + ',' + new Date(2004, 6, 1).getTimezoneOffset()",
     "-60,-60"},
    {"TwoDigitYearStays", "new Date(99, 0).getFullYear()", "99"},
    {"SetYear", "var d = new Date(0); d.setYear(99); d.getFullYear() + ',' + d.getYear()",
     "1999,99"},
    {"AcrossTheYearEnd",
     "var d = new Date(2003, 11, 31, 23, 30); d.setMinutes(90); "
     "d.getFullYear() + '-' + d.getMonth() + '-' + d.getDate() + ' ' + d.getHours() + ':' + "
     "d.getMinutes()",
     "2004-0-1 0:30"},
    {"AcrossTheMonthEnd", "var d = new Date(2004, 0, 31); d.setMonth(1); d.getMonth() + '-' + d.getDate()",
     "2-2"},
    {"SetterIgnoresText", "var d = new Date(0); d.setMonth('5'); d.getTime()", "0"},
    {"SetTimeOutOfRange", "var d = new Date(5); d.setTime(9e15); d.getTime()", "5"},
    {"ParseGmt", "Date.parse('Mon, 25 Dec 1995 13:30:00 GMT')", "819898200000"},
    {"ParseLocal", "Date.parse('12/25/1995 1:30 pm')", "819894600000"},
    {"ParseMonthWords", "Date.parse('25 december 1995 GMT') == Date.parse('25 Dec 1995 GMT')",
     "true"},
    {"Utc", "Date.UTC(1995, 11, 25, 13, 30)", "819898200000"},
    {"GmtText", "new Date(0).toGMTString()", "Thu, 01 Jan 1970 00:00:00 GMT"},
    {"LocalText", "new Date(2004, 0, 1).toString()", "Thu Jan 01 00:00:00 GMT+100 2004"},
    {"YearZeroText",
     "var d = new Date(0); d.setFullYear(0); d.toString()",
     "Sat Jan 01 01:00:00 GMT+100 0001 B.C."},
    {"OutOfRange", "new Date(1e20).getTime()", "0"},
};
INSTANTIATE_TEST_SUITE_P(Date, CoreScript, ::testing::ValuesIn(kDateCases), caseName);

// parseInt reads "0x" as hex and a leading 0 as octal, so "010" is 8 and "09" stops at the 9,
// giving 0; in base 2 "123" stops at the 2, giving 1. "1e999" is not finite. unescape leaves a bad
// "%zz" alone. An overlong UTF-8 sequence and a lone low surrogate make the URI functions give
// undefined.
const ScriptCase kGlobalCases[] = {
    {"ParseInt",
     "parseInt('0x1A') + ',' + parseInt('010') + ',' + parseInt('09') + ',' + parseInt('12px') + "
     "',' + parseInt('px') + ',' + parseInt('123', 2) + ',' + parseInt('  -42')",
     "26,8,0,12,NaN,1,-42"},
    {"ParseFloatAndTests",
     "parseFloat(3) + ',' + isNaN(NaN) + ',' + isNaN('x') + ',' + isFinite('1e999') + ',' + "
     "isFinite(2)",
     "3,true,true,false,true"},
    {"EscapeRoundTrip",
     "var s = ' ' + String.fromCharCode(8364); escape(s) + ',' + (unescape(escape(s)) == s) + "
     "',' + unescape('%zz')",
     "%20%u20AC,true,%zz"},
    {"UriCoding",
     "encodeURIComponent(' ?') + ',' + encodeURI(' ?#') + ',' + decodeURI('%3B') + ',' + "
     "decodeURIComponent('%3B') + ',' + decodeURI('%E2%82%AC').charCodeAt(0)",
     "%20%3F,%20?#,%3B,;,8364"},
    {"InvalidUri",
     "typeof decodeURIComponent('%C0%AF') + ',' + "
     "typeof encodeURI(String.fromCharCode(56320))",
     "undefined,undefined"},
};
INSTANTIATE_TEST_SUITE_P(Globals, CoreScript, ::testing::ValuesIn(kGlobalCases), caseName);

// Faults that once crashed or lost data: class objects meeting arithmetic, radices beyond 36,
// re-entry without end, writes by position followed by names.
const ScriptCase kRobustnessCases[] = {
    {"ClassObjectsInArithmetic",
     "var r = [Boolean - 1, Number * 2, Object < 1, String - 0, isNaN(Boolean), "
     "Math.abs(Number), parseFloat(Boolean)]; r.join()",
     "NaN,NaN,undefined,NaN,true,NaN,NaN"},
    {"LargeRadix", "parseInt('1', 100) + ',' + parseInt('z!', 1000)", "1,35"},
    {"ArrayHoldingItselfInText",
     "var a = [1]; a[1] = a; var r; try { r = 'x' + a; } catch (e) { r = e; } r",
     "Runtime error: stack overflow"},
    {"SortInsideItsComparator",
     "var a = [3, 1, 2]; function again(x, y) { a.sort(again); return x - y; } "
     "var r; try { a.sort(again); r = 'sorted'; } catch (e) { r = e; } r",
     "Runtime error: stack overflow"},
    {"RunsAgainAfterAnOverflow",
     "var a = [1]; a[1] = a; try { 'x' + a; } catch (e) {} "
     "function up(x, y) { return x - y; } var b = [3, 1, 2]; b.sort(up); b.join()",
     "1,2,3"},
    // Only two integers keep an integer product or remainder; converted operands give doubles,
    // which ignore the radix.
    {"ConvertedOperandsMultiplyAsDoubles",
     "var a = '6', b = '7', t = true, n = null; "
     "[(a * b).toString(16), (b % '2').toString(16), (t * 11).toString(16), (n * 5).toString(16), "
     "(6 * 7).toString(16), (a - 1).toString(16)].join()",
     "42,1,11,0,2a,5"},
    {"NamedPropertiesKeepPositionWrites",
     "var o = {}; o[0] = 'x'; o[1] = 'y'; o.p = 1; var a = new Array(); a[2] = 'two'; "
     "a.n = 'N'; a.m = 'M'; o[0] + o[1] + o.p + a[2] + a.n + a.m",
     "xy1twoNM"},
};
// Object < 1 gives undefined. A radix of 100 reads "1" as 1, and a radix of 1000 reads "z" as 35
// and stops at "!". An array holding itself and a sort inside its own comparator end in a caught
// stack-overflow error, after which the engine still runs scripts. Text operands multiply into
// doubles, so 42 ignores radix 16, while the integer product 6 * 7 prints "2a".
INSTANTIATE_TEST_SUITE_P(Robustness, CoreScript, ::testing::ValuesIn(kRobustnessCases), caseName);

}  // namespace
}  // namespace script::testing
