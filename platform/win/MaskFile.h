#pragma once
// Mask files: the outline of a shaped window. A mask file is a u32 size followed by that many
// bytes of a region: a 32-byte header (u32 header size, u32 type, u32 rectangle count, u32
// region size, the bounding rectangle) and the rectangles (left, top, right, bottom as i32), in
// movie pixels. The shape is scaled to the window's client area as the movie is. Plain C++: the
// file comes from the catalogue, so this part is built and tested with the sanitizers too.
#include <cstdint>
#include <optional>
#include <vector>

namespace win {

struct RegionRect {
  std::int32_t left, top, right, bottom;
  bool operator==(const RegionRect&) const = default;
};

// The rectangles of a mask file's bytes; nothing when the bytes are not a region.
std::optional<std::vector<RegionRect>> ParseMaskFile(const std::vector<std::uint8_t>& bytes);

// How the movie is scaled into the client area: 0 show all, 1 no border, 2 exact fit,
// 3 no scale (the player's ScaleMode numbers).
struct RegionTransform {
  double scaleX = 1, scaleY = 1;
  int offsetX = 0, offsetY = 0;
  bool operator==(const RegionTransform&) const = default;
};
RegionTransform MaskTransform(int scaleMode, int movieWidth, int movieHeight, int clientWidth, int clientHeight,
                              int clientOriginX, int clientOriginY);

// The rectangles under the transform (each corner scaled, rounded down and moved), cut to a
// window of the given size; those left empty are dropped. A mask may hold any coordinates, so
// the corners are worked out in floating point and cut before they become integers.
std::vector<RegionRect> PlaceMaskRects(const std::vector<RegionRect>& rects, const RegionTransform& transform,
                                       int windowWidth, int windowHeight);

}  // namespace win
