// Feeds arbitrary bytes to the image reader, verifier and loader, and runs what they accept
// with a step limit. Half of the inputs are raw images; the other half are cut into the
// sections of a well-formed directory, so that the verifier and the interpreter see them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzImageInput.h"
#include "script/CompiledImage.h"
#include "script/Engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::unique_ptr<script::Engine> engine = script::createEngine();
  const std::vector<std::uint8_t> bytes = script::testing::imageFromFuzzInput(data, size);
  std::unique_ptr<script::CompiledImage> image = script::readScriptImageMemory(bytes.data(), bytes.size());
  if (image == nullptr) return 0;
  script::EngineContext& ctx = *engine->context;
  ctx.stepLimit = 2000;
  ctx.heap.arenaLimit = std::size_t{64} << 20;
  script::runScriptImage(ctx, *image);
  ctx.stepLimit = 0;
  // One engine's pool grows with every image loaded; start afresh now and then.
  if (ctx.constantPool.size() > 50000) engine = script::createEngine();
  return 0;
}
