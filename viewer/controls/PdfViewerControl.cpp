#include "viewer/controls/PdfViewerControl.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPointF>
#include <unistd.h>

#include "viewer/controls/reader/Reader.h"
#include "viewer/formats/QtPathText.h"

namespace catalogo {

namespace {

std::optional<QString> AskPassword(QWidget* parent, const QString& file, bool again) {
  bool ok = false;
  const QString name = QFileInfo(file).fileName();
  const QString text = again ? QStringLiteral("The password is not correct.\nPassword of %1:").arg(name)
                             : QStringLiteral("%1 is protected by a password.\nPassword:").arg(name);
  const QString password = QInputDialog::getText(parent, QStringLiteral("Password"), text, QLineEdit::Password, {}, &ok);
  if (!ok) return std::nullopt;
  return password;
}

PdfViewerControl::PasswordPrompt& passwordPrompt() {
  static PdfViewerControl::PasswordPrompt prompt = AskPassword;
  return prompt;
}

}  // namespace

QString PdfErrorText(QPdfDocument::Error error) {
  switch (error) {
    case QPdfDocument::Error::FileNotFound: return QStringLiteral("The file was not found.");
    case QPdfDocument::Error::InvalidFileFormat: return QStringLiteral("This is not a PDF document, or it is damaged.");
    case QPdfDocument::Error::IncorrectPassword:
      return QStringLiteral("The document is protected by a password, which was not given.");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
      return QStringLiteral("The document is protected in a way that cannot be opened here.");
    default: return QStringLiteral("The document cannot be opened.");
  }
}

void PdfViewerControl::SetPasswordPrompt(PasswordPrompt prompt) {
  passwordPrompt() = prompt ? std::move(prompt) : PasswordPrompt(AskPassword);
}

PdfViewerControl::PdfViewerControl() : document_(std::make_unique<QPdfDocument>()), view_(new QPdfView(nullptr)) {
  view_->setDocument(document_.get());
  view_->setPageMode(QPdfView::PageMode::MultiPage);
  view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  // Pages fitted to the width change height with it: a scroll bar that came and went with
  // the height would change the width again, without end, when a page just fits.
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  message_ = new QLabel(view_);
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignCenter);
  message_->setMargin(8);
  message_->setAutoFillBackground(true);
  message_->setBackgroundRole(QPalette::ToolTipBase);
  message_->setForegroundRole(QPalette::ToolTipText);
  message_->hide();
  view_->installEventFilter(this);
}

PdfViewerControl::~PdfViewerControl() { delete view_.data(); }

QWidget* PdfViewerControl::Widget() { return view_; }

bool PdfViewerControl::Load(com::PropertyBag& bag) {
  com::Variant name(std::u16string{});
  if (bag.Read(u"SRC", name) == com::S_OK) loadfile(QString::fromStdU16String(name.stringValue()));
  return true;
}

namespace {

// A document as the reader found it: its bytes, or why it cannot be read.
struct ReadDocument {
  std::optional<QString> problem;
  QByteArray bytes;
};

}  // namespace

// The file is checked and read on the reader; the new document is opened on its own once its
// bytes came, and only once it is open does it replace the one shown.
bool PdfViewerControl::loadfile(const QString& fileName) {
  const QUrl url = ControlUrl(fileName);
  ++loads_;
  if (!url.isLocalFile()) {
    Tell(QStringLiteral("Only documents on this computer can be shown: %1").arg(fileName));
    return false;
  }
  const std::filesystem::path file = ControlFilePath(url);
  const QString path = QTextOfPath(file);
  ReadThenDeliver<ReadDocument>(
      this,
      [check = LocalFileCheck(file), open = LocalFileOpener(file), path]() -> ReadDocument {
        if (auto problem = check()) return {std::move(problem), {}};
        QFile file;
        const int fd = open();
        if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
          if (fd >= 0) close(fd);
          return {PdfErrorText(QPdfDocument::Error::FileNotFound) + "\n" + QFileInfo(path).fileName(), {}};
        }
        return {std::nullopt, file.readAll()};
      },
      [this, fileName, path, load = loads_](ReadDocument read) {
        if (load != loads_) return;
        if (read.problem) return Tell(*read.problem);
        Show(fileName, path, std::move(read.bytes));
      });
  return true;
}

void PdfViewerControl::Show(const QString& fileName, const QString& path, QByteArray bytes) {
  auto buffer = std::make_unique<QBuffer>();
  buffer->setData(std::move(bytes));
  buffer->open(QIODevice::ReadOnly);
  auto next = std::make_unique<QPdfDocument>();
  next->load(buffer.get());
  QPdfDocument::Error error = next->error();
  for (bool again = false; error == QPdfDocument::Error::IncorrectPassword; again = true) {
    const std::optional<QString> password = passwordPrompt()(view_, path, again);
    if (!password) break;
    next->setPassword(*password);
    buffer->seek(0);
    next->load(buffer.get());
    error = next->error();
  }
  if (error != QPdfDocument::Error::None) {
    Tell(PdfErrorText(error) + "\n" + QFileInfo(path).fileName());
    return;
  }
  fileName_ = fileName;
  if (view_) view_->setDocument(next.get());
  document_ = std::move(next);
  bytes_ = std::move(buffer);
  if (message_) message_->hide();
  gotoFirstPage();
}

void PdfViewerControl::Tell(const QString& text) {
  if (!message_ || !view_) return;
  message_->setText(text);
  message_->setGeometry(0, 0, view_->width(), message_->heightForWidth(view_->width()));
  message_->show();
  message_->raise();
}

bool PdfViewerControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_ && event->type() == QEvent::Resize && message_ && view_)
    message_->setGeometry(0, 0, view_->width(), message_->heightForWidth(view_->width()));
  return false;
}

int PdfViewerControl::currentPage() const { return view_ ? view_->pageNavigator()->currentPage() + 1 : 0; }

void PdfViewerControl::setCurrentPage(int page) {
  if (!view_ || document_->pageCount() == 0) return;
  const int index = qBound(0, page - 1, document_->pageCount() - 1);
  view_->pageNavigator()->jump(index, QPointF(), view_->zoomFactor());
}

void PdfViewerControl::gotoFirstPage() { setCurrentPage(1); }
void PdfViewerControl::gotoLastPage() { setCurrentPage(document_->pageCount()); }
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
