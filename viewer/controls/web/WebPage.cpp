// The web engine module: the view of a browser control's page on the toolkit's web engine.
#include <QBuffer>
#include <QMimeDatabase>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "viewer/controls/reader/ReaderDevice.h"
#include "viewer/controls/web/ContentType.h"
#include "viewer/controls/web/LoadEndings.h"
#include "viewer/controls/web/PageView.h"
#include "viewer/formats/FileAccess.h"

namespace catalogo {
namespace {

// Hands every navigation of the page, in any of its frames, to the control, saying whether the
// page made it (a link, a form, a script, a redirect) or the control did (a load, a reload, a
// step back or forward).
class BrowserPage final : public QWebEnginePage {
 public:
  BrowserPage(std::function<bool(const QUrl&, bool, NavigationKind)> allow, QObject* parent)
      : QWebEnginePage(parent), allow_(std::move(allow)) {}

  // Makes again the step in the history to `url` that was last refused (see PageView::Revisit).
  bool Revisit(const QUrl& url) {
    const std::optional<RefusedStep> step = std::exchange(refused_, std::nullopt);
    if (!step || step->url != url) return false;
    QWebEngineHistory& entries = *history();
    if (step->reload) {
      const int current = entries.currentItemIndex();
      if (current < 0 || entries.itemAt(current).url() != url) return false;
      triggerAction(Reload);
      return true;
    }
    // The entry the step went to, unless the history changed since. (The shown entry is not
    // known for sure here: the engine may still count the refused step as the current one.)
    int nearest = -1;
    for (int i = 0; i < entries.count(); ++i) {
      if (entries.itemAt(i).url() != url) continue;
      if (nearest < 0 || std::abs(i - step->index) < std::abs(nearest - step->index)) nearest = i;
    }
    if (nearest < 0) return false;
    entries.goToItem(entries.itemAt(nearest));
    return true;
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    const NavigationKind kind = type == NavigationTypeTyped                                         ? NavigationKind::Load
                                : type == NavigationTypeReload || type == NavigationTypeBackForward ? NavigationKind::Revisit
                                                                                                    : NavigationKind::ByThePage;
    const bool allowed = !allow_ || allow_(url, isMainFrame, kind);
    if (!allowed && isMainFrame && kind == NavigationKind::Revisit) {
      refused_ = RefusedStep{url, type == NavigationTypeReload, history()->currentItemIndex()};
    }
    return allowed;
  }

 private:
  // A step in the page's history that the control refused: its address, whether it was a reload,
  // and the history's index as the engine tells it while the step is asked for (the entry the
  // step goes to).
  struct RefusedStep {
    QUrl url;
    bool reload = false;
    int index = -1;
  };

  std::function<bool(const QUrl&, bool, NavigationKind)> allow_;
  std::optional<RefusedStep> refused_;
};

// Every request of the profile's pages that the engine shows here is refused when the rule says
// no; the load then fails in the page. Not every request is shown (a shared worker's are not):
// what keeps files out of reach is that the engine has no access to them of its own.
class PageRequestGuard final : public QWebEngineUrlRequestInterceptor {
 public:
  PageRequestGuard(PageAddressRule rule, QObject* parent) : QWebEngineUrlRequestInterceptor(parent), rule_(rule) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    if (!rule_(info.requestUrl())) info.block(true);
  }

 private:
  PageAddressRule rule_;
};

// This engine's fetch() takes no address of a scheme of the viewer's own, which XHR does: in the
// catalogue's pages and their frames, fetch() of such an address is made with XHR and answered
// as fetch() answers (workers have no such help): aborted by its signal before or during the
// request with an AbortError, a missing file with status 404, HEAD without a body, the body of
// other methods sent, the body aborted by the signal until it is read, and the answer's address
// and type those of a file of the page's own origin.
// Its requests say so to the door (kFetchHeader), which then answers a missing file with an
// empty reply of type kNotFoundType instead of failing it.
constexpr char kFetchHeader[] = "Catalogo-Fetch";
constexpr char kNotFoundType[] = "application/x-catalogo-not-found";
constexpr char kFetchOfPageFiles[] = R"(
(function () {
  var fetchOf = window.fetch;
  if (typeof fetchOf != 'function') return;
  function aborted() { return new DOMException('The user aborted a request.', 'AbortError'); }
  function answer(response, url, signal) {
    var clone = response.clone, read = {};
    ['arrayBuffer', 'blob', 'formData', 'json', 'text'].forEach(function (name) {
      var own = response[name];
      read[name] = {value: function () {
        if (signal.aborted) return Promise.reject(aborted());
        return own.call(response).catch(function (e) { throw signal.aborted ? aborted() : e; });
      }};
    });
    return Object.defineProperties(response, Object.assign(read, {
      url: {value: url}, type: {value: 'basic'}, redirected: {value: false},
      clone: {value: function () { return answer(clone.call(response), url, signal); }}
    }));
  }
  // The body as a stream that the signal aborts until it has been read, as fetch()'s body.
  function bodyOf(blob, signal) {
    return new ReadableStream({
      start: function (c) {
        signal.addEventListener('abort', function () { try { c.error(aborted()); } catch (e) {} });
      },
      pull: function (c) {
        return blob.arrayBuffer().then(function (bytes) {
          if (signal.aborted) return;
          if (bytes.byteLength > 0) c.enqueue(new Uint8Array(bytes));
          c.close();
        });
      }
    });
  }
  function headersOf(x) {
    var headers = new Headers();
    x.getAllResponseHeaders().split(/\r?\n/).forEach(function (line) {
      var at = line.indexOf(':');
      if (at > 0) headers.append(line.slice(0, at).trim(), line.slice(at + 1).trim());
    });
    return headers;
  }
  window.fetch = function (input, init) {
    var request;
    try { request = new Request(input, init); } catch (e) { return fetchOf.apply(this, arguments); }
    if (request.url.lastIndexOf('catalogo:', 0) != 0) return fetchOf.apply(this, arguments);
    var url = request.url.split('#')[0], signal = request.signal, method = request.method;
    return new Promise(function (resolve, reject) {
      if (signal.aborted) return reject(aborted());
      var x = new XMLHttpRequest();
      function stop() { x.abort(); reject(aborted()); }
      signal.addEventListener('abort', stop);
      function settled() { signal.removeEventListener('abort', stop); }
      x.open(method, request.url);
      x.responseType = 'blob';
      request.headers.forEach(function (value, name) { try { x.setRequestHeader(name, value); } catch (e) {} });
      x.setRequestHeader('@FETCH@', '1');
      x.onload = function () {
        settled();
        if (x.getResponseHeader('Content-Type') == '@NOTFOUND@') {
          return resolve(answer(new Response(null, {status: 404, statusText: 'Not Found'}), url, signal));
        }
        resolve(answer(new Response(method == 'HEAD' ? null : bodyOf(x.response, signal),
                                    {status: x.status || 200, statusText: x.statusText, headers: headersOf(x)}), url, signal));
      };
      x.onerror = function () { settled(); reject(new TypeError('Failed to fetch')); };
      if (method == 'GET' || method == 'HEAD') return x.send();
      request.arrayBuffer().then(function (body) { if (!signal.aborted) x.send(body); },
                                 function () { settled(); reject(new TypeError('Failed to fetch')); });
    });
  };
})();
)";

// Whether the request was made by the catalogue pages' fetch().
bool MadeByFetch(const QWebEngineUrlRequestJob& job) {
  const auto headers = job.requestHeaders();
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    if (it.key().compare(kFetchHeader, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// What the reader found for one request: the open file, its size and its first bytes, and its
// type (from its name and, where that says nothing, its first bytes), or why it cannot be served.
struct ServedFile {
  PageFileOpening opening;
  qint64 size = 0;
  QByteArray firstBytes;
  QByteArray type;
};

// The reader reads this much of a file before the page's request is answered: the whole of most
// pages, scripts and pictures.
constexpr qint64 kFirstRead = 1 << 20;

// Opens the file and reads its first bytes: system calls only, made while the reader waits on
// the medium.
ServedFile OpenToServe(const std::function<PageFileOpening()>& open) {
  ServedFile served;
  served.opening = open();
  const int fd = served.opening.fd;
  if (fd < 0) return served;
  const std::optional<std::uint64_t> size = FileSize(fd);
  if (!size) {
    close(fd);
    served.opening = {-1, PageFileOpening::Missing};
    return served;
  }
  served.size = static_cast<qint64>(*size);
  served.firstBytes.resize(static_cast<qsizetype>(std::min(kFirstRead, served.size)));
  const ReadResult read = ReadAt(fd, 0, served.firstBytes.data(), static_cast<std::size_t>(served.firstBytes.size()));
  served.firstBytes.truncate(static_cast<qsizetype>(read.got));
  if (served.firstBytes.size() < std::min(kFirstRead, served.size)) served.size = served.firstBytes.size();  // the file ended early (or failed)
  return served;
}

// The file's type, from its name and first bytes.
QByteArray TypeToServe(const QString& name, const ServedFile& served) {
  return ServedContentType(QMimeDatabase().mimeTypeForFileNameAndData(name, served.firstBytes).name().toUtf8(), served.firstBytes,
                           served.firstBytes.size() == served.size);
}

// The catalogue's files, each opened by the viewer's door and read from that descriptor on the
// viewer's reader, for the viewer itself and the catalogue's pages (a page from the web gets
// none, as it got no local file before). A request is answered once the reader has the file;
// the window's thread never waits on the medium. A missing file asked for by the pages' fetch()
// is answered with an empty reply of type kNotFoundType.
class PageFileServer final : public QWebEngineUrlSchemeHandler {
 public:
  PageFileServer(PageFileOpener open, const ReaderCalls& reader, QObject* parent)
      : QWebEngineUrlSchemeHandler(parent), open_(open), reader_(&reader) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QUrl initiator = job->initiator();
    if (initiator.isValid() && !initiator.isEmpty() && initiator.scheme() != QLatin1String(kPageFileScheme)) {
      job->fail(QWebEngineUrlRequestJob::RequestDenied);
      return;
    }
    const QUrl url = job->requestUrl();
    const bool byFetch = MadeByFetch(*job);
    // A request that the page drops before the reader comes to it opens nothing.
    auto dropped = std::make_shared<std::atomic<bool>>(false);
    connect(job, &QObject::destroyed, [dropped] { *dropped = true; });
    ReadFor about{AddressPathBytes(url), url.fileName().toStdString(), kPagesWaiter, dropped};
    reader_->run(about, [open = open_(url), name = url.fileName(), guard = QPointer<QObject>(job), reader = reader_, about,
                         byFetch] {
      auto served = std::make_shared<ServedFile>();
      reader->onMedium([&] { *served = OpenToServe(open); });
      if (served->opening.fd >= 0) served->type = TypeToServe(name, *served);
      OnWindowThread([guard, served, reader, about, byFetch] {
        if (auto* job = qobject_cast<QWebEngineUrlRequestJob*>(guard.data())) Answer(*job, std::move(*served), *reader, about, byFetch);
        else CloseOnReader(served->opening.fd, *reader, about);  // the page went first
      });
    });
  }

 private:
  static void Answer(QWebEngineUrlRequestJob& job, ServedFile served, const ReaderCalls& reader, const ReadFor& about,
                     bool byFetch) {
    if (served.opening.fd < 0 && served.opening.problem == PageFileOpening::Missing && byFetch) {
      job.reply(kNotFoundType, new QBuffer(&job));
      return;
    }
    if (served.opening.fd < 0) {
      job.fail(served.opening.problem == PageFileOpening::Missing ? QWebEngineUrlRequestJob::UrlNotFound
                                                                  : QWebEngineUrlRequestJob::RequestDenied);
      return;
    }
    job.reply(served.type, new ReaderDevice(served.opening.fd, served.size, std::move(served.firstBytes), reader, about, &job));
  }

  PageFileOpener open_;
  const ReaderCalls* reader_;
};

// The page file scheme, known to the engine before it starts: an address with a host, so that
// relative links resolve and the catalogue's pages share one origin (their scripts, frames,
// XHR and workers reach each other). Neither local nor allowed local access: its pages reach no
// "file:" address, whatever asks.
void RegisterPageFileScheme() {
  static const bool once = [] {
    QWebEngineUrlScheme scheme(kPageFileScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::ViewSourceAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
    return true;
  }();
  (void)once;
}

void GuardPageRequests(QWebEngineProfile& profile, PageAddressRule rule, PageFileOpener open, const ReaderCalls& reader) {
  if (profile.findChild<PageRequestGuard*>() != nullptr) return;
  profile.setUrlRequestInterceptor(new PageRequestGuard(rule, &profile));
  profile.installUrlSchemeHandler(kPageFileScheme, new PageFileServer(open, reader, &profile));
  QWebEngineScript fetchOfPageFiles;
  fetchOfPageFiles.setSourceCode(QString::fromLatin1(kFetchOfPageFiles)
                                     .replace(QLatin1String("@FETCH@"), QLatin1String(kFetchHeader))
                                     .replace(QLatin1String("@NOTFOUND@"), QLatin1String(kNotFoundType)));
  fetchOfPageFiles.setInjectionPoint(QWebEngineScript::DocumentCreation);
  fetchOfPageFiles.setWorldId(QWebEngineScript::MainWorld);
  fetchOfPageFiles.setRunsOnSubFrames(true);
  profile.scripts()->insert(fetchOfPageFiles);
  // The engine opens no local file itself, from any page.
  profile.settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  profile.settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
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
  WebPageView(QWidget& window, PageEvents events, PageAddressRule rule, PageFileOpener open, const ReaderCalls& reader)
      : view_(new QWebEngineView(&window)) {
    auto* page = new BrowserPage(std::move(events.allowNavigation), view_);
    page_ = page;
    GuardPageRequests(*page->profile(), rule, open, reader);
    view_->setPage(page);
    for (QWebEnginePage::WebAction action : kDeadMenuEntries) view_->pageAction(action)->setVisible(false);
    // Each event is passed on while this object lives.
    if (events.urlChanged) connect(view_, &QWebEngineView::urlChanged, this, std::move(events.urlChanged));
    if (events.loadProgress) connect(view_, &QWebEngineView::loadProgress, this, std::move(events.loadProgress));
    if (events.titleChanged) connect(view_, &QWebEngineView::titleChanged, this, std::move(events.titleChanged));
    // The starts and ends of loads, from the engine's word on each (an end held a while).
    endings_ = std::make_unique<LoadEndings>(LoadEndings::Calls{std::move(events.loadStarted), std::move(events.loadFinished)});
    grace_.setSingleShot(true);
    grace_.setInterval(kHeldEndGrace);
    connect(&grace_, &QTimer::timeout, this, [this] {
      StopLooking();
      endings_->GraceOver();
    });
    look_.setInterval(kHeldEndLook);
    connect(&look_, &QTimer::timeout, this, &WebPageView::LookAtHeldPage);
    connect(page, &QWebEnginePage::loadingChanged, this, [this, began = std::move(events.loadBegan)](const QWebEngineLoadingInfo& info) {
      switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
          endings_->Started();
          if (began) began(info.url());
          break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
          endings_->Ended(true, false);
          break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
          endings_->Ended(false, true);
          break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
          held_ = info.url();
          endings_->Ended(false, info.errorCode() != 0 || info.errorDomain() != QWebEngineLoadingInfo::NoErrorDomain ||
                                    info.isErrorPage());
          break;
      }
      // Only an end held just now holds after an event (any other tells the one held before):
      // it gets the whole grace.
      if (endings_->Holding()) {
        grace_.start();
        look_.start();
      } else {
        StopLooking();
      }
    });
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
  bool Revisit(const QUrl& url) override { return page_ && page_->Revisit(url); }
  bool ShowAgain(const QUrl& url) override {
    if (!view_) return false;
    QWebEngineHistory& entries = *view_->history();
    for (int i = entries.count() - 1; i >= 0; --i) {
      if (entries.itemAt(i).url() != url) continue;
      entries.goToItem(entries.itemAt(i));
      return true;
    }
    return false;
  }
  void RunJavaScript(const QString& script) override {
    if (page_) page_->runJavaScript(script);
  }
  void Stop() override {
    if (view_) view_->stop();
  }
  QUrl Url() const override { return view_ ? view_->url() : QUrl(); }
  QString Title() const override { return view_ ? view_->title() : QString(); }

 private:
  // How long the end of a load that failed without any error waits for its page, and how often
  // it looks at the page shown meanwhile.
  static constexpr std::chrono::milliseconds kHeldEndGrace{5000};
  static constexpr std::chrono::milliseconds kHeldEndLook{100};

  // Asks the page shown (in a world of its own, which the page's scripts do not see) for its
  // address and whether it is loaded whole.
  void LookAtHeldPage() {
    if (!page_) return;
    page_->runJavaScript(QStringLiteral("[location.href, document.readyState]"), QWebEngineScript::ApplicationWorld,
                         [self = QPointer<WebPageView>(this), held = held_](const QVariant& answer) {
                           if (!self || !self->endings_->Holding() || self->held_ != held) return;
                           const QVariantList said = answer.toList();
                           const bool whole = said.size() == 2 && QUrl(said[0].toString()) == held &&
                                              said[1].toString() == QLatin1String("complete");
                           self->endings_->PageShown(whole);
                           if (!self->endings_->Holding()) self->StopLooking();
                         });
  }
  void StopLooking() {
    grace_.stop();
    look_.stop();
  }

  QPointer<QWebEngineView> view_;  // owned by the window
  QPointer<BrowserPage> page_;      // owned by the view
  std::unique_ptr<LoadEndings> endings_;
  QUrl held_;  // the address of the load whose end is held
  QTimer grace_;
  QTimer look_;
};

}  // namespace
}  // namespace catalogo

extern "C" __attribute__((visibility("default"))) catalogo::PageView* catalogo_make_page_view(
    QWidget* window, catalogo::PageEvents* events, catalogo::PageAddressRule rule, catalogo::PageFileOpener open,
    const catalogo::ReaderCalls* reader) {
  // Pages are composed in software, as the rest of the main window is drawn: a page composed on
  // the graphics card needs a top-level window made for that, and the toolkit would replace the
  // viewer's main window with a new one (blank for a moment) when the first page shows. Asked
  // before the engine makes its first page (and after the engine's own start, which asks for the
  // graphics card).
  static const bool software = (QQuickWindow::setGraphicsApi(QSGRendererInterface::Software), true);
  (void)software;
  catalogo::RegisterPageFileScheme();
  return new catalogo::WebPageView(*window, std::move(*events), rule, open, *reader);
}
