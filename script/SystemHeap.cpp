/*
 * Wraps the C heap for the engine. The allocators reject any request above kMaxAllocation and ask
 * for one byte instead of zero. On failure they go through failed, which raises the out-of-memory
 * error on the context when one is given and returns null either way. The string copies measure
 * their input, terminator included, and copy it through engineMalloc.
 */
#include "script/SystemHeap.h"

#include <cstdlib>
#include <cstring>
#include <system_error>

#include "script/EngineContext.h"

namespace script {

namespace {

void* failed(EngineContext* ctx) {
  if (ctx != nullptr) raiseOutOfMemory(*ctx);
  return nullptr;
}

}  // namespace

void* engineMalloc(EngineContext* ctx, std::size_t size) {
  if (size > kMaxAllocation) return failed(ctx);
  void* block = std::malloc(size == 0 ? 1 : size);
  return block != nullptr ? block : failed(ctx);
}

void* engineCalloc(EngineContext* ctx, std::size_t count, std::size_t size) {
  // The limit is checked by division, so count times size is never formed where it could overflow:
  // with size 8, any count above kMaxAllocation / 8 fails.
  if (size != 0 && count > kMaxAllocation / size) return failed(ctx);
  void* block = std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
  return block != nullptr ? block : failed(ctx);
}

void* engineRealloc(EngineContext* ctx, void* block, std::size_t size) {
  if (size > kMaxAllocation) return failed(ctx);
  void* grown = std::realloc(block, size == 0 ? 1 : size);
  return grown != nullptr ? grown : failed(ctx);
}

void engineFree(void* block) { std::free(block); }

char* engineStrDup(EngineContext* ctx, const char* text) {
  const std::size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(engineMalloc(ctx, n));
  if (copy != nullptr) std::memcpy(copy, text, n);
  return copy;
}

char16_t* engineWcsDup(EngineContext* ctx, const char16_t* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  auto* copy = static_cast<char16_t*>(engineMalloc(ctx, (n + 1) * sizeof(char16_t)));
  if (copy != nullptr) std::memcpy(copy, text, (n + 1) * sizeof(char16_t));
  return copy;
}

void formatSystemError(EngineContext& ctx, std::uint32_t code) {
  const std::string text = std::system_category().message(static_cast<int>(code));
  setMessage(ctx, "%s", text.c_str());
}

}  // namespace script
