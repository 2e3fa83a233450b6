#pragma once
// The whole state of one script engine, the error frames that run-time errors unwind to,
// and the message buffer that carries the last error or warning text.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "script/Heap.h"
#include "script/HostClass.h"
#include "script/ScriptValue.h"
#include "script/WorkCheck.h"

namespace script {

inline constexpr std::size_t kMessageBufferSize = 1024;
inline constexpr std::uint32_t kDefaultStackSize = 4096;
// Undefined values past the stack's end: an argument's slot (loadArg 0 to 127) lies at most 128
// values above its frame, and a frame lies below the stack's end.
inline constexpr std::uint32_t kStackGuard = 128;
inline constexpr std::size_t kTableGrowth = 1024;  // constant pool and global table
inline constexpr std::size_t kClassTableSize = 15;
inline constexpr std::size_t kKeywordBuckets = 32;
inline constexpr std::uint32_t kFlagWarnUndefinedGlobal = 1u << 2;
// The run-time error of a run stopped through the context's stop request.
inline constexpr const char* kStoppedText = "script stopped";
// How deep runs and conversions may nest through host code before "stack overflow".
inline constexpr std::uint32_t kMaxReentryDepth = 100;

// Atoms every engine interns first, in this order.
inline constexpr Atom kAtomProto = 0;      // "__proto__"
inline constexpr Atom kAtomPrototype = 1;  // "prototype"
inline constexpr Atom kAtomToSource = 2;   // "toSource"
inline constexpr Atom kAtomToString = 3;   // "toString"
inline constexpr Atom kAtomValueOf = 4;    // "valueOf"

// An entry of the compiler's keyword table: its own copy of the word and the word's token.
struct KeywordEntry {
  KeywordEntry* next = nullptr;  // bucket chain
  std::string text;
  int token = 0;
};

struct AtomEntry {
  std::string name;
  Atom atom = 0;
};

// A record of the error-frame chain. Engine operations push one around each run; try blocks
// push heap-allocated ones (isTry) that the interpreter restores from.
struct ErrorFrame {
  ErrorFrame* link = nullptr;
  ScriptValue thrown;
  ScriptValue* savedTop = nullptr;
  ScriptValue* savedFrame = nullptr;
  std::uint32_t resumePosition = 0;
  std::int32_t catchOffset = 0;
  bool isTry = false;
  // Try frames: where the catch code continues, and how many script calls of the run were
  // active when the frame was entered.
  const std::uint32_t* resumeCode = nullptr;
  std::size_t callDepth = 0;
};

// What a run-time error or a throw travels as: it unwinds the C++ stack to the code that
// owns the target frame (the innermost frame when it was raised).
class ScriptUnwind : public std::exception {
 public:
  explicit ScriptUnwind(ErrorFrame* target) : target_(target) {}
  ErrorFrame* target() const { return target_; }
  const char* what() const noexcept override { return "script run-time error"; }

 private:
  ErrorFrame* target_;
};

// Operations that later layers install in the context.
using ExecuteOperation = int (*)(EngineContext& ctx, const void* image, const ScriptValue* self,
                                 const ScriptValue* function, std::uint32_t count,
                                 ArgumentList arguments);
using NameAtPositionOperation = const char* (*)(EngineContext& ctx, std::uint32_t position);
using LineAtPositionOperation = const char* (*)(EngineContext& ctx, std::uint32_t* line);
// Calls a method of any value by name under its own error frame; 1 with the result in the
// context's last result, 0 on failure (the engine front door installs it).
using CallMethodByNameOperation = int (*)(EngineContext& ctx, const ScriptValue& receiver,
                                          const char* name, std::uint32_t count,
                                          ArgumentList arguments);
using HookOperation = int (*)(int code, std::uintptr_t userData);
// Makes a regular-expression value from a pattern and its flags (1 global, 2 ignore case,
// 4 multiline); installed by the RegExp class.
using NewRegExpOperation = ScriptValue (*)(EngineContext& ctx, const char16_t* pattern,
                                           std::uint32_t length, std::uint32_t flags);

struct EngineContext {
  EngineContext(std::uint32_t stackSize = kDefaultStackSize, std::uintptr_t hostValue = 0,
                std::uint32_t flags = 0);
  ~EngineContext();
  EngineContext(const EngineContext&) = delete;
  EngineContext& operator=(const EngineContext&) = delete;

  std::uintptr_t hostValue = 0;
  std::uint32_t flags = 0;
  ExecuteOperation execute = nullptr;
  NameAtPositionOperation nameAtPosition = nullptr;
  LineAtPositionOperation lineAtPosition = nullptr;
  CallMethodByNameOperation callMethodByName = nullptr;

  std::vector<ScriptValue> constantPool;  // grows by kTableGrowth, never shrinks
  // Texts of the pool's static string constants, owned by the pool.
  std::vector<std::unique_ptr<char16_t[]>> constantTexts;

  // The atoms by name: open addressing by the name's hash (a power-of-two size kept at most
  // half full, -1 for a free place), so that interning stays constant-time however many names
  // an engine meets.
  std::vector<Atom> atomIndex;
  std::vector<std::unique_ptr<AtomEntry>> atomEntries;  // indexed by atom number
  std::vector<ScriptValue> globals;                     // one per atom

  std::array<KeywordEntry*, kKeywordBuckets> keywordBuckets{};  // the compiler's keyword table
  std::vector<std::unique_ptr<KeywordEntry>> keywordEntries;    // owns the bucket entries
  std::uint32_t anonymousFunctionCount = 0;

  // Grows downward from its last element; followed by kStackGuard values that stay undefined
  // (see stackEnd).
  std::vector<ScriptValue> valueStack;
  ScriptValue* savedTop = nullptr;
  std::uint32_t savedPosition = 0;

  std::array<HostClass*, kClassTableSize> classTable{};
  std::array<Atom, 5> predefinedAtoms{kAtomProto, kAtomPrototype, kAtomToSource, kAtomToString,
                                      kAtomValueOf};

  Heap heap;
  ErrorFrame* errorFrames = nullptr;  // innermost first
  char message[kMessageBufferSize] = {};
  std::vector<char> compilerBuffer;
  ScriptValue lastResult;
  HookOperation hook = nullptr;
  std::uintptr_t hookUserData = 0;

  bool raisingError = false;  // guards against an allocation failure while raising

  // Identifies this context among every context the process ever made (load records of
  // compiled images belong to one context).
  std::uint64_t serial = 0;
  // Prepared code of the script calls active in every run, innermost last: kept alive by the
  // collector and used to name the place of an error.
  std::vector<FunctionCode*> runningCode;
  FunctionCode* savedFunction = nullptr;  // the code that savedPosition counts cells in
  HostClass* activeXClass = nullptr;      // the class bound to the global ActiveXObject
  NewRegExpOperation newRegExp = nullptr;
  void* engine = nullptr;
  // When not 0, each instruction counts it down and the run fails when it reaches 0 (tests
  // and fuzzing of images that never end).
  std::uint64_t stepLimit = 0;  // the front door's engine record, when made by createEngine
  // When set, a flag that another thread may raise: a run then fails with kStoppedText at its
  // next loop round, call or return from a native, no catch block takes the failure, no run
  // starts while the flag stays raised, and native work over a script's data (sorts, joins,
  // splits, matches, enumerations) ends as it goes (endIfStopped). The host owns the flag; it
  // outlives the context.
  const std::atomic<bool>* stopRequest = nullptr;
  // Nested runs and conversions that may call back into scripts, counted on the C stack.
  std::uint32_t reentryDepth = 0;
  // Set when the depth limit was passed; until a script catches the error or the outermost
  // entry returns, every failure of a nested entry goes on as "stack overflow", so that
  // conversions and comparators that try their next rule after a failure cannot fan out.
  bool reentryOverflow = false;

  ScriptValue* stackBase() { return valueStack.data(); }
  // The end of the stack's values. Past it lie kStackGuard values that nothing writes: a fused
  // run reads its argument operands without checking the end, and finds undefined there, which
  // is no number.
  ScriptValue* stackEnd() { return valueStack.data() + valueStack.size() - kStackGuard; }
  // The top register's starting place: the stack's last element.
  ScriptValue* initialTop() { return stackEnd() - 1; }
};

// Whether the host has asked the running script to stop (see EngineContext::stopRequest).
inline bool stopAsked(const EngineContext& ctx) {
  return ctx.stopRequest != nullptr && ctx.stopRequest->load(std::memory_order_relaxed);
}

// Appends a constant to the pool (growing it by kTableGrowth entries); returns its index.
std::uint32_t appendConstant(EngineContext& ctx, const ScriptValue& value);
// A static string constant over a copy of the units; the pool owns the copy.
ScriptValue constantString(EngineContext& ctx, const char16_t* units, std::uint32_t length);

// Message buffer. Formatting never writes past the buffer; longer texts are cut.
void setMessage(EngineContext& ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendMessage(EngineContext& ctx, const char* text);
void clearMessage(EngineContext& ctx);

// Formats "Runtime error: %s" with the buffer's text back into the buffer; when the innermost
// frame is a try frame its thrown value becomes that text; then unwinds to the innermost frame.
[[noreturn]] void raiseRuntimeError(EngineContext& ctx);
// Puts the text into the message buffer and raises it.
[[noreturn]] void raiseError(EngineContext& ctx, const char* text);
[[noreturn]] void raiseOutOfMemory(EngineContext& ctx);

// Raises kStoppedText once the host has asked the running script to stop: native work over a
// script's data calls it as it goes, so that no long sort, join or match outlasts the stop.
// Host code that converts or builds values outside any engine operation (no error frame to end)
// is not stopped.
inline void endIfStopped(EngineContext& ctx) {
  if (ctx.errorFrames != nullptr && stopAsked(ctx)) raiseError(ctx, kStoppedText);
}

// endIfStopped as the engine-free rules read it, charged with their work (see WorkCheck).
inline WorkCheck stopCheck(EngineContext& ctx) {
  return WorkCheck([&ctx] { endIfStopped(ctx); });
}

// Links an error frame for the life of the scope; on leaving it unlinks and frees every
// frame down to and including its own (try frames a run left behind).
class ErrorFrameScope {
 public:
  explicit ErrorFrameScope(EngineContext& ctx);
  ~ErrorFrameScope();
  ErrorFrameScope(const ErrorFrameScope&) = delete;
  ErrorFrameScope& operator=(const ErrorFrameScope&) = delete;
  ErrorFrame& frame() { return frame_; }

 private:
  EngineContext& ctx_;
  ErrorFrame frame_;
};

// Try frames of the interpreter: zero-filled, linked as the innermost frame.
ErrorFrame* pushTryFrame(EngineContext& ctx);
// Unlinks and frees count try frames from the head of the chain.
void popTryFrames(EngineContext& ctx, std::uint32_t count);

// True when target is frame or a frame linked inside it.
bool frameIsWithin(const EngineContext& ctx, const ErrorFrame* target, const ErrorFrame& frame);

// Counts one nested run or conversion for the life of the scope; past kMaxReentryDepth (or
// while an overflow is being unwound) it raises "stack overflow".
class ReentryScope {
 public:
  explicit ReentryScope(EngineContext& ctx);
  ~ReentryScope();
  ReentryScope(const ReentryScope&) = delete;
  ReentryScope& operator=(const ReentryScope&) = delete;

 private:
  EngineContext& ctx_;
};

// Raises "stack overflow" again when an entry failed while a depth overflow is unwinding
// inside an outer entry.
void continueReentryOverflow(EngineContext& ctx);

template <class Operation>
bool runProtectedFrame(EngineContext& ctx, Operation&& operation) {
  ErrorFrameScope scope(ctx);
  try {
    operation();
    return true;
  } catch (const ScriptUnwind& unwind) {
    // Ours, or a frame inside ours that nobody caught: this operation failed.
    if (!frameIsWithin(ctx, unwind.target(), scope.frame())) throw;
    return false;
  } catch (const std::bad_alloc&) {
    setMessage(ctx, "Runtime error: Out of memory");
    return false;
  }
}

// Runs an operation under its own error frame, as every engine entry point does: true when it
// ended normally, false when a run-time error or a throw unwound to the frame (the text is in
// the message buffer). An exhausted system heap is reported the same way.
template <class Operation>
bool runProtected(EngineContext& ctx, Operation&& operation) {
  if (runProtectedFrame(ctx, operation)) return true;
  continueReentryOverflow(ctx);
  return false;
}

// Collects when the bytes handed out since the last collection have reached the threshold
// (and the allowance of a large live heap), then asks the hook (code 2); a non-zero answer n raises "hook break n". The interpreter
// calls it at its check points only.
void collectionCheck(EngineContext& ctx, ScriptValue* frame, ScriptValue* top);

}  // namespace script
