#pragma once
// The flat look of the viewer's menus (the player's context menu, the tray menu): a light icon
// gutter, a framed selection, a check box and a three-line frame, in colours blended from the
// system's button face and highlight. Menus opened for a window whose menus are skinned take
// the skin's style while the hook is installed.
#include <QProxyStyle>
#include <QString>
#include <cstdint>
#include <vector>

class QPalette;
class QWidget;

namespace catalogo {

// Colours as 0x00BBGGRR words; HLS as H in bits 0-7, L in 8-15, S in 16-23, each 0 to 255.
std::uint32_t RgbToHls(std::uint32_t rgb);
std::uint32_t HlsToRgb(std::uint32_t hls);
// Moves lightness and saturation by percentages: p > 0 towards 255, p < 0 towards 0.
std::uint32_t AdjustColor(std::uint32_t rgb, int lightPercent, int saturationPercent);

// Item heights for a font height: popup items and separators.
int SkinItemHeight(int fontHeight);
int SkinSeparatorHeight(int fontHeight);
// Item data of a popup item (height, shortcut-column and text-column widths) and the size it
// measures: text + shortcut + 42 wide (text + 4 for a bar item, whose height bits are 0).
std::uint32_t PopupItemData(int height, int shortcutWidth, int textWidth);
struct SkinItemSize {
  int width = 0, height = 0;
  bool operator==(const SkinItemSize&) const = default;
};
SkinItemSize MeasureSkinMenuItem(std::uint32_t itemData);

// WM_MENUCHAR: the position of the first item whose caption (before a tab) has "&" before the
// character (either case) that is not itself a doubled "&": 0x20000 + position; else 0. Only for
// popups that are not the system menu (flags & 0x2010 == 0x10) or for flags 0.
std::uint32_t OnSkinMenuChar(const std::vector<QString>& captions, QChar character, std::uint32_t flags);

// The soft shadow a popup of that size draws along its bottom and right edges (the last 4
// pixels of each): each pixel darkened to percent of its colour.
struct ShadowPixel {
  int x = 0, y = 0, percent = 100;
  bool operator==(const ShadowPixel&) const = default;
};
inline constexpr int kMenuShadow = 4;
std::vector<ShadowPixel> MenuShadowPixels(int width, int height);

// The skin's named colours for a palette (face +n is AdjustColor(face, n, 0)).
struct SkinColors {
  std::uint32_t background, gutter, separator, grayedText, selectionFrame, selectionFill, grayedSelectionFill,
      checkFrame, checkFillSelected, checkFill, text, frameOuter;
};
SkinColors SkinColorsOf(const QPalette& palette);

class MenuSkinStyle final : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
};

// The hook: counted; the first install starts it, the matching remove ends it and gives every
// skinned menu its usual style back.
void InstallMenuSkinHook();
void RemoveMenuSkinHook();
MenuSkinStyle* MenuSkin();  // null while no hook is installed
void EnableMenuSkin(QWidget& window, bool on);
// While one lives, menus that open keep their usual style: the window's system menu, also when
// shown as a popup, is never skinned.
class SystemMenuScope {
 public:
  SystemMenuScope();
  ~SystemMenuScope();
  SystemMenuScope(const SystemMenuScope&) = delete;
  SystemMenuScope& operator=(const SystemMenuScope&) = delete;
};
bool IsMenuSkinEnabled(const QWidget& window);

}  // namespace catalogo
