#include <gtest/gtest.h>

#include <limits>

#include "platform/win/MaskFile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}

// A mask file: size, then the 32-byte header and the rectangles.
Bytes MaskFile(const std::vector<win::RegionRect>& rects, std::uint32_t headerSize = 32, std::int64_t countDelta = 0,
               std::size_t cut = 0) {
  Bytes region;
  put32(region, headerSize);
  put32(region, 1);
  put32(region, std::uint32_t(std::int64_t(rects.size()) + countDelta));
  put32(region, std::uint32_t(rects.size() * 16));
  for (int i = 0; i < 4; ++i) put32(region, 0);
  for (const auto& r : rects) {
    put32(region, std::uint32_t(r.left));
    put32(region, std::uint32_t(r.top));
    put32(region, std::uint32_t(r.right));
    put32(region, std::uint32_t(r.bottom));
  }
  Bytes file;
  put32(file, std::uint32_t(region.size()));
  file.insert(file.end(), region.begin(), region.end() - std::ptrdiff_t(cut));
  return file;
}

TEST(MaskFile, ReadsTheRectanglesAndRefusesWhatIsNotARegion) {
  const std::vector<win::RegionRect> rects = {{0, 0, 10, 5}, {-3, 2, 4, 8}};
  EXPECT_EQ(win::ParseMaskFile(MaskFile(rects)), rects);
  EXPECT_EQ(win::ParseMaskFile(MaskFile({})), std::vector<win::RegionRect>{});
  EXPECT_FALSE(win::ParseMaskFile({1, 2}));
  EXPECT_FALSE(win::ParseMaskFile(MaskFile(rects, 40)));         // not a region header
  EXPECT_FALSE(win::ParseMaskFile(MaskFile(rects, 32, 1)));      // more rectangles than bytes
  EXPECT_FALSE(win::ParseMaskFile(MaskFile(rects, 32, 0, 4)));   // size beyond the file
  EXPECT_FALSE(win::ParseMaskFile(MaskFile(rects, 32, 0x10000000)));
}

TEST(MaskFile, TransformFollowsTheScaleMode) {
  struct Case {
    int mode;
    win::RegionTransform expected;
  };
  // Movie 100 x 50 in a client of 300 x 100, client origin at (4, 20).
  const Case cases[] = {
      {0, {2, 2, 50 + 4, 0 + 20}},     // show all: the smaller scale, centred across
      {1, {3, 3, 0 + 4, -25 + 20}},    // no border: the larger scale, centred down
      {2, {3, 2, 4, 20}},              // exact fit
      {3, {1, 1, 100 + 4, 25 + 20}},   // no scale, centred
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win::MaskTransform(c.mode, 100, 50, 300, 100, 4, 20), c.expected) << c.mode;
  }
  EXPECT_EQ(win::MaskTransform(0, 0, 0, 300, 100, 4, 20), (win::RegionTransform{1, 1, 4, 20}));
}

// The rectangles are scaled and moved, then cut to the window: coordinates that do not fit an
// integer once scaled or moved give the window's edge.
TEST(MaskFile, PlacedRectanglesStayWithinTheWindow) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* what;
    std::vector<win::RegionRect> rects;
    win::RegionTransform transform;
    std::vector<win::RegionRect> expected;
  };
  const Case cases[] = {
      {"scaled and moved", {{0, 0, 10, 10}, {20, 0, 30, 5}}, {2, 2, 1, 1}, {{1, 1, 21, 21}, {41, 1, 61, 11}}},
      {"empty and reversed ones dropped", {{5, 5, 5, 9}, {9, 0, 3, 4}}, {1, 1, 0, 0}, {}},
      {"cut at the window's edges", {{-10, -10, 500, 20}}, {1, 1, 0, 0}, {{0, 0, 300, 20}}},
      {"a right edge of 2,000,000,000 scaled by 2", {{0, 0, 2000000000, 10}}, {2, 2, 0, 0}, {{0, 0, 300, 20}}},
      {"the whole integer range, moved", {{kMin, kMin, kMax, kMax}}, {1, 1, 4, 20}, {{0, 0, 300, 200}}},
      {"wholly outside", {{kMax - 1, 0, kMax, 10}, {kMin, 0, kMin + 1, 10}}, {3, 3, 0, 0}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win::PlaceMaskRects(c.rects, c.transform, 300, 200), c.expected) << c.what;
  }
}

}  // namespace
