#pragma once
// How the image fuzzer turns its input into image bytes: inputs whose first byte is odd are
// cut into the sections of a well-formed directory (mode byte, three section lengths of one
// byte each, then the sections' bytes), so that the verifier and the interpreter see them;
// the others are taken as raw images. Shared with the tests that keep the fuzzer's finds.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace script::testing {

inline void putFuzzLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline std::vector<std::uint8_t> wrapInDirectory(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> image = {'T', 'S', '1', 'b'};
  if (size < 4) return image;
  std::uint32_t lengths[4] = {data[1], data[2], data[3], 0};
  const std::uint8_t* body = data + 4;
  const std::size_t bodySize = size - 4;
  std::uint32_t offset = 56;
  std::uint32_t used = 0;
  for (int kind = 0; kind < 4; ++kind) {
    if (kind == 3 || used + lengths[kind] > bodySize) {
      lengths[kind] = static_cast<std::uint32_t>(bodySize - used);
    }
    putFuzzLe32(image, static_cast<std::uint32_t>(kind));
    putFuzzLe32(image, offset);
    putFuzzLe32(image, lengths[kind]);
    offset += lengths[kind];
    used += lengths[kind];
  }
  putFuzzLe32(image, 0xFFFFFFFFu);
  image.insert(image.end(), body, body + bodySize);
  return image;
}

inline std::vector<std::uint8_t> imageFromFuzzInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0 && (data[0] & 1) != 0) return wrapInDirectory(data, size);
  return std::vector<std::uint8_t>(data, data + size);
}

}  // namespace script::testing
