/*
 * Builds and tears down the engine context and keeps its error machinery. That machinery covers
 * the message buffer, raising run-time errors as ScriptUnwind exceptions aimed at the innermost
 * error frame, scopes that link and free frames, the nesting limit for reentrant runs, and the
 * collector's check. Raising formats the buffer first, so callers set the message before raising.
 * The constant pool and its string texts also live here, and they report allocation failure as a
 * script out-of-memory error.
 */
#include "script/EngineContext.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "script/Atoms.h"
#include "script/ScriptStrings.h"

namespace script {

EngineContext::EngineContext(std::uint32_t stackSize, std::uintptr_t hostValue_,
                             std::uint32_t flags_)
    : hostValue(hostValue_), flags(flags_) {
  static std::uint64_t nextSerial = 0;
  // Counts across every context of the process, so each context gets a distinct serial.
  serial = ++nextSerial;
  // A size of 0 takes the default; kStackGuard extra values follow the usable stack.
  valueStack.resize((stackSize == 0 ? kDefaultStackSize : stackSize) + kStackGuard);
  savedTop = initialTop();
  static constexpr const char* kPredefined[] = {"__proto__", "prototype", "toSource", "toString",
                                                "valueOf"};
  // Interned first, so the names get atoms 0 to 4 in the order kAtomProto to kAtomValueOf expect.
  for (const char* name : kPredefined) internName(*this, name);
}

EngineContext::~EngineContext() {
  // Every finaliser of every live block runs once before the arenas go.
  WorkCheck never;
  // With every mark cleared, nothing counts as reachable, so the sweep finalises every block.
  clearMarks(heap, never);
  sweepHeap(*this);
  releaseArenas(heap);
  // Only try frames are heap-allocated; other frames belong to ErrorFrameScope objects and are
  // only unlinked.
  while (errorFrames != nullptr) {
    ErrorFrame* frame = errorFrames;
    errorFrames = frame->link;
    if (frame->isTry) delete frame;
  }
}

std::uint32_t appendConstant(EngineContext& ctx, const ScriptValue& value) {
  try {
    if (ctx.constantPool.size() == ctx.constantPool.capacity()) {
      ctx.constantPool.reserve(ctx.constantPool.capacity() + kTableGrowth);
    }
    ctx.constantPool.push_back(value);
  } catch (const std::bad_alloc&) {
    raiseOutOfMemory(ctx);
  }
  return static_cast<std::uint32_t>(ctx.constantPool.size() - 1);
}

ScriptValue constantString(EngineContext& ctx, const char16_t* units, std::uint32_t length) {
  if (length == 0) return stringValueFromStatic(ctx, nullptr, 0);
  // Bounds length so that the allocation's byte count cannot exceed kMaxAllocation.
  if (length > kMaxAllocation / sizeof(char16_t)) raiseOutOfMemory(ctx);
  std::unique_ptr<char16_t[]> copy;
  try {
    copy.reset(new char16_t[length]);
    // Room for one more, grown by doubling: a source of many string constants loads in linear
    // time.
    if (ctx.constantTexts.size() == ctx.constantTexts.capacity()) {
      ctx.constantTexts.reserve(std::max(kTableGrowth, 2 * ctx.constantTexts.capacity()));
    }
  } catch (const std::bad_alloc&) {
    raiseOutOfMemory(ctx);
  }
  std::copy(units, units + length, copy.get());
  const ScriptValue value = stringValueFromStatic(ctx, copy.get(), length);
  // Cannot allocate, since room was reserved inside the try, so the copy is owned once the value
  // exists.
  ctx.constantTexts.push_back(std::move(copy));
  return value;
}

void setMessage(EngineContext& ctx, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(ctx.message, sizeof ctx.message, format, args);
  va_end(args);
}

void appendMessage(EngineContext& ctx, const char* text) {
  const std::size_t used = std::strlen(ctx.message);
  std::snprintf(ctx.message + used, sizeof ctx.message - used, "%s", text);
}

void clearMessage(EngineContext& ctx) { ctx.message[0] = '\0'; }

void raiseRuntimeError(EngineContext& ctx) {
  char text[kMessageBufferSize];
  // "Runtime error: " has 15 characters, so at most 1008 message characters keep the text at 1023
  // characters plus NUL, the size of the 1024-byte buffer.
  std::snprintf(text, sizeof text, "Runtime error: %.1008s", ctx.message);
  std::memcpy(ctx.message, text, sizeof text);
  ErrorFrame* target = ctx.errorFrames;
  // While raisingError is set, an out-of-memory during this allocation unwinds at once instead of
  // raising again.
  if (target != nullptr && target->isTry && !ctx.raisingError) {
    // The text becomes the thrown value; a failure to allocate it leaves undefined.
    ctx.raisingError = true;
    try {
      target->thrown = stringValueFromAnsi(ctx, ctx.message, std::strlen(ctx.message));
    } catch (const ScriptUnwind&) {
      target->thrown = ScriptValue::undefined();
    }
    ctx.raisingError = false;
    // Writes the formatted text back in case the allocation attempt changed the buffer.
    std::memcpy(ctx.message, text, sizeof text);
  }
  throw ScriptUnwind(target);
}

void raiseError(EngineContext& ctx, const char* text) {
  setMessage(ctx, "%s", text);
  raiseRuntimeError(ctx);
}

void raiseOutOfMemory(EngineContext& ctx) {
  // Already inside raiseRuntimeError: skip formatting and unwind at once.
  if (ctx.raisingError) throw ScriptUnwind(ctx.errorFrames);
  raiseError(ctx, "Out of memory");
}

ErrorFrameScope::ErrorFrameScope(EngineContext& ctx) : ctx_(ctx) {
  frame_.link = ctx.errorFrames;
  ctx.errorFrames = &frame_;
}

ErrorFrameScope::~ErrorFrameScope() {
  // Frames above ours (try blocks left by an unwound run) are freed with it.
  for (ErrorFrame* frame = ctx_.errorFrames; frame != nullptr;) {
    ErrorFrame* next = frame->link;
    const bool ours = frame == &frame_;
    if (frame->isTry) delete frame;
    ctx_.errorFrames = next;
    if (ours) break;
    frame = next;
  }
}

bool frameIsWithin(const EngineContext& ctx, const ErrorFrame* target, const ErrorFrame& frame) {
  // A target met before our frame lies inside it; reaching our frame first, or a null target,
  // gives false.
  for (const ErrorFrame* f = ctx.errorFrames; f != nullptr; f = f->link) {
    if (f == target) return true;
    if (f == &frame) return false;
  }
  return false;
}

ErrorFrame* pushTryFrame(EngineContext& ctx) {
  auto* frame = new ErrorFrame;
  frame->isTry = true;
  frame->link = ctx.errorFrames;
  ctx.errorFrames = frame;
  return frame;
}

void popTryFrames(EngineContext& ctx, std::uint32_t count) {
  // Stops early at the first non-try frame, so it never frees a frame owned by a scope.
  for (; count > 0 && ctx.errorFrames != nullptr && ctx.errorFrames->isTry; --count) {
    ErrorFrame* frame = ctx.errorFrames;
    ctx.errorFrames = frame->link;
    delete frame;
  }
}

ReentryScope::ReentryScope(EngineContext& ctx) : ctx_(ctx) {
  // The error is raised before the depth is counted, and a throwing constructor runs no
  // destructor, so the count stays balanced.
  if (ctx.reentryOverflow || ctx.reentryDepth >= kMaxReentryDepth) {
    ctx.reentryOverflow = true;
    raiseError(ctx, "stack overflow");
  }
  ++ctx.reentryDepth;
}

ReentryScope::~ReentryScope() {
  // Leaving the outermost entry clears the overflow, so the next run starts fresh.
  if (--ctx_.reentryDepth == 0) ctx_.reentryOverflow = false;
}

void continueReentryOverflow(EngineContext& ctx) {
  // Only inside an outer entry; at depth 0 the failure stands as reported.
  if (ctx.reentryOverflow && ctx.reentryDepth > 0) raiseError(ctx, "stack overflow");
}

void collectionCheck(EngineContext& ctx, ScriptValue* frame, ScriptValue* top) {
  const Heap& heap = ctx.heap;
  // The trigger grows with the live heap through collectionAllowance.
  if (heap.bytesSinceCollection < heap.threshold + collectionAllowance(heap.liveBytes)) return;
  collectGarbage(ctx, frame, top);
  if (ctx.hook == nullptr) return;
  const int answer = ctx.hook(2, ctx.hookUserData);
  if (answer != 0) {
    setMessage(ctx, "hook break %d", answer);
    raiseRuntimeError(ctx);
  }
}

}  // namespace script
