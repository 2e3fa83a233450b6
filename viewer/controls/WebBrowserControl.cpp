#include "viewer/controls/WebBrowserControl.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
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

// Every request of the profile's pages, whatever makes it (navigations, frames, pictures,
// scripts, styles, XHR, fetch, workers), is refused when the address may not be reached; the
// load then fails in the page. Each is checked when it is made, so a link placed among the
// catalogue's files after a page was shown is followed by the check of the next request.
class PageRequestGuard final : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    if (PageAddressProblem(info.requestUrl())) info.block(true);
  }
};

void GuardPageRequests(QWebEngineProfile& profile) {
  if (profile.findChild<PageRequestGuard*>() == nullptr) profile.setUrlRequestInterceptor(new PageRequestGuard(&profile));
}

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
  message_->setTextFormat(Qt::PlainText);  // it names addresses that pages wrote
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
  auto* page = new BrowserPage(*this, view_);
  GuardPageRequests(*page->profile());
  view_->setPage(page);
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

// The address is checked before anything else happens: one that may not be reached leaves the
// page shown as it is.
void WebBrowserControl::Navigate2(const QVariant& url, const QVariant&, const QVariant&, const QVariant&, const QVariant&) {
  const QUrl address = ControlUrl(url.toString()).adjusted(QUrl::NormalizePathSegments);
  if (Refused(address)) return;
  if (QWebEngineView* view = View()) view->setUrl(address);
}

// A page reaches only files inside the catalogue folder. A navigation elsewhere is not made:
// the page shown stays, the customer is told why and scripts get NavigateError.
bool WebBrowserControl::Refused(const QUrl& url) {
  const auto problem = PageAddressProblem(url);
  if (!problem) return false;
  if (message_) {
    message_->setText(*problem);
    message_->show();
  }
  emit NavigateError(url.toString());
  return true;
}

// A navigation of the main frame that may be made is offered to scripts first
// (BeforeNavigate2), which may cancel it.
bool WebBrowserControl::AllowNavigation(const QUrl& url, bool mainFrame) {
  bool cancel = Refused(url);
  if (!cancel && mainFrame) emit BeforeNavigate2(url.toString(), cancel);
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
