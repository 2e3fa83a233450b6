// The instruction sequences the code generator emits for the constructs whose order is fixed.
#include "GeneratorSupport.h"

namespace script::compiler::testing {
namespace {

// One row of the parameterised listing test: name becomes the test's suffix, source is compiled,
// and function picks whose instructions are compared, ".main" being the top-level code.
struct ListingCase {
  const char* name;
  const char* source;
  const char* function;
  const char* expected;  // instructions separated by "; "
};

// Flattens a listing into one line by taking each newline-terminated piece and joining the pieces
// with "; ". Text after the last newline is dropped, so "a\nb\n" gives "a; b" and a string with no
// newline gives an empty result. A label line is "L1:", so it shows up as "L1:;" in the expected
// strings.
std::string joined(const std::string& lines) {
  std::string out;
  std::size_t start = 0;
  // end is the next newline at or after start, and start then moves one past it, so two newlines
  // in a row give an empty piece.
  for (std::size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1) {
    // The separator is added only once out holds text, so a leading empty piece adds none.
    if (!out.empty()) out += "; ";
    out += lines.substr(start, end - start);
  }
  return out;
}

class Listings : public ::testing::TestWithParam<ListingCase> {};

// The listing runs no passes by default, so this compares the generator's raw order; the source is
// printed on a mismatch.
TEST_P(Listings, FollowTheFixedOrder) {
  const ListingCase& c = GetParam();
  EXPECT_EQ(joined(listing(c.source, c.function)), c.expected) << c.source;
}

// Expected sequences as the generator emits them without passes. In these rows a function body
// opens with loadArg 1; addTwo; padArguments N, where N is the parameter count plus two (f() gives
// 2, f(a) gives 3). The top-level code ends with pushUndefined, and a function ends with
// pushUndefined; return even after an explicit return. Arguments, array elements and object
// properties are pushed last first, and a call's count follows its arguments.
const ListingCase kListings[] = {
    {"EmptyProgram", "", ".main", "pushUndefined"},
    {"CompoundAssignmentOnALocal", "function f(a) { var x; x += 1; }", "f",
     "loadArg 1; addTwo; padArguments 3; reserveLocals 1; loadLocal 0; push1; add; dup; "
     "storeLocal 0; pop; pushUndefined; return"},
    {"TypedAndConvertingJumps", "if (a == b) c; if (x) c;", ".main",
     "loadGlobal a; loadGlobal b; equal; jumpIfFalse L1; loadGlobal c; pop; jump L2; L1:; L2:; "
     "loadGlobal x; jumpIfFalsy L3; loadGlobal c; pop; jump L4; L3:; L4:; pushUndefined"},
    {"PostfixOnAMemberEvaluatesTheObjectTwice", "o.p++;", ".main",
     "loadGlobal o; getProperty p; dup; push1; add; loadGlobal o; setProperty p"},
    {"BreakOutOfTwoWithStatements", "function f(a) { while (1) { with (a) { with (b) { break; } } } }",
     "f",
     "loadArg 1; addTwo; padArguments 3; L1:; push1; jumpIfFalsy L2; loadArg 2; enterWith; "
     "loadName b; enterWith; leaveWith 2; jump L2; leaveWith 1; leaveWith 1; jump L1; L2:; "
     "pushUndefined; return"},
    {"ReturnInsideTwoTryBlocks", "function f(a) { try { try { return 1; } finally {} } finally {} }",
     "f",
     "loadArg 1; addTwo; padArguments 3; enterTry L2; enterTry L4; leaveTry 2; push1; return; "
     "leaveTry 1; pushFalse; jump L3; L4:; pushTrue; L3:; jumpIfFalse L5; throw; L5:; leaveTry 1; "
     "pushFalse; jump L1; L2:; pushTrue; L1:; jumpIfFalse L6; throw; L6:; pushUndefined; return"},
    {"TryFinally", "try { a; } finally { b; }", ".main",
     "enterTry L2; loadGlobal a; pop; leaveTry 1; pushFalse; jump L1; L2:; pushTrue; L1:; "
     "loadGlobal b; pop; jumpIfFalse L3; throw; L3:; pushUndefined"},
    {"SwitchWithDefaultFirst", "function f(x) { switch (x) { default: a; case 1: b; } }", "f",
     "loadArg 1; addTwo; padArguments 3; loadArg 2; jump L5; L4:; loadGlobal a; pop; jump L6; "
     "L5:; dup; push1; strictEqual; jumpIfFalse L4; L6:; loadGlobal b; pop; jump L1; L1:; pop; "
     "pushUndefined; return"},
    {"SwitchCasesSkipADefaultBetween", "function f(x) { switch (x) { case 1: a; default: b; case 2: c } }",
     "f",
     "loadArg 1; addTwo; padArguments 3; loadArg 2; dup; push1; strictEqual; jumpIfFalse L7; "
     "loadGlobal a; pop; jump L5; L6:; L5:; loadGlobal b; pop; jump L8; L7:; dup; push2; "
     "strictEqual; jumpIfFalse L6; L8:; loadGlobal c; pop; jump L1; L1:; pop; pushUndefined; "
     "return"},
    {"ForIn", "for (var k in o) a;", ".main",
     "reserveLocals 1; loadGlobal o; dup; push0; swap; push0; L1:; enumNext; jumpIfFalse L3; "
     "storeLocal 0; loadGlobal a; pop; L2:; push1; add; dup; rotate -3; dup; rotate 4; swap; "
     "jump L1; L3:; pop; L4:; popN 2; pushUndefined"},
    {"DoWhileAndForWithoutCondition", "function f() { do a; while (b < 1); for (;;) continue; }",
     "f",
     "loadArg 1; addTwo; padArguments 2; L1:; loadGlobal a; pop; L2:; loadGlobal b; push1; less; "
     "jumpIfTrue L1; L3:; L4:; pushTrue; jumpIfFalse L6; jump L5; L5:; jump L4; L6:; "
     "pushUndefined; return"},
    {"ObjectLiteralSetsTheLastPropertyFirst", "x = {a: 1, 2: 'b', 'c': 3};", ".main",
     "push0; loadGlobal Object; construct; swap; collapse 2; dup; push3; swap; pushConst c; "
     "setElement; dup; pushConst b; swap; push2; setElement; dup; push1; swap; setProperty a; "
     "dup; storeGlobal x"},
    {"ArrayLiteralWithAHole", "x = [1, , 'x'];", ".main",
     "pushConst x; pushUndefined; push1; pushInt -3; loadGlobal Array; construct; swap; "
     "collapse 5; dup; storeGlobal x"},
    {"New", "new F(1, 2);", ".main",
     "push2; push1; push2; loadGlobal F; construct; swap; collapse 4"},
    {"CallsByKindOfCallee", "f(1); o.m(); g()(4);", ".main",
     "push1; push1; loadGlobal f; call; collapse 3; pop; push0; loadGlobal o; callMethod m; "
     "collapse 2; pop; pushConst 4; push1; push0; loadGlobal g; call; collapse 2; call; "
     "collapse 3"},
    {"CallInsideWith", "with (o) f(1);", ".main",
     "loadGlobal o; enterWith; push1; push1; loadName f; callName f; collapse 3; pop; "
     "leaveWith 1; pushUndefined"},
    {"DeleteForms", "function f(a) { var l; delete a; delete l; delete g; delete o.p; delete o[1]; }",
     "f",
     "loadArg 1; addTwo; padArguments 3; reserveLocals 1; pushNull; deleteArg 2; pop; pushNull; "
     "deleteLocal 0; pop; pushNull; deleteGlobal g; pop; loadGlobal o; deleteProperty p; pop; "
     "loadGlobal o; push1; deleteElement; pop; pushUndefined; return"},
    {"Literals", "a = 1.5; b = /x+/gi; c = -7; d = ~x;", ".main",
     "pushConst 1.5; dup; storeGlobal a; pop; pushConst /x+/3; dup; storeGlobal b; pop; "
     "pushConst 7; negate; dup; storeGlobal c; pop; loadGlobal x; pushConst -1; bitXor; dup; "
     "storeGlobal d"},
    {"LogicalOperators", "x = a && b;", ".main",
     "loadGlobal a; dup; jumpIfFalsy L1; pop; loadGlobal b; L1:; dup; storeGlobal x"},
    {"LabelledBlock", "l: { break l; }", ".main", "L1:; jump L2; L2:; pushUndefined"},
    {"NestedFunctionBinding", "function outer() { function inner() {} }", "outer",
     "loadArg 1; addTwo; padArguments 2; loadGlobal @F_0; loadGlobal outer; setProperty inner; "
     "pushUndefined; return"},
    {"Arguments", "function f() { return arguments; }", "f",
     "loadArg 1; addTwo; padArguments 2; reserveLocals 1; push0; loadGlobal Object; construct; "
     "swap; collapse 2; storeLocal 0; push0; L1:; dup; loadArg 1; greaterEqual; jumpIfTrue L2; "
     "dup; dup; addTwo; loadArgumentAt; swap; pushConst ; add; loadLocal 0; swap; setElement; "
     "increment; jump L1; L2:; loadLocal 0; setProperty length; loadGlobal f; loadLocal 0; "
     "setProperty callee; loadLocal 0; return; pushUndefined; return"},
};

// Each row's name becomes the test name, so names must be unique and made of characters gtest
// accepts.
INSTANTIATE_TEST_SUITE_P(Generator, Listings, ::testing::ValuesIn(kListings),
                         [](const auto& info) { return std::string(info.param.name); });

// With every pass on, the store and reload of x reduce to pushing the constant and returning it,
// though reserveLocals 1 remains. At top level the dup and pop around an assignment statement are
// removed; the Literals row shows them as they stand without passes.
TEST(GeneratorPasses, DeadLocalStoreAndLoadDisappear) {
  EXPECT_EQ(joined(listing("function f() { var x = 1; return x; }", "f", kSwitchAllPasses)),
            "loadArg 1; addTwo; padArguments 2; reserveLocals 1; push1; return");
  EXPECT_EQ(joined(listing("x = 5; y;", ".main", kSwitchAllPasses)),
            "pushConst 5; storeGlobal x; loadGlobal y");
}

// Each block's names leave scope at its end, so slots are reused. a takes slot 0, b reuses 0 after
// the first block, c takes 1, and d reuses 0 after the second block, so reserveLocals 2 is the
// most slots live at once. The constants 1 to 3 have their own push opcodes, while 4 needs
// pushConst.
TEST(GeneratorScopes, BlocksReuseSlotsAndCountTheHighest) {
  EXPECT_EQ(joined(listing("function f() { { var a = 1; } { var b = 2; var c = 3; } var d = 4; }",
                           "f")),
            "loadArg 1; addTwo; padArguments 2; reserveLocals 2; push1; storeLocal 0; push2; "
            "storeLocal 0; push3; storeLocal 1; pushConst 4; storeLocal 0; pushUndefined; return");
}

// Drives the scope table directly, with no source to parse.
TEST(GeneratorScopes, DeclareKeepsAnEntryOfTheSameKindAndLookupCountsUses) {
  CompileState state;
  initScopes(state);
  pushScope(state);
  declareName(state, "a", NameKind::Parameter, 2, 1);
  // A second declaration of the same kind keeps the first entry, so the slot stays 2, not 7.
  declareName(state, "a", NameKind::Parameter, 7, 2);
  EXPECT_EQ(lookupName(state, "a")->slot, 2u);
  // A declaration of another kind replaces the entry: it becomes a local in the first free local
  // slot, 0.
  declareName(state, "a", NameKind::Local, nextLocalSlot(state), 3);
  const ScopeEntry* entry = lookupName(state, "a");
  EXPECT_EQ(entry->kind, NameKind::Local);
  EXPECT_EQ(entry->slot, 0u);
  // The two lookups, not the three declarations, make the use count 2, and the change of kind
  // keeps that count.
  EXPECT_EQ(entry->useCount, 2u);
  pushScope(state);
  // A nested scope continues numbering after the enclosing scope's locals, and popping it leaves
  // the next slot at 1.
  EXPECT_EQ(nextLocalSlot(state), 1u);
  popScope(state);
  EXPECT_EQ(nextLocalSlot(state), 1u);
  EXPECT_EQ(lookupName(state, "b"), nullptr);
}

// Jump targets form a stack of break and continue destinations, each entry with an optional list
// of label names.
TEST(GeneratorTargets, LabelsAreFoundByNameOrInnermost) {
  CompileState state;
  initJumpTargets(state);
  // Only their addresses are compared, so the instructions are never filled in.
  Instruction loopBreak, loopContinue, switchEnd;
  pushJumpTarget(state, &loopBreak, &loopContinue, 0, {"outer", "other"});
  pushJumpTarget(state, &switchEnd, nullptr, 1, {});
  // An unlabelled break goes to the innermost entry, the switch. An unlabelled continue passes
  // over that entry, whose continue destination is null, and reaches the loop.
  EXPECT_EQ(findBreakLabel(state, ""), &switchEnd);
  EXPECT_EQ(findContinueLabel(state, ""), &loopContinue);
  // Both names in the loop's label list find that loop, and an unknown name yields null.
  EXPECT_EQ(findBreakLabel(state, "outer"), &loopBreak);
  EXPECT_EQ(findContinueLabel(state, "other"), &loopContinue);
  EXPECT_EQ(findBreakLabel(state, "none"), nullptr);
  // A label counts as in use while an entry on the stack carries it.
  EXPECT_FALSE(isLabelUnused(state, "outer"));
  EXPECT_TRUE(isLabelUnused(state, "inner"));
  // There are three pops after two pushes, and the extra pop leaves the entry that initJumpTargets
  // created.
  popJumpTarget(state);
  popJumpTarget(state);
  popJumpTarget(state);  // the bottom entry stays
  EXPECT_EQ(state.generator.targets.size(), 1u);
}

}  // namespace
}  // namespace script::compiler::testing
