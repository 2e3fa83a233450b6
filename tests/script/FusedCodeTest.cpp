// Fused runs found in prepared cells: which runs are marked, and the records that the
// interpreter executes them by.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/FusedCode.h"
#include "script/Opcodes.h"

namespace script::testing {
namespace {

struct Op {
  std::uint8_t opcode;
  std::int32_t operand = 0;
};

// Prepared cells of the instructions (with the added end), their opcode cells and the cells that
// the instructions at the given indexes (jump targets) begin.
struct Prepared {
  std::vector<std::uint32_t> cells;
  std::vector<std::uint32_t> starts;
  std::vector<bool> isTarget;
};

Prepared prepare(const std::vector<Op>& code, const std::vector<std::size_t>& targets = {}) {
  Prepared p;
  for (const Op& op : code) {
    p.starts.push_back(static_cast<std::uint32_t>(p.cells.size()));
    p.cells.push_back(plainOpcodeCell(op.opcode));
    if (operandClass(op.opcode) != OperandClass::None) {
      p.cells.push_back(static_cast<std::uint32_t>(op.operand));
    }
  }
  p.cells.push_back(plainOpcodeCell(kOpEnd));
  p.isTarget.assign(p.cells.size(), false);
  for (std::size_t t : targets) p.isTarget[p.starts[t]] = true;
  return p;
}

TEST(FusedCode, RunsAndTheirRecords) {
  const std::vector<ScriptValue> pool = {ScriptValue::fromDouble(0.5), ScriptValue::fromDouble(2.0)};
  // i++ of a for loop: the store takes a jump forward with it; a jump back only as a loop's
  // step (below), so that the jump itself looks at the stop request.
  Prepared forward = prepare({{kOpLoadLocal, 0}, {kOpPush1}, {kOpAdd}, {kOpStoreLocal, 0}, {kOpJump, 2},
                              {kOpNop}, {kOpNop}});
  std::vector<FusedRun> runs = markFusedRuns(forward.cells, forward.starts, forward.isTarget, pool);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].next, 10) << "on at the jump's target";
  EXPECT_EQ(runs[0].instructions, 5) << "the jump counts as a step";
  Prepared step = prepare({{kOpLoadLocal, 0}, {kOpPush1}, {kOpAdd}, {kOpStoreLocal, 0}, {kOpJump, -8}});
  runs = markFusedRuns(step.cells, step.starts, step.isTarget, pool);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(handlerOf(step.cells[0]), fusedHandler(RunForm::OperateStore, kOpAdd, true));
  EXPECT_EQ(step.cells[0] & 0xFF, kOpLoadLocal) << "the opcode byte stays";
  EXPECT_EQ(runOf(step.cells[0]), 0u);
  EXPECT_EQ(runs[0].left.offset, slotOffset(-4));
  EXPECT_TRUE(runs[0].right.isLiteral);
  EXPECT_EQ(runs[0].right.literal.integer, 1);
  EXPECT_EQ(runs[0].storeOffset, slotOffset(-4));
  EXPECT_EQ(runs[0].topLimit, slotOffset(-5)) << "local 0 must lie above the top";
  EXPECT_EQ(runs[0].next, 6) << "on at the jump back, which is no step's";
  EXPECT_EQ(runs[0].instructions, 4);
  EXPECT_EQ(runs[0].cells, 6);
  for (std::size_t k = 1; k < step.starts.size(); ++k) {
    EXPECT_EQ(handlerOf(step.cells[step.starts[k]]), step.cells[step.starts[k]] & 0xFF);
  }
  EXPECT_EQ(onwardWords(step.cells, step.starts, runs),
            std::vector<std::uint32_t>({onwardWord(6, 6), 0, 0, 0, 0, 0, 0, 0, 0}));

  // The loop's condition: a compare and branch that reads an argument.
  Prepared branch = prepare({{kOpLoadLocal, 2}, {kOpLoadArg, 2}, {kOpLess}, {kOpJumpIfFalse, 4}});
  runs = markFusedRuns(branch.cells, branch.starts, branch.isTarget, pool);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(handlerOf(branch.cells[0]), fusedHandler(RunForm::Branch, kOpLess, false));
  EXPECT_EQ(runs[0].right.offset, slotOffset(3));
  EXPECT_EQ(runs[0].next, 7);
  EXPECT_EQ(runs[0].onTrue, 7);
  EXPECT_EQ(runs[0].onFalse, 11);
  EXPECT_EQ(runs[0].instructions, 4);
  EXPECT_EQ(runs[0].cells, 7);
  EXPECT_EQ(runs[0].topLimit, slotOffset(-7));
  EXPECT_EQ(onwardWords(branch.cells, branch.starts, runs)[0], onwardWord(7, 11));
  Prepared untrue = prepare({{kOpLoadLocal, 0}, {kOpPush3}, {kOpEqual}, {kOpJumpIfTrue, -10}});
  runs = markFusedRuns(untrue.cells, untrue.starts, untrue.isTarget, pool);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].onTrue, -4);
  EXPECT_EQ(runs[0].onFalse, 6);
  EXPECT_EQ(onwardWords(untrue.cells, untrue.starts, runs)[0], onwardWord(-4, 6));

  // x = x * 0.5 + 2.0 and s + x / 2.0: sums with a product or a quotient.
  Prepared sums = prepare({{kOpLoadLocal, 0}, {kOpPushConst, 0}, {kOpMul}, {kOpPushConst, 1}, {kOpAdd},
                           {kOpStoreLocal, 0}, {kOpLoadLocal, 1}, {kOpLoadLocal, 0}, {kOpPushConst, 1},
                           {kOpDiv}, {kOpAdd}});
  runs = markFusedRuns(sums.cells, sums.starts, sums.isTarget, pool);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(handlerOf(sums.cells[sums.starts[0]]), fusedHandler(RunForm::AddToStore, kOpMul, true));
  EXPECT_EQ(runs[0].addend.literal.number, 2.0);
  EXPECT_EQ(runs[0].right.literal.number, 0.5);
  EXPECT_EQ(handlerOf(sums.cells[sums.starts[6]]), fusedHandler(RunForm::AddTo, kOpDiv, true));
  EXPECT_EQ(runs[1].addend.offset, slotOffset(-5));
  EXPECT_EQ(runs[1].left.offset, slotOffset(-4));
  EXPECT_EQ(runs[1].next, 8) << "on after the add";
}

// A loop's step: i = i + k (or i - k) that goes on at the loop's condition on i, after the jump
// back or straight on, is marked with the condition's operand, checks and ways on; the
// condition keeps its own run.
TEST(FusedCode, LoopStepsTakeTheirConditionWithThem) {
  const std::vector<ScriptValue> pool = {ScriptValue::fromDouble(1.5)};
  // for (; i < n; i = i + 1.5) {} with i local 1 and n argument 2.
  Prepared loop = prepare({{kOpLoadLocal, 1}, {kOpLoadArg, 2}, {kOpLess}, {kOpJumpIfFalse, 9},
                           {kOpLoadLocal, 1}, {kOpPushConst, 0}, {kOpAdd}, {kOpStoreLocal, 1},
                           {kOpJump, -16}},
                          {0});
  std::vector<FusedRun> runs = markFusedRuns(loop.cells, loop.starts, loop.isTarget, pool);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(handlerOf(loop.cells[0]), fusedHandler(RunForm::Branch, kOpLess, false));
  const std::uint32_t at = loop.starts[4];
  EXPECT_EQ(handlerOf(loop.cells[at]), stepHandler(StepOperator::Add, kOpLess, true));
  EXPECT_TRUE(isStepHandler(handlerOf(loop.cells[at])));
  const FusedRun& step = runs[runOf(loop.cells[at])];
  EXPECT_EQ(step.comparison, kOpLess);
  EXPECT_EQ(step.addend.offset, slotOffset(3)) << "the condition's right operand";
  EXPECT_EQ(step.next, -7) << "the condition";
  EXPECT_EQ(step.onTrue, 0) << "the body, here the step itself";
  EXPECT_EQ(step.onFalse, 9) << "after the loop";
  EXPECT_EQ(step.topLimit, slotOffset(-6));
  EXPECT_EQ(step.instructions, 5) << "the condition counts on its own";
  EXPECT_EQ(step.cells, 9);
  EXPECT_EQ(onwardWords(loop.cells, loop.starts, runs)[at], onwardWord(0, 9));

  // do { } while (i > 3) after i = i - 1 with no jump between them: the same.
  Prepared down = prepare({{kOpLoadLocal, 0}, {kOpPush1}, {kOpSub}, {kOpStoreLocal, 0},
                           {kOpLoadLocal, 0}, {kOpPush3}, {kOpGreater}, {kOpJumpIfTrue, -12}},
                          {0});
  runs = markFusedRuns(down.cells, down.starts, down.isTarget, pool);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(handlerOf(down.cells[0]), stepHandler(StepOperator::Sub, kOpGreater, true));
  EXPECT_EQ(runs[0].next, 6);
  EXPECT_EQ(runs[0].onTrue, 0);
  EXPECT_EQ(runs[0].onFalse, 12);
  EXPECT_EQ(runs[0].addend.literal.integer, 3);

  // A condition on another local, a product as the step, a condition that is not a run: the
  // step stays a plain store run.
  struct NotStep {
    std::vector<Op> code;
    std::uint32_t handler;
  };
  const NotStep notSteps[] = {
      {{{kOpLoadLocal, 0}, {kOpPush1}, {kOpAdd}, {kOpStoreLocal, 0}, {kOpLoadLocal, 1},
        {kOpPush3}, {kOpLess}, {kOpJumpIfTrue, -12}},
       fusedHandler(RunForm::OperateStore, kOpAdd, true)},
      {{{kOpLoadLocal, 0}, {kOpPush2}, {kOpMul}, {kOpStoreLocal, 0}, {kOpLoadLocal, 0},
        {kOpPush3}, {kOpLess}, {kOpJumpIfTrue, -12}},
       fusedHandler(RunForm::OperateStore, kOpMul, true)},
      {{{kOpLoadLocal, 0}, {kOpLoadLocal, 1}, {kOpSub}, {kOpStoreLocal, 0}, {kOpLoadLocal, 0},
        {kOpLoadGlobal, 5}, {kOpLess}, {kOpJumpIfTrue, -14}},
       fusedHandler(RunForm::OperateStore, kOpSub, false)},
  };
  for (const NotStep& row : notSteps) {
    Prepared p = prepare(row.code, {0});
    markFusedRuns(p.cells, p.starts, p.isTarget, pool);
    EXPECT_EQ(handlerOf(p.cells[0]), row.handler);
  }
}

TEST(FusedCode, NoRunWhereItsPlainInstructionsCouldDoOtherwise) {
  const std::vector<ScriptValue> pool;
  // A jump lands on the add: the run must not begin before it.
  Prepared target = prepare({{kOpLoadLocal, 0}, {kOpPush1}, {kOpAdd}, {kOpStoreLocal, 0}}, {2});
  EXPECT_TRUE(markFusedRuns(target.cells, target.starts, target.isTarget, pool).empty());
  // A negative slot is read as undefined by the plain load; the run takes the next load.
  Prepared negative = prepare({{kOpLoadLocal, 0xFFFF}, {kOpPush1}, {kOpAdd}});
  const std::vector<FusedRun> runs = markFusedRuns(negative.cells, negative.starts, negative.isTarget, pool);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(handlerOf(negative.cells[0]), kOpLoadLocal);
  EXPECT_EQ(handlerOf(negative.cells[negative.starts[1]]),
            fusedHandler(RunForm::OperateRight, kOpAdd, true));
  EXPECT_EQ(runs[0].topLimit, slotOffset(-5)) << "the left operand must be a value of the frame";
  // A store to a negative local, and operators without operand loads, stay as they are.
  Prepared store = prepare({{kOpLoadLocal, 1}, {kOpPush2}, {kOpMul}, {kOpStoreLocal, 0xFFFF}});
  const std::vector<FusedRun> pushed = markFusedRuns(store.cells, store.starts, store.isTarget, pool);
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(handlerOf(store.cells[0]), fusedHandler(RunForm::Operate, kOpMul, true));
  Prepared none = prepare({{kOpAdd}, {kOpDup}, {kOpLoadGlobal, 3}, {kOpPush1}, {kOpCall}});
  EXPECT_TRUE(markFusedRuns(none.cells, none.starts, none.isTarget, pool).empty());
}

}  // namespace
}  // namespace script::testing
