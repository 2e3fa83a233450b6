// The display layer on a real X server with RandR (the test command's virtual one): a switch
// changes the screen's size with the output's mode, and both come back.
#include <gtest/gtest.h>

#include <functional>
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

// A switch kept as text for the start after a killed viewer comes back whole; anything else is
// no switch. What the screen shows counts as the switch's only where the switch decides it.
TEST(DisplaySwitchRecord, ComesBackWholeAndTellsTheScreenItLeft) {
  const ScreenConfiguration saved{63, 1041, 0, 0, 1280, 1024, 1, {65}, 1280, 1024, 338, 270};
  const ScreenConfiguration switched{63, 1377, 0, 0, 800, 600, 1, {65}, 800, 600, 211, 158};
  const Switch made{"host:1.0", 4711, saved, switched};
  const std::string record = RecordOf(made);
  EXPECT_EQ(SwitchOfRecord(record), made) << record;
  const Switch off{":0.0", 0, saved, {63, 0, 0, 0, 0, 0, 1, {}, 0, 0, 0, 0}};
  EXPECT_EQ(SwitchOfRecord(RecordOf(off)), off);
  for (const std::string& damaged : {std::string(), record.substr(0, record.size() - 2), record + " 7", std::string("display"),
                                     std::string(":0.0 1 1 2 3 4 5 6 7 8 9 10 11 99999 1"),
                                     record.substr(record.find(' ') + 1)}) {
    EXPECT_FALSE(SwitchOfRecord(damaged)) << damaged;
  }

  const auto with = [&switched](const std::function<void(ScreenConfiguration&)>& change) {
    ScreenConfiguration now = switched;
    change(now);
    return now;
  };
  EXPECT_TRUE(StillAsSwitched(switched, switched));
  EXPECT_TRUE(StillAsSwitched(with([](auto& c) { c.screenMmWidth = 1; }), switched));  // the server's figure
  EXPECT_FALSE(StillAsSwitched(saved, switched));
  EXPECT_FALSE(StillAsSwitched(with([](auto& c) { c.mode = 1041; }), switched));
  EXPECT_FALSE(StillAsSwitched(with([](auto& c) { c.x = 10; }), switched));
  EXPECT_FALSE(StillAsSwitched(with([](auto& c) { c.rotation = 2; }), switched));
  EXPECT_FALSE(StillAsSwitched(with([](auto& c) { c.outputs = {66}; }), switched));
  EXPECT_FALSE(StillAsSwitched(with([](auto& c) { c.screenWidth = 1600; }), switched));

  // The same display, and no configuration set since the switch's.
  EXPECT_TRUE(StillTheSwitchs(made, "host:1.0", 4711, switched));
  EXPECT_FALSE(StillTheSwitchs(made, ":1.0", 4711, switched));
  EXPECT_FALSE(StillTheSwitchs(made, "", 4711, switched));
  EXPECT_FALSE(StillTheSwitchs(made, "host:1.0", 4712, switched));
  EXPECT_FALSE(StillTheSwitchs(made, "host:1.0", 4711, saved));
}

// Only what the screen still shows as the layer left it is put back: not after another client
// (another viewer, the user) has set the screen, even to the same mode; not a switch whose
// configurations are swapped; and a viewer that found the screen in the size it wanted switched
// nothing and puts nothing back.
TEST(XRandR, PutsBackOnlyWhatIsStillItsOwn) {
  test::ExtraMode extra;
  ASSERT_TRUE(extra.Added());
  const auto start = extra.ScreenSize();
  auto first = OpenXRandR();
  auto second = OpenXRandR();
  ASSERT_TRUE(first && second);

  ASSERT_TRUE(first->SetMode(800, 600, std::nullopt));
  ASSERT_TRUE(second->SetMode(800, 600, std::nullopt));  // already so
  EXPECT_FALSE(second->PutBackAction());
  EXPECT_FALSE(second->SwitchMade());
  const auto made = first->SwitchMade();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->display, SessionDisplay());
  EXPECT_TRUE(first->Restore());
  EXPECT_EQ(extra.ScreenSize(), start);
  EXPECT_TRUE(second->Restore());
  EXPECT_EQ(extra.ScreenSize(), start) << "the second viewer set the first one's mode again";

  // Put back once: a record of it used again after the user set the same mode finds it not its own.
  ASSERT_TRUE(second->SetMode(800, 600, std::nullopt));
  EXPECT_FALSE(PutBackUnchanged(*made));
  EXPECT_EQ(extra.ScreenSize(), std::make_pair(800, 600));
  Switch swapped = *second->SwitchMade();
  std::swap(swapped.saved, swapped.switched);
  EXPECT_FALSE(PutBackUnchanged(swapped));
  EXPECT_EQ(extra.ScreenSize(), std::make_pair(800, 600));
  Switch elsewhere = *second->SwitchMade();
  elsewhere.display = "otherhost" + elsewhere.display;
  EXPECT_FALSE(PutBackUnchanged(elsewhere));
  EXPECT_EQ(extra.ScreenSize(), std::make_pair(800, 600));
  EXPECT_TRUE(PutBackUnchanged(*second->SwitchMade()));
  EXPECT_EQ(extra.ScreenSize(), start);
}

// A user's mode that the screen no longer has is not tried: the screen keeps the mode it shows,
// its output lit, whatever size the lost mode had.
TEST(XRandR, AModeNoLongerThereLeavesTheScreenAsFound) {
  test::ExtraMode extra;
  ASSERT_TRUE(extra.Added());
  auto layer = OpenXRandR();
  ASSERT_NE(layer, nullptr);
  ASSERT_TRUE(layer->SetMode(800, 600, std::nullopt));
  for (const auto& lost : std::vector<std::function<void(ScreenConfiguration&)>>{
           [](ScreenConfiguration& c) { c.mode = 0x7ffffff; },
           [](ScreenConfiguration& c) {
             c.mode = 0x7ffffff;
             c.width = c.screenWidth = 640;
             c.height = c.screenHeight = 480;
           },
           [](ScreenConfiguration& c) { c.outputs = {0x7ffffff}; }}) {
    Switch made = *layer->SwitchMade();
    lost(made.saved);
    EXPECT_FALSE(PutBackUnchanged(made));
    EXPECT_EQ(extra.ScreenSize(), std::make_pair(800, 600));
    EXPECT_TRUE(extra.Lit()) << "the output was left without a mode";
  }
  EXPECT_TRUE(layer->Restore());
  EXPECT_EQ(extra.ScreenSize(), extra.StartSize());
}

}  // namespace
}  // namespace display
