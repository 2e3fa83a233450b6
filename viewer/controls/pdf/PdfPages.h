#pragma once
// The pages of a PDF document as the PDF viewer shows them: one below the other or one at a
// time, fitted to the width, fitted to the view or at a zoom, each drawn from an image that the
// reader renders. The window's thread never calls the PDF library: it knows the pages' sizes, and
// asks the reader for the images it needs (a white page until one comes).
#include <QAbstractScrollArea>
#include <QImage>
#include <QRect>
#include <QSizeF>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "viewer/controls/pdf/PdfReading.h"

namespace catalogo {

enum class PdfZoom { Custom, FitWidth, FitView };

// Where the pages go: a rectangle for each page laid out (empty for the others) and the size
// of the whole, in pixels.
struct PdfLayout {
  std::vector<QRect> pages;
  QSize size;
};
struct PdfLayoutAsked {
  const std::vector<QSizeF>* points = nullptr;  // the pages' sizes
  bool onePage = false;                         // only `current` is laid out
  int current = 0;
  PdfZoom zoom = PdfZoom::FitWidth;
  double factor = 1.0;         // of Custom
  double pixelsPerPoint = 1.0;  // the screen's
  QSize viewport;
};
// Pages centred across, 6 pixels of margin around them and 3 between them.
PdfLayout LayOutPages(const PdfLayoutAsked& asked);

class PdfPages final : public QAbstractScrollArea {
 public:
  explicit PdfPages(QWidget* parent = nullptr);
  ~PdfPages() override;

  // Shows a document whose pages have these sizes (in points), from its first page.
  void SetDocument(std::shared_ptr<PdfReading> document, std::vector<QSizeF> pageSizes);
  int PageCount() const { return static_cast<int>(sizes_.size()); }
  // The page shown (from 0): at 40% of the view's height when pages follow one another.
  int CurrentPage() const { return current_; }
  void Jump(int page);
  // Whether the page's image has come and is drawn at the size laid out (for tests and
  // benchmarks).
  bool PageDrawn(int page) const;
  void SetZoom(PdfZoom zoom, double factor = 1.0);
  void SetOnePage(bool onePage);
  // Told why, when the document's file could not be read for a page (it was cut, or its medium
  // failed); the page stays white.
  void OnUnreadable(std::function<void(const QString& problem)> told) { unreadable_ = std::move(told); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  // Lays the pages out again for the view's size, the zoom and the mode, and forgets images of
  // another size.
  void LayOut();
  QRect Viewport() const;
  // Asks the reader for the images of the visible pages it lacks; what left the view is
  // cancelled.
  void AskForImages();

  struct Asked {
    QSize size;
    std::shared_ptr<std::atomic<bool>> cancelled;
  };

  std::shared_ptr<PdfReading> document_;
  std::vector<QSizeF> sizes_;
  PdfLayout layout_;
  int current_ = 0;
  bool onePage_ = false;
  PdfZoom zoom_ = PdfZoom::FitWidth;
  double factor_ = 1.0;
  bool jumping_ = false;
  struct Drawn {
    QSize size;
    QImage image;  // null: it could not be made at that size
  };
  std::map<int, Drawn> images_;  // by page
  std::map<int, Asked> asked_;    // images on their way
  std::function<void(const QString&)> unreadable_;
};

}  // namespace catalogo
