/*
 * Checks the viewer's window rules as plain functions. The rules cover the styles taken from the
 * border and icon settings, the window rectangle and how it is shown, keeping the movie's ratio,
 * the scale mode and colour, the system and tray menus, keys, mouse, the screen saver command and
 * the flight path. Most tests feed fixed inputs and compare the results with worked values. The
 * key and mouse tests share one KeyState or DragState across calls, so each expectation depends on
 * the calls made before it.
 */
#include <gtest/gtest.h>

#include "platform/win/Messages.h"
#include "viewer/app/Host.h"
#include "viewer/app/WindowRules.h"

namespace catalogo {
namespace {

TEST(WindowRules, StylesFromBorderAndIcons) {
  struct Case {
    std::uint32_t border, icons;
    std::uint32_t add, exAdd;
    bool exRemovesClientEdge;
  };
  // Four flags are set, so each row shows which icons its border keeps and which it drops.
  const std::uint32_t kAllIcons = 0x1111;
  const Case cases[] = {
      {0x1, kAllIcons, WS_POPUP | WS_MINIMIZEBOX | WS_SYSMENU, WS_EX_APPWINDOW, true},  // no border drops max and help
      {0x10, kAllIcons, WS_CAPTION | WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_SYSMENU, WS_EX_CONTEXTHELP | WS_EX_APPWINDOW, false},
      {0x100, 0, WS_CAPTION | WS_THICKFRAME, WS_EX_APPWINDOW, false},
      {0x1010, 0x100, WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW | WS_EX_APPWINDOW, false},
      {0x1001, 0, WS_POPUP, WS_EX_APPWINDOW, true},  // a popup is never a tool window
      {0x10001, 0, WS_POPUP, 0, true},               // the shipped settings: no task-bar entry
  };
  for (const auto& c : cases) {
    const WindowStyle s = ComputeWindowStyle(AppearanceSettings{0, c.border, c.icons, 0, "", ""});
    // The removal masks are the same for every row; only the popup rows also clear the client
    // edge.
    EXPECT_EQ(s.remove, 0x80CF0000u) << std::hex << c.border;
    EXPECT_EQ(s.add, c.add) << std::hex << c.border;
    EXPECT_EQ(s.exAdd, c.exAdd) << std::hex << c.border;
    EXPECT_EQ(s.exRemove, 0x000404A0u | (c.exRemovesClientEdge ? WS_EX_CLIENTEDGE : 0)) << std::hex << c.border;
  }
  // A style with no caption maps to a frameless toolkit window, and a tool-window extended style
  // maps to the tool flag.
  const ToolkitWindowFlags popup = ToToolkitFlags(WS_POPUP | WS_MINIMIZEBOX, 0);
  EXPECT_TRUE(popup.frameless);
  EXPECT_TRUE(popup.minimize);
  const ToolkitWindowFlags sizable = ToToolkitFlags(WS_CAPTION | WS_THICKFRAME | WS_SYSMENU, WS_EX_TOOLWINDOW);
  EXPECT_FALSE(sizable.frameless);
  EXPECT_TRUE(sizable.title && sizable.resizable && sizable.close && sizable.tool);
}

TEST(WindowRules, SizeAndPlace) {
  struct Case {
    const char* name;
    SizeAndPosSettings s;
    int movieW, movieH;
    QRect expected;
  };
  // The defaults; the lambda overrides only the size mode, the place mode and the four numbers.
  SizeAndPosSettings base;
  auto with = [&](std::uint32_t size, std::uint32_t pos, std::uint16_t w = 0, std::uint16_t h = 0, std::uint16_t x = 0,
                  std::uint16_t y = 0) {
    SizeAndPosSettings s = base;
    s.windowSize = size, s.pos = pos, s.width = w, s.height = h, s.x = x, s.y = y;
    return s;
  };
  // Screen 1000 x 800, frame adds 10 x 30, window now at (5, 6) size 200 x 100.
  const Case cases[] = {
      {"movie size, centred", with(0, 4), 640, 480, QRect(175, 145, 650, 510)},
      {"movie unreadable keeps the size", with(0, 0), 0, 0, QRect(0, 0, 200, 100)},
      {"fixed size, bottom right", with(3, 8, 300, 200), 640, 480, QRect(700, 600, 300, 200)},
      {"half the screen", with(4, 0, 0, 50), 640, 480, QRect(0, 0, 500, 400)},
      {"percent position", with(3, 10, 100, 100, 25, 10), 0, 0, QRect(250, 80, 100, 100)},
      {"pixel position", with(3, 9, 100, 100, 7, 9), 0, 0, QRect(7, 9, 100, 100)},
      {"top centre", with(3, 1, 100, 100), 0, 0, QRect(450, 0, 100, 100)},
      {"unknown place stays", with(3, 11, 100, 100), 0, 0, QRect(5, 6, 100, 100)},
      {"full screen", with(1, 4), 640, 480, QRect(0, 0, 1000, 800)},
      {"unknown size", with(7, 0), 640, 480, QRect(0, 0, 0, 0)},
  };
  // Worked numbers: movie 640 x 480 plus frame 10 x 30 is 650 x 510, centred at ((1000-650)/2,
  // (800-510)/2) = (175, 145). Bottom right gives 1000-300 = 700 and 800-200 = 600. Percent 25 and
  // 10 give 250 and 80. Top centre gives (1000-100)/2 = 450. Place mode 0 puts the window at (0,
  // 0), and the unknown place mode 11 keeps the current origin (5, 6).
  for (const auto& c : cases) {
    SizeInputs in{1000, 800, c.movieW, c.movieH, 10, 30, QRect(5, 6, 200, 100)};
    EXPECT_EQ(ComputeWindowRect(c.s, in), c.expected) << c.name;
  }
  // Only 2 and 1 have their own kind; any other size mode, such as 5, only shows the window.
  EXPECT_EQ(ShowKindOf(2), ShowKind::Maximize);
  EXPECT_EQ(ShowKindOf(1), ShowKind::FullScreen);
  EXPECT_EQ(ShowKindOf(5), ShowKind::ShowOnly);
}

TEST(WindowRules, KeepRatioAfterAUserResize) {
  const QRect before(0, 0, 410, 330);  // client 400 x 300 with a 10 x 30 frame
  // Bottom edge: client height 630-30 = 600, times 4/3 gives 800, plus the 10 frame. Side: client
  // width 211-10 = 201, times 3/4 gives 150.75, truncated to 150, plus 30.
  const float aspect = 400.0f / 300.0f;
  // Only the bottom edge moved: the width follows.
  EXPECT_EQ(KeepRatioRect(before, QRect(0, 0, 410, 630), 10, 30, aspect), QRect(0, 0, 10 + 800, 630));
  // A side moved: the height follows (truncated).
  EXPECT_EQ(KeepRatioRect(before, QRect(0, 0, 211, 330), 10, 30, aspect), QRect(0, 0, 211, 30 + 150));
  // A zero aspect leaves the new rectangle exactly as the user made it.
  EXPECT_EQ(KeepRatioRect(before, QRect(0, 0, 211, 330), 10, 30, 0.0f), QRect(0, 0, 211, 330));
}

TEST(WindowRules, ScaleModeAndColour) {
  // Each single flag chooses one mode; two flags at once, 0x3, must give a false result.
  EXPECT_EQ(PlayerScaleMode(0x1), 0);
  EXPECT_EQ(PlayerScaleMode(0x2), 1);
  EXPECT_EQ(PlayerScaleMode(0x10), 3);
  EXPECT_EQ(PlayerScaleMode(0x100), 2);
  EXPECT_FALSE(PlayerScaleMode(0x3));
  // The low and high bytes trade places, turning 0x996633 into 0x336699.
  EXPECT_EQ(BgrToRgb(0x00996633), 0x336699);
}

TEST(WindowRules, SystemMenuExtensionIsBuiltOnce) {
  win::Menu menu = win::DefaultSystemMenu();
  const std::size_t base = menu.count();
  // Building a second time with the same flags must not add the items again.
  BuildSystemMenu(menu, 0x1010, base);
  BuildSystemMenu(menu, 0x1010, base);
  ASSERT_EQ(menu.count(), base + 3);
  EXPECT_TRUE(menu.items[base].separator);
  EXPECT_EQ(menu.items[base + 1].text, PlayerMenuTitle());
  EXPECT_EQ(menu.items[base + 2].id, cmd::Help);
  ASSERT_NE(menu.find(cmd::ZoomIn), nullptr);
  BuildSystemMenu(menu, 0x1012, base);  // bit 0x2: the system's own items only
  EXPECT_EQ(menu.count(), base);
  // No flags at all also leave only the system's items.
  BuildSystemMenu(menu, 0, base);
  EXPECT_EQ(menu.count(), base);
}

TEST(WindowRules, MenuStates) {
  win::Menu menu = win::DefaultSystemMenu();
  BuildSystemMenu(menu, 0x10, menu.count());
  // Border 0x10 with the default frame state disables restore, size and maximise, but keeps
  // minimise.
  UpdateSystemMenuStates(menu, AppearanceSettings{0, 0x10, 0x10, 0, "", ""}, FrameState{});
  EXPECT_FALSE(menu.find(win::SC_RESTORE)->enabled);
  EXPECT_FALSE(menu.find(win::SC_SIZE)->enabled);
  EXPECT_FALSE(menu.find(win::SC_MAXIMIZE)->enabled);
  EXPECT_TRUE(menu.find(win::SC_MINIMIZE)->enabled);
  UpdatePlayerMenuStates(menu, PlayerMenuState{0, 0, u"Medium", true, false, true});
  EXPECT_FALSE(menu.find(cmd::ZoomOut)->enabled);  // until Zoom In was chosen
  EXPECT_TRUE(menu.find(cmd::ShowAll)->checked);
  EXPECT_FALSE(menu.find(cmd::Actual)->checked);
  EXPECT_TRUE(menu.find(cmd::Medium)->checked);
  EXPECT_FALSE(menu.find(cmd::Play)->checked);  // playing, but no movie
  EXPECT_TRUE(menu.find(cmd::Loop)->checked);
  // A second update replaces the earlier checks and enablement: Actual and Play turn on, and Zoom
  // Out is enabled.
  UpdatePlayerMenuStates(menu, PlayerMenuState{1, 3, u"High", true, true, false});
  EXPECT_TRUE(menu.find(cmd::ZoomOut)->enabled);
  EXPECT_TRUE(menu.find(cmd::Actual)->checked);
  EXPECT_TRUE(menu.find(cmd::Play)->checked);
}

TEST(WindowRules, TrayMenuTextsFollowTheWindow) {
  struct Case {
    FrameState state;
    QString first;
  };
  const Case cases[] = {{{false, false, true}, "Show Cat"}, {{false, true, false}, "Restore Cat"}, {{}, "Hide Cat"}};
  for (const auto& c : cases) {
    // With no player flags the tray menu has three items, and the state chooses only the first
    // item's text.
    const win::Menu m = TrayMenu(c.state, "Cat", 0);
    EXPECT_EQ(m.items.front().text, c.first);
    EXPECT_TRUE(m.items.front().isDefault);
    EXPECT_EQ(m.items.back().id, cmd::Close);
    EXPECT_EQ(m.count(), 3u);
  }
  const win::Menu full = TrayMenu({}, "Cat", 0x1010);
  EXPECT_EQ(full.count(), 6u);  // toggle, separator, player, help, separator, close
  EXPECT_NE(full.find(cmd::Rewind), nullptr);
}

TEST(WindowRules, KeysCloseOnReleaseOnly) {
  InteractionSettings in;
  // Bit 0x1 is what lets Escape close, as the switch to 0x10 further down shows.
  in.exitKeys = 0x11;
  in.hotKey = 'Q';
  in.hotKeyModifiers = 0x2;  // Ctrl
  KeyState keys;
  // The release closes, when its press reached the player window too.
  auto pressAndRelease = [&](std::uint32_t down, std::uint32_t up, std::uint32_t key, std::uint32_t modifiers) {
    EXPECT_FALSE(HandleWindowKeys(keys, in, down, key, modifiers).close);
    return HandleWindowKeys(keys, in, up, key, modifiers).close;
  };
  EXPECT_TRUE(pressAndRelease(win::WM_KEYDOWN, win::WM_KEYUP, win::VK_ESCAPE, 0));
  EXPECT_FALSE(pressAndRelease(win::WM_KEYDOWN, win::WM_KEYUP, 'Q', 0));
  // Extra modifier bits beyond the hot key's Ctrl do not stop the close.
  EXPECT_TRUE(pressAndRelease(win::WM_KEYDOWN, win::WM_KEYUP, 'Q', 0x3));
  EXPECT_TRUE(pressAndRelease(win::WM_SYSKEYDOWN, win::WM_SYSKEYUP, 'Q', 0x2));
  // A release whose press went to a menu, a box or a placed control does not close.
  EXPECT_FALSE(HandleWindowKeys(keys, in, win::WM_KEYUP, win::VK_ESCAPE, 0).close);
  EXPECT_FALSE(HandleWindowKeys(keys, in, win::WM_SYSKEYUP, 'Q', 0x2).close);
  HandleWindowKeys(keys, in, win::WM_KEYDOWN, win::VK_ESCAPE, 0);
  keys.down.clear();  // the player window lost the focus meanwhile
  EXPECT_FALSE(HandleWindowKeys(keys, in, win::WM_KEYUP, win::VK_ESCAPE, 0).close);
  // Esc held down on a box: the box took the first press; the repeated ones that reach the
  // player window once it has gone pass on to the movie but do not arm the release.
  for (int i = 0; i < 3; ++i) {
    // The last argument marks an auto-repeat, which is passed on but arms nothing.
    const KeyResult repeat = HandleWindowKeys(keys, in, win::WM_KEYDOWN, win::VK_ESCAPE, 0, true);
    EXPECT_TRUE(repeat.passOn);
    EXPECT_FALSE(repeat.close);
  }
  EXPECT_FALSE(HandleWindowKeys(keys, in, win::WM_KEYUP, win::VK_ESCAPE, 0).close);
  // Held down on the movie itself, the first press arms the release and the repeats keep it.
  HandleWindowKeys(keys, in, win::WM_KEYDOWN, win::VK_ESCAPE, 0);
  // A repeat after a real press leaves the armed release in place.
  HandleWindowKeys(keys, in, win::WM_KEYDOWN, win::VK_ESCAPE, 0, true);
  EXPECT_TRUE(HandleWindowKeys(keys, in, win::WM_KEYUP, win::VK_ESCAPE, 0).close);
  in.exitKeys = 0x10;
  EXPECT_FALSE(pressAndRelease(win::WM_KEYDOWN, win::WM_KEYUP, win::VK_ESCAPE, 0));
  // Characters are passed to the movie unless keyPress says otherwise; 0x10 stops key presses from
  // being passed on.
  EXPECT_TRUE(HandleWindowKeys(keys, in, win::WM_CHAR, 'a', 0).passOn);
  in.keyPress = 0x10;
  EXPECT_FALSE(HandleWindowKeys(keys, in, win::WM_KEYDOWN, 'a', 0).passOn);
  // Letters map to their upper-case code, and F2 maps to its Windows virtual key 0x71.
  EXPECT_EQ(VirtualKeyOf(Qt::Key_Escape), win::VK_ESCAPE);
  EXPECT_EQ(VirtualKeyOf(Qt::Key_Q), std::uint32_t('Q'));
  EXPECT_EQ(VirtualKeyOf(Qt::Key_F2), 0x71u);
}

TEST(WindowRules, MouseDragsTheWindowAndButtonsFollowTheSettings) {
  InteractionSettings in;
  in.lBtnClk = 1;
  DragState drag;
  const QRect window(100, 100, 300, 200);
  // A left press passes on to the movie but asks for the capture to be released, and it starts a
  // drag.
  MouseResult r = HandleWindowMouse(drag, in, win::WM_LBUTTONDOWN, true, false, {150, 120}, window);
  EXPECT_EQ(r.action, MouseAction::PassOn);
  EXPECT_TRUE(r.releaseCapture);
  r = HandleWindowMouse(drag, in, win::WM_MOUSEMOVE, true, false, {170, 110}, window);
  // The cursor moved by (+20, -10) from (150, 120), so the window moves from (100, 100) to (120,
  // 90).
  EXPECT_EQ(r.moveWindowTo, QPoint(120, 90));
  // The fourth argument is the button held and the fifth is the player's own capture; while the
  // player holds the capture the window stays put.
  r = HandleWindowMouse(drag, in, win::WM_MOUSEMOVE, true, true, {180, 110}, window);  // player holds the capture
  EXPECT_FALSE(r.moveWindowTo);
  r = HandleWindowMouse(drag, in, win::WM_MOUSEMOVE, false, false, {190, 110}, window);  // button up: drag ends
  EXPECT_FALSE(r.moveWindowTo);
  EXPECT_FALSE(drag.dragging);

  struct Case {
    std::uint32_t l, r, message;
    MouseAction action;
  };
  // Left 1 swallows double-clicks; 2 swallows presses and releases. Right 1 opens the system menu
  // on the press, swallows the release and passes the double-click on; right 2 swallows them all.
  const Case cases[] = {
      {0, 0, win::WM_LBUTTONDBLCLK, MouseAction::PassOn}, {1, 0, win::WM_LBUTTONDBLCLK, MouseAction::Swallow},
      {2, 0, win::WM_LBUTTONDOWN, MouseAction::Swallow},  {2, 0, win::WM_LBUTTONUP, MouseAction::Swallow},
      {0, 1, win::WM_RBUTTONDOWN, MouseAction::ShowSystemMenu}, {0, 1, win::WM_RBUTTONUP, MouseAction::Swallow},
      {0, 1, win::WM_RBUTTONDBLCLK, MouseAction::PassOn}, {0, 2, win::WM_RBUTTONDBLCLK, MouseAction::Swallow},
      {0, 2, win::WM_RBUTTONDOWN, MouseAction::Swallow},  {0, 0, win::WM_RBUTTONUP, MouseAction::PassOn},
  };
  for (const auto& c : cases) {
    InteractionSettings s;
    s.lBtnClk = c.l;
    s.rBtnClk = c.r;
    // A fresh drag state for each row keeps an earlier press from leaking into the next.
    DragState d;
    EXPECT_EQ(HandleWindowMouse(d, s, c.message, false, false, {}, window).action, c.action)
        << c.l << " " << c.r << " " << std::hex << c.message;
  }
}

TEST(WindowRules, ScreenSaverIsSwallowedOnlyWhenAsked) {
  // The result is true for the screen saver with no flags, false for it under flag 0x100 even with
  // low bits set, and true for any other command.
  EXPECT_TRUE(FilterScreenSaverCommand(0, win::SC_SCREENSAVE));
  EXPECT_FALSE(FilterScreenSaverCommand(0x100, win::SC_SCREENSAVE | 0x2));
  EXPECT_TRUE(FilterScreenSaverCommand(0x100, win::SC_MOVE));
}

TEST(WindowRules, FlightPathIsOnePixelAlongXPerStep) {
  // The start point is left out and the end point is included; here y gains 2 for each pixel of x.
  EXPECT_EQ(AnimationPath(0, 0, 3, 6), (std::vector<QPoint>{{1, 2}, {2, 4}, {3, 6}}));
  // y is truncated toward zero: -2/3 gives 0 and -4/3 gives -1.
  EXPECT_EQ(AnimationPath(5, 0, 2, -2), (std::vector<QPoint>{{4, 0}, {3, -1}, {2, -2}}));
  // With no change in x, the path steps one pixel at a time along y.
  EXPECT_EQ(AnimationPath(7, 3, 7, 1), (std::vector<QPoint>{{7, 2}, {7, 1}}));
  // The same start and end give no steps.
  EXPECT_TRUE(AnimationPath(4, 4, 4, 4).empty());
}

}  // namespace
}  // namespace catalogo
