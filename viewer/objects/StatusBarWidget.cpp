/*
 * Lays out and draws a status bar as a child widget of the main frame, built from a list of panes
 * that each carry an id, text, icon, width and style bits. Changes come through SetPaneLayout,
 * SetPaneText, SetPaneIcon, SetPaneInfo and SetProgress, and each one schedules a repaint.
 * paintEvent then divides the width with PaneRects and draws the panes. The bar also keeps the
 * frame's other direct children fitted above itself by filtering the frame's resize events and
 * each fitted child's resize and move events. Colours are kept as 0x00BBGGRR words.
 */
#include "viewer/objects/StatusBarWidget.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>

namespace catalogo {

// The first id is always kFirstPaneId for the "Ready" pane, and the rest count up from
// kFirstPaneId+1. An exact indicator name takes 0xE700 plus its position instead, so
// ["NUM","Info"] gives [kFirstPaneId, 0xE702, kFirstPaneId+2]: one more id than texts.
std::vector<std::uint32_t> PaneIdentifiers(const std::vector<QString>& texts) {
  static const char* const indicators[] = {"EXT", "CAPS", "NUM", "SCRL", "OVR", "REC", "KANA"};
  std::vector<std::uint32_t> ids{kFirstPaneId};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::uint32_t id = kFirstPaneId + 1 + static_cast<std::uint32_t>(i);
    for (std::uint32_t k = 0; k < 7; ++k) {
      if (texts[i] == indicators[k]) id = 0xE700 + k;
    }
    ids.push_back(id);
  }
  return ids;
}

// Fixed panes keep their width, and each stretch pane takes the leftover, never below 0. Widths
// 100 (stretch), 50 and 60 in a 400-wide bar give fixed 110, so the panes start at x 0, 290 and
// 340.
std::vector<QRect> PaneRects(const std::vector<StatusPane>& panes, int barWidth, int barHeight) {
  int fixed = 0;
  for (const StatusPane& p : panes) {
    if (!(p.style & SBPS_STRETCH)) fixed += p.width;
  }
  std::vector<QRect> rects;
  int x = 0;
  for (const StatusPane& p : panes) {
    const int w = (p.style & SBPS_STRETCH) ? std::max(0, barWidth - fixed) : p.width;
    rects.emplace_back(x, 0, w, barHeight);
    x += w;
  }
  return rects;
}

// Values outside 0..100 give 0. Integer division floors, e.g. 37 of 200 gives 74.
int ProgressFillWidth(int progress, int innerWidth) {
  return progress >= 0 && progress <= 100 ? progress * innerWidth / 100 : 0;
}

// Red is the low byte, green the next and blue the third: 0x00FF8000 is red 0, green 0x80, blue
// 0xFF.
QColor ColorOfRef(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
std::uint32_t RefOfColor(const QColor& c) {
  return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) | (std::uint32_t(c.blue()) << 16);
}

// There is one bar per frame: an existing child is reused, and a new one is parented to the frame,
// which deletes it with itself.
CMyStatusBar& CMyStatusBar::Of(QWidget& frame) {
  for (QObject* child : frame.children()) {
    if (auto* bar = dynamic_cast<CMyStatusBar*>(child)) return *bar;
  }
  return *new CMyStatusBar(frame);  // owned by the frame
}

// Colours come from the application palette. The bar starts hidden with the single "Ready" pane
// and watches the frame for resizes.
CMyStatusBar::CMyStatusBar(QWidget& frame) : QWidget(&frame) {
  const QPalette palette = QApplication::palette();
  backgroundColor = RefOfColor(palette.color(QPalette::Button));
  frameColor = RefOfColor(palette.color(QPalette::Dark));
  textColor = RefOfColor(palette.color(QPalette::ButtonText));
  progressBarColor = RefOfColor(palette.color(QPalette::Link));
  progressTextColor = RefOfColor(palette.color(QPalette::HighlightedText));
  setFont(QApplication::font("QStatusBar"));
  hide();
  frame.installEventFilter(this);
  SetPaneLayout({kFirstPaneId}, {"Ready"});
}

bool CMyStatusBar::SetPaneLayout(const std::vector<std::uint32_t>& ids, const std::vector<QString>& texts) {
  // ids and texts must be non-empty and of equal count. A 0 id makes an empty pane one eighth of
  // the screen wide (100 with no screen); others get their text width plus 8.
  if (ids.empty() || ids.size() != texts.size()) return false;
  const QFontMetrics metrics(font());
  const int screenWidth = screen() != nullptr ? screen()->geometry().width() : 800;
  panes_.clear();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    StatusPane pane;
    pane.id = ids[i];
    pane.text = ids[i] != 0 ? texts[i] : QString();
    pane.width = ids[i] != 0 ? metrics.horizontalAdvance(texts[i]) + 8 : screenWidth / 8;
    // Every pane starts borderless, and only pane 0 stretches.
    pane.style = SBPS_NOBORDERS | (i == 0 ? SBPS_STRETCH : 0);
    panes_.push_back(pane);
  }
  setMinimumHeight(kStatusBarHeight);
  update();
  return true;
}

bool CMyStatusBar::SetPaneText(int index, const QString& text) {
  if (index < 0 || index >= PaneCount()) return false;
  panes_[std::size_t(index)].text = text;
  update();
  return true;
}

bool CMyStatusBar::SetPaneIcon(int index, const QIcon& icon) {
  if (index < 0 || index >= PaneCount()) return false;
  panes_[std::size_t(index)].icon = icon;
  update();
  return true;
}

void CMyStatusBar::SetPaneInfo(int index, std::uint32_t id, std::uint32_t style, int width) {
  if (index < 0 || index >= PaneCount()) return;
  StatusPane& p = panes_[std::size_t(index)];
  p.id = id;
  p.style = style;
  // A negative width is stored as 0.
  p.width = std::max(0, width);
  update();
}

void CMyStatusBar::SetProgress(int value) {
  // Any value is stored; painting shows the fill only for 0..100.
  progress = value;
  update();
}

void CMyStatusBar::ShowBar(bool show) {
  setVisible(show);
  Place();
}

void CMyStatusBar::Place() {
  QWidget* frame = parentWidget();
  // Pins the bar to the frame's bottom edge and raises it over its siblings.
  setGeometry(0, frame->height() - kStatusBarHeight, frame->width(), kStatusBarHeight);
  raise();
  for (QWidget* child : frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (child != this) FitPlayer(*child);
  }
}

// The player fills the client area above the bar while the bar shows, the whole area otherwise.
void CMyStatusBar::FitPlayer(QWidget& player) {
  QWidget* frame = parentWidget();
  const int height = frame->height() - (isVisibleTo(frame) ? kStatusBarHeight : 0);
  // Geometry is set only when it differs, so a child's own resize, which calls back here through
  // the filter, does not set it again.
  if (player.geometry() != QRect(0, 0, frame->width(), std::max(0, height))) {
    player.setGeometry(0, 0, frame->width(), std::max(0, height));
  }
  player.removeEventFilter(this);
  // Each fitted child is watched, so its own resizes and moves fit it again while the bar shows.
  player.installEventFilter(this);
}

bool CMyStatusBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == parentWidget()) {
    // A frame resize only moves the bar; the children are refitted on their own resize events.
    setGeometry(0, parentWidget()->height() - kStatusBarHeight, parentWidget()->width(), kStatusBarHeight);
  } else if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && watched != parentWidget() &&
             isVisibleTo(parentWidget())) {
    FitPlayer(*static_cast<QWidget*>(watched));
  }
  // Events are never consumed and go on to their targets.
  return false;
}

void CMyStatusBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ColorOfRef(backgroundColor));
  p.setFont(font());
  const std::vector<QRect> rects = PaneRects(panes_, width(), height());
  const QPalette palette = QApplication::palette();
  for (std::size_t i = 0; i < panes_.size(); ++i) {
    const StatusPane& pane = panes_[i];
    const QRect r = rects[i];
    QRect inner = r.adjusted(1, 1, -1, -1);
    QColor text = ColorOfRef(textColor);
    // The fill appears only in pane 0 and only for 0..100, and the pane's text then uses
    // progressTextColor.
    if (i == 0 && progress >= 0 && progress <= 100) {
      p.fillRect(QRect(inner.left(), inner.top(), ProgressFillWidth(progress, inner.width()), inner.height()),
                 ColorOfRef(progressBarColor));
      text = ColorOfRef(progressTextColor);
    }
    if (!(pane.style & SBPS_DISABLED)) {
      QRect textRect = inner;
      // An icon is drawn only when the pane has room for 16 pixels; the text then starts at 18
      // pixels in, otherwise at 6.
      if (!pane.icon.isNull() && inner.width() > 15) {
        pane.icon.paint(&p, QRect(inner.topLeft(), QSize(16, 16)));
        textRect.setLeft(inner.left() + 18);
      } else {
        textRect.setLeft(inner.left() + 6);
      }
      p.setPen(text);
      p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, pane.text);
    }
    if (!(pane.style & SBPS_NOBORDERS)) {
      // Dark top and left edges with light bottom and right edges.
      p.setPen(palette.color(QPalette::Dark));
      p.drawLine(r.topLeft(), r.topRight());
      p.drawLine(r.topLeft(), r.bottomLeft());
      p.setPen(palette.color(QPalette::Light));
      p.drawLine(r.bottomLeft(), r.bottomRight());
      p.drawLine(r.topRight(), r.bottomRight());
    }
  }
  // The size grip when the last pane reaches the right edge.
  const int grip = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // The grip is drawn only when the last pane's right edge comes within the grip size of the bar's
  // right edge.
  if (!rects.empty() && width() - grip <= rects.back().right()) {
    QStyleOptionSizeGrip option;
    option.initFrom(this);
    option.rect = QRect(width() - grip, height() - grip, grip, grip);
    option.corner = Qt::BottomRightCorner;
    style()->drawControl(QStyle::CE_SizeGrip, &option, &p, this);
  }
}

}  // namespace catalogo
