#pragma once
// "PDF.PdfCtrl.5": a PDF viewer with page navigation and zoom. A document that cannot be opened
// leaves the one shown before in place and is told in the control's area; a document protected
// by a password asks for it. The document is read on demand on the reader (see PdfReading);
// what waits long on the medium is told in the control's area.
#include <QLabel>
#include <QObject>
#include <QPdfDocument>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "platform/com/Objeto.h"
#include "viewer/controls/HostedControl.h"
#include "viewer/controls/pdf/PdfReading.h"

namespace catalogo {

class PdfPages;

class PdfViewerControl final : public QObject, public com::Object, public HostedControl {
  Q_OBJECT
  Q_PROPERTY(QString src READ src WRITE setSrc)
  Q_PROPERTY(int pageCount READ pageCount)
  Q_PROPERTY(int currentPage READ currentPage WRITE setCurrentPage)

 public:
  // Asks the customer for the password of a document (again: the one given was wrong);
  // nothing when none is given. A modal dialog unless replaced (tests).
  using PasswordPrompt = std::function<std::optional<QString>(QWidget* parent, const QString& file, bool again)>;
  static void SetPasswordPrompt(PasswordPrompt prompt);

  PdfViewerControl();
  ~PdfViewerControl() override;
  QWidget* Widget() override;
  bool Load(com::PropertyBag& bag) override;

  // Starts loading the file: it is opened and read on the reader, and shown once it is open (a
  // later load replaces an earlier one still opening). False when the name is no file of this
  // computer.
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
  int pageCount() const;
  int currentPage() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Tell(const QString& text);
  // What opening the document of load `load` found: it is shown, or why not told; a document
  // protected by a password asks for it and is opened again.
  void Opened(unsigned load, const QString& fileName, const QString& path, bool again, PdfReading::Opened opened);

  std::shared_ptr<PdfReading> shown_;    // the document shown
  std::shared_ptr<PdfReading> opening_;  // the one being opened
  QPointer<PdfPages> view_;
  QPointer<QLabel> message_;  // over the top of the view while the last load failed
  QString fileName_;
  unsigned loads_ = 0;  // loads begun: what an earlier one finds late is dropped
};

// The reason a document could not be opened, for the customer.
QString PdfErrorText(QPdfDocument::Error error);

}  // namespace catalogo
