// The dispatch loop: the frequent instructions and the fused runs executed on registers of its
// own, each handler ending in its own jump through the table; every other instruction, and
// every case that needs more than the plain arithmetic, goes to the machine's general step.
// Under a step limit every instruction is counted first. A stop request is looked at wherever
// execution may go back (every jump, Branch run and loop's step, the only runs that go back:
// each loop's round) and after every general step (calls, returns from natives, the general
// path's jumps).
#include <array>
#include <atomic>
#include <initializer_list>

#include "script/FusedRuns.h"
#include "script/Machine.h"

namespace script::machine {

namespace {

// The dispatch table of execute(): a label address for each handler, the general step for
// every other one.
struct DispatchTable {
  std::array<const void*, kHandlerCount> labels;
};

struct HandlerLabel {
  std::uint32_t handler;
  const void* label;
};

DispatchTable makeDispatchTable(const void* general, std::initializer_list<HandlerLabel> entries) {
  DispatchTable table;
  table.labels.fill(general);
  for (const HandlerLabel& e : entries) table.labels[e.handler] = e.label;
  return table;
}

}  // namespace

bool Machine::execute() {
  // Each handler ends with its own dispatch (a jump through the table), so that the processor
  // predicts each instruction's successor on its own.
  static const DispatchTable fast = makeDispatchTable(
      &&general,
      {{kOpLoadLocal, &&loadLocal}, {kOpStoreLocal, &&storeLocal}, {kOpLoadArg, &&loadArg},
       {kOpPushConst, &&pushConst}, {kOpPushInt, &&pushInt}, {kOpPush0, &&pushSmall},
       {kOpPush1, &&pushSmall}, {kOpPush2, &&pushSmall}, {kOpPush3, &&pushSmall},
       {kOpPushTrue, &&pushBoolean}, {kOpPushFalse, &&pushBoolean},
       {kOpPushUndefined, &&pushUndefined}, {kOpPop, &&popOne}, {kOpDup, &&dup},
       {kOpLoadGlobal, &&loadGlobal}, {kOpStoreGlobal, &&storeGlobal}, {kOpJump, &&jump},
       {kOpJumpIfFalse, &&jumpOnWord}, {kOpJumpIfTrue, &&jumpOnWord},
       {kOpJumpIfFalsy, &&jumpOnTruth}, {kOpJumpIfTruthy, &&jumpOnTruth}, {kOpNot, &&notOp},
#define SCRIPT_OPERATOR_ENTRY(op) {op, &&operate##op},
       SCRIPT_OPERATORS(SCRIPT_OPERATOR_ENTRY)
#undef SCRIPT_OPERATOR_ENTRY
#define SCRIPT_RUN_ENTRY(form, op, kind, literal) \
  {fusedHandler(RunForm::form, op, literal), &&form##op##kind},
       SCRIPT_FUSED_RUNS(SCRIPT_RUN_ENTRY)
#undef SCRIPT_RUN_ENTRY
#define SCRIPT_STEP_ENTRY(step, comparison, kind, literal) \
  {stepHandler(StepOperator::step, comparison, literal), &&step##comparison##kind},
       SCRIPT_STEPS(SCRIPT_STEP_ENTRY)
#undef SCRIPT_STEP_ENTRY
       {kArgumentsHandler, &&argumentsObject}});
  // With a step limit every instruction is counted first, and a loop's step executes its
  // OperateStore run alone: its Branch run counts when execution reaches it.
  static const DispatchTable counting = makeDispatchTable(&&counted, {});

  const std::uint32_t* pc = pc_;
  ScriptValue* top = top_;
  ScriptValue* frame = frame_;
  ScriptValue* const base = ctx_.stackBase();
  ScriptValue* const end = ctx_.stackEnd();
  const ScriptValue* pool = ctx_.constantPool.data();
  ScriptValue* globals = ctx_.globals.data();
  const RunRecord* runs = code_->runs;
  std::ptrdiff_t span = code_->cellCount;
  const bool warnUndefined = (ctx_.flags & kFlagWarnUndefinedGlobal) != 0;
  const auto& table = ctx_.stepLimit != 0 ? counting.labels : fast.labels;
  const std::atomic<bool>& stop = stop_;
  std::uint32_t cell = 0;
  std::uint32_t handler = 0;
  const RunRegisters registers{pc, top, frame, base, span};
  // Values above the top that belong to this frame, as need() counts them.
  auto held = [&] { return frame - top - 4; };

#define SCRIPT_NEXT()             \
  do {                            \
    cell = *pc;                   \
    handler = handlerOf(cell);    \
    goto* table[handler];         \
  } while (false)
// Goes on at pc, unless the move from `from` went back and a stop is asked.
#define SCRIPT_NEXT_AFTER(from)                                           \
  do {                                                                    \
    if (pc <= (from) && stop.load(std::memory_order_relaxed)) goto stopping; \
    SCRIPT_NEXT();                                                        \
  } while (false)
// A fused run whose operands are not plain numbers runs as its instructions.
#define SCRIPT_UNFUSE()           \
  do {                            \
    handler = cell & 0xFF;        \
    goto* fast.labels[handler];   \
  } while (false)

  SCRIPT_NEXT();

counted:
  pc_ = pc;
  top_ = top;
  countInstruction(cell, frame);
  if (isStepHandler(handler)) {
    const std::uint32_t* const from = pc;
    if (!runStepAlone(registers, runs[runOf(cell)])) SCRIPT_UNFUSE();
    SCRIPT_NEXT_AFTER(from);
  }
  goto* fast.labels[handler];

loadLocal: {
  if (top < base) goto general;
  const ScriptValue* slot = localAbove(frame, top, pc[1]);
  *top-- = slot != nullptr ? *slot : ScriptValue();
  pc += 2;
  SCRIPT_NEXT();
}
storeLocal: {
  if (held() < 1) goto general;
  ++top;
  if (ScriptValue* slot = localAbove(frame, top, pc[1])) *slot = *top;
  pc += 2;
  SCRIPT_NEXT();
}
loadArg: {
  const std::int32_t k = static_cast<std::int8_t>(pc[1]);
  const ScriptValue* slot = frame + 1 + k;
  if (top < base || k < 0 || slot >= end) goto general;
  *top-- = isMarker(*slot) ? ScriptValue() : *slot;
  pc += 2;
  SCRIPT_NEXT();
}
pushConst:
  if (top < base) goto general;
  *top-- = pool[pc[1]];
  pc += 2;
  SCRIPT_NEXT();
pushInt:
  if (top < base) goto general;
  *top-- = ScriptValue::fromInteger(static_cast<std::int32_t>(pc[1]));
  pc += 2;
  SCRIPT_NEXT();
pushSmall:
  if (top < base) goto general;
  *top-- = ScriptValue::fromInteger(kOpPush0 - handler);
  ++pc;
  SCRIPT_NEXT();
pushBoolean:
  if (top < base) goto general;
  *top-- = ScriptValue::boolean(handler == kOpPushTrue);
  ++pc;
  SCRIPT_NEXT();
pushUndefined:
  if (top < base) goto general;
  *top-- = ScriptValue();
  ++pc;
  SCRIPT_NEXT();
popOne:
  if (held() < 1) goto general;
  ++top;
  ++pc;
  SCRIPT_NEXT();
dup:
  if (held() < 1 || top < base) goto general;
  top[0] = top[1];
  --top;
  ++pc;
  SCRIPT_NEXT();
loadGlobal: {
  const ScriptValue& value = globals[pc[1]];
  if (top < base || (value.tag == kTagUndefined && warnUndefined)) goto general;
  *top-- = value;
  pc += 2;
  SCRIPT_NEXT();
}
storeGlobal:
  if (held() < 1) goto general;
  ++top;
  globals[pc[1]] = cleaned(*top);
  pc += 2;
  SCRIPT_NEXT();
jump: {
  const std::uint32_t* const from = pc;
  pc += 2 + static_cast<std::int32_t>(pc[1]);
  SCRIPT_NEXT_AFTER(from);
}
jumpOnWord: {
  if (held() < 1) goto general;
  ++top;
  const bool jumps = (top->word != 0) == (handler == kOpJumpIfTrue);
  const std::uint32_t* const from = pc;
  pc += 2 + (jumps ? static_cast<std::int32_t>(pc[1]) : 0);
  SCRIPT_NEXT_AFTER(from);
}
jumpOnTruth: {
  if (held() < 1) goto general;
  ++top;
  const bool jumps = isTruthy(*top) == (handler == kOpJumpIfTruthy);
  const std::uint32_t* const from = pc;
  pc += 2 + (jumps ? static_cast<std::int32_t>(pc[1]) : 0);
  SCRIPT_NEXT_AFTER(from);
}
notOp:
  if (held() < 1) goto general;
  top[1] = ScriptValue::boolean(!isTruthy(top[1]));
  ++pc;
  SCRIPT_NEXT();
#define SCRIPT_OPERATOR_LABEL(op)                                          \
  operate##op : {                                                          \
    ScriptValue out;                                                       \
    if (held() < 2 || !fastOperation<op>(top[2], top[1], out)) goto general; \
    ++top;                                                                 \
    top[1] = out;                                                          \
    ++pc;                                                                  \
    SCRIPT_NEXT();                                                         \
  }
  SCRIPT_OPERATORS(SCRIPT_OPERATOR_LABEL)
#undef SCRIPT_OPERATOR_LABEL

// Only a Branch run may go back (the runs that take a jump back with them are loops' steps).
#define SCRIPT_RUN_LABEL(form, op, kind, literal)                                     \
  form##op##kind : {                                                                 \
    const std::uint32_t* const from = pc;                                            \
    if (!runFused<RunForm::form, op, literal>(registers, runs[runOf(cell)])) {       \
      SCRIPT_UNFUSE();                                                               \
    }                                                                                \
    if constexpr (RunForm::form == RunForm::Branch) SCRIPT_NEXT_AFTER(from);         \
    SCRIPT_NEXT();                                                                   \
  }
  SCRIPT_FUSED_RUNS(SCRIPT_RUN_LABEL)
#undef SCRIPT_RUN_LABEL
// A loop's step goes back to the loop's next round.
#define SCRIPT_STEP_LABEL(step, comparison, kind, literal)                                    \
  step##comparison##kind:                                                                     \
  if (!runStep<StepOperator::step, comparison, literal>(registers, runs[runOf(cell)])) {      \
    SCRIPT_UNFUSE();                                                                          \
  }                                                                                           \
  if (stop.load(std::memory_order_relaxed)) goto stopping;                                    \
  SCRIPT_NEXT();
  SCRIPT_STEPS(SCRIPT_STEP_LABEL)
#undef SCRIPT_STEP_LABEL

argumentsObject:
  // Under a step limit its instructions run one by one, each counted.
  if (ctx_.stepLimit != 0) SCRIPT_UNFUSE();
  pc_ = pc;
  top_ = top;
  if (!buildArguments()) SCRIPT_UNFUSE();
  goto resume;

stopping:
  pc_ = pc;
  top_ = top;
  fail(kStoppedText);

general:
  pc_ = pc;
  top_ = top;
  if (step()) return true;
resume:
  // Whatever the step did (a call, a jump, a native that ran scripts of its own), nothing more
  // runs once a stop is asked.
  if (stop.load(std::memory_order_relaxed)) fail(kStoppedText);
  pc = pc_;
  top = top_;
  frame = frame_;
  pool = ctx_.constantPool.data();
  globals = ctx_.globals.data();
  runs = code_->runs;
  span = code_->cellCount;
  SCRIPT_NEXT();
#undef SCRIPT_NEXT
#undef SCRIPT_NEXT_AFTER
#undef SCRIPT_UNFUSE
}

void Machine::countInstruction(std::uint32_t cell, const ScriptValue* frame) {
  // Falling back to its instructions, a run executes those after its first cell one by one:
  // they were counted with it.
  const auto at = reinterpret_cast<std::uintptr_t>(pc_);
  if (code_ == countedRun_.code && frame == countedRun_.frame && at > countedRun_.start &&
      at < countedRun_.end) {
    return;
  }
  if (handlerOf(cell) < kFirstFusedHandler || handlerOf(cell) == kArgumentsHandler) {
    countSteps(1);
    return;
  }
  const FusedRun& run = code_->runs[runOf(cell)];
  countSteps(static_cast<std::uint64_t>(run.instructions));
  countedRun_ = {code_, frame, at, at + static_cast<std::uintptr_t>(run.cells) * sizeof *pc_};
}

void Machine::countSteps(std::uint64_t n) {
  if (ctx_.stepLimit == 0) return;
  if (ctx_.stepLimit > n) {
    ctx_.stepLimit -= n;
    return;
  }
  // Spent for good: the next step fails again, also in a catch block or a nested run.
  ctx_.stepLimit = 1;
  fail("step limit reached");
}

}  // namespace script::machine
