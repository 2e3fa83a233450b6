/*
 * Reads a mask file's rectangles and places them over a window's client area. ParseMaskFile gives
 * the rectangles in movie pixels, MaskTransform works out how the movie is scaled and moved, and
 * PlaceMaskRects applies that to each rectangle and clips it to the window.
 */
#include "platform/win/MaskFile.h"

#include <algorithm>
#include <cmath>

namespace win {
namespace {

// Four bytes from at, least significant first.
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

// One corner coordinate scaled, rounded down, moved and kept within 0..limit.
std::int32_t Placed(std::int32_t value, double scale, int offset, int limit) {
  const double placed = std::floor(double(value) * scale) + double(offset);
  // A negative limit clamps to 0. Example: 10 at scale 1.5 moved by 3 gives 18; 100 there gives
  // 153, cut to a limit of 100.
  return std::int32_t(std::clamp(placed, 0.0, double(std::max(limit, 0))));
}

}  // namespace

std::optional<std::vector<RegionRect>> ParseMaskFile(const std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t kHeader = 32;
  if (bytes.size() < 4) return std::nullopt;
  const std::uint64_t size = u32(bytes, 0);
  // The size must cover the header and fit within the bytes after the size field.
  if (size < kHeader || size > bytes.size() - 4) return std::nullopt;
  const std::size_t base = 4;
  const std::uint64_t count = u32(bytes, base + 8);
  // The count is bounded by the size, so every 16-byte rectangle lies inside it; a size of 64
  // allows at most 2. The other header fields are not checked.
  if (u32(bytes, base) != kHeader || count > (size - kHeader) / 16) return std::nullopt;
  std::vector<RegionRect> rects;
  rects.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t at = base + kHeader + i * 16;
    rects.push_back({std::int32_t(u32(bytes, at)), std::int32_t(u32(bytes, at + 4)), std::int32_t(u32(bytes, at + 8)),
                     std::int32_t(u32(bytes, at + 12))});
  }
  return rects;
}

RegionTransform MaskTransform(int scaleMode, int mw, int mh, int cw, int ch, int originX, int originY) {
  RegionTransform t;
  // A movie with no size is neither scaled nor centred; only the origin applies.
  if (mw > 0 && mh > 0) {
    const double sx = double(cw) / mw, sy = double(ch) / mh;
    switch (scaleMode) {
      case 0:
      case 1: {
        // Example: a 400x300 movie in an 800x450 area. Show all scales by 1.5 with offset 100, 0;
        // no border scales by 2 with offset 0, -75; exact fit stretches by 2 and 1.5; no scale
        // centres the movie at 200, 75.
        const double s = scaleMode == 0 ? std::min(sx, sy) : std::max(sx, sy);
        t.scaleX = t.scaleY = s;
        t.offsetX = int((cw - mw * s) / 2);
        t.offsetY = int((ch - mh * s) / 2);
        break;
      }
      case 2:
        t.scaleX = sx;
        t.scaleY = sy;
        break;
      default:
        t.offsetX = (cw - mw) / 2;
        t.offsetY = (ch - mh) / 2;
        break;
    }
  }
  t.offsetX += originX;
  t.offsetY += originY;
  return t;
}

std::vector<RegionRect> PlaceMaskRects(const std::vector<RegionRect>& rects, const RegionTransform& t, int width,
                                       int height) {
  std::vector<RegionRect> placed;
  for (const auto& r : rects) {
    const RegionRect p{Placed(r.left, t.scaleX, t.offsetX, width), Placed(r.top, t.scaleY, t.offsetY, height),
                       Placed(r.right, t.scaleX, t.offsetX, width), Placed(r.bottom, t.scaleY, t.offsetY, height)};
    if (p.right > p.left && p.bottom > p.top) placed.push_back(p);
  }
  return placed;
}

}  // namespace win
