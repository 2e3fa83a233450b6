// Feeds arbitrary bytes to the image reader and verifier, and runs what they accept with a
// step limit, on one engine.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "script/CompiledImage.h"
#include "script/Engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::unique_ptr<script::Engine> engine = script::createEngine();
  std::unique_ptr<script::CompiledImage> image = script::readScriptImageMemory(data, size);
  if (image == nullptr) return 0;
  script::EngineContext& ctx = *engine->context;
  ctx.stepLimit = 2000;
  script::runScriptImage(ctx, *image);
  ctx.stepLimit = 0;
  // Keep one engine's pool from growing without end across inputs.
  if (ctx.constantPool.size() > 100000) engine = script::createEngine();
  return 0;
}
