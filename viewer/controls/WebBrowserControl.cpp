#include "viewer/controls/WebBrowserControl.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <utility>

namespace catalogo {
namespace {

// Hands every navigation of the page, in any of its frames, to the control.
class BrowserPage final : public QWebEnginePage {
 public:
  BrowserPage(WebBrowserControl& control, QObject* parent) : QWebEnginePage(parent), control_(control) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    return control_.AllowNavigation(url, isMainFrame);
  }

 private:
  WebBrowserControl& control_;
};

// Entries of the engine's own right-click menu that would do nothing here: the browser saves
// and downloads nothing, and opens no windows of its own.
constexpr QWebEnginePage::WebAction kDeadMenuEntries[] = {
    QWebEnginePage::SavePage,           QWebEnginePage::ViewSource,          QWebEnginePage::OpenLinkInNewWindow,
    QWebEnginePage::OpenLinkInNewTab,   QWebEnginePage::OpenLinkInNewBackgroundTab, QWebEnginePage::DownloadLinkToDisk,
    QWebEnginePage::DownloadImageToDisk, QWebEnginePage::DownloadMediaToDisk, QWebEnginePage::InspectElement,
};

}  // namespace

WebBrowserControl::WebBrowserControl() : window_(new QWidget) {
  auto* layout = new QVBoxLayout(window_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Above the page while the last navigation was refused.
  message_ = new QLabel(window_);
  message_->setWordWrap(true);
  message_->setMargin(8);
  message_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  message_->setAutoFillBackground(true);
  message_->setBackgroundRole(QPalette::ToolTipBase);
  message_->setForegroundRole(QPalette::ToolTipText);
  message_->hide();
  layout->addWidget(message_);
  window_->installEventFilter(this);
}

// The page's signals are cut first: a page that goes while it loads reports the end of its load.
WebBrowserControl::~WebBrowserControl() {
  if (view_) view_->disconnect(this);
  delete window_.data();
}

// A window shown at a visible size shows the browser's page: the engine starts then.
bool WebBrowserControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && !view_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show) &&
      window_->isVisible() && window_->width() > 0 && window_->height() > 0) {
    View();
  }
  return false;
}

QWebEngineView* WebBrowserControl::View() {
  if (view_ || !window_) return view_;
  view_ = new QWebEngineView(window_);
  view_->setPage(new BrowserPage(*this, view_));
  for (QWebEnginePage::WebAction action : kDeadMenuEntries) view_->pageAction(action)->setVisible(false);
  window_->layout()->addWidget(view_);
  // A navigation that was not made still reports the start and the failure of a load.
  connect(view_, &QWebEngineView::loadStarted, this, [this] {
    if (notMade_) return;
    if (message_) message_->hide();
    busy_ = true;
    emit DownloadBegin();
  });
  connect(view_, &QWebEngineView::loadProgress, this, [this](int p) { emit ProgressChange(p, 100); });
  connect(view_, &QWebEngineView::titleChanged, this, [this](const QString& t) { emit TitleChange(t); });
  connect(view_, &QWebEngineView::loadFinished, this, [this](bool ok) {
    if (std::exchange(notMade_, false) && !ok) return;
    busy_ = false;
    loadedOnce_ = true;
    const QString url = LocationURL();
    emit DownloadComplete();
    if (!ok) {
      emit NavigateError(url);
      return;
    }
    emit NavigateComplete2(url);
    emit DocumentComplete(url);
  });
  return view_;
}

void WebBrowserControl::Navigate(const QString& url, const QVariant&, const QVariant&, const QVariant&, const QVariant&) {
  Navigate2(url);
}

void WebBrowserControl::Navigate2(const QVariant& url, const QVariant&, const QVariant&, const QVariant&, const QVariant&) {
  if (QWebEngineView* view = View()) view->setUrl(ControlUrl(url.toString()));
}

// A file on this computer is opened only as the other controls open one: a link among the
// catalogue's files must not lead out of its folder. The page shown then stays, the customer
// is told why and scripts get NavigateError. A navigation of the main frame is offered to
// scripts first (BeforeNavigate2), which may cancel it.
bool WebBrowserControl::AllowNavigation(const QUrl& url, bool mainFrame) {
  bool cancel = false;
  if (const auto problem = url.isLocalFile() ? LocalFileProblem(url.toLocalFile()) : std::nullopt) {
    if (message_) {
      message_->setText(*problem);
      message_->show();
    }
    emit NavigateError(url.toString());
    cancel = true;
  } else if (mainFrame) {
    emit BeforeNavigate2(url.toString(), cancel);
  }
  if (mainFrame) notMade_ = cancel;
  return !cancel;
}

// A browser that has shown nothing yet has nothing to go back to, reload or stop.
void WebBrowserControl::GoBack() {
  if (view_) view_->back();
}
void WebBrowserControl::GoForward() {
  if (view_) view_->forward();
}
void WebBrowserControl::Refresh() {
  if (view_) view_->reload();
}
void WebBrowserControl::Stop() {
  if (view_) view_->stop();
}

QString WebBrowserControl::LocationURL() const { return view_ ? view_->url().toString() : QString(); }
QString WebBrowserControl::LocationName() const { return view_ ? view_->title() : QString(); }

}  // namespace catalogo
