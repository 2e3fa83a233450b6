#include "viewer/controls/PdfViewerControl.h"

#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPointF>

namespace catalogo {

PdfViewerControl::PdfViewerControl() : view_(new QPdfView(nullptr)) {
  view_->setDocument(&document_);
  view_->setPageMode(QPdfView::PageMode::MultiPage);
  view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
}

PdfViewerControl::~PdfViewerControl() { delete view_.data(); }

QWidget* PdfViewerControl::Widget() { return view_; }

bool PdfViewerControl::Load(com::PropertyBag& bag) {
  com::Variant name(std::u16string{});
  if (bag.Read(u"SRC", name) == com::S_OK) loadfile(QString::fromStdU16String(name.stringValue()));
  return true;
}

bool PdfViewerControl::loadfile(const QString& fileName) {
  const QUrl url = ControlUrl(fileName);
  if (!url.isLocalFile()) return false;
  fileName_ = fileName;
  const bool loaded = document_.load(url.toLocalFile()) == QPdfDocument::Error::None;
  if (loaded) gotoFirstPage();
  return loaded;
}

int PdfViewerControl::currentPage() const { return view_ ? view_->pageNavigator()->currentPage() + 1 : 0; }

void PdfViewerControl::setCurrentPage(int page) {
  if (!view_ || document_.pageCount() == 0) return;
  const int index = qBound(0, page - 1, document_.pageCount() - 1);
  view_->pageNavigator()->jump(index, QPointF(), view_->zoomFactor());
}

void PdfViewerControl::gotoFirstPage() { setCurrentPage(1); }
void PdfViewerControl::gotoLastPage() { setCurrentPage(document_.pageCount()); }
void PdfViewerControl::gotoNextPage() { setCurrentPage(currentPage() + 1); }
void PdfViewerControl::gotoPreviousPage() { setCurrentPage(currentPage() - 1); }

void PdfViewerControl::setZoom(double percent) {
  if (!view_ || !(percent > 0)) return;
  view_->setZoomMode(QPdfView::ZoomMode::Custom);
  view_->setZoomFactor(percent / 100.0);
}

void PdfViewerControl::setView(const QString& mode) {
  if (!view_) return;
  if (mode.compare(QLatin1String("Fit"), Qt::CaseInsensitive) == 0) view_->setZoomMode(QPdfView::ZoomMode::FitInView);
  else if (mode.compare(QLatin1String("FitH"), Qt::CaseInsensitive) == 0) view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
}

void PdfViewerControl::setPageMode(const QString& mode) {
  if (!view_) return;
  view_->setPageMode(mode.compare(QLatin1String("single"), Qt::CaseInsensitive) == 0 ? QPdfView::PageMode::SinglePage
                                                                                   : QPdfView::PageMode::MultiPage);
}

}  // namespace catalogo
