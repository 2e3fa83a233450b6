#pragma once
// System-heap memory of the engine's long-lived tables. With a context, a failure becomes the
// run-time error "Out of memory"; without one it simply gives null.
#include <cstddef>
#include <cstdint>

namespace script {

struct EngineContext;

void* engineMalloc(EngineContext* ctx, std::size_t size);
void* engineCalloc(EngineContext* ctx, std::size_t count, std::size_t size);
void* engineRealloc(EngineContext* ctx, void* block, std::size_t size);
void engineFree(void* block);
char* engineStrDup(EngineContext* ctx, const char* text);
char16_t* engineWcsDup(EngineContext* ctx, const char16_t* text);
// Writes the system's text for an error code into the message buffer.
void formatSystemError(EngineContext& ctx, std::uint32_t code);

}  // namespace script
