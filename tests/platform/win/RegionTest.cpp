/*
 * Checks that BuildRegion scales, moves and clips mask rectangles to the window size, dropping
 * empty ones.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/win/Region.h"

namespace {

TEST(MaskFile, RegionIsTheScaledRectanglesWithinTheWindow) {
  const QRegion r = win::BuildRegion({{0, 0, 10, 10}, {20, 0, 30, 5}, {5, 5, 5, 9}}, {2, 2, 1, 1}, QSize(100, 100));
  // {0,0,10,10} scaled by 2 and moved by 1 gives QRect(1,1,20,20). The zero-width {5,5,5,9} adds
  // nothing.
  EXPECT_EQ(r, QRegion(QRect(1, 1, 20, 20)) + QRegion(QRect(41, 1, 20, 10)));
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(win::BuildRegion({{kMin, kMin, kMax, kMax}}, {2, 2, 4, 20}, QSize(640, 480)), QRegion(0, 0, 640, 480));
}

}  // namespace
