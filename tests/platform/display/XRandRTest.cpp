// The display layer on a real X server with RandR (the test command's virtual one): a switch
// changes the screen's size with the output's mode, and both come back.
#include <gtest/gtest.h>

#include <thread>

#include "platform/display/DisplayModes.h"
#include "tests/platform/display/ExtraMode.h"

namespace display {
namespace {

TEST(XRandR, TheScreenTakesTheModesSizeAndComesBack) {
  test::ExtraMode extra;
  ASSERT_TRUE(extra.Added());
  const auto start = extra.ScreenSize();
  auto layer = OpenXRandR();
  ASSERT_NE(layer, nullptr);

  EXPECT_FALSE(layer->SetMode(7, 7, std::nullopt));
  EXPECT_EQ(extra.ScreenSize(), start);
  EXPECT_FALSE(layer->SavedSize());

  ASSERT_TRUE(layer->SetMode(800, 600, std::nullopt));
  EXPECT_EQ(extra.ScreenSize(), std::make_pair(800, 600));
  EXPECT_EQ(layer->SavedSize(), start);
  EXPECT_TRUE(layer->SetMode(800, 600, std::nullopt));  // already there
  EXPECT_EQ(layer->SavedSize(), start);

  EXPECT_TRUE(layer->Restore());
  EXPECT_EQ(extra.ScreenSize(), start);
  EXPECT_FALSE(layer->SavedSize());
  EXPECT_TRUE(layer->Restore());  // nothing left to put back

  EXPECT_FALSE(layer->PutBackAction());  // nothing to put back

  // A layer that ends puts the user's mode back.
  ASSERT_TRUE(layer->SetMode(800, 600, std::nullopt));
  layer.reset();
  EXPECT_EQ(extra.ScreenSize(), start);
}

// The put back that any end of the viewer runs: on another thread, over a connection of its own,
// while the layer that switched still lives; the layer's own restore then finds the mode back.
TEST(XRandR, APutBackOnAnotherThreadNeedsNotTheLayersConnection) {
  test::ExtraMode extra;
  ASSERT_TRUE(extra.Added());
  const auto start = extra.ScreenSize();
  auto layer = OpenXRandR();
  ASSERT_NE(layer, nullptr);
  ASSERT_TRUE(layer->SetMode(800, 600, std::nullopt));
  const std::function<void()> putBack = layer->PutBackAction();
  ASSERT_TRUE(putBack);
  std::thread(putBack).join();
  EXPECT_EQ(extra.ScreenSize(), start);
  EXPECT_TRUE(layer->Restore());
  EXPECT_EQ(extra.ScreenSize(), start);
}

}  // namespace
}  // namespace display
