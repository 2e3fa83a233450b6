/*
 * Builds a QRegion from placed mask rectangles and sets or clears it as a widget's mask.
 */
#include "platform/win/Region.h"

#include <QWidget>

namespace win {

QRegion BuildRegion(const std::vector<RegionRect>& rects, const RegionTransform& t, QSize window) {
  QRegion region;
  for (const auto& r : PlaceMaskRects(rects, t, window.width(), window.height())) {
    // Right and bottom are exclusive here: left 2 and right 5 give width 3.
    region += QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  return region;
}

void SetWindowShape(QWidget& window, const std::optional<QRegion>& shape) {
  if (shape) {
    window.setMask(*shape);
  } else {
    window.clearMask();
  }
  // Repaints so the new shape shows.
  window.update();
}

}  // namespace win
