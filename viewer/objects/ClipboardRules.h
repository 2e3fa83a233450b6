#pragma once
// Rectangles as scripts give them: left, top, right and bottom edges, which may come in any order.
#include <QRect>

namespace catalogo {

inline QRect RectFromEdges(int left, int top, int right, int bottom) {
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}
// Empty as the edges come: right not beyond left or bottom not below top.
inline bool IsEmptyRect(const QRect& r) { return r.right() + 1 <= r.left() || r.bottom() + 1 <= r.top(); }
// The edges swapped into order.
inline QRect NormalizedRect(const QRect& r) {
  return RectFromEdges(std::min(r.left(), r.right() + 1), std::min(r.top(), r.bottom() + 1),
                       std::max(r.left(), r.right() + 1), std::max(r.top(), r.bottom() + 1));
}

}  // namespace catalogo
