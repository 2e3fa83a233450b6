#include "script/FusedCode.h"

#include <algorithm>
#include <optional>

#include "script/Arithmetic.h"
#include "script/Opcodes.h"

namespace script {

namespace {

bool isOperator(std::uint32_t op) {
  return isArithmeticOpcode(op) || isComparisonOpcode(op) || isBitwiseOpcode(op);
}

struct Operand : RunOperand {
  bool isArgument() const { return !isLiteral && offset > 0; }
  // The values the frame must hold above the top for a local operand to be readable.
  std::int32_t held() const { return isLiteral || isArgument() ? 0 : -4 - offset + 1; }
};

class RunFinder {
 public:
  RunFinder(std::vector<std::uint32_t>& cells, const std::vector<std::uint32_t>& starts,
            const std::vector<bool>& isTarget, const std::vector<ScriptValue>& pool)
      : cells_(cells), starts_(starts), isTarget_(isTarget), pool_(pool) {}

  // The number of instructions of the run marked at instruction i (0: none).
  std::size_t markAt(std::size_t i) {
    const std::optional<Operand> first = operandAt(i);
    if (!first) return 0;
    const std::optional<Operand> second = operandAt(i + 1);
    std::size_t n = 0;
    if (second) {
      const std::optional<Operand> third = operandAt(i + 2);
      if (third && isOperator(opAt(i + 3)) && opAt(i + 4) == kOpAdd) {
        if (opAt(i + 5) == kOpStoreLocal &&
            (n = mark(i, 6, RunForm::AddToStore, &*second, *third, &*first)) != 0) {
          return n;
        }
        if ((n = mark(i, 5, RunForm::AddTo, &*second, *third, &*first)) != 0) return n;
      }
    }
    if (second && isOperator(opAt(i + 2))) {
      // L; R; operator; A; add adds in the other order, which gives the same sum.
      const std::optional<Operand> addend = operandAt(i + 3);
      if (addend && opAt(i + 4) == kOpAdd) {
        if (opAt(i + 5) == kOpStoreLocal &&
            (n = mark(i, 6, RunForm::AddToStore, &*first, *second, &*addend)) != 0) {
          return n;
        }
        if ((n = mark(i, 5, RunForm::AddTo, &*first, *second, &*addend)) != 0) return n;
      }
    }
    if (second && isOperator(opAt(i + 2)) && opAt(i + 3) == kOpAdd) {
      if (opAt(i + 4) == kOpStoreLocal &&
          (n = mark(i, 5, RunForm::AddToRightStore, &*first, *second)) != 0) {
        return n;
      }
      if ((n = mark(i, 4, RunForm::AddToRight, &*first, *second)) != 0) return n;
    }
    if (second && isOperator(opAt(i + 2))) {
      const std::uint32_t after = opAt(i + 3);
      if (isComparisonOpcode(opAt(i + 2)) && (after == kOpJumpIfFalse || after == kOpJumpIfTrue) &&
          (n = mark(i, 4, RunForm::Branch, &*first, *second)) != 0) {
        return n;
      }
      if (after == kOpStoreLocal && (n = mark(i, 4, RunForm::OperateStore, &*first, *second)) != 0) {
        return n;
      }
      if ((n = mark(i, 3, RunForm::Operate, &*first, *second)) != 0) return n;
    }
    if (isOperator(opAt(i + 1))) {
      if (opAt(i + 2) == kOpStoreLocal &&
          (n = mark(i, 3, RunForm::OperateRightStore, nullptr, *first)) != 0) {
        return n;
      }
      return mark(i, 2, RunForm::OperateRight, nullptr, *first);
    }
    return 0;
  }

  // Marks the building of "arguments" that begins at instruction i; false when there is none.
  bool markArgumentsAt(std::size_t i) {
    static constexpr std::uint8_t kSequence[] = {
        kOpPush0,       kOpLoadGlobal, kOpConstruct,     kOpSwap,       kOpCollapse,
        kOpStoreLocal,  kOpPush0,      kOpDup,           kOpLoadArg,    kOpGreaterEqual,
        kOpJumpIfTrue,  kOpDup,        kOpDup,           kOpAddTwo,     kOpLoadArgumentAt,
        kOpSwap,        kOpPushConst,  kOpAdd,           kOpLoadLocal,  kOpSwap,
        kOpSetElement,  kOpIncrement,  kOpJump,          kOpLoadLocal,  kOpSetProperty,
        kOpLoadGlobal,  kOpLoadLocal,  kOpSetProperty};
    constexpr std::size_t kCount = sizeof kSequence;
    constexpr std::size_t kLoopAt = 7;   // dup: where the loop begins
    constexpr std::size_t kDoneAt = 23;  // loadLocal: where it ends
    for (std::size_t k = 0; k < kCount; ++k) {
      if (opAt(i + k) != kSequence[k]) return false;
      // Only the loop's own jumps land inside.
      if (k > 0 && k != kLoopAt && k != kDoneAt && isTargetAt(i + k)) return false;
    }
    const std::uint32_t first = starts_[i];
    if (cellOf(i + kCount) - first != arguments_code::kCells) return false;
    const std::uint32_t local = operandOf(i + 5);
    for (std::size_t k : {18u, 23u, 26u}) {
      if (operandOf(i + k) != local) return false;
    }
    if (static_cast<std::int16_t>(local) < 0 || operandOf(i + 4) != 2 || operandOf(i + 8) != 1) {
      return false;
    }
    const std::uint32_t empty = operandOf(i + 16);
    if (empty >= pool_.size() || pool_[empty].tag != kTagString || pool_[empty].string->length != 0) {
      return false;
    }
    const auto landsOn = [&](std::size_t jumpAt, std::size_t target) {
      return static_cast<std::int64_t>(cellOf(jumpAt + 1)) + static_cast<std::int32_t>(operandOf(jumpAt)) ==
             static_cast<std::int64_t>(cellOf(target));
    };
    if (!landsOn(i + 10, i + kDoneAt) || !landsOn(i + 22, i + kLoopAt)) return false;
    cells_[first] = (cells_[first] & 0xFF) | kArgumentsHandler << 8;
    return true;
  }

  // Marks each loop's step: an OperateStore run of add or sub that goes on at a Branch run
  // whose left operand is the local it stores. Its record gains the Branch run's right operand
  // (as the addend), comparison and ways on, and the stricter of the two top limits. A run that
  // took a jump back with it and is no step gives the jump back: only Branch runs and steps,
  // whose handlers look at the stop request, go back.
  void markSteps() {
    for (std::size_t n = 0; n < runs_.size(); ++n) {
      if (!markStep(n) && backJumps_[n]) {
        FusedRun& run = runs_[n];
        run.next = backJumps_[n]->next;
        run.cells = backJumps_[n]->cells;
        run.instructions = backJumps_[n]->instructions;
      }
    }
  }

  // Marks run n as a loop's step when it is one.
  bool markStep(std::size_t n) {
    FusedRun& step = runs_[n];
    if (forms_[n] != RunForm::OperateStore || (step.op != kOpAdd && step.op != kOpSub)) {
      return false;
    }
    const std::uint32_t first = firsts_[n];
    const std::int64_t at = static_cast<std::int64_t>(first) + step.next;
    if (!isRunStart(at)) return false;
    const std::uint32_t b = runOf(cells_[static_cast<std::size_t>(at)]);
    const FusedRun& branch = runs_[b];
    if (forms_[b] != RunForm::Branch || branch.left.isLiteral ||
        branch.left.offset != step.storeOffset || !fitsOnward(step.next + branch.onTrue) ||
        !fitsOnward(step.next + branch.onFalse)) {
      return false;
    }
    step.addend = branch.right;
    step.topLimit = std::min(step.topLimit, branch.topLimit);
    step.comparison = branch.op;
    step.onTrue = step.next + branch.onTrue;
    step.onFalse = step.next + branch.onFalse;
    const StepOperator how = step.op == kOpAdd ? StepOperator::Add : StepOperator::Sub;
    cells_[first] = (cells_[first] & ~((kHandlerCount - 1) << 8)) |
                    stepHandler(how, branch.op, step.right.isLiteral) << 8;
    return true;
  }

  std::vector<FusedRun> takeRuns() { return std::move(runs_); }

 private:
  std::vector<std::uint32_t>& cells_;
  const std::vector<std::uint32_t>& starts_;
  const std::vector<bool>& isTarget_;
  const std::vector<ScriptValue>& pool_;
  std::vector<FusedRun> runs_;
  std::vector<RunForm> forms_;        // of each run
  std::vector<std::uint32_t> firsts_;  // the first cell of each run
  // Where a run that took a jump back with it went on without it.
  struct WithoutJump {
    std::int32_t next;
    std::uint8_t cells;
    std::uint8_t instructions;
  };
  std::vector<std::optional<WithoutJump>> backJumps_;  // of each run

  // Whether a run begins at cell at.
  bool isRunStart(std::int64_t at) const {
    if (at < 0 || at >= static_cast<std::int64_t>(cells_.size())) return false;
    const std::uint32_t n = runOf(cells_[static_cast<std::size_t>(at)]);
    return n < firsts_.size() && firsts_[n] == at;
  }

  // The opcode of instruction i, 0 past the end.
  std::uint32_t opAt(std::size_t i) const {
    return i < starts_.size() ? cells_[starts_[i]] & 0xFF : 0;
  }
  std::uint32_t operandOf(std::size_t i) const { return cells_[starts_[i] + 1]; }
  bool isTargetAt(std::size_t i) const { return i < starts_.size() && isTarget_[starts_[i]]; }
  // The cell where instruction i begins (the added end after the last instruction).
  std::uint32_t cellOf(std::size_t i) const {
    return i < starts_.size() ? starts_[i] : static_cast<std::uint32_t>(cells_.size() - 1);
  }

  // Instruction i as a run's operand load. A negative slot is not one: the plain load reads it
  // as undefined.
  std::optional<Operand> operandAt(std::size_t i) const {
    Operand o;
    switch (opAt(i)) {
      case kOpLoadLocal: {
        const std::int32_t k = static_cast<std::int16_t>(operandOf(i));
        if (k < 0) return std::nullopt;
        o.isLiteral = false;
        o.offset = -4 - k;
        break;
      }
      case kOpLoadArg: {
        const std::int32_t k = static_cast<std::int8_t>(operandOf(i));
        if (k < 0) return std::nullopt;
        o.isLiteral = false;
        o.offset = 1 + k;
        break;
      }
      case kOpPushConst:
        if (operandOf(i) >= pool_.size()) return std::nullopt;
        o.literal = pool_[operandOf(i)];
        break;
      case kOpPushInt: o.literal = ScriptValue::fromInteger(static_cast<std::int32_t>(operandOf(i))); break;
      case kOpPush0: case kOpPush1: case kOpPush2: case kOpPush3:
        o.literal = ScriptValue::fromInteger(kOpPush0 - opAt(i));
        break;
      default: return std::nullopt;
    }
    return o;
  }

  // Marks the run of `length` instructions from i unless a jump lands inside it (on its first
  // instruction it may); the number of instructions marked, with a jump that follows a store
  // or a push.
  std::size_t mark(std::size_t i, std::size_t length, RunForm form, const Operand* left,
                   const Operand& right, const Operand* addend = nullptr) {
    if (runs_.size() == kMaxRuns) return 0;
    for (std::size_t k = i + 1; k < i + length; ++k) {
      if (isTarget_[starts_[k]]) return 0;
    }
    // The operator follows the loads of L and R (and of A when it comes first).
    std::size_t operatorAt = i + (left != nullptr ? 2 : 1);
    if (addend != nullptr && !isOperator(opAt(operatorAt))) ++operatorAt;
    const bool takesTop = left == nullptr || form == RunForm::AddToRight ||
                          form == RunForm::AddToRightStore;
    const std::size_t lastAt = i + length - 1;
    const std::uint32_t first = starts_[i];
    FusedRun run;
    run.op = static_cast<std::uint8_t>(opAt(operatorAt));
    std::int32_t held = 0;
    auto take = [&](RunOperand& into, const Operand& o) {
      into = o;
      if (!o.isLiteral) into.offset = slotOffset(o.offset);
      held = std::max(held, o.held());
    };
    take(run.right, right);
    if (left != nullptr) take(run.left, *left);
    if (addend != nullptr) take(run.addend, *addend);
    if (takesTop) held = std::max(held, 1);  // a value on the stack
    if (opAt(lastAt) == kOpStoreLocal) {
      const std::int32_t slot = static_cast<std::int16_t>(operandOf(lastAt));
      if (slot < 0) return 0;
      run.storeOffset = slotOffset(-4 - slot);
      // The store finds its local once the run's values are popped, the one it took from the
      // stack too.
      held = std::max(held, slot + 1 + (takesTop ? 1 : 0));
    }
    // The interpreter holds frame - top - 4 values: at least `held` of them.
    run.topLimit = slotOffset(-4 - held);
    std::size_t end = lastAt + 1;  // the instruction after the run
    run.next = static_cast<std::int32_t>(cellOf(end) - first);
    std::optional<WithoutJump> withoutJump;
    if (form == RunForm::Branch) {
      const std::int32_t jump = run.next + static_cast<std::int32_t>(operandOf(lastAt));
      const bool jumpIfTrue = opAt(lastAt) == kOpJumpIfTrue;
      run.comparison = run.op;
      run.onTrue = jumpIfTrue ? jump : run.next;
      run.onFalse = jumpIfTrue ? run.next : jump;
    } else if (opAt(end) == kOpJump && !isTargetAt(end)) {
      // The jump goes with the run: execution goes on at its target.
      withoutJump = WithoutJump{run.next, static_cast<std::uint8_t>(cellOf(end) - first),
                                static_cast<std::uint8_t>(end - i)};
      run.next = static_cast<std::int32_t>(cellOf(end + 1) - first) +
                 static_cast<std::int32_t>(operandOf(end));
      if (run.next > 0) withoutJump.reset();
      ++end;
    }
    if (!fitsOnward(run.next) || !fitsOnward(run.onTrue) || !fitsOnward(run.onFalse)) return 0;
    run.cells = static_cast<std::uint8_t>(cellOf(end) - first);
    run.instructions = static_cast<std::uint8_t>(end - i);
    cells_[first] = (cells_[first] & 0xFF) | fusedHandler(form, run.op, right.isLiteral) << 8 |
                    static_cast<std::uint32_t>(runs_.size()) << 17;
    runs_.push_back(run);
    forms_.push_back(form);
    firsts_.push_back(first);
    backJumps_.push_back(withoutJump);
    return end - i;
  }
};

}  // namespace

std::vector<FusedRun> markFusedRuns(std::vector<std::uint32_t>& cells,
                                    const std::vector<std::uint32_t>& starts,
                                    const std::vector<bool>& isTarget,
                                    const std::vector<ScriptValue>& pool) {
  RunFinder finder(cells, starts, isTarget, pool);
  for (std::size_t i = 0; i < starts.size();) {
    // The instructions of a building of "arguments" keep their runs: they run one by one when
    // the building cannot run at once.
    if (finder.markArgumentsAt(i)) {
      ++i;
      continue;
    }
    const std::size_t length = finder.markAt(i);
    i += length != 0 ? length : 1;
  }
  finder.markSteps();
  return finder.takeRuns();
}

std::vector<std::uint32_t> onwardWords(const std::vector<std::uint32_t>& cells,
                                       const std::vector<std::uint32_t>& starts,
                                       const std::vector<FusedRun>& runs) {
  std::vector<std::uint32_t> words(cells.size(), 0);
  for (const std::uint32_t c : starts) {
    const std::uint32_t handler = handlerOf(cells[c]);
    if (handler < kFirstFusedHandler || handler >= kEndOfRunHandlers ||
        runOf(cells[c]) >= runs.size()) {
      continue;
    }
    const FusedRun& run = runs[runOf(cells[c])];
    words[c] = run.comparison != 0 ? onwardWord(run.onTrue, run.onFalse)
                                   : onwardWord(run.next, run.next);
  }
  return words;
}

}  // namespace script
