/*
 * Checks the menu skin: colour conversion between 0x00BBGGRR values and a packed HLS form, item
 * sizes and mnemonic lookup, the drop-shadow pixel map, and the style hook that draws menus of
 * windows marked with EnableMenuSkin. The hook test builds a real QMenu and compares pixels of its
 * grab with the colours that SkinColorsOf derives from the menu's palette, then removes the hook.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>

#include "viewer/app/MenuSkin.h"

namespace catalogo {
namespace {

// The packed HLS value holds hue in the low byte, lightness in the middle and saturation on top;
// green's 120 degrees is 0x55 on a 0 to 255 scale. A round trip may land one step off, as 0xFF
// comes back as 0xFE.
TEST(MenuSkinColours, HlsModelAndAdjustments) {
  struct Case {
    std::uint32_t rgb, hls, back;
  };
  const Case cases[] = {
      {0x808080, 0x008000, 0x808080},  // grey: lightness only
      {0x0000FF, 0xFF7F00, 0x0000FE},  // red: hue 0, full saturation, back within rounding
      {0x00FF00, 0xFF7F55, 0x00FE00},  // green: hue 120 degrees
      {0xFFFFFF, 0x00FF00, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RgbToHls(c.rgb), c.hls) << std::hex << c.rgb;
    EXPECT_EQ(HlsToRgb(c.hls), c.back) << std::hex << c.rgb;
  }
  // AdjustColor moves each channel a percentage of the way: +50 takes 128 halfway to 255 (0xBF =
  // 191), and -50 takes it halfway to 0 (0x40 = 64).
  EXPECT_EQ(AdjustColor(0x808080, 50, 0), 0xBFBFBFu);   // towards 255
  EXPECT_EQ(AdjustColor(0x808080, -50, 0), 0x404040u);  // towards 0
  EXPECT_EQ(AdjustColor(0x808080, 0, 0), 0x808080u);
}

TEST(MenuSkinMeasures, HeightsWidthsAndMnemonics) {
  EXPECT_EQ(SkinItemHeight(13), 20);
  EXPECT_EQ(SkinItemHeight(16), 22);
  EXPECT_EQ(SkinSeparatorHeight(13), 8);
  // A popup item made from 20, 40 and 100 measures 182 wide. A bare value with 75 in its upper 16
  // bits is measured as a bar item, 75 + 4 wide with no height.
  EXPECT_EQ(MeasureSkinMenuItem(PopupItemData(20, 40, 100)), (SkinItemSize{182, 20}));
  EXPECT_EQ(MeasureSkinMenuItem(75 << 16), (SkinItemSize{79, 0}));  // a bar item

  // A mnemonic is the letter after a single '&' in the caption before the tab, matched regardless
  // of case. The result's low bits name the caption's index: 0 for Open, 1 for Exit.
  const std::vector<QString> captions{"&Open", "E&xit\tCtrl+&Q", "Save &&y"};
  EXPECT_EQ(OnSkinMenuChar(captions, 'x', 0x10), 0x20001u);
  EXPECT_EQ(OnSkinMenuChar(captions, 'X', 0), 0x20001u);
  EXPECT_EQ(OnSkinMenuChar(captions, 'o', 0x10), 0x20000u);
  EXPECT_EQ(OnSkinMenuChar(captions, 'y', 0x10), 0u);     // a doubled "&" marks no mnemonic
  EXPECT_EQ(OnSkinMenuChar(captions, 'q', 0x10), 0u);     // the shortcut column does not count
  EXPECT_EQ(OnSkinMenuChar(captions, 'x', 0x2010), 0u);   // the system menu
}

TEST(MenuSkinShadow, DarkensTheLastFourPixelsOfTheBottomAndRightEdges) {
  // For a 20x30 menu the shadow covers columns 16 to 19 and rows 26 to 29, starting 4 pixels in
  // from the top and left. The column next to the frame is darkest at 78% and the outer one
  // lightest at 93%.
  const std::vector<ShadowPixel> pixels = MenuShadowPixels(20, 30);
  auto percentAt = [&](int x, int y) {
    for (const ShadowPixel& p : pixels) {
      if (p.x == x && p.y == y) return p.percent;
    }
    return 100;  // untouched
  };
  EXPECT_EQ(percentAt(19, 6), 93);   // the outer column, lightest
  EXPECT_EQ(percentAt(16, 12), 78);  // the column next to the frame, darkest
  EXPECT_EQ(percentAt(19, 4), 100);  // the rounded top of the right edge
  EXPECT_EQ(percentAt(4, 27), 93);   // the rounded left end of the bottom
  EXPECT_EQ(percentAt(4, 29), 100);
  EXPECT_EQ(percentAt(10, 29), 93);
  EXPECT_EQ(percentAt(10, 26), 78);
  for (const ShadowPixel& p : pixels) {
    EXPECT_TRUE(p.x >= 16 || p.y >= 26) << p.x << "," << p.y;  // never inside the frame
    EXPECT_TRUE(p.x >= 4 && p.y >= 4 && p.x < 20 && p.y < 30) << p.x << "," << p.y;
  }
}

// Once the hook is installed, only menus owned by a window passed to EnableMenuSkin get the
// MenuSkin style. Submenus follow their parent, and a menu built inside a SystemMenuScope keeps
// the normal style.
TEST(MenuSkinStyle, MenusOfSkinnedWindowsAreDrawnFlat) {
  QWidget owner, plain;
  EnableMenuSkin(owner, true);
  InstallMenuSkinHook();
  QMenu menu(&owner);
  menu.addAction("First");
  QAction* checked = menu.addAction("Checked\tCtrl+K");
  checked->setCheckable(true);
  checked->setChecked(true);
  menu.addSeparator();
  menu.addAction("Last");
  menu.ensurePolished();
  ASSERT_EQ(menu.style(), MenuSkin());
  QMenu* sub = menu.addMenu("More");
  sub->ensurePolished();
  EXPECT_EQ(sub->style(), MenuSkin());  // a submenu follows its menu
  QMenu other(&plain);
  other.ensurePolished();
  EXPECT_NE(other.style(), MenuSkin());
  {
    const SystemMenuScope systemMenu;
    QMenu system(&owner);
    system.ensurePolished();
    EXPECT_NE(system.style(), MenuSkin());
  }

  menu.adjustSize();
  // The expected heights come from the menu font's height, through the same SkinItemHeight and
  // SkinSeparatorHeight checked above.
  const int h = SkinItemHeight(QFontMetrics(menu.font()).height());
  const QRect first = menu.actionGeometry(menu.actions()[0]), separator = menu.actionGeometry(menu.actions()[2]);
  EXPECT_EQ(first.height(), h);
  EXPECT_EQ(first.topLeft(), QPoint(3, 3));  // inside the three-line frame
  EXPECT_EQ(separator.height(), SkinSeparatorHeight(QFontMetrics(menu.font()).height()));
  EXPECT_EQ(first.width(), menu.actionGeometry(checked).width());
  EXPECT_EQ(menu.width(), first.width() + 6 + kMenuShadow);  // the frame, then room for the shadow

  const SkinColors colours = SkinColorsOf(menu.palette());
  // Skin colours are 0x00BBGGRR, so the lowest byte is red.
  auto colourOf = [](std::uint32_t c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); };
  const QImage shot = menu.grab().toImage();
  const QRect box = menu.actionGeometry(checked);
  // Pixel probes: x + 10 in the first row lies in the gutter and x + 25 in the plain background.
  // The check box frame is read at (1, 5) and its fill at (3, 3) inside the checked item.
  EXPECT_EQ(QColor(shot.pixel(first.left() + 10, first.top() + 2)), colourOf(colours.gutter));
  EXPECT_EQ(QColor(shot.pixel(first.left() + 25, first.top() + 2)), colourOf(colours.background));
  EXPECT_EQ(QColor(shot.pixel(box.left() + 1, box.top() + 5)), colourOf(colours.checkFrame));
  EXPECT_EQ(QColor(shot.pixel(box.left() + 3, box.top() + 3)), colourOf(colours.checkFill));
  const int y = separator.top() + separator.height() / 2;
  EXPECT_EQ(QColor(shot.pixel(separator.left() + 30, y)), colourOf(colours.separator));
  EXPECT_EQ(QColor(shot.pixel(separator.left() + 29, y)), colourOf(colours.background));  // the line starts at 30
  EXPECT_EQ(QColor(shot.pixel(0, 0)), colourOf(colours.frameOuter));

  // After the hook is removed, MenuSkin() is null and the menu still has a style of its own.
  RemoveMenuSkinHook();
  EXPECT_EQ(MenuSkin(), nullptr);
  EXPECT_NE(menu.style(), nullptr);
}

}  // namespace
}  // namespace catalogo
