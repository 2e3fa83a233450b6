#pragma once
// Fused runs of prepared code: short runs of instructions (operand loads, a two-operand
// operator and perhaps an add, then a store to a local or a conditional jump, and after a store
// or a push the unconditional jump that follows) that the interpreter executes as one step while their
// operands are integers or doubles. A run keeps its cells unchanged: its first opcode cell
// carries, above its opcode byte, the handler that executes the whole run and the number of
// the run's record, and no jump lands inside a run, so that the interpreter can always fall
// back to executing the run's instructions one by one.
#include <cstdint>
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

// Handlers: a plain instruction's handler is its opcode; a run's first cell names one per form
// and operator.
inline constexpr std::uint32_t kFirstFusedHandler = 120;
inline constexpr std::uint32_t kHandlerCount = 512;
constexpr std::uint32_t fusedHandler(RunForm form, std::uint32_t op) {
  return kFirstFusedHandler + static_cast<std::uint32_t>(form) * kOperatorCount + operatorIndex(op);
}
static_assert(kFirstFusedHandler + kFormCount * kOperatorCount <= kHandlerCount);

// The code generator's building of a function's "arguments" object: a plain object made by
// constructing the global Object, the arguments stored in a loop under the names "0" to
// "n - 1" (their index added to the empty string), then "length" and "callee". Its 28
// instructions take 41 cells; the interpreter runs them at once when its first cell carries
// this handler. The cells of the operands it reads, from its first cell:
inline constexpr std::uint32_t kArgumentsHandler = kHandlerCount - 1;
static_assert(kFirstFusedHandler + kFormCount * kOperatorCount < kArgumentsHandler);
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

// An operand of a run: a literal that the record holds, or a slot of the frame (loadLocal k at
// -4 - k, loadArg k at 1 + k).
struct RunOperand {
  ScriptValue literal;
  std::int32_t offset = 0;
  bool isLiteral = true;
};

struct FusedRun {
  RunOperand left;
  RunOperand right;
  RunOperand addend;  // A of the AddTo forms
  // The highest top, as a frame slot, at which every local that the run reads or writes is
  // one that its plain loads and store would reach (and a run that takes the stack top finds a
  // value of the frame there).
  std::int32_t topLimit = 0;
  std::int32_t storeOffset = 0;  // the frame slot of the store forms' local
  std::int32_t next = 0;         // cells from the first cell to where execution goes on
  std::int32_t jump = 0;         // Branch: cells from the first cell to the jump's target
  std::uint8_t op = 0;           // the operator's opcode
  bool readsArgument = false;    // a loadArg operand: its slot must hold no frame marker
  bool jumpIfTrue = false;       // Branch: jumpIfTrue rather than jumpIfFalse
  // The run's instructions (the steps a step limit counts) and their cells; small, they keep
  // the record at its size.
  std::uint8_t instructions = 0;
  std::uint8_t cells = 0;
};

// Finds the runs in a function's prepared cells (which end with the added end) and marks their
// first cells, and the first cell of each building of "arguments". starts: the opcode cells in order; isTarget: for every cell, whether a jump (or
// a catch) lands on it; pool: the context's constant pool, which the pushConst operands index.
// Returns the records, numbered as the cells name them.
std::vector<FusedRun> markFusedRuns(std::vector<std::uint32_t>& cells,
                                    const std::vector<std::uint32_t>& starts,
                                    const std::vector<bool>& isTarget,
                                    const std::vector<ScriptValue>& pool);

}  // namespace script
