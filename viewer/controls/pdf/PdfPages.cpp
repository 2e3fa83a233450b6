/*
 * Lays out a PDF document's pages and draws them from images that the reader renders. LayOutPages
 * turns the pages' point sizes into pixel rectangles, and PdfPages keeps that layout together with
 * the page sizes, the page shown, the images that came (images_) and the renders on their way
 * (asked_, each with its cancel flag). A change of document, zoom, mode or view size lays the
 * pages out again and sets the scroll ranges. Each paint draws the images whose size matches their
 * rectangle, then asks for the visible pages it lacks; the render's answer stores its image, trims
 * the others and repaints.
 */
#include "viewer/controls/pdf/PdfPages.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace catalogo {
namespace {

constexpr int kMargin = 6;
constexpr int kSpacing = 3;
// Images kept for pages out of the view: the ones nearest to it.
constexpr std::size_t kKeptImages = 6;

// The natural size is the page in points times the screen's pixels per point, at least 1×1: a
// 612×792-point page at 96 dpi (4/3 pixels a point) is 816×1056.
QSize PageSize(const PdfLayoutAsked& asked, const QSizeF& points) {
  const QSize natural = QSizeF(points * asked.pixelsPerPoint).toSize().expandedTo(QSize(1, 1));
  switch (asked.zoom) {
    case PdfZoom::Custom: return QSizeF(QSizeF(natural) * asked.factor).toSize().expandedTo(QSize(1, 1));
    case PdfZoom::FitWidth: {
      // A 800-pixel view leaves 788 across, so the 816×1056 page scales by 788/816 to about
      // 788×1019.
      const double factor = double(std::max(1, asked.viewport.width() - 2 * kMargin)) / natural.width();
      return QSizeF(QSizeF(natural) * factor).toSize().expandedTo(QSize(1, 1));
    }
    case PdfZoom::FitView: {
      // The room is the view less the margins across and one spacing down; the page is fitted
      // inside it, keeping its aspect.
      const QSize room = (asked.viewport - QSize(2 * kMargin, kSpacing)).expandedTo(QSize(1, 1));
      return natural.scaled(room, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    }
  }
  return natural;
}

}  // namespace

PdfLayout LayOutPages(const PdfLayoutAsked& asked) {
  PdfLayout layout;
  const std::vector<QSizeF>& points = *asked.points;
  const int count = static_cast<int>(points.size());
  layout.pages.assign(points.size(), QRect());
  if (count == 0) return layout;
  // One page at a time lays out only the current page, clamped into range; the others keep empty
  // rectangles, which painting and asking skip.
  const int first = asked.onePage ? std::clamp(asked.current, 0, count - 1) : 0;
  const int end = asked.onePage ? first + 1 : count;
  int width = 0;
  for (int page = first; page < end; ++page) {
    layout.pages[page].setSize(PageSize(asked, points[page]));
    width = std::max(width, layout.pages[page].width());
  }
  width += 2 * kMargin;
  int y = kMargin;
  for (int page = first; page < end; ++page) {
    QRect& rect = layout.pages[page];
    // Pages are centred in the wider of the pages' width and the view's, so a narrow page sits in
    // the middle of a wide view.
    rect.moveTopLeft(QPoint((std::max(width, asked.viewport.width()) - rect.width()) / 2, y));
    y += rect.height() + kSpacing;
  }
  // y already holds the spacing after the last page, and the bottom margin is added to it.
  layout.size = QSize(width, y + kMargin);
  return layout;
}

PdfPages::PdfPages(QWidget* parent) : QAbstractScrollArea(parent) {
  verticalScrollBar()->setSingleStep(20);
  horizontalScrollBar()->setSingleStep(20);
}

PdfPages::~PdfPages() {
  // Renders still on their way are cancelled, so the reader skips those it has not begun.
  for (auto& [page, asked] : asked_) *asked.cancelled = true;
}

void PdfPages::SetDocument(std::shared_ptr<PdfReading> document, std::vector<QSizeF> pageSizes) {
  // Asks of the old document are cancelled before they are forgotten, so their answers cannot land
  // on the new one.
  for (auto& [page, asked] : asked_) *asked.cancelled = true;
  asked_.clear();
  images_.clear();
  document_ = std::move(document);
  sizes_ = std::move(pageSizes);
  current_ = 0;
  LayOut();
  Jump(0);
}

void PdfPages::Jump(int page) {
  if (sizes_.empty()) return;
  current_ = std::clamp(page, 0, PageCount() - 1);
  if (onePage_) {
    LayOut();
  } else {
    // Setting the scroll bar calls scrollContentsBy, which would otherwise take the page at 40% of
    // the view as current instead of the page jumped to.
    jumping_ = true;
    verticalScrollBar()->setValue(layout_.pages[current_].y());
    jumping_ = false;
  }
  viewport()->update();
}

bool PdfPages::PageDrawn(int page) const {
  const auto image = images_.find(page);
  return image != images_.end() && !image->second.image.isNull() && page < PageCount() &&
         image->second.size == (QSizeF(layout_.pages[static_cast<std::size_t>(page)].size()) * devicePixelRatioF()).toSize();
}

void PdfPages::SetZoom(PdfZoom zoom, double factor) {
  zoom_ = zoom;
  factor_ = factor;
  LayOut();
}

void PdfPages::SetOnePage(bool onePage) {
  onePage_ = onePage;
  LayOut();
  // The jump after the layout puts the scroll bar on the current page in the new mode.
  Jump(current_);
}

QRect PdfPages::Viewport() const {
  return QRect(QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), viewport()->size());
}

void PdfPages::LayOut() {
  const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  PdfLayoutAsked asked;
  asked.points = &sizes_;
  asked.onePage = onePage_;
  asked.current = current_;
  asked.zoom = zoom_;
  asked.factor = factor_;
  // Logical dots per inch over 72 points per inch.
  asked.pixelsPerPoint = screen != nullptr ? screen->logicalDotsPerInch() / 72.0 : 1.0;
  asked.viewport = viewport()->size();
  layout_ = LayOutPages(asked);
  const QSize view = viewport()->size();
  // The scroll range is the content less the view, never below 0.
  horizontalScrollBar()->setRange(0, std::max(0, layout_.size.width() - view.width()));
  horizontalScrollBar()->setPageStep(view.width());
  verticalScrollBar()->setRange(0, std::max(0, layout_.size.height() - view.height()));
  verticalScrollBar()->setPageStep(view.height());
  viewport()->update();
}

void PdfPages::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.fillRect(event->rect(), palette().brush(QPalette::Dark));
  const QRect view = Viewport();
  painter.translate(-view.topLeft());
  const qreal ratio = devicePixelRatioF();
  for (std::size_t page = 0; page < layout_.pages.size(); ++page) {
    const QRect& rect = layout_.pages[page];
    if (rect.isEmpty() || !rect.intersects(view)) continue;
    painter.fillRect(rect, Qt::white);
    const auto image = images_.find(static_cast<int>(page));
    // An image of another size, such as one from before a zoom, is not drawn: the page stays white
    // until the new one comes.
    if (image != images_.end() && !image->second.image.isNull() && image->second.size == (QSizeF(rect.size()) * ratio).toSize()) {
      painter.drawImage(rect, image->second.image);
    }
  }
  // Asking from the paint lets each scroll or layout that repaints ask for what is visible now.
  AskForImages();
}

void PdfPages::AskForImages() {
  const QRect view = Viewport();
  const qreal ratio = devicePixelRatioF();
  auto wanted = [&](int page) {
    const QRect& rect = layout_.pages[static_cast<std::size_t>(page)];
    return !rect.isEmpty() && rect.intersects(view) ? (QSizeF(rect.size()) * ratio).toSize() : QSize();
  };
  // An ask is kept only while its page is visible at the same size; the rest are cancelled and
  // erased, so the page can be asked for anew.
  for (auto it = asked_.begin(); it != asked_.end();) {
    if (it->first < PageCount() && wanted(it->first) == it->second.size) {
      ++it;
      continue;
    }
    *it->second.cancelled = true;
    it = asked_.erase(it);
  }
  if (!document_) return;
  for (int page = 0; page < PageCount(); ++page) {
    const QSize size = wanted(page);
    if (size.isEmpty() || asked_.contains(page)) continue;
    // A page whose image could not be made is asked for again only at another size.
    if (const auto image = images_.find(page); image != images_.end() && image->second.size == size) continue;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    asked_[page] = Asked{size, cancelled};
    // The image is known by its ask (a new document or size asks anew), not by its document:
    // a render that waits on the medium must not keep a document that the view has dropped.
    document_->Render(this, page, size, cancelled, [this, page, size, cancelled](PdfReading::Rendered made) {
      const auto asked = asked_.find(page);
      // An answer counts only if its ask is still the one held for that page, compared by its
      // cancel flag.
      if (asked == asked_.end() || asked->second.cancelled != cancelled) return;
      asked_.erase(asked);
      if (made.problem && unreadable_) unreadable_(*made.problem);
      // A null image is kept as well, so its page is not asked for again at that size.
      images_[page] = Drawn{size, std::move(made.image)};
      // Only the images nearest to the page shown stay.
      while (images_.size() > kKeptImages) {
        // The image farthest from the current page goes first; of equally far ones, the lowest
        // page.
        auto farthest = std::max_element(images_.begin(), images_.end(), [this](const auto& a, const auto& b) {
          return std::abs(a.first - current_) < std::abs(b.first - current_);
        });
        images_.erase(farthest);
      }
      viewport()->update();
    });
  }
}

void PdfPages::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  LayOut();
}

void PdfPages::scrollContentsBy(int, int) {
  viewport()->update();
  if (onePage_ || jumping_ || sizes_.empty()) return;
  // The page at 40% of the view's height is the one shown.
  const QRect view = Viewport();
  // The first page that the 2-pixel line crosses becomes current; in the spacing between pages
  // none does, and the current page stays.
  const QRect line(view.x(), view.y() + view.height() * 2 / 5, view.width(), 2);
  for (std::size_t page = 0; page < layout_.pages.size(); ++page) {
    if (layout_.pages[page].intersects(line)) {
      current_ = static_cast<int>(page);
      return;
    }
  }
}

}  // namespace catalogo
