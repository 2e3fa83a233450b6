/*
 * Checks createControl and CParamPropertyBag. createControl is the script function that makes a
 * registered control, places its widget in the window the parent provider gives, and returns an
 * object with activex and window values. CParamPropertyBag parses start-up parameters. SetUp
 * registers one class with a widget and one without, installs createControl and sets the provider,
 * all before the base fixture's SetUp. TearDown clears the provider after the base fixture's
 * TearDown. control() reads an object's activex value and casts its dispatch back to TestControl.
 */
#include <QPointer>

#include "ObjectsTestSupport.h"
#include "TestControl.h"
#include "platform/com/Creacion.h"
#include "platform/com/qt/QObjectDispatch.h"
#include "viewer/objects/CreateControl.h"

namespace {

class CreateControlTest : public ScriptHostTest {
 protected:
  void SetUp() override {
    com::registerClass("Test.Control.1", [] { return std::unique_ptr<com::Object>(new TestControl); });
    com::registerClass("Test.NoWindow.1", [] {
      // A class that is only a QObject, with no widget, so createControl has nothing to place.
      struct Plain : QObject, com::Object {};
      return std::unique_ptr<com::Object>(new Plain);
    });
    catalogo::installCreateControl();
    player.resize(800, 600);
    // Controls are parented to player, so tests can look there for leftover child widgets.
    catalogo::SetControlParentProvider([this] { return &player; });
    ScriptHostTest::SetUp();
  }
  void TearDown() override {
    ScriptHostTest::TearDown();
    catalogo::SetControlParentProvider(nullptr);
  }
  TestControl* control(const char* name) {
    run(std::string("tmp = ") + name + ".activex;");
    auto* data = catalogo::activeXDataOf(ctx(), global("tmp"));
    // Null when the value carries no ActiveX data, as after destroy.
    return data != nullptr ? qobject_cast<TestControl*>(com::objectOf(*data->dispatch)) : nullptr;
  }
  QWidget player;
};

TEST_F(CreateControlTest, PlacesTheControlInThePlayerWindow) {
  run(R"(
    c = createControl("Test.Control.1", 0, 0, 800, 500);
    ping = c.activex.Ping();
    text = c.toString();
    d = createControl("Test.Control.1", 10, 20, 100.5, 50);
    e = createControl("Test.Control.1");
    w = c.window;
  )");
  EXPECT_EQ(text("ping"), "7");
  EXPECT_EQ(text("text"), "[object ActiveXControl]");
  QWidget* c = control("c")->Widget();
  EXPECT_EQ(c->parentWidget(), &player);
  EXPECT_EQ(c->geometry(), QRect(0, 0, 800, 500));
  EXPECT_TRUE(c->isVisibleTo(&player));
  // The arguments are left, top, right, bottom: d gets width 50 - 10 = 40 and height 50 - 20 = 30,
  // since its non-integer right keeps the default 50.
  EXPECT_EQ(control("d")->Widget()->geometry(), QRect(10, 20, 40, 30));  // 100.5 is no integer: right stays 50
  // With no coordinates, the default rectangle is 0, 0, 50, 50.
  EXPECT_EQ(control("e")->Widget()->geometry(), QRect(0, 0, 50, 50));
  EXPECT_EQ(text("w"), "undefined");  // no Window class in this engine
}

TEST_F(CreateControlTest, StartUpParametersReachTheControl) {
  // Empty pieces and empty values are skipped and names match without case, so the later
  // AUTOSTART=false wins.
  run(R"(c = createControl("Test.Control.1", 0, 0, 10, 10, "autoStart=true&&volume=&src=a.wmv&AUTOSTART=false");)");
  EXPECT_EQ(control("c")->source, "a.wmv");
  EXPECT_FALSE(control("c")->autoStart);
}

TEST_F(CreateControlTest, DestroyDropsBothValuesAndTheWindow) {
  run(R"(c = createControl("Test.Control.1", 0, 0, 80, 50);)");
  QPointer<QWidget> window = control("c")->Widget();
  run(R"(
    r = c.destroy();
    after = c.activex; afterWindow = c.window;
    c.activex = 5; stillUndefined = c.activex;
    c.destroy();
  )");
  EXPECT_EQ(text("r"), "undefined");
  EXPECT_EQ(text("after"), "undefined");
  EXPECT_EQ(text("afterWindow"), "undefined");
  EXPECT_EQ(text("stillUndefined"), "undefined");
  ASSERT_TRUE(window);
  // destroy hides the widget at once but deletes it later; it is gone only after the deferred
  // deletes are run.
  EXPECT_FALSE(window->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(window);
  EXPECT_TRUE(player.findChildren<QWidget*>().isEmpty());
}

TEST_F(CreateControlTest, FailuresGiveNullAndLeaveNoWindow) {
  run(R"(
    a = createControl();
    b = createControl(5, 0, 0, 10, 10);
    c = createControl("No.Such.1", 0, 0, 10, 10);
    d = createControl("Test.NoWindow.1", 0, 0, 10, 10);
  )");
  for (const char* name : {"a", "b", "c", "d"}) EXPECT_EQ(text(name), "null") << name;
  // No failed call leaves a widget behind in the player.
  EXPECT_TRUE(player.findChildren<QWidget*>().isEmpty());
}

TEST(ParamPropertyBag, ParsingAndReading) {
  // Names are stored upper-case; an empty name, a piece without '=' and an empty value are all
  // dropped.
  catalogo::CParamPropertyBag bag(u"autoStart=true&&volume=&src=a.wmv&AUTOSTART=false&=x&noValue&n=0x10&o=010&r=2.5");
  const std::map<std::u16string, std::u16string> expected = {
      {u"AUTOSTART", u"false"}, {u"SRC", u"a.wmv"}, {u"N", u"0x10"}, {u"O", u"010"}, {u"R", u"2.5"}};
  EXPECT_EQ(bag.Values(), expected);

  // The requested variant's type chooses the conversion: a boolean, an integer (0x for hex, a
  // leading 0 for octal), a double or a string. On E_INVALIDARG the variant stays as it was;
  // volume fails because the bag holds no such name.
  struct Case {
    const char16_t* name;
    com::Variant requested;
    com::HRESULT hr;
    com::Variant value;
  } cases[] = {
      {u"autostart", com::Variant(true), com::S_OK, com::Variant(false)},
      {u"src", com::Variant(true), com::E_INVALIDARG, com::Variant(true)},  // neither true nor false
      {u"n", com::Variant(0), com::S_OK, com::Variant::integer(com::VT_I4, 16)},
      {u"o", com::Variant(0), com::S_OK, com::Variant::integer(com::VT_I4, 8)},
      {u"r", com::Variant(0.0), com::S_OK, com::Variant(2.5)},
      {u"src", com::Variant(std::u16string()), com::S_OK, com::Variant(u"a.wmv")},
      {u"src", com::Variant(), com::E_INVALIDARG, com::Variant()},
      {u"volume", com::Variant(std::u16string()), com::E_INVALIDARG, com::Variant(std::u16string())},
      {u"src", com::Variant(0), com::E_INVALIDARG, com::Variant(0)},
  };
  for (auto& c : cases) {
    com::Variant v = c.requested;
    EXPECT_EQ(bag.Read(c.name, v), c.hr);
    EXPECT_EQ(v, c.value);
  }
}

}  // namespace
