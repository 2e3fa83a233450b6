// The interpreter run through hand-assembled images: results, operators, frames and
// arguments, try blocks, with-scopes, properties and elements, and the warning texts.
#include <cmath>
#include <cstdint>
#include <limits>

#include "EngineTestSupport.h"
#include "script/ClassRecords.h"
#include "script/Interpreter.h"

namespace script::testing {
namespace {

using Interpreter = EngineTest;

// Without a .main entry nothing runs, and the run still reports success with an undefined result.
TEST_F(Interpreter, EmptyFunctionTableRunsNothingAndSucceeds) {
  ImageAssembler a;
  EXPECT_EQ(run(a), 1);
  EXPECT_EQ(ctx().lastResult.tag, kTagUndefined);
}

TEST_F(Interpreter, OnePlusTwoLeavesThree) {
  ImageAssembler a;
  a.function(".main");
  a.op(kOpPush1).op(kOpPush2).op(kOpAdd);
  ASSERT_EQ(run(a), 1) << ctx().message;
  EXPECT_EQ(ctx().lastResult.tag, kTagInteger);
  EXPECT_EQ(ctx().lastResult.integer, 3);
}

// tag selects the check: expectedInteger for integer and boolean results, expected for doubles,
// while NaN results are checked by tag alone.
struct OperatorCase {
  const char* name;
  ScriptValue left;
  ScriptValue right;
  std::uint8_t opcode;
  std::uint32_t tag;
  double expected;  // integers compare exactly through int64 below
  std::int64_t expectedInteger;
};

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST_F(Interpreter, OperatorEdgeCases) {
  const ScriptValue i7 = ScriptValue::fromInteger(7);
  // Shift counts keep only their low 8 bits, so 257 acts as 1 and 1 << 1 gives 2, while counts
  // from 64 to 255 shift every bit out: 0 for <<, the sign for >>, so -8 >> 70 is -1. Integer
  // overflow wraps, so max + 1 is min and min * -1 stays min.
  const OperatorCase cases[] = {
      {"7 / 2", i7, ScriptValue::fromInteger(2), kOpDiv, kTagDouble, 3.5, 0},
      {"7 % 2", i7, ScriptValue::fromInteger(2), kOpMod, kTagInteger, 0, 1},
      {"-7 % 2", ScriptValue::fromInteger(-7), ScriptValue::fromInteger(2), kOpMod, kTagInteger, 0, -1},
      {"7 % 0", i7, ScriptValue::fromInteger(0), kOpMod, kTagNaN, 0, 0},
      {"2 * 0.5", ScriptValue::fromInteger(2), ScriptValue::fromDouble(0.5), kOpMul, kTagDouble, 1.0, 0},
      {"1 + 1.5", ScriptValue::fromInteger(1), ScriptValue::fromDouble(1.5), kOpAdd, kTagDouble, 2.5, 0},
      {"max + 1", ScriptValue::fromInteger(kMax), ScriptValue::fromInteger(1), kOpAdd, kTagInteger, 0, kMin},
      {"min - 1", ScriptValue::fromInteger(kMin), ScriptValue::fromInteger(1), kOpSub, kTagInteger, 0, kMax},
      {"min * -1", ScriptValue::fromInteger(kMin), ScriptValue::fromInteger(-1), kOpMul, kTagInteger, 0, kMin},
      {"min % -1", ScriptValue::fromInteger(kMin), ScriptValue::fromInteger(-1), kOpMod, kTagInteger, 0, 0},
      {"1 << 64", ScriptValue::fromInteger(1), ScriptValue::fromInteger(64), kOpShl, kTagInteger, 0, 0},
      {"1 << 65 + 256", ScriptValue::fromInteger(1), ScriptValue::fromInteger(257), kOpShl, kTagInteger, 0, 2},
      {"-8 >> 70", ScriptValue::fromInteger(-8), ScriptValue::fromInteger(70), kOpShr, kTagInteger, 0, -1},
      {"-1 >>> 60", ScriptValue::fromInteger(-1), ScriptValue::fromInteger(60), kOpUshr, kTagInteger, 0, 15},
      {"-1 >>> 0", ScriptValue::fromInteger(-1), ScriptValue::fromInteger(0), kOpUshr, kTagInteger, 0, -1},
      {"inf / inf", ScriptValue::fromDouble(INFINITY), ScriptValue::fromDouble(INFINITY), kOpDiv, kTagNaN, 0, 0},
      {"1 / 0", ScriptValue::fromInteger(1), ScriptValue::fromInteger(0), kOpDiv, kTagDouble, INFINITY, 0},
      {"0 / 0", ScriptValue::fromInteger(0), ScriptValue::fromInteger(0), kOpDiv, kTagNaN, 0, 0},
      {"0 * inf", ScriptValue::fromInteger(0), ScriptValue::fromDouble(INFINITY), kOpMul, kTagNaN, 0, 0},
      {"5.5 % inf", ScriptValue::fromDouble(5.5), ScriptValue::fromDouble(INFINITY), kOpMod, kTagDouble, 5.5, 0},
      {"7.5 % 2", ScriptValue::fromDouble(7.5), ScriptValue::fromInteger(2), kOpMod, kTagDouble, 1.5, 0},
      {"6 & 3", ScriptValue::fromInteger(6), ScriptValue::fromInteger(3), kOpBitAnd, kTagInteger, 0, 2},
      {"6.9 | 1", ScriptValue::fromDouble(6.9), ScriptValue::fromInteger(1), kOpBitOr, kTagInteger, 0, 7},
      {"3 < 4", ScriptValue::fromInteger(3), ScriptValue::fromInteger(4), kOpLess, kTagBoolean, 0, 1},
      {"1 == 1.0", ScriptValue::fromInteger(1), ScriptValue::fromDouble(1.0), kOpEqual, kTagBoolean, 0, 1},
  };
  for (const OperatorCase& c : cases) {
    ImageAssembler a;
    // Constants go in before function(".main") because they touch only the constant buffer; left
    // gets index 0 and right index 1.
    const std::uint32_t left =
        c.left.tag == kTagInteger ? a.integerConstant(c.left.integer) : a.doubleConstant(c.left.number);
    const std::uint32_t right = c.right.tag == kTagInteger ? a.integerConstant(c.right.integer)
                                                           : a.doubleConstant(c.right.number);
    a.function(".main");
    a.pushConst(left).pushConst(right).op(c.opcode);
    ASSERT_EQ(run(a), 1) << c.name << ": " << ctx().message;
    const ScriptValue r = ctx().lastResult;
    ASSERT_EQ(r.tag, c.tag) << c.name;
    if (c.tag == kTagInteger) { EXPECT_EQ(r.integer, c.expectedInteger) << c.name; }
    // A boolean result carries its value in word, 1 for true.
    if (c.tag == kTagBoolean) { EXPECT_EQ(r.word, static_cast<std::uint32_t>(c.expectedInteger)) << c.name; }
    if (c.tag == kTagDouble) { EXPECT_EQ(r.number, c.expected) << c.name; }
  }
}

TEST_F(Interpreter, NegateWrapsAndStringPlusNumberConcatenates) {
  ImageAssembler a;
  const std::uint32_t min = a.integerConstant(kMin);
  const std::uint32_t text = a.stringConstant(u"a");
  a.function(".main");
  // Negating the minimum wraps back to itself; the string plus 1 then concatenates to "a1".
  a.pushConst(min).op(kOpNegate).opN(kOpStoreGlobal, "n");
  a.pushConst(text).op(kOpPush1).op(kOpAdd);
  ASSERT_EQ(run(a), 1) << ctx().message;
  EXPECT_EQ(global("n").integer, kMin);
  EXPECT_EQ(text_of(ctx().lastResult), "a1");
}

// function f(a, b) { g = arguments count; return b }  with zero arguments.
TEST_F(Interpreter, MissingParametersReadUndefinedAndCallerStackIsRestored) {
  ImageAssembler a;
  a.function("f");
  // Slot 1 is the argument count; after the padding instructions it still reads 0, and slots 2 and
  // 3, with no arguments passed, read undefined.
  a.opB(kOpLoadArg, 1).op(kOpAddTwo).opB(kOpPadArguments, 4);
  a.opB(kOpLoadArg, 1).opN(kOpStoreGlobal, "count");
  a.opB(kOpLoadArg, 2).opN(kOpStoreGlobal, "first");
  a.opB(kOpLoadArg, 3).op(kOpReturn);
  a.function(".main");
  a.pushConst(a.integerConstant(77));
  // 77 is pushed before the count and callee; after kOpCollapse 2 the call's result is on top, and
  // storing it uncovers 77.
  a.op(kOpPush0).opN(kOpLoadGlobal, "f").op(kOpCall).opB(kOpCollapse, 2);
  a.opN(kOpStoreGlobal, "result");
  ASSERT_EQ(run(a), 1) << ctx().message;
  EXPECT_EQ(global("count").integer, 0);
  EXPECT_EQ(global("first").tag, kTagUndefined);
  EXPECT_EQ(global("result").tag, kTagUndefined);
  EXPECT_EQ(ctx().lastResult.integer, 77);  // the value below the call is on top again
}

// The outermost frame's argument slots: its count, the function, then past the stack's end. A
// fused run (argument + 1, argument < 1) reads each as its plain instructions do (here kept
// apart by a nop between them), undefined past the end.
TEST_F(Interpreter, FusedRunsReadArgumentSlotsAsTheirInstructionsDo) {
  // 127 is the largest value an int8 operand holds.
  for (const std::int8_t k : {1, 2, 3, 4, 60, 127}) {
    ImageAssembler a;
    a.function(".main");
    a.opB(kOpLoadArg, k).op(kOpPush1).op(kOpAdd).opN(kOpStoreGlobal, "fusedSum");
    a.opB(kOpLoadArg, k).op(kOpNop).op(kOpPush1).op(kOpAdd).opN(kOpStoreGlobal, "plainSum");
    a.opB(kOpLoadArg, k).op(kOpPush1).op(kOpLess).opN(kOpStoreGlobal, "fusedLess");
    a.opB(kOpLoadArg, k).op(kOpNop).op(kOpPush1).op(kOpLess).opN(kOpStoreGlobal, "plainLess");
    ASSERT_EQ(run(a), 1) << ctx().message;
    for (const auto& [fused, plain] : {std::pair{"fusedSum", "plainSum"}, {"fusedLess", "plainLess"}}) {
      EXPECT_EQ(global(fused).tag, global(plain).tag) << int{k} << fused;
      EXPECT_EQ(global(fused).integer, global(plain).integer) << int{k} << fused;
    }
  }
  // After the loop the globals hold the k = 127 run, where the slot reads undefined.
  EXPECT_EQ(global("fusedSum").tag, kTagNaN) << "undefined + 1";
}

// Array literals construct Array with their element count negated; a class constructor takes
// such a count, a script function does not.
TEST_F(Interpreter, NegatedCountsReachClassConstructorsOnly) {
  ImageAssembler a;
  a.function(".main");
  // Push2 is the one element and the negated Push1 is its count, -1; kOpSwap and kOpCollapse 3
  // then leave the constructed object on top.
  a.op(kOpPush2).op(kOpPush1).op(kOpNegate).opN(kOpLoadGlobal, "Array").op(kOpConstruct);
  a.op(kOpSwap).opB(kOpCollapse, 3);
  ASSERT_EQ(run(a), 1) << ctx().message;
  EXPECT_EQ(ctx().lastResult.tag, kTagHostObject);

  ImageAssembler b;
  b.function("f");
  b.op(kOpPushUndefined).op(kOpReturn);
  b.function(".main");
  b.op(kOpPush2).op(kOpPush1).op(kOpNegate).opN(kOpLoadGlobal, "f").op(kOpConstruct);
  // The same -1 count given to a script function ends in underflow instead.
  EXPECT_EQ(run(b), 0);
  EXPECT_STREQ(ctx().message, "Runtime error: stack underflow");
}

TEST_F(Interpreter, ReturnFromTheOutermostFrameEndsTheRun) {
  ImageAssembler a;
  a.function(".main");
  // The final kOpPush1 never runs, so 3 remains the result.
  a.op(kOpPush3).op(kOpReturn).op(kOpPush1);
  ASSERT_EQ(run(a), 1);
  EXPECT_EQ(ctx().lastResult.integer, 3);
}

TEST_F(Interpreter, TryCatchesThrowsAndRuntimeErrorsAcrossFrames) {
  ImageAssembler a;
  // function deep() { deep() }: runs out of stack.
  a.function("deep");
  a.op(kOpPush0).opN(kOpLoadGlobal, "deep").op(kOpCall).op(kOpReturn);
  a.function(".main");
  std::uint32_t handler = a.jump(kOpEnterTry);
  a.pushConst(a.integerConstant(42)).op(kOpThrow);
  // The handler is patched to just after the throw; the thrown 42 arrives there on the stack and
  // is stored.
  a.patch(handler, a.here());
  a.opN(kOpStoreGlobal, "caught");
  handler = a.jump(kOpEnterTry);
  a.op(kOpPush0).opN(kOpLoadGlobal, "deep").op(kOpCall);
  // The recursion's overflow is caught here too, and its text is the full runtime message, as the
  // check on error shows.
  a.patch(handler, a.here());
  a.opN(kOpStoreGlobal, "error");
  a.op(kOpPush2);
  ASSERT_EQ(run(a), 1) << ctx().message;
  EXPECT_EQ(global("caught").integer, 42);
  EXPECT_EQ(text_of(global("error")), "Runtime error: stack overflow") << global("error").tag;
  EXPECT_EQ(ctx().lastResult.integer, 2);
  // No try frame stays linked once the run is over.
  EXPECT_EQ(ctx().errorFrames, nullptr);
}

TEST_F(Interpreter, UncaughtThrowInAFunctionCalledByTheHostFails) {
  ImageAssembler a;
  a.function("f");
  a.pushConst(a.stringConstant(u"boom")).op(kOpThrow);
  // The image has no .main, so run only defines f and succeeds.
  ASSERT_EQ(run(a), 1);
  const ScriptValue f = global("f");
  // Called from the host with no arguments, the uncaught throw makes the call return 0 with the
  // thrown string as the message.
  EXPECT_EQ(callFunctionValue(ctx(), nullptr, f, 0, nullptr), 0);
  EXPECT_STREQ(ctx().message, "boom");
  EXPECT_EQ(ctx().errorFrames, nullptr);
}

TEST_F(Interpreter, StepLimitStaysSpentInACatchBlock) {
  ImageAssembler a;
  a.function(".main");
  const std::uint32_t handler = a.jump(kOpEnterTry);
  const std::uint32_t loop = a.here();
  // The try body and the handler are each a jump to itself, so the run can end only if entering
  // the handler does not restore spent steps.
  a.patch(a.jump(kOpJump), loop);
  a.patch(handler, a.here());
  const std::uint32_t again = a.here();
  a.patch(a.jump(kOpJump), again);
  ctx().stepLimit = 1000;
  EXPECT_EQ(run(a), 0);
  EXPECT_STREQ(ctx().message, "Runtime error: step limit reached");
  ctx().stepLimit = 0;
}

TEST_F(Interpreter, LeaveTryUnlinksOnlyItsOwnFrames) {
  ImageAssembler a;
  a.function(".main");
  a.opB(kOpLeaveTry, 5);  // nothing of this run to leave
  a.op(kOpPush1);
  // The scope is created before run, so its frame is already linked when kOpLeaveTry 5 executes
  // and must still head the list afterwards.
  ErrorFrameScope outer(ctx());
  ASSERT_EQ(run(a), 1) << ctx().message;
  EXPECT_EQ(ctx().errorFrames, &outer.frame());
}

// function F() { this.x = 1 }  o = new F(); x = 5; with (o) { r = x; x = 9; y = 3 }
TEST_F(Interpreter, WithScopePreferredForLoadsAndStoresThatResolve) {
  ImageAssembler a;
  a.function("F");
  a.op(kOpPush1).opB(kOpLoadArg, 0).opN(kOpSetProperty, "x");
  a.op(kOpPushUndefined).op(kOpReturn);
  a.function(".main");
  a.op(kOpPush0).opN(kOpLoadGlobal, "F").op(kOpConstruct).op(kOpSwap).opB(kOpCollapse, 2);
  a.opN(kOpStoreGlobal, "o");
  a.pushConst(a.integerConstant(5)).opN(kOpStoreGlobal, "x");
  a.opN(kOpLoadGlobal, "o").op(kOpEnterWith);
  // x resolves on o, so r gets o.x = 1 and the store of 9 goes to o.x; y does not resolve on o and
  // lands in the globals, while global x stays 5.
  a.opN(kOpLoadName, "x").opN(kOpStoreGlobal, "r");
  a.pushConst(a.integerConstant(9)).opN(kOpStoreName, "x");
  a.op(kOpPush3).opN(kOpStoreName, "y");
  a.opB(kOpLeaveWith, 1);
  a.opN(kOpLoadGlobal, "o").opN(kOpGetProperty, "x");
  ASSERT_EQ(run(a), 1) << ctx().message;
  EXPECT_EQ(global("r").integer, 1);
  EXPECT_EQ(global("x").integer, 5);
  EXPECT_EQ(global("y").integer, 3);
  EXPECT_EQ(ctx().lastResult.integer, 9);
}

// with (o) { m(5) } where o.m is a script function: it runs with o as this.
TEST_F(Interpreter, CallNameFindsMethodsOfWithScopeObjects) {
  ImageAssembler a;
  a.function("method");
  a.opB(kOpLoadArg, 2).opB(kOpLoadArg, 0).opN(kOpSetProperty, "seen");
  a.op(kOpPush2).op(kOpReturn);
  a.function("F");
  a.opN(kOpLoadGlobal, "method").opB(kOpLoadArg, 0).opN(kOpSetProperty, "m");
  a.op(kOpPushUndefined).op(kOpReturn);
  a.function(".main");
  a.op(kOpPush0).opN(kOpLoadGlobal, "F").op(kOpConstruct).op(kOpSwap).opB(kOpCollapse, 2);
  a.op(kOpDup).opN(kOpStoreGlobal, "o").op(kOpEnterWith);
  // 5 is the argument, pushed before the count 1 and undefined; method stores slot 2, the 5, into
  // o.seen and returns 2, so the final add gives 2 + 5 = 7.
  a.pushConst(a.integerConstant(5)).op(kOpPush1).op(kOpPushUndefined).opN(kOpCallName, "m");
  a.opB(kOpCollapse, 3).opB(kOpLeaveWith, 1);
  a.opN(kOpLoadGlobal, "o").opN(kOpGetProperty, "seen").op(kOpAdd);
  ASSERT_EQ(run(a), 1) << ctx().message;
  EXPECT_EQ(ctx().lastResult.integer, 7);
}

TEST_F(Interpreter, StringElementsAndStores) {
  ImageAssembler a;
  const std::uint32_t abc = a.stringConstant(u"ABC");
  a.function(".main");
  // Element 0 of "ABC" reads its code, 65.
  a.pushConst(abc).op(kOpPush0).op(kOpGetElement).opN(kOpStoreGlobal, "code");
  // s = "" + "ABC" (an owned copy); s[5] = 0x7A
  a.pushConst(a.stringConstant(u"")).pushConst(abc).op(kOpAdd).opN(kOpStoreGlobal, "s");
  // Index 5 lies past the end of the three units: indices 3 and 4 become spaces, and only the low
  // byte 0x7A of 0x17A, "z", is kept.
  a.pushConst(a.integerConstant(0x17A)).opN(kOpLoadGlobal, "s").pushConst(a.integerConstant(5));
  a.op(kOpSetElement);
  ASSERT_EQ(run(a), 1) << ctx().message;
  EXPECT_EQ(global("code").integer, 65);
  EXPECT_EQ(text_of(global("s")), "ABC  z");
}

struct WarningCase {
  const char* name;
  void (*build)(ImageAssembler&);
  const char* text;
};

// Each case appends kOpPush2, so a result of 2 and a single trace line show the run went on past
// the warning.
TEST_F(Interpreter, WarningsGoToTheTraceAndTheScriptContinues) {
  const WarningCase cases[] = {
      {"call", [](ImageAssembler& a) { a.op(kOpPush0).op(kOpPushNull).op(kOpCall); },
       "Warning: call a undefined function"},
      {"method", [](ImageAssembler& a) { a.op(kOpPush0).op(kOpPush1).opN(kOpCallMethod, "foo"); },
       "Warning: unknown method \"foo\""},
      {"variable", [](ImageAssembler& a) { a.opN(kOpLoadGlobal, "nothing"); },
       "Warning: using undefined variable \"nothing\""},
      {"property", [](ImageAssembler& a) { a.op(kOpPush1).opN(kOpGetProperty, "p"); },
       "Warning: using undefined property \"p\""},
      {"wrong type",
       [](ImageAssembler& a) {
         a.op(kOpPush1).op(kOpPush1).pushConst(a.stringConstant(u"s")).op(kOpAdd);
         a.opN(kOpSetProperty, "__proto__");
       },
       "Warning: can't set property \"__proto__\" with a wrong type"},
      {"constructor", [](ImageAssembler& a) { a.op(kOpPush0).op(kOpPushNull).op(kOpConstruct); },
       "Warning: invalid constructor"},
      {"range",
       [](ImageAssembler& a) { a.pushConst(a.stringConstant(u"ab")).op(kOpPush3).op(kOpGetElement); },
       "Warning: string index out of range"},
      {"index",
       [](ImageAssembler& a) {
         a.pushConst(a.stringConstant(u"ab")).op(kOpPushNull).op(kOpGetElement);
       },
       "Warning: invalid index for operator []"},
      {"static",
       [](ImageAssembler& a) {
         // This string comes straight from the constant section; the next case stores into a
         // concatenated copy instead.
         a.op(kOpPush1).pushConst(a.stringConstant(u"ab")).op(kOpPush0).op(kOpSetElement);
       },
       "Warning: can't change a static string"},
      {"non-character",
       [](ImageAssembler& a) {
         // null is the value stored into the owned "ab" at index 0.
         a.op(kOpPushNull).pushConst(a.stringConstant(u"")).pushConst(a.stringConstant(u"ab"));
         a.op(kOpAdd).op(kOpPush0).op(kOpSetElement);
       },
       "Warning: can't store a non-charactor value to string"},
  };
  for (const WarningCase& c : cases) {
    trace->lines.clear();
    ImageAssembler a;
    a.function(".main");
    c.build(a);
    a.op(kOpPush2);
    ASSERT_EQ(run(a), 1) << c.name << ": " << ctx().message;
    EXPECT_EQ(ctx().lastResult.integer, 2) << c.name;
    ASSERT_EQ(trace->lines.size(), 1u) << c.name;
    EXPECT_EQ(trace->lines[0], c.text) << c.name;
  }
}

TEST_F(Interpreter, ForInWalksArrayElementsAndObjectNames) {
  // n = 0; for each element of "xyz": n = n * 1000 + code
  ImageAssembler a;
  a.function(".main");
  a.op(kOpPush0).opN(kOpStoreGlobal, "n");
  a.pushConst(a.stringConstant(u"xyz")).op(kOpDup).op(kOpPush0).op(kOpSwap).op(kOpPush0);
  const std::uint32_t loop = a.here();
  a.op(kOpEnumNext);
  const std::uint32_t done = a.jump(kOpJumpIfFalse);
  // n times 1000 plus the current code; with x, y and z at 120, 121 and 122, the result is
  // 120121122.
  a.opN(kOpLoadGlobal, "n").pushConst(a.integerConstant(1000)).op(kOpMul).op(kOpAdd);
  a.opN(kOpStoreGlobal, "n");
  a.op(kOpPush1).op(kOpAdd).op(kOpDup).opB(kOpRotate, -3).op(kOpDup).opB(kOpRotate, 4).op(kOpSwap);
  a.patch(a.jump(kOpJump), loop);
  a.patch(done, a.here());
  a.op(kOpPop).opB(kOpPopN, 2).opN(kOpLoadGlobal, "n");
  ASSERT_EQ(run(a), 1) << ctx().message;
  EXPECT_EQ(ctx().lastResult.integer, (120 * 1000 + 121) * 1000 + 122);
}

TEST_F(Interpreter, DeletingAGlobalFinalisesItsHostObjectOnce) {
  static int finalised = 0;
  finalised = 0;
  HostClass* cls = defineHostClass(ctx());
  // Only calls with non-null data are counted, and the data is the counter's address.
  cls->finalize = [](HostClass&, void* data) noexcept {
    if (data != nullptr) ++finalised;
  };
  ScriptValue object;
  newHostObject(ctx(), object, cls, &finalised);
  // h is bound straight into globals at its interned index.
  ctx().globals[static_cast<std::size_t>(internName(ctx(), "h"))] = object;
  ImageAssembler a;
  a.function(".main");
  a.op(kOpPushNull).opN(kOpDeleteGlobal, "h");
  ASSERT_EQ(run(a), 1) << ctx().message;
  EXPECT_EQ(finalised, 1);
  EXPECT_EQ(global("h").tag, kTagUndefined);
  EXPECT_EQ(ctx().lastResult.tag, kTagUndefined);
  // Tearing the engine down must not finalise the deleted object a second time.
  engine.reset();
  EXPECT_EQ(finalised, 1);
}

TEST_F(Interpreter, StackUseIsCheckedOnPopsAndPushes) {
  const std::vector<std::uint8_t> programs[] = {
      {kOpPop},
      {kOpAdd},
      {kOpPush1, kOpCollapse, 3},
      {kOpPush1, kOpRotate, 5},
      {kOpPush1, kOpPush1, kOpCall},  // a count that claims more than the frame holds
  };
  // Each body leaves too few values for its last instruction, so each must stop with underflow.
  for (const auto& body : programs) {
    ImageAssembler a;
    a.function(".main");
    a.rawCode().insert(a.rawCode().end(), body.begin(), body.end());
    EXPECT_EQ(run(a), 0);
    EXPECT_STREQ(ctx().message, "Runtime error: stack underflow");
  }
  // Pushing without end runs into the end of the stack, not past it.
  ImageAssembler a;
  a.function(".main");
  const std::uint32_t loop = a.here();
  a.op(kOpPush1);
  a.patch(a.jump(kOpJump), loop);
  EXPECT_EQ(run(a), 0);
  EXPECT_STREQ(ctx().message, "Runtime error: stack overflow");
}

TEST_F(Interpreter, WrappingArithmeticHelpers) {
  EXPECT_EQ(wrapRem(kMin, -1), 0);
  EXPECT_EQ(wrapNegate(kMin), kMin);
  // 1 << 63 lands on the sign bit, the minimum.
  EXPECT_EQ(shiftLeft(1, 63), kMin);
  EXPECT_EQ(shiftRight(kMin, 300), -(std::int64_t{1} << 19));  // 300 & 0xFF = 44
  // Unsigned, the minimum's lone top bit shifted by 63 is 1.
  EXPECT_EQ(shiftRightUnsigned(kMin, 63), 1);
}

}  // namespace
}  // namespace script::testing

namespace script::testing {
namespace {

// Every check point collects: what a run holds on its stack, in with-scopes and in the
// objects it made must survive.
TEST_F(Interpreter, CollectionsAtEveryCheckKeepWhatTheRunHolds) {
  // A threshold of 0 lets each check point run a collection, which the count of more than 3 below
  // confirms.
  ctx().heap.threshold = 0;
  ImageAssembler a;
  a.function("F");
  a.opB(kOpLoadArg, 1).op(kOpAddTwo).opB(kOpPadArguments, 3);
  a.opB(kOpLoadArg, 2).opB(kOpLoadArg, 0).opN(kOpSetProperty, "x");
  a.op(kOpPushUndefined).op(kOpReturn);
  a.function(".main");
  a.opW(kOpReserveLocals, 1);
  // o = new F("a" + "b"); with (o) { s = x + "c"; typeof s } ; s + o.x
  a.pushConst(a.stringConstant(u"a")).pushConst(a.stringConstant(u"b")).op(kOpAdd);
  a.op(kOpPush1).opN(kOpLoadGlobal, "F").op(kOpConstruct).op(kOpSwap).opB(kOpCollapse, 3);
  a.opW(kOpStoreLocal, 0);
  a.opW(kOpLoadLocal, 0).op(kOpEnterWith);
  a.opN(kOpLoadName, "x").pushConst(a.stringConstant(u"c")).op(kOpAdd).opN(kOpStoreName, "s");
  a.opN(kOpLoadName, "s").op(kOpTypeof).op(kOpPop);
  a.opB(kOpLeaveWith, 1);
  a.opN(kOpLoadGlobal, "s").opW(kOpLoadLocal, 0).opN(kOpGetProperty, "x").op(kOpAdd);
  const std::uint32_t before = ctx().heap.collectionCount;
  ASSERT_EQ(run(a), 1) << ctx().message;
  EXPECT_GT(ctx().heap.collectionCount, before + 3);
  // s is "ab" + "c" = "abc" and o.x is "ab", so the final add gives "abcab" only if nothing the
  // run held was freed.
  EXPECT_EQ(text_of(ctx().lastResult), "abcab");
}

TEST_F(Interpreter, HookAnswerAfterACollectionBreaksTheRun) {
  ctx().heap.threshold = 0;
  // The hook answers its user data, 3, to code 2 and 0 to any other code; the nonzero answer stops
  // the run with that number in the message.
  ctx().hook = [](int code, std::uintptr_t data) { return code == 2 ? static_cast<int>(data) : 0; };
  ctx().hookUserData = 3;
  ImageAssembler a;
  a.function(".main");
  a.op(kOpPush1).op(kOpTypeof);
  EXPECT_EQ(run(a), 0);
  EXPECT_STREQ(ctx().message, "Runtime error: hook break 3");
}

}  // namespace
}  // namespace script::testing
