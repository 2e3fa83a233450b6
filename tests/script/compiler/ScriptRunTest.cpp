// Scripts compiled and run end to end through the engine's front door.
#include <atomic>
#include <chrono>
#include <thread>

#include "GeneratorSupport.h"

namespace script::compiler::testing {
namespace {

// One table row: name becomes the test's suffix, source is the script handed to run, and result is
// the exact text run must return. That text is the script's last value, or "failed: " followed by
// the error text.
struct RunCase {
  const char* name;
  const char* source;
  const char* result;
};

// Parameterised form of the ScriptRun fixture. GoogleTest builds a fresh fixture for each row of
// kRunCases, so no row sees globals, trace text or ctx() settings left by another.
class ScriptResults : public ScriptRun, public ::testing::WithParamInterface<RunCase> {};

// The script is streamed into the failure message, so a mismatch shows which source failed and not
// only the two results.
TEST_P(ScriptResults, GiveTheirLastValue) {
  EXPECT_EQ(run(GetParam().source), GetParam().result) << GetParam().source;
}

// Worked values: WhileAndIf sums the even i below 10, 0+2+4+6+8 = 20. CompoundOperators gives 6*7
// = 42, then 40, then 10. ShiftsAndBits gives 1<<4 = 16, 16|3 = 19, 19^1 = 18. PrefixAndPostfix
// gives a = 1, then i = 2, then b = 3 with i = 3, so "133". MemberCompoundEvaluatesObjectTwice
// calls g twice, so n = 2 and p = 6. ForInOverStringWithTarget adds character codes, 97+98 = 195,
// matching CharacterCodes. The loops of 300, 3000 and 5000 rounds repeat each exit path often
// enough for any value left behind on each round to show.
const RunCase kRunCases[] = {
    {"Arithmetic", "1 + 2 * 3", "7"},
    {"Empty", "", "undefined"},
    {"LoopLeavesUndefined", "var i = 0; while (i < 3) i++;", "undefined"},
    {"WhileAndIf", "var s = 0; var i = 0; while (i < 10) { if (i % 2 == 0) s += i; i++; } s", "20"},
    {"DoWhileRunsOnce", "var n = 0; do { n++; } while (false); n", "1"},
    {"ForWithVarInFunction",
     "function f(n) { var t = 0; for (var i = 1; i <= n; i++) t += i; return t; } f(10)", "55"},
    {"ForWithoutCondition", "var k = 0; for (;;) { if (++k == 4) break; } k", "4"},
    {"Recursion", "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); } fib(15)",
     "610"},
    {"MissingParametersAreUndefined", "function f(a, b) { return typeof b; } f(1)",
     "undefined"},
    {"LogicalKeepsOperand", "var a = 0 || 'x'; var b = 1 && 2; a + b", "x2"},
    {"Conditional", "var x = 5; x > 3 ? 'big' : 'small'", "big"},
    {"CompoundOperators", "var x = 6; x *= 7; x -= 2; x /= 4; x", "10"},
    {"ShiftsAndBits", "(1 << 4 | 3) ^ 1", "18"},
    {"BitNot", "~5", "-6"},
    {"PrefixAndPostfix", "var i = 1; var a = i++; var b = ++i; '' + a + b + i", "133"},
    {"Comma", "var a = (1, 2, 3); a", "3"},
    {"TypeofAndVoid", "typeof 'a' + typeof void 0", "stringundefined"},
    {"ObjectLiteralAndMembers", "var o = {a: 1, b: {c: 2}}; o.a + o.b.c + o['a']", "4"},
    {"MemberCompoundEvaluatesObjectTwice",
     "var n = 0; var o = {p: 1}; function g() { n++; return o; } g().p += 5; '' + o.p + n", "62"},
    {"ElementPostfix", "var o = {}; o['k'] = 1; o['k']++; o['k']", "2"},
    {"ObjectLiteralEnumeratesEveryKey",
     "var s = 0; var o = {a: 1, b: 2}; for (var k in o) s += o[k]; s", "3"},
    {"ObjectLiteralFirstOfEqualKeysWins", "var o = {a: 1, a: 2}; o.a", "1"},
    {"ForInOverStringWithTarget", "var t = 0; var c; for (c in 'ab') t += c; t", "195"},
    {"SwitchFallsThrough",
     "function f(x) { var s = ''; switch (x) { case 1: s += 'a'; case 2: s += 'b'; break; "
     "default: s += 'd'; case 3: s += 'c'; } return s; } f(1) + ',' + f(2) + ',' + f(3) + ',' + "
     "f(9)",
     "ab,b,c,dc"},
    {"SwitchDefaultFirst",
     "function f(x) { switch (x) { default: return 'd'; case 1: return 'one'; } } f(1) + f(2)",
     "oned"},
    {"SwitchIsStrict", "var r = 'none'; switch ('1') { case 1: r = 'int'; break; case '1': r = 'str'; } r",
     "str"},
    {"BreakInSwitchInsideLoopLeavesOnlyTheSwitch",
     "var n = 0; for (var i = 0; i < 3; i++) { switch (i) { case 1: break; default: n += 10; } "
     "n++; } n",
     "23"},
    {"ContinueInSwitchGoesOnWithTheLoop",
     "var n = 0; for (var i = 0; i < 200; i++) { switch (i % 2) { case 0: continue; } n++; } n",
     "100"},
    {"LabelledContinueGoesOnWithTheOuterLoop",
     "var n = 0; outer: for (var i = 0; i < 3; i++) { for (var j = 0; j < 3; j++) { if (j == 1) "
     "continue outer; n++; } } n",
     "3"},
    {"LabelledBreak",
     "var n = 0; outer: while (true) { while (true) { n++; break outer; } } n", "1"},
    {"LabelledBreakLeavesForIn",
     "var n = 0; var o = {a: 1, b: 2, c: 3}; for (var r = 0; r < 300; r++) { out: for (var k in o) "
     "{ n++; break out; } } n",
     "300"},
    {"ContinueInCatchKeepsTheStack",
     "var n = 0; for (var i = 0; i < 3000; i++) { try { throw i; } catch (e) { n++; continue; } } n",
     "3000"},
    {"ContinueInFinallyKeepsTheStack",
     "var n = 0; for (var i = 0; i < 5000; i++) { try { if (i % 2) throw i; } catch (e) { n++; } "
     "finally { continue; } } n",
     "2500"},
    {"BreakInFinallyDropsTheThrownValue",
     "var r = 'none'; while (true) { try { throw 'lost'; } finally { r = 'left'; break; } } r",
     "left"},
    {"TryCatch", "var r; try { throw 'x'; } catch (e) { r = 'caught ' + e; } r", "caught x"},
    {"ConditionalCatch",
     "var r = ''; try { throw 1; } catch (e if e == 2) { r = 'a'; } catch (e) { r = 'b'; } r",
     "b"},
    {"FinallyAfterCatch",
     "var r = ''; try { throw 1; } catch (e) { r += 'c'; } finally { r += 'f'; } r", "cf"},
    {"ThrowInCatchRunsFinallyAndPropagates",
     "var r = ''; try { try { throw 1; } catch (e) { throw 'again'; } finally { r += 'f'; } } "
     "catch (e2) { r += e2; } r",
     "fagain"},
    {"UnmatchedConditionalCatchRethrows",
     "var r = ''; try { try { throw 5; } catch (e if e == 1) { r = 'no'; } } catch (e) { r = 'out' "
     "+ e; } r",
     "out5"},
    {"ThrowInConditionIsDropped",
     "var r = ''; try { throw 1; } catch (e if undefinedThing()) { r = 'a'; } catch (e) { r = 'b'; "
     "} r",
     "b"},
    {"ReturnInsideTwoTries",
     "function f() { try { try { return 'in'; } finally { } } catch (e) { } } f() + f()", "inin"},
    {"RuntimeErrorIsCaught",
     "var r; try { Object(null, 1); } catch (e) { r = e; } r",
     "Runtime error: Can't convert to object"},
    {"WithScopes",
     "var o = {a: 1}; var r; with (o) { r = a; a = 5; } '' + r + o.a", "15"},
    {"WithStoreOfUnknownNameGoesGlobal", "var o = {}; with (o) { zz = 3; } zz", "3"},
    {"BreakOutOfNestedWith",
     "var o = {a: 1}; var p = {b: 2}; var r = 0; while (true) { with (o) { with (p) { r = a + b; "
     "break; } } } r + (typeof a)",
     "3undefined"},
    {"Arguments",
     "function f() { return arguments.length + ':' + arguments[0] + arguments[2]; } f('a', 'b', "
     "'c')",
     "3:ac"},
    {"ArgumentsCallee", "function f() { return arguments.callee == f; } f()", "true"},
    {"NestedFunctionIsAPropertyOfItsEnclosingFunction",
     "function outer() { function inner() { return 'i'; } return 1; } outer(); outer.inner()",
     "i"},
    {"FunctionAssignedToAVariable", "var f; f = function (a) { return a * 2; }; f(21)", "42"},
    {"ConstructorFunction",
     "function P(x) { this.x = x; } var p = new P(7); p.x", "7"},
    {"BlockLocalsReuseSlots",
     "function f() { { var a = 1; } { var b = 2; } var c = 3; return c; } f()", "3"},
    {"DeleteProperty", "var o = {a: 1}; delete o.a; typeof o.a", "undefined"},
    {"DeleteOfAnExpressionGivesTrue", "delete 1", "true"},
    {"LiteralAssignmentTargetIsHarmless", "1 = 2", "2"},
    {"Strings", "'a' + 1 + 2.5", "a12.5"},
    {"CharacterCodes", "'ABC'[1]", "66"},
};

// The lambda names each instance after RunCase.name. GoogleTest accepts only letters, digits and
// underscores there, and every name in the table must be distinct.
INSTANTIATE_TEST_SUITE_P(Scripts, ScriptResults, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

// trace joins its arguments into one line ending in a newline, and traced() gives everything
// written during the run. The run's own result is still the script's last value, 'done'.
TEST_F(ScriptRun, TraceWritesLines) {
  EXPECT_EQ(run("for (var i = 0; i < 3; i++) trace('line ', i); 'done'"), "done");
  EXPECT_EQ(traced(), "line 0\nline 1\nline 2\n");
}

// Reading a property that does not exist is not an error: the read writes a warning line into the
// trace, and the script goes on to give 1.
TEST_F(ScriptRun, WarningsGoToTheTrace) {
  EXPECT_EQ(run("var o = {}; o.missing; 1"), "1");
  EXPECT_EQ(traced(), "Warning: using undefined property \"missing\"\n");
}

// An uncaught throw turns into "failed: " plus the thrown text. The second script is checked only
// by its prefix, via rfind at position 0, so only the "Runtime error: " start of the conversion
// message is fixed here.
TEST_F(ScriptRun, UncaughtThrowFailsWithItsText) {
  EXPECT_EQ(run("throw 'bad thing'"), "failed: bad thing");
  EXPECT_EQ(run("function f() { Object(undefined, 2); } f()").rfind("failed: Runtime error: ", 0), 0u);
}

TEST_F(ScriptRun, CompileErrorsFailTheRun) {
  EXPECT_EQ(run("x = ;"), "failed: error: line 1: syntax error: invalid expression\r\n");
  EXPECT_EQ(run("\nbreak;"), "failed: error: line 2: invalid break\r\n");
  EXPECT_EQ(run("while (1) { continue nowhere; }"),
            "failed: error: line 1: invalid continue\r\n");
}

// eval hands back a value that is not a string unchanged, gives undefined when called with no
// argument, and leaves its var declarations visible to the caller. A compile error inside eval, or
// evals of a file that cannot be read, gives undefined instead of failing the whole run.
TEST_F(ScriptRun, EvalRunsTextAndGivesItsValue) {
  EXPECT_EQ(run("eval('1 + 2') * 2"), "6");
  EXPECT_EQ(run("eval(5)"), "5");
  EXPECT_EQ(run("typeof eval()"), "undefined");
  EXPECT_EQ(run("eval('var g = 4'); g"), "4");
  EXPECT_EQ(run("eval('1 + 2'); typeof eval('x = ;')"), "undefined");
  EXPECT_EQ(run("eval('1 + 2'); typeof evals('/nonexistent/file.tps')"), "undefined");
}

// The source file goes into GoogleTest's temp directory. The EXPECTs do not abort, so the file is
// removed even when one fails; a failed fopen leaves nothing to remove. A global declared in the
// file, fromFile, is visible after evals returns 42.
TEST_F(ScriptRun, EvalsRunsASourceFile) {
  const std::string name = ::testing::TempDir() + "evals_test.tps";
  std::FILE* f = std::fopen(name.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("var fromFile = 'yes'; 40 + 2", f);
  std::fclose(f);
  EXPECT_EQ(run("evals('" + name + "') + fromFile"), "42yes");
  EXPECT_EQ(run("typeof evals(3)"), "undefined");
  std::remove(name.c_str());
}

// Unbounded script recursion must end in a runtime error the run reports, not in a crash of the
// host stack.
TEST_F(ScriptRun, DeepRecursionIsAStackOverflowError) {
  const std::string result = run("function f(n) { return f(n + 1); } f(0)");
  EXPECT_EQ(result, "failed: Runtime error: stack overflow");
}

// The overflow reached through eval can be caught by the script's own try. depth > 50 shows the
// recursion really went deep before it failed.
TEST_F(ScriptRun, RecursionThroughEvalEndsInAStackOverflowError) {
  EXPECT_EQ(run("var depth = 0; function f() { depth++; eval('f()'); } var r; "
                "try { f(); } catch (e) { r = e; } r + ':' + (depth > 50)"),
            "Runtime error: stack overflow:true");
  // The innermost new Function fails at the stack's end and gives null, which calls nothing.
  EXPECT_EQ(run("function g() { return new Function('return g()')(); } g()"), "undefined");
}

// The 200 literal arguments 0..199 must all arrive, so length is 200 and arguments[199] is 199.
// The second call passes the same list to a function that ignores it.
TEST_F(ScriptRun, ManyArgumentsAndElementsAreCollapsedInPieces) {
  std::string args;
  for (int i = 0; i < 200; ++i) args += (i > 0 ? "," : "") + std::to_string(i);
  EXPECT_EQ(run("function f() { return arguments.length + ':' + arguments[199]; } f(" + args +
                ")"),
            "200:199");
  EXPECT_EQ(run("var o = {}; function g() { return 1; } var r = g(" + args + "); r"), "1");
}

// The sum cycles +x (adds 1), -x*2+x (adds -1) and ",0", which restarts the comma expression at 0.
// The last ",0" is at i = 99998 and i = 99999 adds +x, giving 0+1 = 1. The 10000-branch else-if
// chain matches only its last test, k == 9999. Setting k = -1 afterwards cannot change r.
TEST_F(ScriptRun, FlatChainsHaveNoNestingLimit) {
  std::string sum = "var x = 1; 0";
  for (int i = 0; i < 100000; ++i) sum += i % 3 == 0 ? "+x" : (i % 3 == 1 ? "-x*2+x" : ",0");
  EXPECT_EQ(run(sum), "1");
  std::string logical = "var t = 0; t";
  for (int i = 0; i < 20000; ++i) logical += " || t";
  EXPECT_EQ(run(logical + " || 'last'"), "last");
  std::string branches = "var k = 9999; var r = 'none';\n";
  for (int i = 0; i < 10000; ++i) {
    branches += (i > 0 ? "else " : "") + std::string("if (k == ") + std::to_string(i) +
                ") r = 'b" + std::to_string(i) + "';\n";
  }
  EXPECT_EQ(run(branches + "else r = 'else'; r"), "b9999");
  EXPECT_EQ(run(branches + "else r = 'else'; k = -1; r"), "b9999");
}

// Unlike the flat chains above, 2000 real levels of parentheses, or 2000 nested if statements, are
// rejected by the compiler with "nesting too deep".
TEST_F(ScriptRun, RealNestingIsStillLimited) {
  std::string right = "1";
  for (int i = 0; i < 2000; ++i) right = "1+(" + right + ")";
  EXPECT_EQ(run(right), "failed: error: line 1: syntax error: nesting too deep\r\n");
  std::string blocks;
  for (int i = 0; i < 2000; ++i) blocks += "if (1) ";
  EXPECT_EQ(run(blocks + "1;"), "failed: error: line 1: syntax error: nesting too deep\r\n");
}

// Every label of a run of labels before a loop names the loop: continue with any of them goes
// on with the loop's next round (a for loop's update, a do-while's condition), never starts
// the loop again, and break with any of them leaves it. Each row runs with one, two and three
// labels, naming each of them, on locals (fused runs), on globals (instruction by instruction)
// and under a step limit (every instruction counted). The guard g ends a loop that would start
// again without end.
TEST_F(ScriptRun, EveryLabelBeforeALoopNamesTheLoop) {
  // Each result reads "out|i". i starts as '-', so rows that never assign i end in "|-". In the
  // first row, continue at i == 1 must run i++ and go on to i = 2, giving "02|3". Restarting at i
  // = 0 would loop until the guard g passes 50.
  struct Row {
    const char* loop;  // @L stands for the labels, @T for the label named
    const char* result;
  };
  // In the do-while row, the continue at i == 5 must go to the condition i < 5, which is false, so
  // out stops at "1234" and i stays 5. The last row labels a plain block: break leaves it after
  // 'a' only while i is still '-', then i = 9 runs.
  const Row rows[] = {
      {"@L for (i = 0; i < 3; i++) { if (++g > 50) break; if (i == 1) continue @T; out += i; }",
       "02|3"},
      {"i = 0; @L do { if (++g > 50) break; i++; if (i == 5) continue @T; out += i; } "
       "while (i < 5);",
       "1234|5"},
      {"i = 0; @L while (i < 4) { if (++g > 50) break; i++; if (i == 2) continue @T; out += i; }",
       "134|4"},
      {"@L for (k in o) { if (++g > 50) break; if (k == 'b') continue @T; out += k; }", "ac|-"},
      {"@L for (i = 0; i < 3; i++) { if (++g > 50) break; for (j = 0; j < 3; j++) { "
       "if (j == 1) continue @T; out += i + '' + j; } }",
       "001020|3"},
      {"@L for (k in o) { if (++g > 50) break; for (m in o) { if (m == 'b') continue @T; "
       "out += k + m; } }",
       "aabaca|-"},
      {"@L for (i = 0; i < 3; i++) { if (++g > 50) break; try { if (i == 1) continue @T; "
       "out += i; } catch (e) { } }",
       "02|3"},
      {"@L for (i = 0; i < 3; i++) { if (++g > 50) break; with (o) { if (i == 1) continue @T; "
       "out += i + a; } }",
       "13|3"},
      {"@L for (i = 0; i < 3; i++) { for (k in o) { out += i + k; break @T; } }", "0a|0"},
      {"@L { out += 'a'; if (i == '-') break @T; out += 'b'; } i = 9;", "a|9"},
  };
  // Entry count-1 holds count labels, L0 first. @T is replaced by one of the labels actually
  // present.
  const std::string labels[] = {"L0: ", "L0: L1: ", "L0: L1: L2: "};
  // fill replaces every occurrence of mark. Advancing at past the inserted text keeps the search
  // from rescanning what was just written.
  auto fill = [](std::string text, const std::string& mark, const std::string& with) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
      text.replace(at, mark.size(), with);
      at += with.size();
    }
    return text;
  };
  // Each row runs with 1, 2 and 3 labels, naming each label in turn: 6 variants, each run three
  // ways.
  for (const Row& row : rows) {
    for (std::size_t count = 1; count <= std::size(labels); ++count) {
      for (std::size_t named = 0; named < count; ++named) {
        // Example: count 2 and named 1 turn "@L" into "L0: L1: " and "@T" into "L1", so the
        // statement reads "continue L1".
        const std::string loop = fill(fill(row.loop, "@L", labels[count - 1]), "@T",
                                      "L" + std::to_string(named));
        // The row's variables are declared with var inside f, making them locals. The result is
        // returned from f.
        const std::string onLocals =
            "function f() { var out = '', g = 0, i = '-', j, k, m, o = {a: 1, b: 2, c: 3}; " +
            loop + " return out + '|' + i; } f()";
        // The same statements with no var, so every variable is a global and the result is the
        // script's last value.
        const std::string onGlobals =
            "out = ''; g = 0; i = '-'; o = {a: 1, b: 2, c: 3}; " + loop + " out + '|' + i";
        EXPECT_EQ(run(onLocals), row.result) << onLocals;
        EXPECT_EQ(run(onGlobals), row.result) << onGlobals;
        // A nonzero stepLimit makes the engine count each instruction. Setting it back to 0
        // restores the uncounted mode every other run here uses.
        ctx().stepLimit = 1000000;
        EXPECT_EQ(run(onLocals), row.result) << "counted: " << onLocals;
        ctx().stepLimit = 0;
      }
    }
  }
}

// 126 parameters named p0..p125 make the declaration itself fail to compile, before f is ever
// called.
TEST_F(ScriptRun, TooManyParametersIsACompileError) {
  std::string params;
  for (int i = 0; i < 126; ++i) params += (i > 0 ? ",p" : "p") + std::to_string(i);
  EXPECT_EQ(run("function f(" + params + ") {}"),
            "failed: error: line 1: too many formal parameters\r\n");
}

// Operators on locals, arguments and literals run as fused runs; on globals they run
// instruction by instruction. Both give the same values, for numbers (which the fused runs
// compute) and for everything else (for which they fall back to their instructions).
TEST_F(ScriptRun, FusedRunsGiveWhatTheirInstructionsGive) {
  // Nineteen binary operators, each tested on every ordered pair of the values put into v.
  const char* ops[] = {"+", "-", "*", "/", "%", "<", ">", "<=", ">=", "==", "!=", "===", "!==",
                       "&", "|", "^", "<<", ">>", ">>>"};
  // v is filled through put at keys 0..16, and n ends as 17. d writes its argument to the global
  // gd first, so each value is described by code that does not run on locals.
  std::string source =
      "var v = {}; var n = 0;\n"
      "function put(x) { v[n] = x; n++; }\n"
      "put(0); put(1); put(-7); put(3); put(2.5); put(-0.5); put(-0.0); put(1e10); "
      "put(9007199254740993); put(1 / 0); put(-6e9); put('6'); put('a'); put(true); put(null); "
      "put(undefined); put(0 / 0);\n"
      // Integers and doubles apart: an integer product of 2^64 wraps to 0.
      "function d(r) { gd = r; return typeof gd + ':' + gd + ':' + "
      "(typeof gd == 'number' ? gd * 4294967296 * 4294967296 : '') + ';'; }\n"
      "var out = '';\n";
  // For operator k, fk computes on locals, arguments and literals and gk computes the same
  // expressions on globals. The driver then compares their description strings.
  for (std::size_t k = 0; k < std::size(ops); ++k) {
    const std::string op = ops[k];
    const std::string f = "f" + std::to_string(k);
    const std::string g = "g" + std::to_string(k);
    // r1 uses locals, r2 arguments, r3 a local with a literal, and r4 and r5 feed the result into
    // another + on either side. The if uses the operator as a branch condition; the last term
    // pairs a local with the literal 2.5.
    source += "function " + f + "(x, y) { var a = x; var b = y; var c = 1.5; var r = 0; "
              "var r1 = a " + op + " b; var r2 = x " + op + " y; var r3 = a " + op + " 3; "
              "var r4 = c + (a " + op + " b); var r5 = (a " + op + " b) + c; "
              "if (a " + op + " b) r = 1; "
              "return d(r1) + d(r2) + d(r3) + d(r4) + d(r5) + d(a " + op + " 2.5) + r; }\n";
    // gk matches fk term for term on the globals ga, gb and gc. Its first two terms are the same
    // expression because r1 and r2 differ only in where the operands live.
    source += "function " + g + "() { var r = 0; if (ga " + op + " gb) r = 1; "
              "return d(ga " + op + " gb) + d(ga " + op + " gb) + d(ga " + op + " 3) + "
              "d(gc + (ga " + op + " gb)) + d((ga " + op + " gb) + gc) + d(ga " + op + " 2.5) + r; }\n";
    // 17 x 17 = 289 pairs for each of 19 operators. Each mismatch appends the operator, both
    // indexes and both strings to out, so an empty out means all agreed.
    source += "for (i = 0; i < n; i++) for (j = 0; j < n; j++) { ga = v[i]; gb = v[j]; gc = 1.5; "
              "fused = " + f + "(ga, gb); plain = " + g + "(); "
              "if (fused != plain) out += '" + op + " ' + i + ' ' + j + ': ' + fused + ' / ' + plain + '\\n'; }\n";
  }
  EXPECT_EQ(run(source + "out"), "");
}

// A loop's step and its condition run as one (i = i + k or i - k, then i compared): each
// comparison after each step gives what the instructions give, on the loop's edge values: an
// integer that wraps, a double that holds an integer, NaN, infinities, -0, strings, null and
// undefined in the loop variable, its bound or its step, the bound and step in locals, in an
// argument or literal, and a do-while loop whose step is followed by its condition at once.
TEST_F(ScriptRun, LoopStepsGiveWhatTheirInstructionsGive) {
  // 8 comparisons x 2 steps give 16 function pairs, numbered by k.
  const char* comparisons[] = {"<", ">", "<=", ">=", "==", "!=", "===", "!=="};
  const char* steps[] = {"+", "-"};
  // Sixteen values; the two near the 64-bit integer limits make a step of 1 cross the wrap.
  std::string source =
      "var v = {}; var n = 0;\n"
      "function put(x) { v[n] = x; n++; }\n"
      "put(0); put(1); put(-7); put(2.5); put(-0.0); put(4.5 - 2.5); put(9223372036854775806); "
      "put(-9223372036854775807); put(1 / 0); put(-1 / 0); put(0 / 0); put('6'); put('a'); "
      "put(null); put(undefined); put(true);\n"
      // The value with its type, and 1 / value, which tells -0 from 0.
      "function d(r) { gd = r; return typeof gd + ':' + gd + ':' + "
      "(typeof gd == 'number' ? 1 / gd : '') + ';'; }\n"
      "var out = '';\n";
  // k numbers each fk/gk pair so every comparison and step combination gets its own names.
  int k = 0;
  for (const std::string cmp : comparisons) {
    for (const std::string op : steps) {
      const std::string f = "f" + std::to_string(k);
      const std::string g = "g" + std::to_string(k);
      ++k;
      // Four rounds at most; the loop variable's last value and the rounds it made.
      const std::string body = "{ s += d(i); if (++m == 4) break; } s += d(i) + m + '|'; m = 0; ";
      // Identical to body but on the global gi, which the g functions use as their loop variable.
      const std::string plain =
          "{ s += d(gi); if (++m == 4) break; } s += d(gi) + m + '|'; m = 0; ";
      // Five loops cover the bound and step in locals, the bound as an argument with literal step
      // 1, both literals (2.5 and 0.5), a string step '1' that makes + concatenate, and a do-while
      // whose condition follows its step at once.
      source += "function " + f + "(start, end, step) { var s = ''; var m = 0; var e = end; "
                "var k = step; var i; "
                "for (i = start; i " + cmp + " e; i = i " + op + " k) " + body +
                "for (i = start; i " + cmp + " end; i = i " + op + " 1) " + body +
                "for (i = start; i " + cmp + " 2.5; i = i " + op + " 0.5) " + body +
                "for (i = start; i " + cmp + " e; i = i " + op + " '1') " + body +
                "i = start; do { s += d(i); if (++m == 4) break; i = i " + op + " k; } while (i " +
                cmp + " e); s += d(i) + m; return s; }\n";
      // The same five loops with gi, ge and gk as globals. The second loop still reads the
      // parameter end, as in fk.
      source += "function " + g + "(start, end, step) { var s = ''; var m = 0; ge = end; "
                "gk = step; "
                "for (gi = start; gi " + cmp + " ge; gi = gi " + op + " gk) " + plain +
                "for (gi = start; gi " + cmp + " end; gi = gi " + op + " 1) " + plain +
                "for (gi = start; gi " + cmp + " 2.5; gi = gi " + op + " 0.5) " + plain +
                "for (gi = start; gi " + cmp + " ge; gi = gi " + op + " '1') " + plain +
                "gi = start; do { s += d(gi); if (++m == 4) break; gi = gi " + op + " gk; } "
                "while (gi " + cmp + " ge); s += d(gi) + m; return s; }\n";
      // a takes all 16 starts, b every third value (6) and c every second value (8): 768 calls for
      // each of the 16 pairs, with mismatches collected in out.
      source += "for (a = 0; a < n; a++) for (b = 0; b < n; b += 3) for (c = 0; c < n; c += 2) { "
                "fused = " + f + "(v[a], v[b], v[c]); plain = " + g + "(v[a], v[b], v[c]); "
                "if (fused != plain) out += '" + cmp + op + " ' + a + ' ' + b + ' ' + c + ': ' + "
                "fused + ' / ' + plain + '\\n'; }\n";
    }
  }
  EXPECT_EQ(run(source + "out"), "");
  // The edge values do what they should: an integer step wraps, -0 stays -0, a string joins.
  EXPECT_EQ(run("function f() { var s = ''; var i; for (i = 9223372036854775806; "
                "i != -9223372036854775807; i = i + 1) s += i + ','; return s + i; } f()"),
            "9223372036854775806,9223372036854775807,-9223372036854775808,-9223372036854775807");
  // -0 - 0 stays -0, so the loop runs until the third round's break, and 1 / i is -inf rather than
  // inf.
  EXPECT_EQ(run("function f() { var n = 0; var i; for (i = -0.0; i <= 0; i = i - 0.0) "
                "if (++n == 3) break; return 1 / i; } f()"),
            "-inf");
  // '1' + 1 concatenates to '11', then '111', then '1111'. Only '1111' compares as not below 200,
  // so the loop ends and returns that string.
  EXPECT_EQ(run("function f() { var i; for (i = '1'; i < 200; i = i + 1) {} return i; } f()"),
            "1111");
}

// The step limit counts every instruction, also those a fused run executes at once: the same
// loop reaches as many rounds on locals (fused runs) as on globals (instructions one by one),
// whether the runs compute numbers or fall back to their instructions for a string, and
// whatever the loop's shape (a loop's step and its condition count as their instructions).
TEST_F(ScriptRun, StepLimitCountsEveryInstructionOfAFusedRun) {
  // Each loop on locals (s, t, i) and on globals (gs, gt, gi).
  const std::pair<std::string, std::string> loops[] = {
      {"for (var i = 0; i < 1000000000; i = i + 1) { s = s + i * 2; t = t - i; rounds = i; }",
       "for (gi = 0; gi < 1000000000; gi = gi + 1) "
       "{ gs = gs + gi * 2; gt = gt - gi; rounds = gi; }"},
      {"for (var i = 1000000000; i > 0; i = i - 1) { s = s + i * 2; t = t - i; rounds = i; }",
       "for (gi = 1000000000; gi > 0; gi = gi - 1) "
       "{ gs = gs + gi * 2; gt = gt - gi; rounds = gi; }"},
      {"var i = 0; do { s = s + i * 2; t = t - i; rounds = i; i = i + 1; } "
       "while (i != 1000000000);",
       "gi = 0; do { gs = gs + gi * 2; gt = gt - gi; rounds = gi; gi = gi + 1; } "
       "while (gi != 1000000000);"},
  };
  // Each shape runs first with s starting at 0, where the body computes numbers, and then at '',
  // where s = s + i * 2 joins strings.
  for (const auto& [onLocals, onGlobals] : loops) {
    for (const std::string first : {"0", "''"}) {
      const std::string sources[2] = {
          "function f() { var s = " + first + "; var t = 0; " + onLocals + " } f()",
          "function f() { gs = " + first + "; gt = 0; " + onGlobals + " } f()"};
      // rounds[0] is the last i reached on locals and rounds[1] the last gi reached on globals,
      // both read from the global rounds after the run stops.
      std::int64_t rounds[2] = {};
      for (int k = 0; k < 2; ++k) {
        // 30000 steps stop every shape long before its billion rounds, so the run must fail with
        // the step-limit error.
        ctx().stepLimit = 30000;
        EXPECT_EQ(run(sources[k]), "failed: Runtime error: step limit reached") << sources[k];
        ctx().stepLimit = 0;
        const ScriptValue reached = global("rounds");
        // rounds must hold an integer. A stop before the first round's assignment would leave it
        // unset, and the test would end here.
        ASSERT_EQ(reached.tag, kTagInteger) << sources[k];
        rounds[k] = reached.integer;
      }
      // Stopped mid-loop, past its first thousand rounds.
      const std::int64_t made = onLocals.find("i - 1") != std::string::npos ? 1000000000 - rounds[0]
                                                                             : rounds[0];
      EXPECT_GT(made, 1000) << sources[0];
      // Locals and globals must stop within 2 rounds of each other. A fused run counting fewer
      // steps than its instructions would let the locals go much further.
      EXPECT_NEAR(static_cast<double>(rounds[0]), static_cast<double>(rounds[1]), 2.0)
          << sources[0];
    }
  }
}

// A run asked to stop fails at its next round of whatever loop it is in, or its next call,
// however the loop is written and whatever catches the failure.
TEST_F(ScriptRun, AStopRequestEndsEveryKindOfLoop) {
  // Fourteen shapes: plain, fused and string loops, for-in, mutual recursion with no loop, trace
  // in the body, and loops whose continue comes from catch or finally. Catches that would swallow
  // a thrown error are also included.
  const char* loops[] = {
      "while (true) {}",
      "for (;;) {}",
      "do {} while (true);",
      "var n = 0; while (n >= 0) n++;",
      "function f() { for (var i = 0; i >= 0; i = i + 1) {} } f()",
      "function f() { var i = 0; do { i = i + 2; } while (i > 0); } f()",
      "function f() { var s = ''; for (var i = 0; i >= 0; i = i + 1) s = 'x'; } f()",
      "var o = {a: 1, b: 2}; while (true) for (var k in o) {}",
      "function f() { return g(); } function g() { return f(); } f()",
      "while (true) trace('round');",
      "while (true) { try { while (true) {} } catch (e) {} }",
      "for (;;) { try { throw 1; } catch (e) { continue; } }",
      "for (;;) { try {} finally { continue; } }",
      "function f() { try { for (;;) {} } catch (e) { f(); } } f()",
  };
  // stop is already true before each run, so every loop must fail at its first check, whether
  // steps are counted or not.
  std::atomic<bool> stop{true};
  ctx().stopRequest = &stop;
  for (const char* loop : loops) {
    EXPECT_EQ(run(loop), "failed: Runtime error: script stopped") << loop;
    ctx().stepLimit = 100000000;
    EXPECT_EQ(run(loop), "failed: Runtime error: script stopped") << loop << " (counting steps)";
    ctx().stepLimit = 0;
  }
  // Without the request nothing changes, and the engine runs on.
  stop = false;
  EXPECT_EQ(run("var t = 0; for (var i = 0; i < 10; i++) t += i; t"), "45");
  // stop lives on this test's stack, so ctx() must not keep pointing at it after the test ends.
  ctx().stopRequest = nullptr;
}

// Asked from another thread while the loop runs.
TEST_F(ScriptRun, AStopAskedFromAnotherThreadEndsARunningLoop) {
  // The request starts false, so the loop is already running when the other thread sets it 50 ms
  // later. The loop's i >= 0 condition does not end it in any short time.
  std::atomic<bool> stop{false};
  ctx().stopRequest = &stop;
  std::thread asking([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
  });
  EXPECT_EQ(run("function f() { for (var i = 0; i >= 0; i = i + 1) {} } f()"),
            "failed: Runtime error: script stopped");
  // join makes sure the thread has written stop before it is reset. Otherwise a late write could
  // stop the following run.
  asking.join();
  stop = false;
  // After a stop, the same engine still runs scripts once the flag is false again.
  EXPECT_EQ(run("function f() { return 6 * 7; } f()"), "42");
  ctx().stopRequest = nullptr;
}

}  // namespace
}  // namespace script::compiler::testing

namespace script::compiler::testing {
namespace {

// Enumeration makes a string of each name: a loop that only enumerates and reads lets the
// collector in all the same, and its heap stays small.
TEST_F(ScriptRun, EnumeratingLoopsCollect) {
  // 200 properties hold 0..199, summing to 19900, and 1000 enumeration rounds give 19900000.
  EXPECT_EQ(run("var o = {}; for (var i = 0; i < 200; i++) o['p' + i] = i; var t = 0; "
                "for (var r = 0; r < 1000; r++) for (var k in o) t += o[k]; t"),
            "19900000");
  // The heap's arenas must stay under 8 MiB (8 << 20 bytes) after 200000 enumerated names.
  EXPECT_LT(ctx().heap.totalArenaBytes, std::size_t{8} << 20);
}

// A function's "arguments" object is built at once unless a step limit counts its
// instructions: both ways give the same object, names, order, positions and warnings.
TEST_F(ScriptRun, ArgumentsBuiltAtOnceAreThoseItsInstructionsBuild) {
  // Forty arguments 0, 3, ..., 117, appended to the case that ends in "m(".
  std::string many;
  for (int i = 0; i < 40; ++i) many += (i > 0 ? ", " : "") + std::to_string(i * 3);
  // describe prints length, then every enumerable key with its value (callee as its type), then
  // reads indexes 0 through length+2, three past the end.
  const std::string describe =
      "function describe(a) { var s = a.length + '|'; "
      "for (var k in a) s += k + '=' + (k == 'callee' ? typeof a[k] : a[k]) + ','; s += '|'; "
      "for (var i = 0; i < a.length + 3; i++) s += a[i] + ';'; return s; } ";
  // The cases cover zero arguments, fewer arguments than parameters, deleted and added members,
  // deleting length itself, forty arguments, a function expression, and a global Object replaced
  // during the call.
  const char* cases[] = {
      "function f() { return describe(arguments); } f('a', 2, null)",
      "function f() { return describe(arguments); } f()",
      "function g(p, q, r) { return describe(arguments) + (arguments.callee == g) + q; } g(1)",
      "function h() { delete arguments[1]; arguments.z = 9; arguments[7] = 'p'; "
      "delete arguments.length; arguments.w = 1; arguments['2'] = 'two'; return describe(arguments); "
      "} h(1, 2, 3, 4)",
      "function m() { delete arguments[5]; arguments.q = 1; return describe(arguments); } m(",
      "var k = function () { return describe(arguments) + (arguments.callee == k); }; k(5, 6)",
      "var saved = Object; Object = Array; function o() { return typeof arguments + "
      "arguments.length; } var r = o(1, 2); Object = saved; r",
  };
  for (std::string source : cases) {
    if (source.back() == '(') source += many + ")";
    std::string results[2];
    std::string warnings[2];
    // Round 0 builds arguments through counted instructions and round 1 builds it at once. The
    // undefined-global warning flag is on in both, so their trace text can be compared too.
    for (int k = 0; k < 2; ++k) {
      ctx().flags |= kFlagWarnUndefinedGlobal;
      ctx().stepLimit = k == 0 ? 10000000 : 0;
      results[k] = run(describe + source);
      warnings[k] = traced();
      ctx().stepLimit = 0;
      ctx().flags &= ~kFlagWarnUndefinedGlobal;
    }
    EXPECT_EQ(results[1], results[0]) << source;
    EXPECT_EQ(warnings[1], warnings[0]) << source;
  }
  // A fixed expected string pins the exact enumeration order and what each of the five index reads
  // gives. The two build paths above could otherwise agree with each other on the same wrong
  // value.
  EXPECT_EQ(run(describe + "function f() { return describe(arguments); } f('a', 2)"),
            "2|callee=function,length=2,0=a,1=2,|a;2;2;[object Function];undefined;");
}

}  // namespace
}  // namespace script::compiler::testing
