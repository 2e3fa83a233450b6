#pragma once
// The interpreter's machine: the registers of a run (stack top, frame, code position), the
// value stack's checks, and its parts: the dispatch loop (DispatchLoop.cpp, with the fused-run
// rules of FusedRuns.h), the general step and the operations it runs for every instruction and
// case the loop's own handlers do not serve (MachineOperations.cpp), and a run's frames
// (MachineFrames.cpp). Internal to the interpreter.
#include <cstdint>
#include <string_view>

#include "script/Arithmetic.h"
#include "script/CompiledImage.h"
#include "script/Conversions.h"
#include "script/EngineContext.h"
#include "script/HostClass.h"
#include "script/ScriptValue.h"

namespace script::machine {

inline constexpr const char* kCallUndefined = "Warning: call a undefined function";
inline constexpr const char* kUnknownMethod = "Warning: unknown method \"%s\"";
inline constexpr const char* kUndefinedVariable = "Warning: using undefined variable \"%s\"";
inline constexpr const char* kUndefinedProperty = "Warning: using undefined property \"%s\"";
inline constexpr const char* kWrongType = "Warning: can't set property \"%s\" with a wrong type";
inline constexpr const char* kInvalidConstructor = "Warning: invalid constructor";
inline constexpr const char* kStringRange = "Warning: string index out of range";
inline constexpr const char* kInvalidIndex = "Warning: invalid index for operator []";
inline constexpr const char* kStaticString = "Warning: can't change a static string";
inline constexpr const char* kNonCharacter = "Warning: can't store a non-charactor value to string";

inline ScriptValue marker(const void* pointer) {
  ScriptValue v;
  v.tag = kTagFrameMarker;
  v.pointer = const_cast<void*>(pointer);
  return v;
}

inline ScriptValue countsMarker(std::uint32_t slots, std::uint32_t added) {
  ScriptValue v;
  v.tag = kTagFrameCounts;
  v.counts[0] = slots;
  v.counts[1] = added;
  return v;
}

inline bool isMarker(const ScriptValue& v) {
  return v.tag == kTagFrameMarker || v.tag == kTagFrameCounts;
}

// A value cleared of any payload when it is undefined, as stores want it.
inline ScriptValue cleaned(const ScriptValue& v) {
  return v.tag == kTagUndefined ? ScriptValue() : v;
}

inline HostClass* classOf(EngineContext& ctx, const ScriptValue& v) {
  if (v.tag == kTagHostObject) return v.host->cls;
  return v.tag < ctx.classTable.size() ? ctx.classTable[v.tag] : nullptr;
}

inline PropertyTable* hostTable(const HostObject& host) {
  if (host.properties != nullptr) return host.properties;
  return host.cls != nullptr ? host.cls->prototype : nullptr;
}

// The low 32 bits of an integer or truncated double key, unsigned; false for other keys.
inline bool arrayIndexOf(const ScriptValue& key, std::int64_t& index) {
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
inline std::u16string_view decimalText(std::int64_t value, char16_t (&buffer)[24]) {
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
  Machine(EngineContext& ctx, ScriptValue* top)
      : ctx_(ctx), top_(top), stop_(ctx.stopRequest != nullptr ? *ctx.stopRequest : kNeverStopped) {}

  void start(const ScriptValue* self, const ScriptValue& function, std::uint32_t count,
             ArgumentList arguments);
  void run();

 private:
  // The host's stop request (see EngineContext::stopRequest), or one never raised.
  static inline const std::atomic<bool> kNeverStopped{false};

  EngineContext& ctx_;
  ScriptValue* top_;
  const std::atomic<bool>& stop_;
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

  // The operations marked inline are defined beside their only callers (the general step in
  // MachineOperations.cpp, the dispatch loop in DispatchLoop.cpp), so that they are inlined
  // there as a file's own functions would be; those with one call site always are.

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
  bool stopRequested() const { return stop_.load(std::memory_order_relaxed); }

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
  SCRIPT_FAST_RULE void countInstruction(std::uint32_t cell, const ScriptValue* frame);
  // Counts n instructions against the step limit; fails when the limit is spent.
  inline void countSteps(std::uint64_t n);
  bool catchHere(ErrorFrame* target);
  void finish(const ScriptValue& result);

  // Calls.
  void scriptCall(FunctionCell* cell, ArgumentList args);
  SCRIPT_FAST_RULE bool doReturn();
  inline void invokeValue(ScriptValue* slot, ScriptValue callee, ArgumentList args);
  SCRIPT_FAST_RULE void callMethod(Atom atom);
  SCRIPT_FAST_RULE void callName(Atom atom);
  SCRIPT_FAST_RULE void construct();
  inline bool answerMethod(HostClass* cls, void* data, Atom atom, ArgumentList args);
  inline bool scriptFunctionIn(PropertyTable* table, Atom atom, ScriptValue& out);
  SCRIPT_FAST_RULE void padArguments(std::int32_t p);
  // Runs the building of "arguments" that begins at pc_ (see kArgumentsHandler) at once; false
  // when it must run as its instructions (the global it constructs is not the Object class
  // object, or the frame is not as the code expects), in which case nothing was done.
  bool buildArguments();
  void dropTryFrames(std::uint32_t count, bool wholeFrame);

  // Names, properties, elements.
  inline void loadGlobal(Atom atom);
  SCRIPT_FAST_RULE void loadName(Atom atom);
  SCRIPT_FAST_RULE void storeName(Atom atom);
  SCRIPT_FAST_RULE void deleteName(Atom atom);
  inline void deleteVariable(ScriptValue* variable);
  SCRIPT_FAST_RULE void getProperty(Atom atom);
  SCRIPT_FAST_RULE void setProperty(Atom atom);
  inline void setNamedOnValue(const ScriptValue& object, Atom atom, const ScriptValue& value);
  SCRIPT_FAST_RULE void getElement();
  SCRIPT_FAST_RULE void setElement();
  SCRIPT_FAST_RULE void deleteElement();
  SCRIPT_FAST_RULE void enumNext();

  // Operators.
  SCRIPT_FAST_RULE void add();
  SCRIPT_FAST_RULE void arithmetic(std::uint32_t op);
  SCRIPT_FAST_RULE void bitwise(std::uint32_t op);
  SCRIPT_FAST_RULE void relational(std::uint32_t op);
  SCRIPT_FAST_RULE void negate();
  SCRIPT_FAST_RULE void throwTop();
  SCRIPT_FAST_RULE void enterTry(std::int32_t offset);
};

}  // namespace script::machine
