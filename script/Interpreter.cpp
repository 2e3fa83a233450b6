#include "script/Interpreter.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>

#include "script/ArrayElements.h"
#include "script/Atoms.h"
#include "script/ClassRecords.h"
#include "script/CompiledImage.h"
#include "script/Conversions.h"
#include "script/EngineContext.h"
#include "script/FusedCode.h"
#include "script/Opcodes.h"
#include "script/PropertyTable.h"
#include "script/ScriptStrings.h"
#include "script/Trace.h"

namespace script {

void warn(EngineContext& ctx, const char* format, const char* name) {
  char text[kMessageBufferSize];
  std::snprintf(text, sizeof text, format, name != nullptr ? name : "");
  writeTraceA(ctx, text);
}

ScriptValue newFunctionValue(EngineContext& ctx, FunctionCode* code) {
  auto* cell = static_cast<FunctionCell*>(heapAlloc(ctx, sizeof(FunctionCell)));
  *cell = FunctionCell{};
  cell->code = code;
  return ScriptValue::fromFunction(cell);
}

const char* functionNameAt(EngineContext& ctx, std::uint32_t) {
  if (ctx.savedFunction != nullptr && ctx.savedFunction->name != nullptr) {
    return ctx.savedFunction->name;
  }
  return ".main";
}

const char* sourceLineAt(EngineContext& ctx, std::uint32_t* line) {
  FunctionCode* code = ctx.savedFunction;
  if (code == nullptr || code->fileName == nullptr) return nullptr;
  std::uint32_t found = 0;
  for (std::uint32_t i = 0; i < code->lineCount; ++i) {
    if (code->lines[i].cell <= ctx.savedPosition) found = code->lines[i].line;
  }
  if (line != nullptr) *line = found;
  return code->fileName;
}

namespace {

constexpr const char* kCallUndefined = "Warning: call a undefined function";
constexpr const char* kUnknownMethod = "Warning: unknown method \"%s\"";
constexpr const char* kUndefinedVariable = "Warning: using undefined variable \"%s\"";
constexpr const char* kUndefinedProperty = "Warning: using undefined property \"%s\"";
constexpr const char* kWrongType = "Warning: can't set property \"%s\" with a wrong type";
constexpr const char* kInvalidConstructor = "Warning: invalid constructor";
constexpr const char* kStringRange = "Warning: string index out of range";
constexpr const char* kInvalidIndex = "Warning: invalid index for operator []";
constexpr const char* kStaticString = "Warning: can't change a static string";
constexpr const char* kNonCharacter = "Warning: can't store a non-charactor value to string";

ScriptValue marker(const void* pointer) {
  ScriptValue v;
  v.tag = kTagFrameMarker;
  v.pointer = const_cast<void*>(pointer);
  return v;
}

ScriptValue countsMarker(std::uint32_t slots, std::uint32_t added) {
  ScriptValue v;
  v.tag = kTagFrameCounts;
  v.counts[0] = slots;
  v.counts[1] = added;
  return v;
}

bool isMarker(const ScriptValue& v) { return v.tag == kTagFrameMarker || v.tag == kTagFrameCounts; }

// A value cleared of any payload when it is undefined, as stores want it.
ScriptValue cleaned(const ScriptValue& v) { return v.tag == kTagUndefined ? ScriptValue() : v; }

HostClass* classOf(EngineContext& ctx, const ScriptValue& v) {
  if (v.tag == kTagHostObject) return v.host->cls;
  return v.tag < ctx.classTable.size() ? ctx.classTable[v.tag] : nullptr;
}

PropertyTable* hostTable(const HostObject& host) {
  if (host.properties != nullptr) return host.properties;
  return host.cls != nullptr ? host.cls->prototype : nullptr;
}

// The low 32 bits of an integer or truncated double key, unsigned; false for other keys.
bool arrayIndexOf(const ScriptValue& key, std::int64_t& index) {
  if (key.tag == kTagInteger) {
    index = static_cast<std::uint32_t>(key.integer);
  } else if (key.tag == kTagDouble) {
    index = static_cast<std::uint32_t>(doubleToInt64(key.number));
  } else {
    return false;
  }
  return true;
}

// The decimal text of an integer, as the number class writes it, in the buffer.
std::u16string_view decimalText(std::int64_t value, char16_t (&buffer)[24]) {
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                      : static_cast<std::uint64_t>(value);
  std::size_t at = 24;
  do {
    buffer[--at] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) buffer[--at] = u'-';
  return std::u16string_view(buffer + at, 24 - at);
}

class Machine {
 public:
  Machine(EngineContext& ctx, ScriptValue* top) : ctx_(ctx), top_(top) {}

  void start(const ScriptValue* self, const ScriptValue& function, std::uint32_t count,
             ArgumentList arguments);
  void run();

 private:
  EngineContext& ctx_;
  ScriptValue* top_;
  ScriptValue* frame_ = nullptr;
  const std::uint32_t* pc_ = nullptr;
  FunctionCode* code_ = nullptr;
  ErrorFrame* entryFrames_ = nullptr;
  bool outermost_ = false;  // no other run is active below this one
  // The cells of the fused run counted last, in its code and frame.
  struct CountedRun {
    const FunctionCode* code = nullptr;
    const ScriptValue* frame = nullptr;
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
  } countedRun_;

  // Place and failures.
  void save() {
    ctx_.savedTop = top_;
    ctx_.savedPosition = static_cast<std::uint32_t>(pc_ - code_->cells);
    ctx_.savedFunction = code_;
  }
  [[noreturn]] void fail(const char* text) {
    save();
    raiseError(ctx_, text);
  }
  void check() {
    save();
    collectionCheck(ctx_, frame_, top_);
  }

  // The value stack.
  std::ptrdiff_t available() const { return frame_ - top_ - 4; }
  void need(std::ptrdiff_t n) {
    if (n < 0 || n > available()) fail("stack underflow");
  }
  void room(std::ptrdiff_t n) {
    if (top_ - ctx_.stackBase() + 1 < n) fail("stack overflow");
  }
  void push(const ScriptValue& v) {
    if (top_ < ctx_.stackBase()) fail("stack overflow");
    *top_-- = v;
  }
  ScriptValue pop() {
    need(1);
    return *++top_;
  }
  ScriptValue& at(std::ptrdiff_t depth) { return top_[depth]; }
  void replaceTwo(const ScriptValue& v) {
    ++top_;
    top_[1] = v;
  }
  // allowNegated: array literals construct Array with their element count negated.
  ArgumentList argumentsAt(ScriptValue* countSlot, bool allowNegated = false);
  WithScopeList* withScopes() { return static_cast<WithScopeList*>(frame_[-2].pointer); }
  ScriptValue* argSlot(std::int32_t slot);
  ScriptValue* localSlot(std::int32_t local);

  // Runs instructions until the run ends (true) or an error unwinds: the frequent
  // instructions and the fused runs of numbers on registers of its own, every other
  // instruction (and every case that needs more than the plain arithmetic) through step().
  bool execute();
  // Executes the instruction at pc_; true when the run ended.
  bool step();
  // Under a step limit, counts the instruction at pc_ (whose first cell is given): a fused run
  // counts as all the instructions it stands for.
  void countInstruction(std::uint32_t cell, const ScriptValue* frame);
  // Counts n instructions against the step limit; fails when the limit is spent.
  void countSteps(std::uint64_t n);
  bool catchHere(ErrorFrame* target);
  void finish(const ScriptValue& result);

  // Calls.
  void scriptCall(FunctionCell* cell, ArgumentList args);
  bool doReturn();
  void invokeValue(ScriptValue* slot, ScriptValue callee, ArgumentList args);
  void callMethod(Atom atom);
  void callName(Atom atom);
  void construct();
  bool answerMethod(HostClass* cls, void* data, Atom atom, ArgumentList args);
  bool scriptFunctionIn(PropertyTable* table, Atom atom, ScriptValue& out);
  void padArguments(std::int32_t p);
  // Runs the building of "arguments" that begins at pc_ (see kArgumentsHandler) at once; false
  // when it must run as its instructions (the global it constructs is not the Object class
  // object, or the frame is not as the code expects), in which case nothing was done.
  bool buildArguments();
  void dropTryFrames(std::uint32_t count, bool wholeFrame);

  // Names, properties, elements.
  void loadGlobal(Atom atom);
  void loadName(Atom atom);
  void storeName(Atom atom);
  void deleteName(Atom atom);
  void deleteVariable(ScriptValue* variable);
  void getProperty(Atom atom);
  void setProperty(Atom atom);
  void setNamedOnValue(const ScriptValue& object, Atom atom, const ScriptValue& value);
  void getElement();
  void setElement();
  void deleteElement();
  void enumNext();

  // Operators.
  void add();
  void arithmetic(std::uint32_t op);
  void bitwise(std::uint32_t op);
  void relational(std::uint32_t op);
  void negate();
  void throwTop();
  void enterTry(std::int32_t offset);
};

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
  // Values popped past the try's level and not pushed again since are stale: they read as
  // undefined, never as what they once held.
  for (ScriptValue* p = target->savedTop + 1; p <= top_; ++p) *p = ScriptValue();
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

bool Machine::doReturn() {
  const ScriptValue result = available() >= 1 ? at(1) : ScriptValue();
  dropTryFrames(0, true);
  if (frame_[0].pointer == nullptr) {
    finish(result);
    return true;
  }
  const std::uint32_t slots = frame_[-1].counts[0];
  const std::uint32_t added = frame_[-1].counts[1];
  auto* callerPc = static_cast<const std::uint32_t*>(frame_[-3].pointer);
  auto* callerFrame = static_cast<ScriptValue*>(frame_[0].pointer);
  if (added != 0) {
    std::memmove(static_cast<void*>(frame_ + 1 + added), frame_ + 1, slots * sizeof(ScriptValue));
    frame_ += added;
  }
  *frame_ = result;
  top_ = frame_ - 1;
  frame_ = callerFrame;
  pc_ = callerPc;
  ctx_.runningCode.pop_back();
  code_ = ctx_.runningCode.back();
  return false;
}

void Machine::padArguments(std::int32_t p) {
  need(1);
  const ScriptValue sValue = at(1);
  const std::int64_t s = sValue.integer;
  // Only the frame's own slot count, and only once: anything else would move values that
  // belong to the caller.
  if (sValue.tag != kTagInteger || s != frame_[-1].counts[0]) fail("stack underflow");
  if (s < p && frame_[-1].counts[1] == 0) {
    const std::ptrdiff_t d = p - s;
    room(d + kStackHeadroom);
    const std::ptrdiff_t moved = (frame_ + s) - top_;  // top value through slot s - 1
    std::memmove(static_cast<void*>(top_ + 1 - d), top_ + 1, moved * sizeof(ScriptValue));
    for (ErrorFrame* f = ctx_.errorFrames; f != nullptr && f != entryFrames_; f = f->link) {
      if (f->isTry && f->savedFrame == frame_) {
        f->savedFrame -= d;
        f->savedTop -= d;
      }
    }
    top_ -= d;
    frame_ -= d;
    for (std::ptrdiff_t i = 1; i <= d; ++i) frame_[s + i] = ScriptValue();
    frame_[-1] = countsMarker(static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(d));
  }
  ++top_;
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

bool Machine::answerMethod(HostClass* cls, void* data, Atom atom, ArgumentList args) {
  if (cls == nullptr || cls->method == nullptr) return false;
  save();
  ScriptValue out;
  if (cls->method(ctx_, *cls, data, atom, out, args) == 0) return false;
  push(out);
  check();
  return true;
}

bool Machine::scriptFunctionIn(PropertyTable* table, Atom atom, ScriptValue& out) {
  return table != nullptr && getTableProperty(ctx_, table, atom, out) && out.tag == kTagFunction;
}

void Machine::invokeValue(ScriptValue* slot, ScriptValue callee, ArgumentList args) {
  *slot = ScriptValue::null();
  if (callee.tag == kTagHostObject && callee.host->cls != nullptr &&
      callee.host->cls->call != nullptr) {
    save();
    ScriptValue out;
    callee.host->cls->call(ctx_, *callee.host->cls, callee.host->nativeData, out, args);
    push(out);
  } else if (callee.tag == kTagFunction) {
    scriptCall(callee.function, args);
  } else {
    push(ScriptValue());
    warn(ctx_, kCallUndefined);
  }
}

void Machine::callMethod(Atom atom) {
  need(2);
  const ScriptValue receiver = at(1);
  ArgumentList args = argumentsAt(top_ + 2);
  ScriptValue found;
  if (receiver.tag == kTagHostObject) {
    if (answerMethod(receiver.host->cls, receiver.host->nativeData, atom, args)) return;
    if (scriptFunctionIn(hostTable(*receiver.host), atom, found)) return scriptCall(found.function, args);
  } else if (receiver.tag == kTagObject) {
    if (getTableProperty(ctx_, receiver.table, atom, found)) {
      if (found.tag == kTagFunction) return scriptCall(found.function, args);
    } else {
      ScriptValue copy = receiver;
      if (answerMethod(ctx_.classTable[kTagObject], &copy, atom, args)) return;
    }
  } else if (HostClass* cls = classOf(ctx_, receiver)) {
    ScriptValue copy = receiver;
    if (answerMethod(cls, &copy, atom, args)) return;
    PropertyTable** table = valueTableSlot(receiver);
    if (table != nullptr && scriptFunctionIn(*table, atom, found)) {
      return scriptCall(found.function, args);
    }
  }
  push(ScriptValue());
  warn(ctx_, kUnknownMethod, atomName(ctx_, atom));
}

void Machine::callName(Atom atom) {
  need(2);
  ArgumentList args = argumentsAt(top_ + 2);
  ScriptValue* slot = top_ + 1;
  if (WithScopeList* list = withScopes()) {
    for (std::uint64_t i = 0; i < list->count; ++i) {
      const ScriptValue object = list->values()[i];
      ScriptValue found;
      if (object.tag == kTagHostObject) {
        if (answerMethod(object.host->cls, object.host->nativeData, atom, args)) return;
      } else if (object.tag == kTagObject) {
        if (scriptFunctionIn(object.table, atom, found)) {
          *slot = object;
          return scriptCall(found.function, args);
        }
      } else if (HostClass* cls = classOf(ctx_, object)) {
        ScriptValue copy = object;
        if (answerMethod(cls, &copy, atom, args)) return;
        PropertyTable** table = valueTableSlot(object);
        if (table != nullptr && scriptFunctionIn(*table, atom, found)) {
          *slot = object;
          return scriptCall(found.function, args);
        }
      }
    }
  }
  invokeValue(slot, *slot, args);
}

void Machine::construct() {
  need(2);
  ScriptValue* slot = top_ + 1;
  const ScriptValue ctor = *slot;
  // Only class constructors read a negated count; script functions need the real one.
  ArgumentList args = argumentsAt(top_ + 2, ctor.tag != kTagFunction);
  HostClass* cls = classOf(ctx_, ctor);
  if (ctor.tag == kTagFunction) {
    FunctionCell* cell = ctor.function;
    if (cell->properties == nullptr) {
      HostClass* objectClass = ctx_.classTable[kTagObject];
      PropertyTable* table = newPropertyTable(ctx_);
      setTableProperty(ctx_, table, kAtomProto,
                       objectClass != nullptr && objectClass->prototype != nullptr
                           ? ScriptValue::fromTable(objectClass->prototype)
                           : ScriptValue::null());
      cell->properties = table;
    }
    PropertyTable* object = newPropertyTable(ctx_);
    setTableProperty(ctx_, object, kAtomProto, ScriptValue::fromTable(cell->properties));
    *slot = ScriptValue::fromTable(object);
    check();
    return scriptCall(cell, args);
  }
  if (cls != nullptr && cls->construct != nullptr) {
    save();
    ScriptValue out;
    cls->construct(ctx_, *cls, args, out);
    *slot = out;
    push(ScriptValue());
    check();
    return;
  }
  push(ScriptValue::null());
  warn(ctx_, kInvalidConstructor);
}

void Machine::loadGlobal(Atom atom) {
  const ScriptValue value = ctx_.globals[static_cast<std::size_t>(atom)];
  push(value);
  if (value.tag == kTagUndefined && (ctx_.flags & kFlagWarnUndefinedGlobal) != 0) {
    warn(ctx_, kUndefinedVariable, atomName(ctx_, atom));
  }
}

void Machine::loadName(Atom atom) {
  if (WithScopeList* list = withScopes()) {
    for (std::uint64_t i = 0; i < list->count; ++i) {
      ScriptValue out;
      if (getValueProperty(ctx_, list->values()[i], atom, out, top_,
                           static_cast<std::uint32_t>(pc_ - code_->cells))) {
        return push(out);
      }
    }
  }
  loadGlobal(atom);
}

void Machine::storeName(Atom atom) {
  need(1);
  const ScriptValue value = cleaned(at(1));
  if (WithScopeList* list = withScopes()) {
    for (std::uint64_t i = 0; i < list->count; ++i) {
      if (setValueProperty(ctx_, list->values()[i], atom, value, top_,
                           static_cast<std::uint32_t>(pc_ - code_->cells))) {
        ++top_;
        return;
      }
      check();
    }
  }
  ctx_.globals[static_cast<std::size_t>(atom)] = value;
  ++top_;
}

void Machine::deleteName(Atom atom) {
  need(1);
  if (WithScopeList* list = withScopes()) {
    for (std::uint64_t i = 0; i < list->count; ++i) {
      const ScriptValue object = list->values()[i];
      ScriptValue found;
      if (object.tag == kTagObject && getTableProperty(ctx_, object.table, atom, found)) {
        deleteTableProperty(ctx_, object.table, atom);
        break;
      }
    }
  }
  at(1) = ScriptValue();
}

void Machine::deleteVariable(ScriptValue* variable) {
  need(1);
  if (variable != nullptr && variable->tag == kTagHostObject) {
    HostObject* host = variable->host;
    if (host->cls != nullptr && host->cls->finalize != nullptr) {
      host->cls->finalize(*host->cls, host->nativeData);
    }
    host->nativeData = nullptr;
    *variable = ScriptValue();
  }
  at(1) = ScriptValue();
}

void Machine::getProperty(Atom atom) {
  need(1);
  ScriptValue out;
  if (getValueProperty(ctx_, at(1), atom, out, top_,
                       static_cast<std::uint32_t>(pc_ - code_->cells))) {
    at(1) = out;
  } else {
    at(1) = ScriptValue();
    warn(ctx_, kUndefinedProperty, atomName(ctx_, atom));
  }
}

void Machine::setNamedOnValue(const ScriptValue& object, Atom atom, const ScriptValue& value) {
  const char* name = atomName(ctx_, atom);
  if (object.tag == kTagObject) {
    setTableProperty(ctx_, object.table, atom, value);
    return;
  }
  HostClass* cls = classOf(ctx_, object);
  if (cls == nullptr || (object.tag == kTagHostObject && cls->property == nullptr)) {
    warn(ctx_, kUndefinedProperty, name);
    return;
  }
  save();
  if (cls->property != nullptr) {
    ScriptValue written = value;
    if (object.tag == kTagHostObject) {
      if (cls->property(ctx_, *cls, object.host->nativeData, atom, 1, written) != 0) return;
    } else {
      ScriptValue receiver = object;
      if (cls->property(ctx_, *cls, &receiver, atom, 1, written) != 0) return;
    }
  }
  if (object.tag == kTagHostObject) {
    HostObject& host = *object.host;
    if (atom == kAtomProto) {
      if (value.tag != kTagObject) return warn(ctx_, kWrongType, name);
      (host.properties != nullptr ? host.properties : cls->prototype) = value.table;
      return;
    }
    PropertyTable* table = host.properties != nullptr ? host.properties : cls->prototype;
    if (table != nullptr) setTableProperty(ctx_, table, atom, value);
    return;
  }
  PropertyTable** slot = valueTableSlot(object);
  if (slot == nullptr) return warn(ctx_, kUndefinedProperty, name);
  if (atom == kAtomProto) {
    if (value.tag != kTagObject) return warn(ctx_, kWrongType, name);
    *slot = value.table;
    return;
  }
  if (*slot == nullptr) primitivePrototype(object.tag, ctx_, *slot);
  setTableProperty(ctx_, *slot, atom, value);
}

void Machine::setProperty(Atom atom) {
  need(2);
  const ScriptValue object = at(1);
  const ScriptValue value = at(2);
  setNamedOnValue(object, atom, value);
  top_ += 2;
  check();
}

void Machine::getElement() {
  need(2);
  const ScriptValue object = at(2);
  const ScriptValue key = at(1);
  ScriptValue result;
  std::int64_t index = 0;
  switch (object.tag) {
    case kTagHostObject: {
      HostClass* cls = object.host->cls;
      if (cls != nullptr && cls == ctx_.activeXClass) {
        const ScriptValue args[2] = {ScriptValue::fromInteger(1), key};
        save();
        ScriptValue out;
        if (cls->method != nullptr &&
            cls->method(ctx_, *cls, object.host->nativeData, internName(ctx_, "Item"), out,
                        args) != 0) {
          result = out;
        }
      } else if (key.tag == kTagString) {
        const Atom atom = internAtom(ctx_, stringValueToAnsi(key));
        if (cls == nullptr || cls->property == nullptr ||
            !getValueProperty(ctx_, object, atom, result, top_,
                              static_cast<std::uint32_t>(pc_ - code_->cells))) {
          result = ScriptValue();
          warn(ctx_, kUndefinedProperty, atomName(ctx_, atom));
        }
      } else if (key.tag != kTagInteger) {
        warn(ctx_, kInvalidIndex);
      }
      break;
    }
    case kTagObject:
      if (key.tag == kTagAtom) {
        if (!getTableProperty(ctx_, object.table, static_cast<Atom>(key.word), result)) {
          result = ScriptValue();
        }
      } else {
        result = getItem(ctx_, object.table, key);
      }
      break;
    case kTagArray:
      if (arrayIndexOf(key, index)) {
        if (index < object.array->length) {
          if (ScriptValue* element = findArrayElement(*object.array, index)) result = *element;
        }
      } else {
        warn(ctx_, kInvalidIndex);
      }
      break;
    case kTagString:
      if (key.tag == kTagInteger) {
        if (key.integer >= 0 && key.integer < object.string->length) {
          result = ScriptValue::fromInteger(object.string->text[key.integer]);
        } else {
          warn(ctx_, kStringRange);
        }
      } else {
        warn(ctx_, kInvalidIndex);
      }
      break;
    default: break;
  }
  replaceTwo(result);
}

void Machine::setElement() {
  need(3);
  const ScriptValue key = at(1);
  const ScriptValue object = at(2);
  const ScriptValue value = at(3);
  std::int64_t index = 0;
  switch (object.tag) {
    case kTagHostObject:
      if (key.tag == kTagString) {
        setNamedOnValue(object, internAtom(ctx_, stringValueToAnsi(key)), value);
      } else if (key.tag != kTagInteger) {
        warn(ctx_, kInvalidIndex);
      }
      break;
    case kTagObject:
      if (key.tag == kTagAtom) {
        setTableProperty(ctx_, object.table, static_cast<Atom>(key.word), value);
      } else {
        setItem(ctx_, object.table, key, value);
      }
      break;
    case kTagArray:
      if (arrayIndexOf(key, index)) {
        ScriptArray& array = *object.array;
        if (index >= array.length) array.length = index + 1;
        storeArrayElement(ctx_, array, index, value);
      } else {
        warn(ctx_, kInvalidIndex);
      }
      break;
    case kTagString:
      if (key.tag != kTagInteger || key.integer < 0) {
        warn(ctx_, kInvalidIndex);
      } else if (object.string->isStatic()) {
        warn(ctx_, kStaticString);
      } else if (value.tag == kTagInteger) {
        save();
        storeStringUnit(ctx_, *object.string, key.integer,
                        static_cast<char16_t>(value.integer & 0xFF));
      } else if (value.tag == kTagString) {
        save();
        const char16_t unit = value.string->length > 0 ? value.string->text[0] : u'\0';
        storeStringUnit(ctx_, *object.string, key.integer, unit);
      } else {
        warn(ctx_, kNonCharacter);
      }
      break;
    default: break;
  }
  top_ += 3;
  check();
}

void Machine::deleteElement() {
  need(2);
  const ScriptValue key = at(1);
  const ScriptValue object = at(2);
  if (object.tag == kTagObject) {
    if (key.tag == kTagAtom) {
      deleteTableProperty(ctx_, object.table, static_cast<Atom>(key.word));
    } else {
      deleteItem(ctx_, object.table, key);
    }
  } else if (object.tag == kTagArray && key.tag == kTagInteger) {
    deleteArrayIndex(*object.array, key.integer);
  }
  replaceTwo(ScriptValue());
}

void Machine::enumNext() {
  need(2);
  const std::int64_t i = at(1).tag == kTagInteger ? at(1).integer : -1;
  ScriptValue& value = at(2);
  bool produced = false;
  if (i >= 0 && value.tag == kTagString && i < value.string->length) {
    value = ScriptValue::fromInteger(value.string->text[i]);
    produced = true;
  } else if (i >= 0 && value.tag == kTagArray && i < value.array->length) {
    ScriptValue* element = findArrayElement(*value.array, i);
    value = element != nullptr ? *element : ScriptValue();
    produced = true;
  } else if (value.tag == kTagObject) {
    std::optional<ScriptValue> name = getNthPropertyName(ctx_, value.table, i);
    produced = name.has_value();
    value = produced ? *name : ScriptValue();
    at(1) = ScriptValue::boolean(produced);
    // Each name is a new string, as a concatenation's result is: a loop that enumerates
    // and stores nothing must still let the collector in.
    check();
    return;
  } else {
    value = ScriptValue();
  }
  at(1) = ScriptValue::boolean(produced);
}

void Machine::add() {
  need(2);
  ScriptValue& a = at(2);
  ScriptValue& b = at(1);
  if (a.tag == kTagInteger && b.tag == kTagInteger) {
    return replaceTwo(ScriptValue::fromInteger(wrapAdd(a.integer, b.integer)));
  }
  if (a.tag == kTagString || b.tag == kTagString) {
    save();
    // A string and an integer: the integer's decimal text goes straight into the result.
    char16_t digits[24];
    if (a.tag == kTagString && b.tag == kTagInteger) {
      replaceTwo(concatenateTexts(ctx_, a.string, stringView(a), decimalText(b.integer, digits)));
      return check();
    }
    if (a.tag == kTagInteger && b.tag == kTagString) {
      replaceTwo(concatenateTexts(ctx_, nullptr, decimalText(a.integer, digits), stringView(b)));
      return check();
    }
    // Each converted text stays on the stack while the other converts.
    if (a.tag != kTagString) a = toStringValue(ctx_, a);
    if (b.tag != kTagString) b = toStringValue(ctx_, b);
    replaceTwo(concatenateStrings(ctx_, a, b));
    return check();
  }
  save();
  const ScriptValue x = toNumberValue(ctx_, a);
  const ScriptValue y = toNumberValue(ctx_, b);
  if (x.tag == kTagNaN || y.tag == kTagNaN) return replaceTwo(ScriptValue::nan());
  if (x.tag == kTagInteger && y.tag == kTagInteger) {
    return replaceTwo(ScriptValue::fromInteger(wrapAdd(x.integer, y.integer)));
  }
  const double dx = x.tag == kTagInteger ? static_cast<double>(x.integer) : x.number;
  const double dy = y.tag == kTagInteger ? static_cast<double>(y.integer) : y.number;
  replaceTwo(ScriptValue::fromDouble(dx + dy));
}

void Machine::arithmetic(std::uint32_t op) {
  need(2);
  const ScriptValue a = at(2);
  const ScriptValue b = at(1);
  ScriptValue out;
  if (fastOperator(op, a, b, out)) return replaceTwo(out);
  const bool integers = a.tag == kTagInteger && b.tag == kTagInteger;
  save();
  const ScriptValue x = integers ? a : toNumberValue(ctx_, a);
  const ScriptValue y = integers ? b : toNumberValue(ctx_, b);
  replaceTwo(numericResult(op, x, y, integers));
}

void Machine::bitwise(std::uint32_t op) {
  need(2);
  const ScriptValue a = at(2);
  const ScriptValue b = at(1);
  const bool ints = a.tag == kTagInteger && b.tag == kTagInteger;
  save();
  const std::int64_t x = ints ? a.integer : toInt64Value(ctx_, a);
  std::int64_t result = 0;
  switch (op) {
    case kOpBitAnd: result = x & (ints ? b.integer : toInt64Value(ctx_, b)); break;
    case kOpBitOr: result = x | (ints ? b.integer : toInt64Value(ctx_, b)); break;
    case kOpBitXor: result = x ^ (ints ? b.integer : toInt64Value(ctx_, b)); break;
    case kOpShl: result = shiftLeft(x, ints ? b.integer : toInt32Value(ctx_, b)); break;
    case kOpShr: result = shiftRight(x, ints ? b.integer : toInt32Value(ctx_, b)); break;
    default:
      result = shiftRightUnsigned(toInt64Value(ctx_, a), toInt32Value(ctx_, b));
      break;
  }
  replaceTwo(ScriptValue::fromInteger(result));
}

void Machine::relational(std::uint32_t op) {
  need(2);
  const ScriptValue a = at(2);
  const ScriptValue b = at(1);
  ScriptValue out;
  if (fastOperator(op, a, b, out)) return replaceTwo(out);
  save();
  switch (op) {
    case kOpLess: return replaceTwo(compareValues(ctx_, a, b, Relation::Less));
    case kOpGreater: return replaceTwo(compareValues(ctx_, a, b, Relation::Greater));
    case kOpLessEqual: return replaceTwo(compareValues(ctx_, a, b, Relation::LessOrEqual));
    case kOpGreaterEqual: return replaceTwo(compareValues(ctx_, a, b, Relation::GreaterOrEqual));
    case kOpEqual: return replaceTwo(ScriptValue::boolean(looseEquals(ctx_, a, b)));
    case kOpNotEqual: return replaceTwo(ScriptValue::boolean(!looseEquals(ctx_, a, b)));
    case kOpStrictEqual: return replaceTwo(ScriptValue::boolean(strictEquals(a, b)));
    default: return replaceTwo(ScriptValue::boolean(!strictEquals(a, b)));
  }
}

void Machine::negate() {
  need(1);
  ScriptValue v = at(1);
  if (v.tag != kTagInteger && v.tag != kTagDouble && v.tag != kTagNaN) {
    save();
    v = toNumberValue(ctx_, v);
  }
  if (v.tag == kTagInteger) v.integer = wrapNegate(v.integer);
  if (v.tag == kTagDouble) v.number = -v.number;
  at(1) = v;
}

void Machine::throwTop() {
  need(1);
  const ScriptValue value = at(1);
  save();
  ErrorFrame* target = ctx_.errorFrames;
  if (target != nullptr && target->isTry) {
    target->thrown = value;
    // A try block of this run catches it at once, without unwinding the C++ stack.
    if (catchHere(target)) return;
  } else {
    const std::string text = stringValueToAnsi(toStringValue(ctx_, value));
    setMessage(ctx_, "%.1023s", text.c_str());
    target = ctx_.errorFrames;
  }
  throw ScriptUnwind(target);
}

void Machine::enterTry(std::int32_t offset) {
  ErrorFrame* frame = pushTryFrame(ctx_);
  frame->savedTop = top_;
  frame->savedFrame = frame_;
  frame->resumeCode = pc_;
  frame->catchOffset = offset;
  frame->callDepth = ctx_.runningCode.size();
}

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
    if (!runStepAlone(registers, runs[runOf(cell)])) SCRIPT_UNFUSE();
    SCRIPT_NEXT();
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
jump:
  pc += 2 + static_cast<std::int32_t>(pc[1]);
  SCRIPT_NEXT();
jumpOnWord: {
  if (held() < 1) goto general;
  ++top;
  const bool jumps = (top->word != 0) == (handler == kOpJumpIfTrue);
  pc += 2 + (jumps ? static_cast<std::int32_t>(pc[1]) : 0);
  SCRIPT_NEXT();
}
jumpOnTruth: {
  if (held() < 1) goto general;
  ++top;
  const bool jumps = isTruthy(*top) == (handler == kOpJumpIfTruthy);
  pc += 2 + (jumps ? static_cast<std::int32_t>(pc[1]) : 0);
  SCRIPT_NEXT();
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

#define SCRIPT_RUN_LABEL(form, op, kind, literal)                                     \
  form##op##kind:                                                                    \
  if (!runFused<RunForm::form, op, literal>(registers, runs[runOf(cell)])) {         \
    SCRIPT_UNFUSE();                                                                 \
  }                                                                                  \
  SCRIPT_NEXT();
  SCRIPT_FUSED_RUNS(SCRIPT_RUN_LABEL)
#undef SCRIPT_RUN_LABEL
#define SCRIPT_STEP_LABEL(step, comparison, kind, literal)                                    \
  step##comparison##kind:                                                                     \
  if (!runStep<StepOperator::step, comparison, literal>(registers, runs[runOf(cell)])) {      \
    SCRIPT_UNFUSE();                                                                          \
  }                                                                                           \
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

general:
  pc_ = pc;
  top_ = top;
  if (step()) return true;
resume:
  pc = pc_;
  top = top_;
  frame = frame_;
  pool = ctx_.constantPool.data();
  globals = ctx_.globals.data();
  runs = code_->runs;
  span = code_->cellCount;
  SCRIPT_NEXT();
#undef SCRIPT_NEXT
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

bool Machine::step() {
  {
    const std::uint32_t op = *pc_++ & 0xFF;
    std::uint32_t operand = 0;
    if (operandClass(op) != OperandClass::None) operand = *pc_++;
    const auto sOperand = static_cast<std::int32_t>(operand);
    const auto atom = static_cast<Atom>(operand);
    switch (op) {
      case kOpCallName: callName(atom); break;
      case kOpLoadName: loadName(atom); break;
      case kOpAddTwo:
      case kOpIncrement: {
        need(1);
        ScriptValue& v = at(1);
        const std::int64_t amount = op == kOpAddTwo ? 2 : 1;
        if (v.tag != kTagString && (isPrimitiveTag(v.tag) || v.tag == kTagAtom)) {
          v.integer = wrapAdd(v.integer, amount);
        } else {
          // A payload that is a pointer is never offset: the value is taken as a number.
          save();
          v = ScriptValue::fromInteger(wrapAdd(toInt64Value(ctx_, v), amount));
        }
        break;
      }
      case kOpJumpIfTrue:
      case kOpJumpIfFalse: {
        const ScriptValue v = pop();
        if ((v.word != 0) == (op == kOpJumpIfTrue)) pc_ += sOperand;
        break;
      }
      case kOpThrow: throwTop(); break;
      case kOpLeaveTry: dropTryFrames(operand & 0xFF, false); break;
      case kOpEnterTry: enterTry(sOperand); break;
      case kOpLeaveWith: {
        WithScopeList* list = withScopes();
        const std::uint64_t n = static_cast<std::uint8_t>(operand);
        if (list != nullptr && list->count >= n) list->count -= n;
        break;
      }
      case kOpEnterWith: {
        const ScriptValue v = pop();
        WithScopeList* old = withScopes();
        const std::uint64_t count = old != nullptr ? old->count : 0;
        auto* list = static_cast<WithScopeList*>(
            heapAlloc(ctx_, sizeof(WithScopeList) + (count + 1) * sizeof(ScriptValue)));
        list->count = count + 1;
        list->reserved = 0;
        for (std::uint64_t i = 0; i < count; ++i) list->values()[i] = old->values()[i];
        list->values()[count] = v;
        frame_[-2].pointer = list;
        break;
      }
      case kOpLoadArgumentAt: {
        need(1);
        const ScriptValue i = at(1);
        const ScriptValue count = frame_[2];
        ScriptValue result;
        if (i.tag == kTagInteger && count.tag == kTagInteger && i.integer >= 0 &&
            i.integer - 1 <= count.integer && i.integer < INT32_MAX) {
          if (ScriptValue* slot = argSlot(static_cast<std::int32_t>(i.integer))) result = *slot;
        }
        at(1) = result;
        break;
      }
      case kOpPadArguments: padArguments(static_cast<std::int8_t>(operand)); break;
      case kOpReserveLocals: {
        const std::int32_t w = static_cast<std::int16_t>(operand);
        room((w > 0 ? w : 0) + kStackHeadroom);
        for (std::int32_t i = 0; i < w; ++i) *top_-- = ScriptValue();
        break;
      }
      case kOpDeleteElement: deleteElement(); break;
      case kOpDeleteProperty: {
        need(1);
        if (at(1).tag == kTagObject) deleteTableProperty(ctx_, at(1).table, atom);
        at(1) = ScriptValue();
        break;
      }
      case kOpConstruct: construct(); break;
      case kOpTypeof:
        need(1);
        save();
        at(1) = typeofValue(ctx_, at(1));
        check();
        break;
      case kOpReturn:
        if (doReturn()) return true;
        break;
      case kOpCall: {
        need(2);
        ArgumentList args = argumentsAt(top_ + 2);
        invokeValue(top_ + 1, at(1), args);
        break;
      }
      case kOpJump: pc_ += sOperand; break;
      case kOpCallMethod: callMethod(atom); break;
      case kOpJumpIfTruthy:
      case kOpJumpIfFalsy: {
        const ScriptValue v = pop();
        if (toBooleanValue(ctx_, v) == (op == kOpJumpIfTruthy)) pc_ += sOperand;
        break;
      }
      case kOpUshr: case kOpShr: case kOpShl: case kOpBitXor: case kOpBitOr: case kOpBitAnd:
        bitwise(op);
        break;
      case kOpNot:
        need(1);
        at(1) = ScriptValue::boolean(!toBooleanValue(ctx_, at(1)));
        break;
      case kOpNegate: negate(); break;
      case kOpMod: case kOpDiv: case kOpMul: case kOpSub: arithmetic(op); break;
      case kOpAdd: add(); break;
      case kOpStrictNotEqual: case kOpStrictEqual: case kOpGreaterEqual: case kOpLessEqual:
      case kOpGreater: case kOpLess: case kOpNotEqual: case kOpEqual:
        relational(op);
        break;
      case kOpEnumNext: enumNext(); break;
      case kOpSetElement: setElement(); break;
      case kOpGetElement: getElement(); break;
      case kOpSetProperty: setProperty(atom); break;
      case kOpGetProperty: getProperty(atom); break;
      case kOpStoreLocal: {
        const ScriptValue v = pop();
        if (ScriptValue* slot = localSlot(static_cast<std::int16_t>(operand))) *slot = v;
        break;
      }
      case kOpLoadLocal: {
        ScriptValue* slot = localSlot(static_cast<std::int16_t>(operand));
        push(slot != nullptr ? *slot : ScriptValue());
        break;
      }
      case kOpStoreArg: {
        const ScriptValue v = pop();
        if (ScriptValue* slot = argSlot(static_cast<std::int8_t>(operand))) *slot = v;
        break;
      }
      case kOpLoadArg: {
        ScriptValue* slot = argSlot(static_cast<std::int8_t>(operand));
        push(slot != nullptr ? *slot : ScriptValue());
        break;
      }
      case kOpStoreGlobal:
        ctx_.globals[static_cast<std::size_t>(atom)] = cleaned(pop());
        break;
      case kOpLoadGlobal: loadGlobal(atom); break;
      case kOpPushInt: push(ScriptValue::fromInteger(sOperand)); break;
      case kOpPush3: push(ScriptValue::fromInteger(3)); break;
      case kOpPush2: push(ScriptValue::fromInteger(2)); break;
      case kOpPush1: push(ScriptValue::fromInteger(1)); break;
      case kOpPush0: push(ScriptValue::fromInteger(0)); break;
      case kOpPushUndefined: push(ScriptValue()); break;
      case kOpPushFalse: push(ScriptValue::boolean(false)); break;
      case kOpPushTrue: push(ScriptValue::boolean(true)); break;
      case kOpPushNull: push(ScriptValue::null()); break;
      case kOpPushConst: push(ctx_.constantPool[operand]); break;
      case kOpRotate: {
        const std::int32_t b = static_cast<std::int8_t>(operand);
        if (b > 1) {
          need(b);
          const ScriptValue v = at(1);
          for (std::int32_t i = 1; i < b; ++i) at(i) = at(i + 1);
          at(b) = v;
        } else if (b < -1) {
          need(-b);
          const ScriptValue v = at(-b);
          for (std::int32_t i = -b; i > 1; --i) at(i) = at(i - 1);
          at(1) = v;
        }
        break;
      }
      case kOpSwap: {
        need(2);
        std::swap(at(1), at(2));
        break;
      }
      case kOpCollapse: {
        const std::int32_t b = static_cast<std::int8_t>(operand);
        need(b + 1);
        const ScriptValue v = at(1);
        top_ += b;
        at(1) = v;
        break;
      }
      case kOpPopN: {
        const std::int32_t b = static_cast<std::int8_t>(operand);
        need(b);
        top_ += b;
        break;
      }
      case kOpPop: pop(); break;
      case kOpDup: {
        need(1);
        push(at(1));
        break;
      }
      case kOpNop: break;
      case kOpEnd:
        finish(available() >= 1 ? at(1) : ScriptValue());
        return true;
      case kOpHalt:
        for (;;) {
          if (ctx_.stepLimit != 0) fail("step limit reached");
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      case kOpStoreName: storeName(atom); break;
      case kOpDeleteName: deleteName(atom); break;
      case kOpDeleteGlobal: deleteVariable(&ctx_.globals[static_cast<std::size_t>(atom)]); break;
      case kOpDeleteLocal: deleteVariable(localSlot(static_cast<std::int16_t>(operand))); break;
      case kOpDeleteArg: deleteVariable(argSlot(static_cast<std::int8_t>(operand))); break;
      default: fail("Unimplemented Tarpo Script bytecode");
    }
  }
  return false;
}

}  // namespace

int interpret(EngineContext& ctx, const ScriptValue* self, const ScriptValue& function,
              std::uint32_t count, ArgumentList arguments) {
  if (function.tag != kTagFunction || function.function->code == nullptr) return 0;
  const std::size_t depth = ctx.runningCode.size();
  struct Restore {
    EngineContext& ctx;
    std::size_t depth;
    ScriptValue* top;
    ~Restore() {
      ctx.runningCode.resize(depth);
      ctx.savedTop = top;
    }
  } restore{ctx, depth, ctx.savedTop};
  const ReentryScope reentry(ctx);
  ctx.runningCode.push_back(function.function->code);
  Machine machine(ctx, ctx.savedTop);
  machine.start(self, function, count, arguments);
  machine.run();
  return 1;
}

}  // namespace script
