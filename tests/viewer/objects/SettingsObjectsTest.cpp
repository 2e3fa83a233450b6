/*
 * Drives the four settings objects and the Application object through script on a running viewer.
 * Each test checks both what scripts read back and what lands in app->settings and on the main
 * frame. Start seeds the record from the fixture's settings.ini, so values such as borderStyle
 * 0x10001 come from there rather than from script. Most assignments are expected to reach the
 * window at once. One test starts without a movie, where a size change only alters the record.
 */
#include "tests/viewer/objects/ViewerFixture.h"

#include "viewer/app/WindowRules.h"

namespace catalogo::test {
namespace {

using Settings = ViewerFixture;

TEST_F(Settings, ConstantsAndNamesOfTheFourObjects) {
  Start();
  // Each named constant must appear as an integer global holding the value the table gives it.
  for (const auto& [name, value] : SettingsConstants()) {
    EXPECT_EQ(Integer(std::string(name).c_str()), value) << name;
  }
  // new _Appearance_() is expected to give an object that reads the same caption as the global.
  Run("a = _Appearance_.toString(); s = _SizeAndPos_.toString(); i = _Interaction_.toString();"
      "b = _Behaviour_.toString(); o = new _Appearance_(); made = o.caption == _Appearance_.caption;"
      "$BSNONE = 7; again = $BSNONE;");
  EXPECT_EQ(Text("a"), "[object Appearance]");
  EXPECT_EQ(Text("s"), "[object SizeAndPos]");
  EXPECT_EQ(Text("i"), "[object Interaction]");
  EXPECT_EQ(Text("b"), "[object Behaviour]");
  EXPECT_TRUE(Bool("made"));
  EXPECT_EQ(Integer("again"), 7);  // a script's own copy of the name
}

TEST_F(Settings, ApplicationHandsOutTheRealObjectsInEveryRuntime) {
  Start();
  // The property, its global and the class that answers toString.
  const char* const properties[][3] = {
      {"Appearance", "_Appearance_", "Appearance"},    {"SizeAndPos", "_SizeAndPos_", "SizeAndPos"},
      {"Interaction", "_Interaction_", "Interaction"}, {"Behaviour", "_Behaviour_", "Behaviour"},
      {"SysTray", "_Tray_", "SysTray"},                {"dragdrop", "_DragDrop_", "DragDrop"},
      {"clipboard", "_Clipboard_", "Clipboard"},       {"StatusBar", "_StatusBar_", "StatusBar"}};
  // The second pass ends the first runtime through the Tarpo_Quit command, then checks that its
  // replacement binds the same objects again.
  for (int runtime = 0; runtime < 2; ++runtime) {
    if (runtime == 1) {
      Run("left = 1;");
      Frame().Dispatcher().OnFSCommand("Tarpo_Quit", "");
      Run("fresh = typeof left;");
      ASSERT_EQ(Text("fresh"), "undefined");  // a new runtime
    }
    // 0x10001 is the borderStyle seeded from settings.ini, read here through Application.
    Run("style = Application.Appearance.borderStyle; normal = $SMNORMAL;");
    EXPECT_EQ(Integer("style"), 0x10001) << runtime;
    EXPECT_EQ(Integer("normal"), 0x10) << runtime;
    for (const auto& [property, global, name] : properties) {
      Run(std::string("name = Application.") + property + ".toString(); same = Application." + property + " == " +
          global + ";");
      EXPECT_EQ(Text("name"), "[object " + std::string(name) + "]") << property << " in runtime " << runtime;
      EXPECT_TRUE(Bool("same")) << property << " in runtime " << runtime;
    }
  }
}

TEST_F(Settings, AppearanceReadsAndAppliesTheRecord) {
  Start();
  const ProjectorSettings& s = app->settings;
  // The byte 0xE1 in the source reads back unchanged through stringValueToAnsi and shows as á in
  // the window title.
  Run("_Appearance_.windowShape = 'star'; shape = _Appearance_.windowShape;"
      "_Appearance_.caption = 'Mi cat\xE1logo'; caption = _Appearance_.caption; style = _Appearance_.borderStyle;"
      "_Appearance_.scaleMode = $SMNORMAL; _Appearance_.borderStyle = 1.5; _Appearance_.icon = 3;");
  EXPECT_EQ(Text("shape"), "star");
  // The shape is stored as a number in the record but reads back as its name.
  EXPECT_EQ(s.appearance.windowShape, 2u);
  EXPECT_EQ(Text("caption"), "Mi cat\xE1logo");
  EXPECT_EQ(Frame().windowTitle(), QString::fromUtf8("Mi catálogo"));
  EXPECT_EQ(Integer("style"), 0x10001);
  EXPECT_EQ(s.appearance.borderStyle, 0x10001u);  // a real number is no integer
  EXPECT_EQ(s.appearance.scaleMode, 0x10u);
  EXPECT_EQ(Frame().Player()->GetScaleMode(), 3);  // no scale, applied at once
  // Assigning 0 to windowShape reads back as the integer 0, and $BSSINGLE takes the frameless flag
  // off the window again.
  Run("_Appearance_.windowShape = 0; zero = _Appearance_.windowShape; _Appearance_.borderStyle = $BSSINGLE;");
  EXPECT_EQ(Integer("zero"), 0);
  EXPECT_FALSE(Frame().windowFlags() & Qt::FramelessWindowHint);
  Run("_Appearance_.caption = '" + std::string(300, 'x') + "';");
  // A 300-character caption is cut to a stored length of 258.
  EXPECT_EQ(s.appearance.caption.size(), 258u);
}

TEST_F(Settings, SizeAndPosPlacesTheWindowAtOnce) {
  Start();
  Run("_SizeAndPos_.setCustomSizeAndPos(10, 20, 640, 480); size = _SizeAndPos_.windowSize; pos = _SizeAndPos_.pos;");
  // A custom size and position is expected to switch windowSize to 3 and pos to 9.
  EXPECT_EQ(Integer("size"), 3);
  EXPECT_EQ(Integer("pos"), 9);
  EXPECT_EQ(Frame().frameGeometry(), QRect(10, 20, 640, 480));
  // setCustomSize with a real number and setCustomPos with a single argument both return
  // undefined. Any truthy value, such as 'yes', stores bKeepRatio as 1.
  Run("r = _SizeAndPos_.setCustomSize(320.0, 200); _SizeAndPos_.setCustomPos(5); _SizeAndPos_.bKeepRatio = 'yes';"
      "keep = _SizeAndPos_.bKeepRatio;");
  EXPECT_EQ(Global("r").tag, script::kTagUndefined);
  EXPECT_EQ(Frame().frameGeometry(), QRect(10, 20, 640, 480));  // neither call did anything
  EXPECT_TRUE(Bool("keep"));
  EXPECT_EQ(app->settings.sizeAndPos.bKeepRatio, 1u);
  Run("_SizeAndPos_.setCustomSize(200, 100);");
  EXPECT_EQ(Frame().frameGeometry().size(), QSize(200, 100));
}

TEST_F(Settings, SizeChangesWithoutAMovieOnlyChangeTheRecord) {
  // Start(false) leaves the movie line out of the manifest.
  Start(false);
  const QRect before = Frame().frameGeometry();
  Run("_SizeAndPos_.windowSize = $SSPERCENT;");
  EXPECT_EQ(app->settings.sizeAndPos.windowSize, 4u);
  EXPECT_EQ(Frame().frameGeometry(), before);
}

TEST_F(Settings, InteractionHotKeyAndSwitches) {
  Start();
  const InteractionSettings& s = app->settings.interaction;
  Run("_Interaction_.hotKey = 'ctrl+alt+f5'; key = _Interaction_.hotKey; _Interaction_.lBtnClk = $LBDRAG;"
      "_Interaction_.bDisableCursor = 1; cursor = _Interaction_.bDisableCursor; scr = _Interaction_.bDisableScr;");
  // The text is parsed as ParseHotKey parses it, into key 0x74 and modifiers 0x6, and it is
  // formatted back when read.
  EXPECT_EQ(s.hotKey, 0x74);
  EXPECT_EQ(s.hotKeyModifiers, 0x6);
  EXPECT_EQ(Text("key"), "CTRL+ALT+F5");
  EXPECT_EQ(s.lBtnClk, 1u);
  // bDisableCursor is kept as the 0x10 bit of flags.
  EXPECT_EQ(s.flags, 0x10u);
  EXPECT_TRUE(Bool("cursor"));
  EXPECT_FALSE(Bool("scr"));
  EXPECT_EQ(Frame().cursor().shape(), Qt::BlankCursor);  // applied at once
  Run("_Interaction_.bDisableCursor = false;");
  EXPECT_NE(Frame().cursor().shape(), Qt::BlankCursor);
}

TEST_F(Settings, BehaviourExtendsMenusAndShowsTheTrayIcon) {
  Start();
  BehaviourSettings& b = app->settings.behaviour;
  // Each assignment adds its bits to those already set: 0x100 and then 0x10 read back as 0x110.
  Run("_Behaviour_.extendContextMenu = 0x100; _Behaviour_.extendContextMenu = 0x10; e = _Behaviour_.extendContextMenu;");
  EXPECT_EQ(Integer("e"), 0x110);
  EXPECT_NE(Frame().SystemMenu().find(cmd::ZoomIn), nullptr);
  Run("_Behaviour_.extendContextMenu = $CMHELP;");
  EXPECT_NE(Frame().SystemMenu().find(cmd::Help), nullptr);
  // Turning extension off drops the added entries, and the menu returns to its base count.
  Run("_Behaviour_.bAllowExtendContextMenu = false; allow = _Behaviour_.bAllowExtendContextMenu;");
  EXPECT_FALSE(Bool("allow"));
  EXPECT_EQ(Frame().SystemMenu().find(cmd::ZoomIn), nullptr);
  EXPECT_EQ(Frame().SystemMenu().count(), app->systemMenuBaseCount);

  Run("_Behaviour_.bAlwaysOnTop = true; _Behaviour_.bShowInSystemTray = true; tray = _Behaviour_.bShowInSystemTray;");
  EXPECT_TRUE(Frame().windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(Bool("tray"));
  EXPECT_TRUE(tray->shown);
  EXPECT_EQ(tray->tip, Frame().DisplayTitle());
  // Both switches set their bits, and the 0x2 seeded by settings.ini stays set.
  EXPECT_EQ(b.flags & 0x1102, 0x1102u);
  Run("_Behaviour_.bShowInSystemTray = false; _Behaviour_.bAlwaysOnTop = false;");
  EXPECT_FALSE(tray->shown);
  EXPECT_FALSE(Frame().windowFlags() & Qt::WindowStaysOnTopHint);
}

}  // namespace
}  // namespace catalogo::test
