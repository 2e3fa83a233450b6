#pragma once
// "PDF.PdfCtrl.5": a PDF viewer with page navigation and zoom.
#include <QObject>
#include <QPdfDocument>
#include <QPointer>

#include "platform/com/Objeto.h"
#include "viewer/controls/HostedControl.h"

class QPdfView;

namespace catalogo {

class PdfViewerControl final : public QObject, public com::Object, public HostedControl {
  Q_OBJECT
  Q_PROPERTY(QString src READ src WRITE setSrc)
  Q_PROPERTY(int pageCount READ pageCount)
  Q_PROPERTY(int currentPage READ currentPage WRITE setCurrentPage)

 public:
  PdfViewerControl();
  ~PdfViewerControl() override;
  QWidget* Widget() override;
  bool Load(com::PropertyBag& bag) override;

  // True when the file was loaded.
  Q_INVOKABLE bool loadfile(const QString& fileName);
  Q_INVOKABLE void gotoFirstPage();
  Q_INVOKABLE void gotoLastPage();
  Q_INVOKABLE void gotoNextPage();
  Q_INVOKABLE void gotoPreviousPage();
  // Pages count from 1.
  Q_INVOKABLE void setCurrentPage(int page);
  Q_INVOKABLE void setZoom(double percent);
  Q_INVOKABLE void setView(const QString& mode);  // "Fit", "FitH": fit the page or its width
  Q_INVOKABLE void setPageMode(const QString& mode);  // "single" or "continuous"

  QString src() const { return fileName_; }
  void setSrc(const QString& fileName) { loadfile(fileName); }
  int pageCount() const { return document_.pageCount(); }
  int currentPage() const;

 private:
  QPdfDocument document_;
  QPointer<QPdfView> view_;
  QString fileName_;
};

}  // namespace catalogo
