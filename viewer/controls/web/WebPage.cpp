// The web engine module: the view of a browser control's page on the toolkit's web engine.
#include <QPointer>
#include <QQuickWindow>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include "viewer/controls/PageView.h"

namespace catalogo {
namespace {

// Hands every navigation of the page, in any of its frames, to the control.
class BrowserPage final : public QWebEnginePage {
 public:
  BrowserPage(std::function<bool(const QUrl&, bool)> allow, QObject* parent)
      : QWebEnginePage(parent), allow_(std::move(allow)) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    return !allow_ || allow_(url, isMainFrame);
  }

 private:
  std::function<bool(const QUrl&, bool)> allow_;
};

// Every request of the profile's pages, whatever makes it (navigations, frames, pictures,
// scripts, styles, XHR, fetch, workers), is refused when the rule says no; the load then fails
// in the page. Each is checked when it is made, so a link placed among the catalogue's files
// after a page was shown is followed by the check of the next request.
class PageRequestGuard final : public QWebEngineUrlRequestInterceptor {
 public:
  PageRequestGuard(PageAddressRule rule, QObject* parent) : QWebEngineUrlRequestInterceptor(parent), rule_(rule) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    if (!rule_(info.requestUrl())) info.block(true);
  }

 private:
  PageAddressRule rule_;
};

void GuardPageRequests(QWebEngineProfile& profile, PageAddressRule rule) {
  if (profile.findChild<PageRequestGuard*>() == nullptr) profile.setUrlRequestInterceptor(new PageRequestGuard(rule, &profile));
}

// Entries of the engine's own right-click menu that would do nothing here: the browser saves
// and downloads nothing, and opens no windows of its own.
constexpr QWebEnginePage::WebAction kDeadMenuEntries[] = {
    QWebEnginePage::SavePage,           QWebEnginePage::ViewSource,          QWebEnginePage::OpenLinkInNewWindow,
    QWebEnginePage::OpenLinkInNewTab,   QWebEnginePage::OpenLinkInNewBackgroundTab, QWebEnginePage::DownloadLinkToDisk,
    QWebEnginePage::DownloadImageToDisk, QWebEnginePage::DownloadMediaToDisk, QWebEnginePage::InspectElement,
};

class WebPageView final : public QObject, public PageView {
 public:
  WebPageView(QWidget& window, PageEvents events, PageAddressRule rule) : view_(new QWebEngineView(&window)) {
    auto* page = new BrowserPage(std::move(events.allowNavigation), view_);
    GuardPageRequests(*page->profile(), rule);
    view_->setPage(page);
    for (QWebEnginePage::WebAction action : kDeadMenuEntries) view_->pageAction(action)->setVisible(false);
    // Each event is passed on while this object lives.
    if (events.loadStarted) connect(view_, &QWebEngineView::loadStarted, this, std::move(events.loadStarted));
    if (events.loadProgress) connect(view_, &QWebEngineView::loadProgress, this, std::move(events.loadProgress));
    if (events.titleChanged) connect(view_, &QWebEngineView::titleChanged, this, std::move(events.titleChanged));
    if (events.loadFinished) connect(view_, &QWebEngineView::loadFinished, this, std::move(events.loadFinished));
  }

  QWidget* Widget() override { return view_; }
  void Load(const QUrl& url) override {
    if (view_) view_->setUrl(url);
  }
  void Back() override {
    if (view_) view_->back();
  }
  void Forward() override {
    if (view_) view_->forward();
  }
  void Reload() override {
    if (view_) view_->reload();
  }
  void Stop() override {
    if (view_) view_->stop();
  }
  QUrl Url() const override { return view_ ? view_->url() : QUrl(); }
  QString Title() const override { return view_ ? view_->title() : QString(); }

 private:
  QPointer<QWebEngineView> view_;  // owned by the window
};

}  // namespace
}  // namespace catalogo

extern "C" __attribute__((visibility("default"))) catalogo::PageView* catalogo_make_page_view(
    QWidget* window, catalogo::PageEvents* events, catalogo::PageAddressRule rule) {
  // Pages are composed in software, as the rest of the main window is drawn: a page composed on
  // the graphics card needs a top-level window made for that, and the toolkit would replace the
  // viewer's main window with a new one (blank for a moment) when the first page shows. Asked
  // before the engine makes its first page (and after the engine's own start, which asks for the
  // graphics card).
  static const bool software = (QQuickWindow::setGraphicsApi(QSGRendererInterface::Software), true);
  (void)software;
  return new catalogo::WebPageView(*window, std::move(*events), rule);
}
