/*
 * Shows PDF documents in a PdfPages view with a message label laid over its top for problems.
 * loadfile numbers each load and opens the local file through PdfReading, and the reply comes back
 * to Opened. Opened drops replies from earlier loads, asks for a password and retries through
 * Unlock when one is needed, and only on success moves the document into shown_ and the view.
 * Page, zoom and mode calls go to the view, and scripts count pages from one. The password prompt
 * is a single replaceable function that all controls share.
 */
#include "viewer/controls/PdfViewerControl.h"

#include <QEvent>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>

#include "viewer/controls/ViewerTexts.h"
#include "viewer/controls/pdf/PdfPages.h"
#include "viewer/controls/reader/WaitingNotice.h"
#include "viewer/formats/QtPathText.h"

namespace catalogo {

namespace {

std::optional<QString> AskPassword(QWidget* parent, const QString& file, bool again) {
  bool ok = false;
  const QString name = QFileInfo(file).fileName();
  const QString text = again ? ViewerText("The password is not correct.\nPassword of %1:").arg(name)
                             : ViewerText("%1 is protected by a password.\nPassword:").arg(name);
  const QString password = QInputDialog::getText(parent, ViewerText("Password"), text, QLineEdit::Password, {}, &ok);
  // A cancelled dialog gives nullopt; accepting an empty field gives an empty password.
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
    case QPdfDocument::Error::FileNotFound: return ViewerText("The file was not found.");
    case QPdfDocument::Error::InvalidFileFormat: return ViewerText("This is not a PDF document, or it is damaged.");
    case QPdfDocument::Error::IncorrectPassword:
      return ViewerText("The document is protected by a password, which was not given.");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
      return ViewerText("The document is protected in a way that cannot be opened here.");
    default: return ViewerText("The document cannot be opened.");
  }
}

void PdfViewerControl::SetPasswordPrompt(PasswordPrompt prompt) {
  // Setting an empty function restores the dialog.
  passwordPrompt() = prompt ? std::move(prompt) : PasswordPrompt(AskPassword);
}

PdfViewerControl::PdfViewerControl() : view_(new PdfPages(nullptr)) {
  view_->SetZoom(PdfZoom::FitWidth);
  // Pages fitted to the width change height with it: a scroll bar that came and went with
  // the height would change the width again, without end, when a page just fits.
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The label is a child of the view, so it goes with it.
  message_ = new QLabel(view_);
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignCenter);
  message_->setMargin(8);
  message_->setAutoFillBackground(true);
  message_->setBackgroundRole(QPalette::ToolTipBase);
  message_->setForegroundRole(QPalette::ToolTipText);
  message_->hide();
  new WaitingNotice(*view_, {WaiterOf(this)});
  // The view goes with the control.
  view_->OnUnreadable([this](const QString& problem) { Tell(problem); });
  // The filter keeps the label as wide as the view when the view is resized.
  view_->installEventFilter(this);
}

PdfViewerControl::~PdfViewerControl() { delete view_.data(); }

QWidget* PdfViewerControl::Widget() { return view_; }

bool PdfViewerControl::Load(com::PropertyBag& bag) {
  com::Variant name(std::u16string{});
  if (bag.Read(u"SRC", name) == com::S_OK) loadfile(QString::fromStdU16String(name.stringValue()));
  return true;
}

// The file is opened on the reader and the document read from it as it is needed; the new
// document replaces the one shown only once it has opened.
bool PdfViewerControl::loadfile(const QString& fileName) {
  const QUrl url = ControlUrl(fileName);
  // The counter moves before anything else, so even a rejected non-local load makes pending
  // replies stale: after loads 1 and 2, a late reply for load 1 is ignored.
  const unsigned load = ++loads_;
  opening_.reset();
  // A non-local address only shows a message; the document already shown stays.
  if (!url.isLocalFile()) {
    Tell(QStringLiteral("Only documents on this computer can be shown: %1").arg(fileName));
    return false;
  }
  const std::filesystem::path file = ControlFilePath(url);
  const QString path = QTextOfPath(file);
  const ReadFor about{file.native(), QFileInfo(path).fileName().toStdString(), WaiterOf(this), nullptr};
  opening_ = PdfReading::Open(this, about, LocalFileOpener(file), [this, load, fileName, path](PdfReading::Opened opened) {
    Opened(load, fileName, path, false, std::move(opened));
  });
  return true;
}

void PdfViewerControl::Opened(unsigned load, const QString& fileName, const QString& path, bool again, PdfReading::Opened opened) {
  // Replies of older loads, and replies that arrive after opening_ was reset, are dropped.
  if (load != loads_ || !opening_) return;
  if (opened.problem) {
    opening_.reset();
    return Tell(*opened.problem);
  }
  if (opened.error == QPdfDocument::Error::IncorrectPassword) {
    // The prompt runs a loop of its own, in which a script may release this control.
    const QPointer<PdfViewerControl> alive(this);
    // again is true after a failed unlock, so the prompt says the password was wrong.
    const std::optional<QString> password = passwordPrompt()(view_, path, again);
    if (!alive) return;
    if (load != loads_ || !opening_) return;  // another load began while the customer was asked
    // A cancelled prompt falls through to the error branch and shows the incorrect-password text.
    if (password) {
      opening_->Unlock(*password, [this, load, fileName, path](PdfReading::Opened unlocked) {
        Opened(load, fileName, path, true, std::move(unlocked));
      });
      return;
    }
  }
  if (opened.error != QPdfDocument::Error::None) {
    opening_.reset();
    // The message is the error text with the file name on a second line.
    return Tell(PdfErrorText(opened.error) + "\n" + QFileInfo(path).fileName());
  }
  fileName_ = fileName;
  // Moving leaves opening_ empty, so any later reply for this load is dropped at the top.
  shown_ = std::move(opening_);
  if (view_) view_->SetDocument(shown_, std::move(opened.pageSizes));
  if (message_) message_->hide();
}

void PdfViewerControl::Tell(const QString& text) {
  if (!message_ || !view_) return;
  message_->setText(ShownText(text));
  // The label spans the view's width, with a height fitted to its word-wrapped text.
  message_->setGeometry(0, 0, view_->width(), message_->heightForWidth(view_->width()));
  message_->show();
  message_->raise();
}

bool PdfViewerControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_ && event->type() == QEvent::Resize && message_ && view_)
    message_->setGeometry(0, 0, view_->width(), message_->heightForWidth(view_->width()));
  // Returning false lets the view still handle every event itself.
  return false;
}

int PdfViewerControl::pageCount() const { return view_ ? view_->PageCount() : 0; }
// The view counts pages from 0 and scripts from 1: view page 0 is page 1.
int PdfViewerControl::currentPage() const { return view_ ? view_->CurrentPage() + 1 : 0; }

void PdfViewerControl::setCurrentPage(int page) {
  if (view_) view_->Jump(page - 1);
}

void PdfViewerControl::gotoFirstPage() { setCurrentPage(1); }
void PdfViewerControl::gotoLastPage() { setCurrentPage(pageCount()); }
void PdfViewerControl::gotoNextPage() { setCurrentPage(currentPage() + 1); }
void PdfViewerControl::gotoPreviousPage() { setCurrentPage(currentPage() - 1); }

void PdfViewerControl::setZoom(double percent) {
  // Percent values at or below 0 are ignored; 150 sets a zoom of 1.5.
  if (view_ && percent > 0) view_->SetZoom(PdfZoom::Custom, percent / 100.0);
}

void PdfViewerControl::setView(const QString& mode) {
  if (!view_) return;
  // Fit fits the whole page, FitH the width, in any letter case; any other mode is ignored.
  if (mode.compare(QLatin1String("Fit"), Qt::CaseInsensitive) == 0) view_->SetZoom(PdfZoom::FitView);
  else if (mode.compare(QLatin1String("FitH"), Qt::CaseInsensitive) == 0) view_->SetZoom(PdfZoom::FitWidth);
}

void PdfViewerControl::setPageMode(const QString& mode) {
  // Only single, in any letter case, turns on one-page mode; any other value turns it off.
  if (view_) view_->SetOnePage(mode.compare(QLatin1String("single"), Qt::CaseInsensitive) == 0);
}

}  // namespace catalogo
