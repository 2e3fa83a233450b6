#pragma once
// The viewer's status bar: a strip at the foot of the main window that paints its own panes
// (text, optional icon, optional frame), an optional progress bar in the first pane, and its
// own colours. Made hidden, on first use, as a child of the main window; while shown the player
// leaves room for it.
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace catalogo {

inline constexpr std::uint32_t kFirstPaneId = 0xB758;
inline constexpr std::uint32_t SBPS_NOBORDERS = 0x100;
inline constexpr std::uint32_t SBPS_STRETCH = 0x08000000;
inline constexpr std::uint32_t SBPS_DISABLED = 0x04000000;
inline constexpr int kStatusBarHeight = 20;

// Pane identifiers for a layout: pane 0 0xB758, pane i + 1 0xB759 + i unless its text names one
// of the indicators "EXT", "CAPS", "NUM", "SCRL", "OVR", "REC", "KANA" (0xE700 to 0xE706).
std::vector<std::uint32_t> PaneIdentifiers(const std::vector<QString>& paneTexts);

struct StatusPane {
  std::uint32_t id = 0;
  QString text;
  int width = 0;
  std::uint32_t style = 0;
  QIcon icon;
};

// The panes' rectangles in a bar of that size: side by side from the left, the stretching pane
// taking what the others leave.
std::vector<QRect> PaneRects(const std::vector<StatusPane>& panes, int barWidth, int barHeight);
// The width of the progress fill in an inner width (none outside 0 to 100).
int ProgressFillWidth(int progress, int innerWidth);

// COLORREF (0x00BBGGRR) and toolkit colours.
QColor ColorOfRef(std::uint32_t colorRef);
std::uint32_t RefOfColor(const QColor& color);

class CMyStatusBar final : public QWidget {
 public:
  // The bar of the main window, made hidden when missing.
  static CMyStatusBar& Of(QWidget& frame);

  std::uint32_t backgroundColor, frameColor, textColor, progressBarColor, progressTextColor;
  int progress = -1;

  int PaneCount() const { return static_cast<int>(panes_.size()); }
  const StatusPane& Pane(int i) const { return panes_[static_cast<std::size_t>(i)]; }
  bool SetPaneLayout(const std::vector<std::uint32_t>& ids, const std::vector<QString>& texts);
  bool SetPaneText(int index, const QString& text);
  bool SetPaneIcon(int index, const QIcon& icon);
  void SetPaneInfo(int index, std::uint32_t id, std::uint32_t style, int width);
  void SetProgress(int value);
  void ShowBar(bool show);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit CMyStatusBar(QWidget& frame);
  void Place();
  void FitPlayer(QWidget& player);

  std::vector<StatusPane> panes_;
};

}  // namespace catalogo
