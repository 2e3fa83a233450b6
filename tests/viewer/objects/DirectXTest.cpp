/*
 * Tests the script DirectX class against a fake display layer. SetUp installs a factory that
 * counts each layer it opens and hands out a RecordingModes, which logs every SetMode and Restore
 * into the shared FakeDisplay. The FakeDisplay flags make the factory return nullptr or make
 * SetMode refuse. The class is installed before the base SetUp, and the factory is cleared only
 * after the base TearDown has ended the engine. A last test checks display::NearestMode on a fixed
 * list of modes.
 */
#include "ObjectsTestSupport.h"
#include "platform/display/DisplayModes.h"
#include "viewer/objects/DirectX.h"

namespace {

// A display layer that records what it was asked.
struct FakeDisplay {
  // Counts the layers the factory has created; calls logs 'set WxH' and 'restore' in order.
  int opened = 0;
  // When false, the factory returns nullptr instead of a layer.
  bool available = true;
  // When true, SetMode logs the call and then returns false.
  bool refuse = false;
  std::vector<std::string> calls;
  // Set by a SetMode that succeeds and cleared by Restore, so a test can tell whether the mode is
  // still switched.
  bool switched = false;
};

class RecordingModes final : public display::DisplayModes {
 public:
  explicit RecordingModes(FakeDisplay& fake) : fake_(fake) {}
  // The refresh-rate pair is ignored; only the width and height go into the log.
  bool SetMode(int width, int height, std::optional<std::pair<int, int>>) override {
    fake_.calls.push_back("set " + std::to_string(width) + "x" + std::to_string(height));
    if (fake_.refuse) return false;
    fake_.switched = true;
    return true;
  }
  bool Restore() override {
    fake_.calls.push_back("restore");
    fake_.switched = false;
    return true;
  }

 private:
  FakeDisplay& fake_;
};

class DirectXTest : public ScriptHostTest {
 protected:
  // The factory captures this, so it has to be cleared in TearDown before the fixture goes away.
  // That happens after the base TearDown, because ending the engine calls Restore on the layer.
  void SetUp() override {
    display::SetDisplayFactory([this]() -> std::unique_ptr<display::DisplayModes> {
      if (!fake.available) return nullptr;
      ++fake.opened;
      return std::make_unique<RecordingModes>(fake);
    });
    catalogo::installDirectXClass();
    ScriptHostTest::SetUp();
  }
  void TearDown() override {
    ScriptHostTest::TearDown();
    display::SetDisplayFactory(nullptr);
  }
  FakeDisplay fake;
};

TEST_F(DirectXTest, SwitchesAndRestores) {
  run(R"(
    before = DirectX.restore();
    can = DirectX.canSetDisplayMode();
    first = DirectX.setDisplayMode(800, 600, 32);
    second = new DirectX().setDisplayMode(800, 600, 32);
    back = DirectX.restore();
    text = DirectX.toString();
  )");
  // restore() answers true even before any mode was set.
  for (const char* name : {"before", "can", "first", "second", "back"}) EXPECT_EQ(text(name), "true") << name;
  EXPECT_EQ(text("text"), "[object DirectX]");
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"set 800x600", "set 800x600", "restore"}));
  EXPECT_EQ(fake.opened, 2);  // one probe, then the layer kept for the class
}

// Two arguments, a real depth and a string width are all refused before any display layer is
// opened.
TEST_F(DirectXTest, BadArgumentsTouchNothing) {
  run(R"(
    two = DirectX.setDisplayMode(800, 600);
    real = DirectX.setDisplayMode(800, 600, 32.0);
    text = DirectX.setDisplayMode("800", 600, 32);
  )");
  for (const char* name : {"two", "real", "text"}) EXPECT_EQ(text(name), "false") << name;
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(fake.opened, 0);
}

TEST_F(DirectXTest, FailuresGiveFalse) {
  fake.refuse = true;
  run("refused = DirectX.setDisplayMode(1024, 768, 32);");
  EXPECT_EQ(text("refused"), "false");
  fake.available = false;
  // The engine is recreated after available is set to false. Every call then runs without a layer:
  // setting fails, canSetDisplayMode is false, and restore still answers true.
  engine.reset();
  engine = script::createEngine();
  run("none = DirectX.setDisplayMode(800, 600, 32); can = DirectX.canSetDisplayMode(); r = DirectX.restore();");
  EXPECT_EQ(text("none"), "false");
  EXPECT_EQ(text("can"), "false");
  EXPECT_EQ(text("r"), "true");
}

TEST_F(DirectXTest, EndingTheEngineRestoresTheMode) {
  run("DirectX.setDisplayMode(800, 600, 32);");
  ASSERT_TRUE(fake.switched);
  // Destroying the engine calls Restore without the script asking for it.
  engine.reset();
  EXPECT_FALSE(fake.switched);
}

// NearestMode needs the exact size and then picks the closest refresh rate. For 60 the 60.3 entry
// (index 3) beats 56 and 75. For 72 the 75 entry (index 2) is 3 away against 11.7 for 60.3. A rate
// of 0 finds the single 1024x768 entry. A size with no entry gives no value.
TEST(DisplayModes, NearestModeOfASize) {
  const std::vector<display::Mode> modes = {{1024, 768, 60}, {800, 600, 56}, {800, 600, 75}, {800, 600, 60.3}};
  EXPECT_EQ(display::NearestMode(modes, 800, 600, 60), 3u);
  EXPECT_EQ(display::NearestMode(modes, 800, 600, 72), 2u);
  EXPECT_EQ(display::NearestMode(modes, 1024, 768, 0), 0u);
  EXPECT_FALSE(display::NearestMode(modes, 640, 480, 60));
}

}  // namespace
