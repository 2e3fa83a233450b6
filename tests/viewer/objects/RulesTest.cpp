/*
 * Checks the viewer objects' helper rules on literal inputs, with no window or script: hot-key
 * parsing and formatting, status-bar pane identifiers and layout, progress fill, colour words and
 * clipboard rectangles.
 */
#include <gtest/gtest.h>

#include "viewer/objects/ClipboardRules.h"
#include "viewer/objects/HotKey.h"
#include "viewer/objects/StatusBarWidget.h"

namespace catalogo {
namespace {

TEST(HotKey, TextsParseToModifiersAndKey) {
  struct Case {
    const char* text;
    HotKeyCode code;
  };
  // Each text becomes a modifiers and key pair. "f13" has no key name and yields just its first
  // letter. In "a+b" the "a" adds no modifier and the last part gives the key.
  const Case cases[] = {
      {"ctrl+alt+f5", {0x6, 0x74}},  {"shift+home", {0x9, 0x24}}, {"CTRL+ins", {0xA, 0x2D}},
      {"alt+num 3", {0x4, 0x63}},    {"ctrl+q", {0x2, 'Q'}},      {"f12", {0x0, 0x7B}},
      {"f13", {0x0, 'F'}},           {"a+b", {0x0, 'B'}},         {"", {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseHotKey(c.text), c.code) << c.text;
}

TEST(HotKey, WordsFormatWithTheKeysName) {
  EXPECT_EQ(FormatHotKey(0), "None");
  EXPECT_EQ(FormatHotKey(0x0674), "CTRL+ALT+F5");
  EXPECT_EQ(FormatHotKey(0x0724), "CTRL+SHIFT+ALT+Num 7");  // not extended: the keypad's key
  // 0x0724 and 0x0924 share the key byte 0x24: with the 0x8 modifier bit it formats as Home, and
  // without it as the keypad key.
  EXPECT_EQ(FormatHotKey(0x0924), "SHIFT+Home");
  EXPECT_EQ(FormatHotKey(0x0300), "CTRL+SHIFT");
  EXPECT_EQ(FormatHotKey(0x0051), "Q");
  // What is written reads back the same.
  const HotKeyCode code = ParseHotKey("ctrl+alt+f5");
  // The pair packs into one word with the modifiers in the high byte, so {0x6, 0x74} gives 0x0674.
  EXPECT_EQ(FormatHotKey(std::uint16_t(code.modifiers << 8 | code.key)), "CTRL+ALT+F5");
}

TEST(StatusBarRules, PaneIdentifiersNameTheIndicators) {
  // In each case the list starts with 0xB758 and gains one identifier per name, so an empty list
  // still gives one entry.
  EXPECT_EQ(PaneIdentifiers({"CAPS", "Page"}), (std::vector<std::uint32_t>{0xB758, 0xE701, 0xB75A}));
  EXPECT_EQ(PaneIdentifiers({"EXT", "KANA", "caps"}), (std::vector<std::uint32_t>{0xB758, 0xE700, 0xE706, 0xB75B}));
  EXPECT_EQ(PaneIdentifiers({}), std::vector<std::uint32_t>{0xB758});
}

TEST(StatusBarRules, TheStretchingPaneTakesWhatTheOthersLeave) {
  std::vector<StatusPane> panes(3);
  panes[0].style = SBPS_STRETCH;
  panes[1].width = 50;
  panes[2].width = 30;
  // The stretching pane gets 300 - 50 - 30 = 220, and the fixed panes follow it in order.
  EXPECT_EQ(PaneRects(panes, 300, 20), (std::vector<QRect>{{0, 0, 220, 20}, {220, 0, 50, 20}, {270, 0, 30, 20}}));
  EXPECT_EQ(PaneRects(panes, 60, 20)[0].width(), 0);  // never negative
}

TEST(StatusBarRules, ProgressFillsItsShareOfThePane) {
  // The fill is the given percentage of the width, truncated: 50 of 101 is 50.5, so 50. A
  // percentage outside 0 to 100 fills nothing.
  EXPECT_EQ(ProgressFillWidth(50, 101), 50);
  EXPECT_EQ(ProgressFillWidth(100, 80), 80);
  EXPECT_EQ(ProgressFillWidth(0, 80), 0);
  EXPECT_EQ(ProgressFillWidth(101, 80), 0);
  EXPECT_EQ(ProgressFillWidth(-1, 80), 0);
}

TEST(StatusBarRules, ColoursAreBlueGreenRedWords) {
  // Red sits in the low byte and blue in the high one.
  EXPECT_EQ(RefOfColor(QColor(0x11, 0x22, 0x33)), 0x332211u);
  EXPECT_EQ(ColorOfRef(0x332211), QColor(0x11, 0x22, 0x33));
}

TEST(ClipboardRules, RectanglesFromEdges) {
  EXPECT_TRUE(IsEmptyRect(RectFromEdges(0, 0, 0, 0)));
  EXPECT_TRUE(IsEmptyRect(RectFromEdges(100, 100, 0, 0)));  // empty in that order
  EXPECT_FALSE(IsEmptyRect(RectFromEdges(0, 0, 100, 100)));
  EXPECT_EQ(RectFromEdges(0, 0, 100, 100), QRect(0, 0, 100, 100));
  // Edges 100,80 and 10,20 are swapped into left 10, top 20, width 90 and height 60.
  EXPECT_EQ(NormalizedRect(RectFromEdges(100, 80, 10, 20)), QRect(10, 20, 90, 60));
}

}  // namespace
}  // namespace catalogo
