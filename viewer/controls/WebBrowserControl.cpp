#include "viewer/controls/WebBrowserControl.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QWebEnginePage>

namespace catalogo {
namespace {

// Asks the control before each navigation that the page itself starts, so that a script can
// cancel it.
class BrowserPage final : public QWebEnginePage {
 public:
  BrowserPage(WebBrowserControl& control, QObject* parent) : QWebEnginePage(parent), control_(control) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (!isMainFrame) return true;
    bool cancel = false;
    emit control_.BeforeNavigate2(url.toString(), cancel);
    return !cancel;
  }

 private:
  WebBrowserControl& control_;
};

}  // namespace

WebBrowserControl::WebBrowserControl() : window_(new QWidget) {
  auto* layout = new QVBoxLayout(window_);
  layout->setContentsMargins(0, 0, 0, 0);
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
  window_->layout()->addWidget(view_);
  connect(view_, &QWebEngineView::loadStarted, this, [this] {
    busy_ = true;
    emit DownloadBegin();
  });
  connect(view_, &QWebEngineView::loadProgress, this, [this](int p) { emit ProgressChange(p, 100); });
  connect(view_, &QWebEngineView::titleChanged, this, [this](const QString& t) { emit TitleChange(t); });
  connect(view_, &QWebEngineView::loadFinished, this, [this](bool ok) {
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
