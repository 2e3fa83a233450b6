#pragma once
// Small media files for the viewer's tests.
#include <cstdint>
#include <string>

namespace catalogo::test {

// An MP4 file cut short before its index: the file type box, then a media data box that says
// it holds far more than the file has. The media back end cannot play it.
inline std::string IndexlessMp4Bytes() {
  auto box = [](std::uint32_t size, const char* type) {
    std::string b;
    for (int shift = 24; shift >= 0; shift -= 8) b += char((size >> shift) & 0xFF);
    return b + type;
  };
  std::string mp4 = box(32, "ftyp") + "mp42" + std::string(4, '\0') + "mp42mp41isomiso2";
  return mp4 + box(1000000, "mdat") + std::string(30000, '\0');
}

}  // namespace catalogo::test
