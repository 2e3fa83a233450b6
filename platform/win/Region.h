#pragma once
// Window shapes from mask files (MaskFile.h reads them).
#include <QRegion>
#include <QSize>
#include <optional>

#include "platform/win/MaskFile.h"

class QWidget;

namespace win {

// The region of the rectangles under the transform, within a window of the given size.
QRegion BuildRegion(const std::vector<RegionRect>& rects, const RegionTransform& transform, QSize window);

// Sets the window's shape; nothing clears it.
void SetWindowShape(QWidget& window, const std::optional<QRegion>& shape);

}  // namespace win
