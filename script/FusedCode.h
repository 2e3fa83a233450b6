#pragma once
// Fused runs of prepared code: short runs of instructions (operand loads, a two-operand
// operator and perhaps an add, then a store to a local or a conditional jump, and after a store
// or a push the unconditional jump that follows, when it goes forward or the run is a loop's
// step) that the interpreter executes as one step while their operands are integers or
// doubles. Only Branch runs and loops' steps go back, so that the interpreter looks at the stop
// request in their handlers and the jumps' alone. A run keeps its cells unchanged: its first
// opcode cell carries, above its opcode byte, the handler that executes the whole run and the
// number of the run's record, and no jump lands inside a run, so that the interpreter can always
// fall back to executing the run's instructions one by one. A loop's step (see StepOperator) is
// a run whose handler goes on with the loop's condition, another run, at once.
#include <cstdint>
#include <limits>
#include <vector>

#include "script/ScriptValue.h"

namespace script {

// The shapes of runs. A, L and R are operand loads: loadLocal, loadArg, or a literal
// (pushConst, pushInt, push0 to push3).
enum class RunForm : std::uint8_t {
  Branch,             // L; R; comparison; jumpIfFalse or jumpIfTrue
  Operate,            // L; R; operator (the result pushed)
  OperateStore,       // L; R; operator; storeLocal
  OperateRight,       // R; operator (the left operand on the stack, replaced by the result)
  OperateRightStore,  // R; operator; storeLocal
  // A sum with a product (or any other operator's result): A + (L operator R), the sum pushed
  // or stored; the Right forms add the value on the stack instead of A.
  AddTo,               // A; L; R; operator; add
  AddToStore,          // A; L; R; operator; add; storeLocal
  AddToRight,          // L; R; operator; add
  AddToRightStore,     // L; R; operator; add; storeLocal
};
inline constexpr std::uint32_t kFormCount = 9;

// The two-operand operators, numbered from 0 in opcode order.
inline constexpr std::uint32_t kOperatorCount = 19;
constexpr std::uint32_t operatorIndex(std::uint32_t op) {
  // ushr, shr, shl, bitXor, bitOr (57-61), bitAnd (63), mod to equal (65-77)
  return op <= 61 ? op - 57 : op == 63 ? 5 : op - 59;
}
// The comparisons (strictNotEqual to equal, 70-77), numbered from 0.
inline constexpr std::uint32_t kComparisonCount = 8;
constexpr std::uint32_t comparisonIndex(std::uint32_t op) { return op - 70; }

// A loop's step: an OperateStore run of add or sub (i = i + 1, i = i - k) that goes on, after
// the jump it took with it or none, at a Branch run that compares the same local (the loop's
// condition). Its handler executes both runs; the Branch run keeps its own handler and record
// for whoever reaches it otherwise.
enum class StepOperator : std::uint8_t { Add, Sub };
inline constexpr std::uint32_t kStepOperatorCount = 2;

// Handlers: a plain instruction's handler is its opcode; a run's first cell names one per form,
// operator and kind of right operand (a literal or a slot of the frame), a loop's step one per
// step operator, comparison and kind of its right operand.
inline constexpr std::uint32_t kFirstFusedHandler = 120;
inline constexpr std::uint32_t kHandlerCount = 512;
constexpr std::uint32_t fusedHandler(RunForm form, std::uint32_t op, bool rightLiteral) {
  return kFirstFusedHandler +
         (static_cast<std::uint32_t>(form) * kOperatorCount + operatorIndex(op)) * 2 +
         (rightLiteral ? 1 : 0);
}
inline constexpr std::uint32_t kFirstStepHandler =
    kFirstFusedHandler + kFormCount * kOperatorCount * 2;
constexpr std::uint32_t stepHandler(StepOperator step, std::uint32_t comparison,
                                    bool rightLiteral) {
  return kFirstStepHandler +
         (static_cast<std::uint32_t>(step) * kComparisonCount + comparisonIndex(comparison)) * 2 +
         (rightLiteral ? 1 : 0);
}
inline constexpr std::uint32_t kEndOfRunHandlers =
    kFirstStepHandler + kStepOperatorCount * kComparisonCount * 2;
constexpr bool isStepHandler(std::uint32_t handler) {
  return handler >= kFirstStepHandler && handler < kEndOfRunHandlers;
}
// The code generator's building of a function's "arguments" object: a plain object made by
// constructing the global Object, the arguments stored in a loop under the names "0" to
// "n - 1" (their index added to the empty string), then "length" and "callee". Its 28
// instructions take 41 cells; the interpreter runs them at once when its first cell carries
// this handler. The cells of the operands it reads, from its first cell:
inline constexpr std::uint32_t kArgumentsHandler = kHandlerCount - 1;
static_assert(kEndOfRunHandlers <= kArgumentsHandler);
namespace arguments_code {
inline constexpr std::uint32_t kObjectGlobal = 2;    // loadGlobal "Object"
inline constexpr std::uint32_t kLocal = 8;           // storeLocal of the object
inline constexpr std::uint32_t kLoop = 9;            // the loop's push0, after the store
inline constexpr std::uint32_t kLength = 34;         // setProperty "length"
inline constexpr std::uint32_t kFunctionGlobal = 36; // loadGlobal of the function's name
inline constexpr std::uint32_t kCallee = 40;         // setProperty "callee"
inline constexpr std::uint32_t kCells = 41;
}  // namespace arguments_code

// The opcode cell of an instruction executed on its own.
constexpr std::uint32_t plainOpcodeCell(std::uint32_t op) { return op | op << 8; }
// The handler of an opcode cell (9 bits above the opcode byte).
constexpr std::uint32_t handlerOf(std::uint32_t cell) { return (cell >> 8) & (kHandlerCount - 1); }
// The record number of a run's first cell (the bits above the handler).
constexpr std::uint32_t runOf(std::uint32_t cell) { return cell >> 17; }
inline constexpr std::uint32_t kMaxRuns = 1u << 15;

// An operand of a run: a literal that the record holds, or a slot of the frame. The slot is
// kept as a byte offset from the frame (loadLocal k at -4 - k values, loadArg k at 1 + k), which
// the interpreter adds as it stands.
struct RunOperand {
  ScriptValue literal;
  std::int32_t offset = 0;
  bool isLiteral = true;
};

// The byte offset of frame slot k.
constexpr std::int32_t slotOffset(std::int32_t k) {
  return k * static_cast<std::int32_t>(sizeof(ScriptValue));
}

struct FusedRun {
  RunOperand left;
  RunOperand right;
  RunOperand addend;  // A of the AddTo forms; a loop's step: R of its Branch run
  // The highest top, in bytes from the frame, at which every local that the run reads or
  // writes is one that its plain loads and store would reach (and a run that takes the stack
  // top finds a value of the frame there).
  std::int32_t topLimit = 0;
  std::int32_t storeOffset = 0;  // the store forms' local, in bytes from the frame
  // Cells from the first cell to where execution goes on (a loop's step: to its Branch run).
  std::int32_t next = 0;
  // Branch and a loop's step: cells from the first cell to where execution goes on when the
  // comparison is true and when it is false.
  std::int32_t onTrue = 0;
  std::int32_t onFalse = 0;
  std::uint8_t op = 0;          // the operator's opcode (a step: add or sub)
  std::uint8_t comparison = 0;  // Branch: op; a loop's step: its Branch run's; otherwise 0
  // The run's instructions (the steps a step limit counts) and their cells: a loop's step's
  // own, without its Branch run's.
  std::uint8_t instructions = 0;
  std::uint8_t cells = 0;
};
// A run's record as prepared code keeps it: padded to a power of two, so that the record of a
// cell is found with a shift.
inline constexpr std::uint32_t kRunRecordSize = 128;
struct RunRecord : FusedRun {
  std::uint8_t padding[kRunRecordSize - sizeof(FusedRun)] = {};
};
static_assert(sizeof(RunRecord) == kRunRecordSize);

// Where execution goes on after a run, in a word kept beside the prepared cells (cellCount
// words on from the run's first cell): cells from the first cell when the run's comparison is
// true, or the run has none, in its low half; when it is false, in its high half. Read from
// there, the way on does not wait for the run's record. A run whose ways on do not fit is not
// marked.
constexpr bool fitsOnward(std::int32_t cells) {
  return cells >= std::numeric_limits<std::int16_t>::min() &&
         cells <= std::numeric_limits<std::int16_t>::max();
}
constexpr std::uint32_t onwardWord(std::int32_t whenTrue, std::int32_t whenFalse) {
  return static_cast<std::uint16_t>(whenTrue) |
         static_cast<std::uint32_t>(static_cast<std::uint16_t>(whenFalse)) << 16;
}
constexpr std::int32_t onwardWhenTrue(std::uint32_t word) {
  return static_cast<std::int16_t>(word & 0xFFFF);
}
constexpr std::int32_t onwardWhenFalse(std::uint32_t word) {
  return static_cast<std::int16_t>(word >> 16);
}

// Finds the runs in a function's prepared cells (which end with the added end) and marks their
// first cells (a loop's step with its own handler), and the first cell of each building of
// "arguments". starts: the opcode cells in order; isTarget: for every cell, whether a jump (or
// a catch) lands on it; pool: the context's constant pool, which the pushConst operands index.
// Returns the records, numbered as the cells name them.
std::vector<FusedRun> markFusedRuns(std::vector<std::uint32_t>& cells,
                                    const std::vector<std::uint32_t>& starts,
                                    const std::vector<bool>& isTarget,
                                    const std::vector<ScriptValue>& pool);

// The onward words of marked cells (starts: their opcode cells): one per cell, 0 where no run
// begins.
std::vector<std::uint32_t> onwardWords(const std::vector<std::uint32_t>& cells,
                                       const std::vector<std::uint32_t>& starts,
                                       const std::vector<FusedRun>& runs);

}  // namespace script
