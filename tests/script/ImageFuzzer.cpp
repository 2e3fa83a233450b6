// Feeds arbitrary bytes to the image reader, verifier and loader, and runs what they accept
// with a step limit. Half of the inputs are raw images; the other half are cut into the
// sections of a well-formed directory, so that the verifier and the interpreter see them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "script/CompiledImage.h"
#include "script/Engine.h"

namespace {

void putLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// data: mode byte, three section lengths (one byte each), then the sections' bytes.
std::vector<std::uint8_t> wrapInDirectory(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> image = {'T', 'S', '1', 'b'};
  if (size < 4) return image;
  std::uint32_t lengths[4] = {data[1], data[2], data[3], 0};
  const std::uint8_t* body = data + 4;
  const std::size_t bodySize = size - 4;
  std::uint32_t offset = 56;
  std::uint32_t used = 0;
  for (int kind = 0; kind < 4; ++kind) {
    if (kind == 3 || used + lengths[kind] > bodySize) lengths[kind] = static_cast<std::uint32_t>(bodySize - used);
    putLe32(image, static_cast<std::uint32_t>(kind));
    putLe32(image, offset);
    putLe32(image, lengths[kind]);
    offset += lengths[kind];
    used += lengths[kind];
  }
  putLe32(image, 0xFFFFFFFFu);
  image.insert(image.end(), body, body + bodySize);
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::unique_ptr<script::Engine> engine = script::createEngine();
  std::vector<std::uint8_t> bytes;
  if (size > 0 && (data[0] & 1) != 0) {
    bytes = wrapInDirectory(data, size);
  } else {
    bytes.assign(data, data + size);
  }
  std::unique_ptr<script::CompiledImage> image = script::readScriptImageMemory(bytes.data(), bytes.size());
  if (image == nullptr) return 0;
  script::EngineContext& ctx = *engine->context;
  ctx.stepLimit = 2000;
  script::runScriptImage(ctx, *image);
  ctx.stepLimit = 0;
  // One engine's pool grows with every image loaded; start afresh now and then.
  if (ctx.constantPool.size() > 50000) engine = script::createEngine();
  return 0;
}
