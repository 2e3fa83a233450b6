#pragma once
// The fused-run rules: how the dispatch loop executes a straight run of number operations (and
// a loop's step) as one step on its own registers, and falls back to the run's instructions
// when the operands need more than the plain arithmetic. Every rule is inlined into its
// handler in the dispatch loop (DispatchLoop.cpp), the only place that includes this.
#include <cstddef>
#include <cstdint>

#include "script/Arithmetic.h"
#include "script/FusedCode.h"
#include "script/Opcodes.h"
#include "script/ScriptValue.h"

namespace script::machine {

// The registers of execute() that a fused run reads and moves.
struct RunRegisters {
  const std::uint32_t*& pc;
  ScriptValue*& top;
  ScriptValue*& frame;
  ScriptValue* const base;
  const std::ptrdiff_t& span;  // the code's cell count: a cell's onward word lies span cells on
};

// The onward word of the run at pc (see onwardWord).
SCRIPT_FAST_RULE std::uint32_t onward(const RunRegisters& r) { return r.pc[r.span]; }

// Goes on after a run that compared, as the comparison says. With a conditional jump, never a
// conditional move (which the empty statement in one way keeps the compiler from making): the
// processor predicts the jump and fetches on without waiting for the operands.
SCRIPT_FAST_RULE void goOn(const RunRegisters& r, bool truth) {
  const std::uint32_t word = onward(r);
  if (truth) {
    asm volatile("");
    r.pc += onwardWhenTrue(word);
  } else {
    r.pc += onwardWhenFalse(word);
  }
}

// The frame slot at a byte offset from the frame.
SCRIPT_FAST_RULE ScriptValue* slotAt(ScriptValue* frame, std::int32_t offset) {
  return reinterpret_cast<ScriptValue*>(reinterpret_cast<char*>(frame) + offset);
}

// A run's operand: the record's literal, or the frame slot.
SCRIPT_FAST_RULE const ScriptValue* operandOf(const RunRegisters& r, const RunOperand& o) {
  return o.isLiteral ? &o.literal : slotAt(r.frame, o.offset);
}
template <bool Literal>
SCRIPT_FAST_RULE const ScriptValue* rightOperandOf(const RunRegisters& r, const FusedRun& run) {
  return Literal ? &run.right.literal : slotAt(r.frame, run.right.offset);
}

// Whether the stack has room for the pushes of a run's plain instructions, and its locals lie
// above the top, where its plain loads and store reach them. Its arguments need no check: an
// argument's slot that the plain load reads as undefined (past the stack's end, in the guard
// that follows it, or holding a frame marker) fails the number test that follows.
template <int Pushes>
SCRIPT_FAST_RULE bool reachable(const RunRegisters& r, const FusedRun& run) {
  return r.top >= r.base + (Pushes - 1) && r.top <= slotAt(r.frame, run.topLimit);
}

// Executes a fused run when its operands are numbers that the plain arithmetic serves; false
// (with nothing changed) when the run must run as its instructions: when the stack has no
// room for its pushes, when a slot is not one that its plain loads and store would reach, or
// when the operator needs more than the plain arithmetic.
template <RunForm Form, std::uint32_t Op, bool RightLiteral>
SCRIPT_FAST_RULE bool runFused(const RunRegisters& r, const FusedRun& run) {
  constexpr bool addTo = Form == RunForm::AddTo || Form == RunForm::AddToStore ||
                         Form == RunForm::AddToRight || Form == RunForm::AddToRightStore;
  constexpr bool addToTop = Form == RunForm::AddToRight || Form == RunForm::AddToRightStore;
  constexpr bool right = Form == RunForm::OperateRight || Form == RunForm::OperateRightStore;
  constexpr bool takesTop = right || addToTop;
  constexpr bool store = Form == RunForm::OperateStore || Form == RunForm::OperateRightStore ||
                         Form == RunForm::AddToStore || Form == RunForm::AddToRightStore;
  // The most values the plain instructions push at once.
  constexpr int pushes = right ? 1 : (Form == RunForm::AddTo || Form == RunForm::AddToStore) ? 3 : 2;
  if (!reachable<pushes>(r, run)) return false;
  const ScriptValue* x = right ? r.top + 1 : operandOf(r, run.left);
  const ScriptValue* y = rightOperandOf<RightLiteral>(r, run);
  ScriptValue out;
  if (!fastOperation<Op>(*x, *y, out)) return false;
  if constexpr (addTo) {
    const ScriptValue* a = addToTop ? r.top + 1 : operandOf(r, run.addend);
    ScriptValue sum;
    if (!fastOperation<kOpAdd>(*a, out, sum)) return false;
    out = sum;
  }
  if constexpr (Form == RunForm::Branch) {
    goOn(r, out.word != 0);
    return true;
  }
  if constexpr (store) {
    *slotAt(r.frame, run.storeOffset) = out;
    if constexpr (takesTop) ++r.top;
  } else if constexpr (takesTop) {
    r.top[1] = out;
  } else {
    *r.top-- = out;
  }
  r.pc += onwardWhenTrue(onward(r));
  return true;
}

// Executes a loop's step (see StepOperator) as fused runs: false, with nothing changed, when
// its OperateStore run must run as its instructions; when only the comparison needs more than
// the plain arithmetic, execution goes on at the Branch run, which runs as its instructions.
template <StepOperator Step, std::uint32_t Comparison, bool RightLiteral>
SCRIPT_FAST_RULE bool runStep(const RunRegisters& r, const FusedRun& run) {
  constexpr std::uint32_t op = Step == StepOperator::Add ? kOpAdd : kOpSub;
  if (!reachable<2>(r, run)) return false;
  ScriptValue stepped;
  if (!fastOperation<op>(*operandOf(r, run.left), *rightOperandOf<RightLiteral>(r, run), stepped)) {
    return false;
  }
  *slotAt(r.frame, run.storeOffset) = stepped;
  ScriptValue truth;
  if (!fastOperation<Comparison>(stepped, *operandOf(r, run.addend), truth)) {
    r.pc += run.next;
    return true;
  }
  goOn(r, truth.word != 0);
  return true;
}

// Executes a loop's step as its OperateStore run alone, as a step limit wants it: execution
// goes on at the Branch run, which counts on its own. False, with nothing changed, when the
// run must run as its instructions.
inline bool runStepAlone(const RunRegisters& r, const FusedRun& run) {
  if (!reachable<2>(r, run)) return false;
  ScriptValue stepped;
  if (!fastOperator(run.op, *operandOf(r, run.left), *operandOf(r, run.right), stepped)) {
    return false;
  }
  *slotAt(r.frame, run.storeOffset) = stepped;
  r.pc += run.next;
  return true;
}

// A local slot that lies above the top, as a plain load or store finds it; null otherwise.
inline ScriptValue* localAbove(ScriptValue* frame, ScriptValue* top, std::uint32_t operand) {
  const std::int32_t k = static_cast<std::int16_t>(operand);
  ScriptValue* slot = frame - 4 - k;
  return k >= 0 && slot > top ? slot : nullptr;
}

// Every fused run handler: one per form, operator and kind of right operand.
#define SCRIPT_FUSED_RUNS_OF(X, form, kind, literal)                                         \
  X(form, kOpUshr, kind, literal) X(form, kOpShr, kind, literal)                             \
  X(form, kOpShl, kind, literal) X(form, kOpBitXor, kind, literal)                           \
  X(form, kOpBitOr, kind, literal) X(form, kOpBitAnd, kind, literal)                         \
  X(form, kOpMod, kind, literal) X(form, kOpDiv, kind, literal)                              \
  X(form, kOpMul, kind, literal) X(form, kOpAdd, kind, literal)                              \
  X(form, kOpSub, kind, literal) X(form, kOpStrictNotEqual, kind, literal)                   \
  X(form, kOpStrictEqual, kind, literal) X(form, kOpGreaterEqual, kind, literal)             \
  X(form, kOpLessEqual, kind, literal) X(form, kOpGreater, kind, literal)                    \
  X(form, kOpLess, kind, literal) X(form, kOpNotEqual, kind, literal)                        \
  X(form, kOpEqual, kind, literal)
#define SCRIPT_FUSED_RUNS_OF_BOTH(X, form) \
  SCRIPT_FUSED_RUNS_OF(X, form, Slot, false) SCRIPT_FUSED_RUNS_OF(X, form, Literal, true)
#define SCRIPT_FUSED_RUNS(X)                                                                 \
  SCRIPT_FUSED_RUNS_OF_BOTH(X, Branch) SCRIPT_FUSED_RUNS_OF_BOTH(X, Operate)                \
  SCRIPT_FUSED_RUNS_OF_BOTH(X, OperateStore) SCRIPT_FUSED_RUNS_OF_BOTH(X, OperateRight)     \
  SCRIPT_FUSED_RUNS_OF_BOTH(X, OperateRightStore) SCRIPT_FUSED_RUNS_OF_BOTH(X, AddTo)       \
  SCRIPT_FUSED_RUNS_OF_BOTH(X, AddToStore) SCRIPT_FUSED_RUNS_OF_BOTH(X, AddToRight)         \
  SCRIPT_FUSED_RUNS_OF_BOTH(X, AddToRightStore)
// Every loop's step handler: one per step operator, comparison and kind of right operand.
#define SCRIPT_STEPS_OF(X, step, kind, literal)                                              \
  X(step, kOpStrictNotEqual, kind, literal) X(step, kOpStrictEqual, kind, literal)           \
  X(step, kOpGreaterEqual, kind, literal) X(step, kOpLessEqual, kind, literal)               \
  X(step, kOpGreater, kind, literal) X(step, kOpLess, kind, literal)                         \
  X(step, kOpNotEqual, kind, literal) X(step, kOpEqual, kind, literal)
#define SCRIPT_STEPS(X)                                                                      \
  SCRIPT_STEPS_OF(X, Add, Slot, false) SCRIPT_STEPS_OF(X, Add, Literal, true)               \
  SCRIPT_STEPS_OF(X, Sub, Slot, false) SCRIPT_STEPS_OF(X, Sub, Literal, true)

}  // namespace script::machine
