#pragma once
// The page of the web browser control: the web engine's view of it, made by the web engine
// module. The viewer loads that module, and with it the web engine's libraries, only when its
// browser first shows a page: loaded at start, they would hold back the first window.
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

#include "viewer/controls/reader/Reader.h"
#include "viewer/controls/web/PageFiles.h"

namespace catalogo {

// Who asks for a navigation: the control (a load), the control again (a reload or a move in the
// page's history), or the page itself (a link, a form, a script, a redirect).
enum class NavigationKind { Load, Revisit, ByThePage };

// What a page tells its browser control.
struct PageEvents {
  // Whether the page may go to the address, in its main frame or another, by the kind of
  // navigation.
  std::function<bool(const QUrl& url, bool mainFrame, NavigationKind kind)> allowNavigation;
  // The address of the page in the main frame changed (a navigation, or the page's own script).
  std::function<void(const QUrl& url)> urlChanged;
  std::function<void()> loadStarted;
  // The main frame began to load the address.
  std::function<void(const QUrl& url)> loadBegan;
  std::function<void(int percent)> loadProgress;
  std::function<void(const QString& title)> titleChanged;
  std::function<void(bool ok)> loadFinished;
};

class PageView {
 public:
  virtual ~PageView() = default;
  // The view, a child of the window it was made in, which owns it.
  virtual QWidget* Widget() = 0;
  virtual void Load(const QUrl& url) = 0;
  virtual void Back() = 0;
  virtual void Forward() = 0;
  virtual void Reload() = 0;
  // Makes again the step in the page's history to the engine's `url` that was last refused (a
  // reload, a step back or forward, or the page's own history.go(n)): a reload again while the
  // current entry has that address, else a step to the entry with that address nearest to the
  // one the step went to (that one, unless the history changed since). False when there is no
  // such step to make any more: nothing is made.
  virtual bool Revisit(const QUrl& url) = 0;
  // Shows again the page at the engine's `url` that a refused navigation left: its entry in the
  // page's history nearest the end. False when the history has none (nothing is made).
  virtual bool ShowAgain(const QUrl& url) = 0;
  // Runs a script in the page shown (the movie's "javascript:" address).
  virtual void RunJavaScript(const QString& script) = 0;
  virtual void Stop() = 0;
  virtual QUrl Url() const = 0;
  virtual QString Title() const = 0;
};

// Whether any page may reach an address: every request of every page that the engine shows to
// the module, whatever makes it, is refused when this says no.
using PageAddressRule = bool (*)(const QUrl& url);
// The opening of the catalogue's file that an address of the page file scheme names (the only
// way the engine gets a local file): taken on the window's thread, run on the reader.
using PageFileOpener = std::function<PageFileOpening()> (*)(const QUrl& engineAddress);

// Makes the view of a page in `window`; nothing when the web engine cannot be started. The
// view's events stop when the PageView goes.
using PageViewMaker = std::function<std::unique_ptr<PageView>(QWidget& window, PageEvents events)>;
void SetPageViewMaker(PageViewMaker maker);
std::unique_ptr<PageView> MakePageView(QWidget& window, PageEvents events);

// The web engine module's entry point, by this name: the view of a page in `window`, with every
// request of its pages under `rule` and the catalogue's files served by `open`, opened and read
// on the viewer's reader (`reader`). Addresses that the view takes and gives are the engine's (the
// catalogue's files under the page file scheme).
inline constexpr const char* kMakePageViewSymbol = "catalogo_make_page_view";
using MakePageViewFunction = PageView* (*)(QWidget* window, PageEvents* events, PageAddressRule rule,
                                           PageFileOpener open, const ReaderCalls* reader);

}  // namespace catalogo
