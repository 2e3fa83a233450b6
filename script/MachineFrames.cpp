// The machine's frames: a run's start, end and catching of errors, the frame of a script
// function's call, argument and local slots, try frames, and the "arguments" object built at
// once.
#include <charconv>
#include <cstring>
#include <string>

#include "script/ArrayElements.h"
#include "script/Atoms.h"
#include "script/ClassRecords.h"
#include "script/FusedCode.h"
#include "script/Interpreter.h"
#include "script/Machine.h"
#include "script/PropertyTable.h"
#include "script/ScriptStrings.h"

namespace script::machine {

namespace {

// Where the slots of a frame of the run (the current one, or a caller of it up the links) ended
// when execution last left it: at the top, or at the frame of the call it was making, whose
// markers lie there and below.
ScriptValue* slotsEndWhenLeft(ScriptValue* current, ScriptValue* top, const ScriptValue* frame) {
  ScriptValue* end = top;
  for (ScriptValue* f = current; f != frame; f = static_cast<ScriptValue*>(f[0].pointer)) {
    if (f == nullptr) return top;  // not a frame of this run's calls
    end = f;
  }
  return end;
}

}  // namespace

ArgumentList Machine::argumentsAt(ScriptValue* countSlot, bool allowNegated) {
  const std::ptrdiff_t room = (frame_ - 4) - countSlot;
  const std::int64_t lowest = allowNegated ? -room : 0;
  if (countSlot->tag != kTagInteger || countSlot->integer < lowest || countSlot->integer > room) {
    fail("stack underflow");
  }
  return countSlot;
}

ScriptValue* Machine::argSlot(std::int32_t slot) {
  if (slot < 0 || slot >= ctx_.stackEnd() - (frame_ + 1)) return nullptr;
  ScriptValue* p = frame_ + 1 + slot;
  return isMarker(*p) ? nullptr : p;
}

ScriptValue* Machine::localSlot(std::int32_t local) {
  if (local < 0 || local >= available()) return nullptr;
  return frame_ - 4 - local;
}

void Machine::start(const ScriptValue* self, const ScriptValue& function, std::uint32_t count,
                    ArgumentList arguments) {
  code_ = function.function->code;
  pc_ = code_->cells;
  // Once a stop is asked no run starts: a conversion, comparison or handler that a native
  // calls after a stopped one fails at once.
  if (stopRequested()) fail(kStoppedText);
  const std::uint32_t n = count > 0 && arguments != nullptr ? count - 1 : 0;
  if (top_ - ctx_.stackBase() + 1 < static_cast<std::ptrdiff_t>(n) + 6 + kStackHeadroom) {
    save();
    raiseError(ctx_, "stack overflow");
  }
  *top_-- = function;
  for (std::uint32_t i = n; i >= 1; --i) *top_-- = arguments[i];
  *top_-- = ScriptValue::fromInteger(n);
  *top_-- = self != nullptr ? *self : ScriptValue::null();
  frame_ = top_;
  *top_-- = marker(nullptr);
  *top_-- = countsMarker(n + 2, 0);
  *top_-- = marker(nullptr);
  *top_-- = marker(nullptr);
  entryFrames_ = ctx_.errorFrames;
  outermost_ = ctx_.runningCode.size() == 1;
}

void Machine::finish(const ScriptValue& result) {
  save();
  // Only the outermost run collects at its end: nested runs (comparators, handlers, eval)
  // end often, and the threshold checks collect inside them when garbage grows.
  if (outermost_) collectGarbage(ctx_, frame_, top_);
  ctx_.lastResult = result;
}

void Machine::run() {
  for (;;) {
    try {
      if (execute()) return;
    } catch (const ScriptUnwind& unwind) {
      // A stop is an end, not an error the script handles: no catch block of the run takes
      // it, nor any error raised once it is asked.
      if (stopRequested()) fail(kStoppedText);
      if (!catchHere(unwind.target())) throw;
    }
  }
}

bool Machine::catchHere(ErrorFrame* target) {
  bool ours = false;
  for (ErrorFrame* f = ctx_.errorFrames; f != nullptr && f != entryFrames_; f = f->link) {
    if (f == target) ours = f->isTry;
  }
  if (!ours) return false;
  while (ctx_.errorFrames != target) popTryFrames(ctx_, 1);
  // The slots between the try's level and where the frame's values ended when the throw left
  // it are ones the frame gave up since: they hold values popped (a string since collected)
  // or the markers and values of a call made from below the level. They read as undefined.
  ScriptValue* const end = slotsEndWhenLeft(frame_, top_, target->savedFrame);
  for (ScriptValue* p = target->savedTop + 1; p <= end; ++p) *p = ScriptValue();
  const ScriptValue thrown = target->thrown;
  frame_ = target->savedFrame;
  top_ = target->savedTop;
  pc_ = target->resumeCode + target->catchOffset;
  ctx_.runningCode.resize(target->callDepth);
  code_ = ctx_.runningCode.back();
  popTryFrames(ctx_, 1);
  ctx_.reentryOverflow = false;  // the script handles it
  push(thrown);
  return true;
}

void Machine::scriptCall(FunctionCell* cell, ArgumentList args) {
  room(kStackHeadroom);
  ScriptValue* link = top_;
  *top_-- = marker(frame_);
  // The slot count as passed is kept from the start: padArguments trusts no other.
  *top_-- = countsMarker(static_cast<std::uint32_t>(args[0].integer + 2), 0);
  *top_-- = marker(nullptr);
  *top_-- = marker(pc_);
  frame_ = link;
  ctx_.runningCode.push_back(cell->code);
  code_ = cell->code;
  pc_ = code_->cells;
}

void Machine::dropTryFrames(std::uint32_t count, bool wholeFrame) {
  // Only try frames of this run entered in this frame (or deeper) are ours to unlink.
  while ((wholeFrame || count > 0) && ctx_.errorFrames != entryFrames_ &&
         ctx_.errorFrames != nullptr && ctx_.errorFrames->isTry &&
         (wholeFrame ? ctx_.errorFrames->savedFrame <= frame_
                     : ctx_.errorFrames->savedFrame == frame_)) {
    popTryFrames(ctx_, 1);
    if (!wholeFrame) --count;
  }
}

bool Machine::buildArguments() {
  namespace code = arguments_code;
  const std::uint32_t* const first = pc_;
  HostClass* objectClass = ctx_.classTable[kTagObject];
  const ScriptValue& constructor = ctx_.globals[static_cast<std::size_t>(first[code::kObjectGlobal])];
  ScriptValue* local = localSlot(static_cast<std::int16_t>(first[code::kLocal]));
  const ScriptValue count = frame_[2];
  if (constructor.tag != kTagHostObject || objectClass == nullptr ||
      constructor.host->cls != objectClass || objectClass->construct == nullptr ||
      local == nullptr || count.tag != kTagInteger || top_ - ctx_.stackBase() + 1 < 4) {
    // (Its instructions push four values at most: short of room, they fail as they would.)
    return false;
  }
  save();
  const ScriptValue noArguments[1] = {ScriptValue::fromInteger(0)};
  ScriptValue object;
  objectClass->construct(ctx_, *objectClass, noArguments, object);
  *local = object;
  check();
  if (object.tag != kTagObject) {
    // Stored: the rest runs as its instructions, on whatever the construction gave.
    pc_ = first + code::kLoop;
    return true;
  }
  // Each argument under the decimal name of its index, as "" + i names it; count is the
  // argument count of slot 1, the arguments lie in slots 2 and on. The names differ from
  // each other: into a new, empty table each one goes to a new slot at the end.
  const bool fresh = object.table->slotCount == 0;
  char name[24];
  for (std::int64_t i = 0; i < count.integer; ++i) {
    const ScriptValue* slot = i < INT32_MAX - 2 ? argSlot(static_cast<std::int32_t>(i + 2)) : nullptr;
    const auto written = std::to_chars(name, name + sizeof name, i);
    const std::string_view text(name, static_cast<std::size_t>(written.ptr - name));
    const ScriptValue value = slot != nullptr ? *slot : ScriptValue();
    if (fresh) {
      appendNamedItem(ctx_, object.table, text, value);
    } else {
      setNamedItem(ctx_, object.table, text, value);
    }
    check();
  }
  setTableProperty(ctx_, object.table, static_cast<Atom>(first[code::kLength]), count);
  check();
  const Atom function = static_cast<Atom>(first[code::kFunctionGlobal]);
  const ScriptValue callee = ctx_.globals[static_cast<std::size_t>(function)];
  if (callee.tag == kTagUndefined && (ctx_.flags & kFlagWarnUndefinedGlobal) != 0) {
    warn(ctx_, kUndefinedVariable, atomName(ctx_, function));
  }
  setTableProperty(ctx_, object.table, static_cast<Atom>(first[code::kCallee]), callee);
  check();
  pc_ = first + code::kCells;
  return true;
}

}  // namespace script::machine
