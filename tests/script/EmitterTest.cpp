// The instruction list, the peephole passes and the image writer: writer -> reader -> run
// round trips, byte-exact images with a fixed type-word source, constants keyed by value.
#include <cstring>

#include "EngineTestSupport.h"
#include "script/Emitter.h"

namespace script::testing {
namespace {

using Writer = EngineTest;

// Walks the instruction list from head along next and keeps each opcode in order, labels included,
// so a test can compare the whole sequence left after the passes have run.
std::vector<int> opcodes(const Emitter& e) {
  std::vector<int> out;
  for (Instruction* i = e.head; i != nullptr; i = i->next) out.push_back(i->opcode);
  return out;
}

// Offsets are assigned before writeImage in every path here. A type-word source that always gives
// 0 makes the output depend only on the instructions. The file name is written only when line
// records are asked for, as the lines-section check further down reads it back.
std::vector<std::uint8_t> writeFixed(Emitter& e, bool lines = false) {
  assignInstructionOffsets(e);
  ImageWriteOptions options;
  options.typeWords = [] { return 0u; };
  options.lineRecords = lines;
  options.sourceFileName = "t.tps";
  return writeImage(e, options);
}

TEST_F(Writer, OnePlusTwoMatchesTheAssemblerByteForByte) {
  Emitter e;
  initEmitter(e);
  emitText(e, kOpFunctionStart, ".main");
  emit(e, kOpPush1, 1, 1);
  emit(e, kOpPush2, 1, 1);
  emit(e, kOpAdd, 1, -1);
  // The same three opcodes built by the assembler must give identical bytes. A run result of 1
  // means success, and the value left is 1 + 2 = 3.
  const std::vector<std::uint8_t> written = writeFixed(e);
  ImageAssembler a;
  a.function(".main");
  a.op(kOpPush1).op(kOpPush2).op(kOpAdd);
  EXPECT_EQ(written, a.image());
  ASSERT_EQ(runBytes(written), 1) << ctx().message;
  EXPECT_EQ(ctx().lastResult.integer, 3);
}

TEST_F(Writer, FunctionsJumpsConstantsAndLinesRoundTrip) {
  // function twice(x) { if (x) return x * 2.5; return "none" }  r = twice(4) + twice(0)
  Emitter e;
  initEmitter(e);
  emitText(e, kOpFunctionStart, "twice");
  emitInteger(e, kOpLoadArg, 1, 1, 1);
  emit(e, kOpAddTwo, 1);
  emitInteger(e, kOpPadArguments, 3, 1, -1);
  emitInteger(e, kOpLoadArg, 2, 2, 1);
  Instruction* otherwise = newLabel(e);
  emitJump(e, kOpJumpIfFalsy, otherwise, 2, -1);
  emitInteger(e, kOpLoadArg, 2, 2, 1);
  emitDouble(e, 2.5, 2);
  emit(e, kOpMul, 2, -1);
  emit(e, kOpReturn, 2, -1);
  appendInstruction(e, otherwise);
  Instruction* s = emitText(e, kOpPushConst, "none", 3, 1);
  (void)s;
  emit(e, kOpReturn, 3, -1);
  emitText(e, kOpFunctionStart, ".main");
  for (int arg : {4, 0}) {
    emitInteger(e, kOpPushInt, arg, 5, 1);
    emit(e, kOpPush1, 5, 1);
    emitText(e, kOpLoadGlobal, "twice", 5, 1);
    emit(e, kOpCall, 5, 1);
    emitInteger(e, kOpCollapse, 3, 5, -3);
  }
  emit(e, kOpAdd, 5, -1);
  optimiseInstructions(e, kAllPasses);
  // twice(4) is 4 * 2.5 = 10, and twice(0) takes the falsy branch and returns "none". Adding the
  // two gives the string "10none", which checks the jump, the double constant and the string
  // constant after every pass has run.
  const std::vector<std::uint8_t> bytes = writeFixed(e, true);
  ASSERT_EQ(runBytes(bytes), 1) << ctx().message;
  EXPECT_EQ(text_of(ctx().lastResult), "10none") << ctx().lastResult.tag << " " << ctx().lastResult.integer;
  std::unique_ptr<CompiledImage> image = readScriptImageMemory(bytes.data(), bytes.size());
  const ImageSection* lines = image->section(kSectionLines);
  ASSERT_NE(lines, nullptr);
  // The first byte of the lines section must be 1, and the source file name starts five bytes in.
  EXPECT_EQ(lines->data[0], 1);
  EXPECT_EQ(std::memcmp(lines->data.data() + 5, "t.tps", 5), 0);
}

// Only the two 1.5 constants are shared. The integer 1, the double 1.0 and the text "1" stay
// apart, and so do the tiny 1e-40 and 2e-40. The two regexps with source "a" but a different third
// argument also stay apart, which makes eight constants in all, counted after the image is
// written.
TEST_F(Writer, ConstantsAreSharedOnlyByEqualValues) {
  Emitter e;
  initEmitter(e);
  emitText(e, kOpFunctionStart, ".main");
  emitDouble(e, 1.5);
  emitDouble(e, 1.5);
  emitInteger(e, kOpPushConst, 1);
  emitDouble(e, 1.0);
  emitDouble(e, 1e-40);
  emitDouble(e, 2e-40);
  emitText(e, kOpPushConst, "1");
  emitRegExp(e, "a", 1);
  emitRegExp(e, "a", 2);
  writeFixed(e);
  EXPECT_EQ(e.nextConstant, 8u);
}

TEST_F(Writer, TypeWordsCarryTheKindInTheLowByte) {
  Emitter e;
  initEmitter(e);
  emitText(e, kOpFunctionStart, ".main");
  emit(e, kOpPushUndefined, 0, 1);
  assignInstructionOffsets(e);
  // Default options use a type-word source that is not fixed, so this image may differ from the
  // fixed one. That difference may only appear in the upper three bytes of each type word.
  const std::vector<std::uint8_t> timed = writeImage(e, ImageWriteOptions{});
  const std::vector<std::uint8_t> fixed = writeFixed(e);
  ASSERT_EQ(timed.size(), fixed.size());
  // The four 12-byte records start at offset 4, and the low byte of record k holds k. For example,
  // record 2 starts at 4 + 24 = 28.
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(timed[4 + 12 * k], k);
  for (std::size_t i = 0; i < timed.size(); ++i) {
    // Offsets 4 to 51 cover four 12-byte records, and bytes 1 to 3 of each record are skipped. For
    // example, i = 17 gives (17 - 4) % 12 = 1 and is skipped, while i = 16 gives 0 and must match.
    const bool upperTypeByte = i >= 4 && i < 52 && (i - 4) % 12 >= 1 && (i - 4) % 12 <= 3;
    if (!upperTypeByte) { EXPECT_EQ(timed[i], fixed[i]) << i; }
  }
}

// build appends the case's instructions after a function start, and switches picks which passes
// run. expected lists the opcodes that must remain after that start.
struct PassCase {
  const char* name;
  void (*build)(Emitter&);
  std::uint32_t switches;
  std::vector<int> expected;
};

TEST_F(Writer, PeepholePasses) {
  const PassCase cases[] = {
      {"dup and pop of a store fold",
       [](Emitter& e) {
         emit(e, kOpPush1, 0, 1);
         // The dup keeps a copy for the pop, so removing both leaves the pushed value to be
         // stored.
         emit(e, kOpDup, 0, 1);
         emitText(e, kOpStoreGlobal, "x", 0, -1);
         emit(e, kOpPop, 0, -1);
       },
       kPassFoldStack, {kOpPush1, kOpStoreGlobal}},
      {"collapse then pop",
       [](Emitter& e) {
         // Collapsing two values and then popping the result becomes a single PopN.
         emitInteger(e, kOpCollapse, 2, 0, -2);
         emit(e, kOpPop, 0, -1);
       },
       kPassFoldStack, {kOpPopN}},
      {"constant conditions",
       [](Emitter& e) {
         Instruction* l = newLabel(e);
         // A true constant followed by JumpIfFalsy never jumps, so both go. A true constant
         // followed by JumpIfTrue always jumps and becomes a plain Jump, and the label stays
         // because that Jump still targets it.
         emit(e, kOpPushTrue, 0, 1);
         emitJump(e, kOpJumpIfFalsy, l, 0, -1);
         emit(e, kOpPushTrue, 0, 1);
         emitJump(e, kOpJumpIfTrue, l, 0, -1);
         appendInstruction(e, l);
         emit(e, kOpNop);
       },
       kPassFoldStack, {kOpJump, kOpLabel, kOpNop}},
      {"code after return and unused labels go",
       [](Emitter& e) {
         emit(e, kOpPush1, 0, 1);
         emit(e, kOpReturn, 0, -1);
         // Everything after the return is unreachable. The label has no jump onto it, so it does
         // not restart live code and the push after it goes as well.
         emit(e, kOpPush2, 0, 1);
         appendInstruction(e, newLabel(e));
         emit(e, kOpPush3, 0, 1);
       },
       kPassDeadCode, {kOpPush1, kOpReturn}},
      {"jump to the next instruction goes",
       [](Emitter& e) {
         Instruction* l = newLabel(e);
         // A jump whose target is the very next instruction does nothing, so it is removed along
         // with its label, which is then unused.
         emitJump(e, kOpJump, l);
         appendInstruction(e, l);
         emit(e, kOpNop);
       },
       kPassDeadCode, {kOpNop}},
      {"store and load of a dead local fold",
       [](Emitter& e) {
         emit(e, kOpPush1, 0, 1);
         // Local 0 is never read after this load, so the store and load pair goes and the pushed
         // value stays on the stack for the return.
         emitInteger(e, kOpStoreLocal, 0, 0, -1);
         emitInteger(e, kOpLoadLocal, 0, 0, 1);
         emit(e, kOpReturn, 0, -1);
       },
       kPassDeadLocalStores, {kOpPush1, kOpReturn}},
      {"store and load stay when the local is read later",
       [](Emitter& e) {
         emit(e, kOpPush1, 0, 1);
         emitInteger(e, kOpStoreLocal, 0, 0, -1);
         emitInteger(e, kOpLoadLocal, 0, 0, 1);
         // The second load still needs the stored value, so nothing is removed.
         emitInteger(e, kOpLoadLocal, 0, 0, 1);
       },
       kPassDeadLocalStores, {kOpPush1, kOpStoreLocal, kOpLoadLocal, kOpLoadLocal}},
      {"a loop back-edge keeps the local live",
       [](Emitter& e) {
         Instruction* top = newLabel(e);
         appendInstruction(e, top);
         // On the next iteration, the load at the top of the loop reads what the store wrote, so
         // the store must stay even though no later instruction in straight-line order reads it.
         emitInteger(e, kOpLoadLocal, 0, 0, 1);
         emit(e, kOpPush1, 0, 1);
         emitInteger(e, kOpStoreLocal, 0, 0, -1);
         emitInteger(e, kOpLoadLocal, 0, 0, 1);
         emitJump(e, kOpJumpIfTrue, top, 0, -1);
       },
       kPassDeadLocalStores,
       {kOpLabel, kOpLoadLocal, kOpPush1, kOpStoreLocal, kOpLoadLocal, kOpJumpIfTrue}},
  };
  for (const PassCase& c : cases) {
    Emitter e;
    initEmitter(e);
    emitText(e, kOpFunctionStart, "f");
    c.build(e);
    optimiseInstructions(e, c.switches);
    // Every case starts with the function start added above, so it heads each expected list.
    std::vector<int> expected = {kOpFunctionStart};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(opcodes(e), expected) << c.name;
  }
}

TEST_F(Writer, MainCodeKeepsTheLastExpressionOrEndsWithUndefined) {
  Emitter empty;
  initEmitter(empty);
  emitText(empty, kOpFunctionStart, ".main");
  // With no code at all, the main code ends by pushing undefined.
  finishMainCode(empty);
  EXPECT_EQ(opcodes(empty), (std::vector<int>{kOpFunctionStart, kOpPushUndefined}));
  ASSERT_EQ(runBytes(writeFixed(empty)), 1);
  EXPECT_EQ(ctx().lastResult.tag, kTagUndefined);

  Emitter expression;
  initEmitter(expression);
  emitText(expression, kOpFunctionStart, ".main");
  emit(expression, kOpPush3, 1, 1);
  // The trailing pop would throw away the 3. The run result shows that finishMainCode keeps the
  // last expression's value instead.
  emit(expression, kOpPop, 1, -1);
  finishMainCode(expression);
  ASSERT_EQ(runBytes(writeFixed(expression)), 1);
  EXPECT_EQ(ctx().lastResult.integer, 3);
}

TEST_F(Writer, JumpChainsGoStraightToTheLastTarget) {
  Emitter e;
  initEmitter(e);
  emitText(e, kOpFunctionStart, ".main");
  Instruction* first = newLabel(e);
  Instruction* second = newLabel(e);
  // first is immediately followed by a jump to second, so j is sent straight on to second.
  Instruction* j = emitJump(e, kOpJumpIfTrue, first);
  appendInstruction(e, first);
  emitJump(e, kOpJump, second);
  appendInstruction(e, second);
  optimiseInstructions(e, kPassJumpChains);
  EXPECT_EQ(j->label, second);
}

TEST_F(Writer, JumpsOntoLabelsThatStandTogetherAllReachTheJumpAfterThem) {
  // The end labels of an else-if chain: each branch jumps to its own label, the labels stand
  // together before a jump, and every branch is sent on to that jump's target.
  Emitter e;
  initEmitter(e);
  emitText(e, kOpFunctionStart, ".main");
  Instruction* last = newLabel(e);
  std::vector<Instruction*> labels;
  std::vector<Instruction*> jumps;
  for (int k = 0; k < 5; ++k) {
    labels.push_back(newLabel(e));
    // Unconditional and conditional jumps alternate, to show that both kinds are retargeted.
    jumps.push_back(emitJump(e, k % 2 == 0 ? kOpJump : kOpJumpIfFalse, labels.back()));
  }
  for (Instruction* l : labels) appendInstruction(e, l);
  emitJump(e, kOpJump, last);
  Instruction* tail = newLabel(e);
  Instruction* dangling = emitJump(e, kOpJump, tail);  // a label at the end leads nowhere
  // tail is not followed by a jump, so the jump onto it keeps its target.
  appendInstruction(e, last);
  appendInstruction(e, tail);
  optimiseInstructions(e, kPassJumpChains);
  for (Instruction* j : jumps) EXPECT_EQ(j->label, last);
  EXPECT_EQ(dangling->label, tail);
}

}  // namespace
}  // namespace script::testing
