/*
 * Paints popup menus in a flat skin through a proxy style: colours come from the palette's face
 * and highlight colours with their lightness and saturation shifted in a packed HLS form, and a
 * drop shadow is drawn from a screen capture taken as the popup shows. An application-wide event
 * filter, counted by install and remove calls, hands the style to each menu as it is polished if
 * its window carries the skin property or its parent menu is already skinned. While a
 * SystemMenuScope is alive, new menus keep their own style. The last removal strips the style,
 * shadow property and margins from every widget using it.
 */
#include "viewer/app/MenuSkin.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyleOptionMenuItem>
#include <algorithm>
#include <cmath>
#include <memory>

namespace catalogo {
namespace {

// Marks a window as skinned by merely being set; EnableMenuSkin stores 1 and clears it to turn the
// skin off.
constexpr const char* kSkinProperty = "XPWndProp_MenuXP";
// The gutter ends at x = 22 and captions start at x = 30; the shortcut gap is added to an item's
// width when it has a shortcut column.
constexpr int kGutterRight = 22;
constexpr int kTextLeft = 30;
constexpr int kShortcutGap = 12;
// On a skinned popup: the screen behind it, captured as it shows, for its shadow.
constexpr const char* kShadowProperty = "catalogoMenuShadow";

// Colours are packed with red in the low byte, green in the next and blue in bits 16 to 23; Rgb
// and RefOf build that form and ColorOf unpacks it.
int Red(std::uint32_t c) { return int(c & 0xFF); }
int Green(std::uint32_t c) { return int((c >> 8) & 0xFF); }
int Blue(std::uint32_t c) { return int((c >> 16) & 0xFF); }
std::uint32_t Rgb(int r, int g, int b) { return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16; }
QColor ColorOf(std::uint32_t c) { return QColor(Red(c), Green(c), Blue(c)); }
std::uint32_t RefOf(const QColor& c) { return Rgb(c.red(), c.green(), c.blue()); }

// Hue is wrapped into 0 to 360 first; the channel rises from m1 to m2 over 0 to 60, stays at m2 up
// to 180, falls back by 240 and is m1 after, so hue 30 gives the midpoint of m1 and m2.
double HueToChannel(double m1, double m2, double hue) {
  while (hue < 0) hue += 360;
  while (hue >= 360) hue -= 360;
  if (hue < 60) return m1 + (m2 - m1) * hue / 60;
  if (hue < 180) return m2;
  if (hue < 240) return m1 + (m2 - m1) * (240 - hue) / 60;
  return m1;
}

// Positive p moves c that percent of the way to 255 and negative p that percent of the way to 0: c
// = 100 with p = 75 gives 216, with p = -18 gives 82.
int Moved(int c, int p) { return p > 0 ? c + (255 - c) * p / 100 : p < 0 ? c * (p + 100) / 100 : c; }

}  // namespace


namespace {

// The strips right of and below the frame: the captured background (the face colour when
// nothing could be captured), darkened as the shadow's pixels say.
void DrawShadow(QPainter& painter, const QRect& rect, const QPixmap& background, const QPalette& palette) {
  // Starts from the face colour so the strips still have something to darken when the capture is a
  // null pixmap.
  QImage image(rect.size(), QImage::Format_RGB32);
  image.fill(palette.color(QPalette::Button));
  if (!background.isNull()) {
    QPainter copy(&image);
    copy.drawPixmap(0, 0, background);
  }
  // Each listed pixel keeps only its percent of each channel, so the shadow is the real background
  // dimmed.
  for (const ShadowPixel& p : MenuShadowPixels(rect.width(), rect.height())) {
    const QRgb px = image.pixel(p.x, p.y);
    image.setPixel(p.x, p.y, qRgb(qRed(px) * p.percent / 100, qGreen(px) * p.percent / 100, qBlue(px) * p.percent / 100));
  }
  const int w = rect.width(), h = rect.height();
  // Only the right strip, at full height, and the bottom strip without the corner the right strip
  // already covers, are copied onto the painter.
  painter.drawImage(QRect(rect.left() + w - kMenuShadow, rect.top(), kMenuShadow, h), image,
                    QRect(w - kMenuShadow, 0, kMenuShadow, h));
  painter.drawImage(QRect(rect.left(), rect.top() + h - kMenuShadow, w - kMenuShadow, kMenuShadow), image,
                    QRect(0, h - kMenuShadow, w - kMenuShadow, kMenuShadow));
}

}  // namespace

// Packs hue, scaled from 0..360 to 0..255, in the low byte, lightness in the next and saturation
// in the third. Pure red 0x0000FF gives l = 0.5, s = 1, h = 0, so lightness byte 127 and
// saturation byte 255; all values are truncated, not rounded.
std::uint32_t RgbToHls(std::uint32_t rgb) {
  const double r = Red(rgb), g = Green(rgb), b = Blue(rgb);
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double l = (mx + mn) / 510;
  // Equal channels have no hue and zero saturation; only the lightness byte is set.
  if (mx == mn) return std::uint32_t(l * 255) << 8;
  const double s = l <= 0.5 ? (mx - mn) / (mx + mn) : (mx - mn) / (510 - mx - mn);
  const double d = mx - mn;
  const double rd = (mx - r) / d, gd = (mx - g) / d, bd = (mx - b) / d;
  // The hue sector follows whichever channel is largest, with red checked first on ties.
  double h = r == mx ? bd - gd : g == mx ? 2 + rd - bd : 4 + gd - rd;
  h *= 60;
  if (h < 0) h += 360;
  if (h >= 360) h -= 360;
  return std::uint32_t(h * 255 / 360) | std::uint32_t(l * 255) << 8 | std::uint32_t(s * 255) << 16;
}

std::uint32_t HlsToRgb(std::uint32_t hls) {
  const double h = double(hls & 0xFF) * 360 / 255, l = double((hls >> 8) & 0xFF) / 255,
               s = double((hls >> 16) & 0xFF) / 255;
  // Zero saturation is a grey: multiplying by 0x10101 copies the lightness byte into all three
  // channels.
  if (s == 0) return std::uint32_t(l * 255) * 0x10101;
  const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s, m1 = 2 * l - m2;
  // Red reads the hue 120 degrees ahead and blue 120 degrees behind green's.
  return Rgb(int(HueToChannel(m1, m2, h + 120) * 255), int(HueToChannel(m1, m2, h) * 255),
             int(HueToChannel(m1, m2, h - 120) * 255));
}

// Hue is kept; lightness and saturation bytes are each moved by Moved, so SkinColorsOf's
// background moves the face's lightness 75 percent of the way to white.
std::uint32_t AdjustColor(std::uint32_t rgb, int lightPercent, int saturationPercent) {
  const std::uint32_t hls = RgbToHls(rgb);
  const int l = Moved(int((hls >> 8) & 0xFF), lightPercent), s = Moved(int((hls >> 16) & 0xFF), saturationPercent);
  return HlsToRgb((hls & 0xFF) | std::uint32_t(l) << 8 | std::uint32_t(s) << 16);
}

// Never under 20 pixels: a font height of 13 gives 20, a height of 16 gives 22.
int SkinItemHeight(int fontHeight) { return fontHeight + 2 > 16 ? fontHeight + 6 : 20; }
// A font height of 13 gives a separator 8 pixels high.
int SkinSeparatorHeight(int fontHeight) { return fontHeight / 2 + 2; }

// Height and shortcut width get 8 bits each and text width 16; larger values lose their high bits.
std::uint32_t PopupItemData(int height, int shortcutWidth, int textWidth) {
  return std::uint32_t(height & 0xFF) | std::uint32_t(shortcutWidth & 0xFF) << 8 | std::uint32_t(textWidth & 0xFFFF) << 16;
}

SkinItemSize MeasureSkinMenuItem(std::uint32_t data) {
  const int height = int(data & 0xFF), shortcut = int((data >> 8) & 0xFF), text = int(data >> 16);
  // An item with a height gets 42 pixels beyond its text and shortcut for the gutter and margins,
  // so text 60 with shortcut 12 is 114 wide; a zero height leaves only 4.
  return {height != 0 ? text + shortcut + 42 : text + 4, height};
}

std::uint32_t OnSkinMenuChar(const std::vector<QString>& captions, QChar character, std::uint32_t flags) {
  // Nonzero flags must have bit 0x10 set and bit 0x2000 clear, or no item is chosen.
  if (flags != 0 && (flags & 0x2010) != 0x10) return 0;
  const QChar wanted = character.toUpper();
  for (std::size_t position = 0; position < captions.size(); ++position) {
    const QString text = captions[position].section('\t', 0, 0);
    // Scans the caption before any tab from its second-to-last character backwards; a & preceded
    // by another & is an escaped one and never matches, and a trailing & has nothing to mark. The
    // first caption that matches, case-insensitively, returns 0x20000 plus its position.
    for (qsizetype i = text.size() - 2; i >= 0; --i) {
      if (text[i] == '&' && text[i + 1].toUpper() == wanted && (i == 0 || text[i - 1] != '&')) {
        return 0x20000 + std::uint32_t(position);
      }
    }
  }
  return 0;
}

// Lists pixels of a w by h image with the percent they keep, 93 minus 5 per step of v, so 93 down
// to 73. The bottom strip covers the last four rows starting kMenuShadow in from the left, the
// right strip the last four columns starting kMenuShadow down; add drops anything outside the
// image, so small menus just get fewer pixels.
std::vector<ShadowPixel> MenuShadowPixels(int w, int h) {
  std::vector<ShadowPixel> pixels;
  auto add = [&](int x, int y, int v) {
    if (x >= 0 && x < w && y >= 0 && y < h) pixels.push_back({x, y, 93 - 5 * v});
  };
  // Along the bottom, rounded at its left end and where it meets the right edge.
  for (int i = 0; i <= w - 2; ++i) {
    // Near the left end the outer rows are skipped (i = 0 starts at j = 2, i = 1 at j = 1), and
    // near the right end the start grows, which rounds both ends.
    const int from = i <= 1 ? std::max(0, 2 - i) : i > w - 7 ? i - w + 7 : 0;
    const int to = i > w - 8 ? std::min(4, w - i - 4) : 4;
    for (int j = from; j < to; ++j) {
      // v grows with j, so rows closer to the menu are darker, except the first three columns,
      // which fade in.
      const int v = i == 0 ? 0 : i == 1 ? (j > 1 ? 1 : 0) : i == 2 ? (j > 1 ? 2 : j) : j;
      add(i + kMenuShadow, h - j - 1, v);
    }
  }
  // Along the right edge, rounded at its top.
  for (int i = 0; i <= 3; ++i) {
    const int n = 2 - i;
    for (int j = std::max(0, n); j < h - i - 5 - (i <= 0 ? 1 : 0); ++j) {
      const int v = j == 0 ? 0 : j == 1 ? (i > 1 ? 1 : 0) : (j == 2 && n <= 0) ? 2 : i;
      add(w - i - 1, j + kMenuShadow, v);
    }
  }
  return pixels;
}

// Every colour comes from the palette's Button, Highlight, WindowText and Shadow roles; separators
// and grayed text share one colour.
SkinColors SkinColorsOf(const QPalette& palette) {
  const std::uint32_t face = RefOf(palette.color(QPalette::Button)), highlight = RefOf(palette.color(QPalette::Highlight));
  SkinColors c{};
  c.background = AdjustColor(face, 75, 0);
  c.gutter = AdjustColor(face, 20, 0);
  c.separator = AdjustColor(face, -18, 0);
  c.grayedText = AdjustColor(face, -18, 0);
  c.selectionFrame = highlight;
  c.selectionFill = AdjustColor(highlight, 70, -57);
  c.grayedSelectionFill = AdjustColor(face, 73, 0);
  c.checkFrame = highlight;
  c.checkFillSelected = AdjustColor(highlight, 50, -50);
  c.checkFill = AdjustColor(highlight, 70, -57);
  c.text = RefOf(palette.color(QPalette::WindowText));
  c.frameOuter = RefOf(palette.color(QPalette::Shadow));
  return c;
}

int MenuSkinStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    // Must stay 3 to match the three rectangles drawPrimitive draws.
    case PM_MenuPanelWidth: return 3;  // the frame: one dark and two background lines
    case PM_MenuHMargin:
    case PM_MenuVMargin:
    // No margins here; the hook adds the shadow's room through setContentsMargins instead.
    case PM_MenuDesktopFrameWidth: return 0;
    case PM_SmallIconSize: return 16;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

QSize MenuSkinStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                      const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (type != CT_MenuItem || item == nullptr) return QProxyStyle::sizeFromContents(type, option, size, widget);
  const QFontMetrics metrics(item->font);
  if (item->menuItemType == QStyleOptionMenuItem::Separator) {
    return {1, SkinSeparatorHeight(metrics.height())};  // an empty size would hide it
  }
  QFont font = item->font;
  if (item->menuItemType == QStyleOptionMenuItem::DefaultItem) font.setBold(true);
  // The & markers are removed before measuring because they are not drawn.
  const QString caption = item->text.section('\t', 0, 0).remove('&');
  const int textWidth = QFontMetrics(font).horizontalAdvance(caption);
  // The menu adds the widest shortcut's width itself; a shortcut column keeps a gap from the text.
  const int shortcutWidth = item->text.contains('\t') || item->reservedShortcutWidth > 0 ? kShortcutGap : 0;
  // Width goes through the same packed form as PopupItemData, so the 8 and 16 bit limits apply
  // here too.
  return {MeasureSkinMenuItem(PopupItemData(SkinItemHeight(metrics.height()), shortcutWidth, textWidth)).width,
          SkinItemHeight(metrics.height())};
}

void MenuSkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
  // Only the menu's panel and frame are repainted; every other primitive keeps the base style.
  if (element != PE_PanelMenu && element != PE_FrameMenu) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  const SkinColors c = SkinColorsOf(option->palette);
  const bool shadowed = widget != nullptr && widget->property(kShadowProperty).isValid();
  // The frame leaves the shadow's strips at the right and bottom.
  const QRect r = shadowed ? option->rect.adjusted(0, 0, -kMenuShadow, -kMenuShadow) : option->rect;
  if (element == PE_PanelMenu) {
    painter->fillRect(r, ColorOf(c.background));
    // The shadow is drawn over the full rect, into the strips the frame leaves free.
    if (shadowed) DrawShadow(*painter, option->rect, widget->property(kShadowProperty).value<QPixmap>(), option->palette);
  }
  painter->save();
  painter->setBrush(Qt::NoBrush);
  painter->setPen(ColorOf(c.frameOuter));
  // One dark outer line and two background lines inside it make the three-pixel frame.
  painter->drawRect(r.adjusted(0, 0, -1, -1));
  painter->setPen(ColorOf(c.background));
  painter->drawRect(r.adjusted(1, 1, -2, -2));
  painter->drawRect(r.adjusted(2, 2, -3, -3));
  painter->restore();
}

void MenuSkinStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (element != CE_MenuItem || item == nullptr) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  const SkinColors c = SkinColorsOf(option->palette);
  const QRect r = option->rect;
  const bool grayed = !(option->state & State_Enabled);
  const bool selected = (option->state & State_Selected) != 0;
  painter->save();
  // Background: the selection, or the gutter and the menu's background.
  if (selected && item->menuItemType != QStyleOptionMenuItem::Separator) {
    // A selected item is framed and filled over its whole rect, which also covers the gutter.
    painter->setPen(ColorOf(c.selectionFrame));
    painter->setBrush(ColorOf(grayed ? c.grayedSelectionFill : c.selectionFill));
    painter->drawRect(r.adjusted(0, 0, -1, -1));
  } else {
    // The gutter runs up to x = 22 in the menu's coordinates and the background fills from there
    // to the item's right edge.
    painter->fillRect(QRect(r.left(), r.top(), kGutterRight - r.left(), r.height()), ColorOf(c.gutter));
    painter->fillRect(QRect(kGutterRight, r.top(), r.right() - kGutterRight + 1, r.height()), ColorOf(c.background));
  }
  if (item->menuItemType == QStyleOptionMenuItem::Separator) {
    painter->setPen(ColorOf(c.separator));
    // Separators are a line from the caption column to the right edge, at mid height, with no
    // text.
    const int y = r.top() + r.height() / 2;
    painter->drawLine(r.left() + kTextLeft, y, r.right() - 1, y);
    painter->restore();
    return;
  }
  // Text before the tab from x = 30, the shortcut right-aligned 12 pixels in.
  QFont font = item->font;
  if (item->menuItemType == QStyleOptionMenuItem::DefaultItem) font.setBold(true);
  painter->setFont(font);
  painter->setPen(ColorOf(grayed ? c.grayedText : c.text));
  // Mnemonic underlines follow the style's hint, so they may stay hidden until the keyboard is
  // used.
  const int mnemonic = styleHint(SH_UnderlineShortcut, option, widget) ? Qt::TextShowMnemonic : Qt::TextHideMnemonic;
  const QString caption = item->text.section('\t', 0, 0), shortcut = item->text.section('\t', 1);
  painter->drawText(QRect(r.left() + kTextLeft, r.top(), r.width() - kTextLeft, r.height()),
                    Qt::AlignVCenter | Qt::TextSingleLine | mnemonic, caption);
  if (!shortcut.isEmpty()) {
    painter->drawText(r.adjusted(0, 0, -12, 0), Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, shortcut);
  }
  if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
    QStyleOption arrow = *option;
    // A 9 by 9 arrow sits 14 pixels from the right edge, centred; the copied option carries the
    // text colour through ButtonText.
    arrow.rect = QRect(r.right() - 14, r.top() + (r.height() - 9) / 2, 9, 9);
    arrow.palette.setColor(QPalette::ButtonText, ColorOf(grayed ? c.grayedText : c.text));
    QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &arrow, painter, widget);
  }
  // The check box with its mark.
  if (item->checked) {
    // The check box fills the gutter's width, one pixel in from the item's edges.
    const QRect box(QPoint(r.left() + 1, r.top() + 1), QPoint(r.left() + 19, r.bottom() - 1));
    painter->setPen(ColorOf(c.checkFrame));
    painter->setBrush(ColorOf(grayed ? c.grayedSelectionFill : selected ? c.checkFillSelected : c.checkFill));
    painter->drawRect(box);
    painter->setPen(QPen(ColorOf(grayed ? c.grayedText : c.text), 2));
    const int cy = box.center().y();
    // The mark is a 2-pixel tick: down 3 pixels, then up 6 over the next 6.
    painter->drawPolyline(QPolygon({QPoint(box.left() + 5, cy), QPoint(box.left() + 8, cy + 3), QPoint(box.left() + 14, cy - 3)}));
  }
  painter->restore();
}

namespace {

// Counts live SystemMenuScope objects; while above zero, polished menus are left unskinned.
int& SystemMenuDepth() {
  static int depth = 0;
  return depth;
}

// Gives menus of skinned windows the skin as they are polished.
class MenuSkinHook final : public QObject {
 public:
  // Number of InstallMenuSkinHook calls not yet balanced by RemoveMenuSkinHook.
  int count = 0;
  // One style serves every skinned menu; pointer equality with it is how a menu is recognised as
  // skinned.
  std::unique_ptr<MenuSkinStyle> style = std::make_unique<MenuSkinStyle>();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Show comes before the popup paints, so the capture holds the screen behind it.
    if (event->type() == QEvent::Show) {
      CaptureBackground(qobject_cast<QMenu*>(watched));
      return false;
    }
    if (event->type() != QEvent::Polish) return false;
    auto* menu = qobject_cast<QMenu*>(watched);
    if (menu == nullptr || menu->style() == style.get() || SystemMenuDepth() > 0) return false;
    // A submenu follows its menu; a menu follows the window it was opened for.
    const QWidget* parent = menu->parentWidget();
    bool skinned = false;
    if (const auto* parentMenu = qobject_cast<const QMenu*>(parent)) {
      skinned = parentMenu->style() == style.get();
    } else {
      const QWidget* owner = parent != nullptr ? parent->window() : QApplication::activeWindow();
      skinned = owner != nullptr && IsMenuSkinEnabled(*owner);
    }
    if (skinned) {
      menu->setStyle(style.get());
      // An empty pixmap makes the property valid, so the menu counts as shadowed before its first
      // capture.
      menu->setProperty(kShadowProperty, QPixmap());
      // Reserves the right and bottom strips the shadow is drawn into.
      menu->setContentsMargins(0, 0, kMenuShadow, kMenuShadow);
    }
    return false;
  }

 private:
  // The screen behind a skinned popup, taken before the popup covers it.
  void CaptureBackground(QMenu* menu) {
    if (menu == nullptr || menu->style() != style.get()) return;
    QScreen* screen = menu->screen();
    const QRect g = menu->geometry();
    QPixmap background;
    if (screen != nullptr) {
      const QPoint origin = screen->geometry().topLeft();
      // Grabs the popup's screen area relative to that screen's origin; with no screen the null
      // pixmap makes DrawShadow use the face colour.
      background = screen->grabWindow(0, g.x() - origin.x(), g.y() - origin.y(), g.width(), g.height());
    }
    menu->setProperty(kShadowProperty, background);
  }
};

std::unique_ptr<MenuSkinHook>& Hook() {
  static std::unique_ptr<MenuSkinHook> hook;
  return hook;
}

}  // namespace

// Only the first install creates the filter; with no application instance yet the filter is never
// installed, though the count still rises.
void InstallMenuSkinHook() {
  auto& hook = Hook();
  if (!hook) {
    hook = std::make_unique<MenuSkinHook>();
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(hook.get());
  }
  ++hook->count;
}

void RemoveMenuSkinHook() {
  auto& hook = Hook();
  // Every earlier install must be balanced before anything is undone.
  if (!hook || --hook->count > 0) return;
  for (QWidget* w : QApplication::allWidgets()) {
    if (w->style() != hook->style.get()) continue;
    w->setStyle(nullptr);
    w->setProperty(kShadowProperty, QVariant());
    w->setContentsMargins(0, 0, 0, 0);
  }
  // Widgets are released from the style before the hook, and with it the style, is destroyed.
  hook.reset();
}

SystemMenuScope::SystemMenuScope() { ++SystemMenuDepth(); }
SystemMenuScope::~SystemMenuScope() { --SystemMenuDepth(); }

// Null whenever no hook is installed.
MenuSkinStyle* MenuSkin() { return Hook() ? Hook()->style.get() : nullptr; }

void EnableMenuSkin(QWidget& window, bool on) { window.setProperty(kSkinProperty, on ? QVariant(1) : QVariant()); }
bool IsMenuSkinEnabled(const QWidget& window) { return window.property(kSkinProperty).isValid(); }

}  // namespace catalogo
