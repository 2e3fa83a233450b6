#include "viewer/controls/web/WebBrowserControl.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <utility>

#include "viewer/controls/ViewerTexts.h"
#include "viewer/controls/reader/Reader.h"
#include "viewer/controls/reader/WaitingNotice.h"

namespace catalogo {
namespace {

// A text that is the engine's address of a page (the engine's title of a page without one) as
// scripts know that address; any other text (a page's own title too) as it is.
QString ScriptText(const QString& text) {
  const QString address = QLatin1String(kPageFileScheme) + QLatin1String("://") + QLatin1String(kPageFileHost) + QLatin1Char('/');
  if (!text.startsWith(address) && !text.startsWith(QLatin1String("view-source:") + address)) return text;
  const QUrl url(text, QUrl::TolerantMode);
  return url.isValid() ? ScriptAddress(url).toString() : text;
}

bool IsScriptAddress(const QUrl& url) { return url.scheme() == QLatin1String("javascript"); }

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
  // Along the bottom while the page or the control waits long for the medium.
  new WaitingNotice(*window_, {kPagesWaiter, WaiterOf(this)});
  window_->installEventFilter(this);
}

// The page's events are cut first: a page that goes while it loads reports the end of its load.
WebBrowserControl::~WebBrowserControl() {
  page_.reset();
  delete window_.data();
}

// A window shown at a visible size shows the browser's page: the engine starts then.
bool WebBrowserControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && !page_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show) &&
      window_->isVisible() && window_->width() > 0 && window_->height() > 0) {
    View();
  }
  return false;
}

PageView* WebBrowserControl::View() {
  if (page_ || !window_) return page_.get();
  PageEvents events;
  events.allowNavigation = [this](const QUrl& url, bool mainFrame, NavigationKind kind) {
    return AllowNavigation(url, mainFrame, kind);
  };
  events.urlChanged = [this](const QUrl& url) { AddressChanged(url); };
  // A navigation that was not made still reports the start and the failure of a load.
  events.loadStarted = [this] {
    if (notMade_ > 0 || showAgain_) return;
    if (message_) message_->hide();
    busy_ = true;
    emit DownloadBegin();
  };
  // A navigation that the engine itself refused (it shows its blank page of a blocked address in
  // place of the page) is told as the viewer's refusals are, and the page is shown again.
  events.loadBegan = [this](const QUrl& url) {
    if (!showAgain_ && IsEngineBlockedAddress(url) && Refused(url)) showAgain_ = true;
  };
  events.loadProgress = [this](int p) { emit ProgressChange(p, 100); };
  events.titleChanged = [this](const QString& t) { emit TitleChange(ScriptText(t)); };
  events.loadFinished = [this](bool ok) {
    if (showAgain_ && page_ && IsEngineBlockedAddress(page_->Url())) {
      busy_ = false;
      ShowAgain();
      return;
    }
    showAgain_ = false;
    if (std::exchange(reshown_, false)) {  // the page that asked, as it was: nothing new to tell
      busy_ = false;
      return;
    }
    if (notMade_ > 0) {
      --notMade_;
      if (!ok) return;
    }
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
  };
  page_ = MakePageView(*window_, std::move(events));
  if (!page_) {  // asked again by the next navigation
    if (message_) {
      message_->setText(ViewerText("The web browser cannot be started."));
      message_->show();
    }
    return nullptr;
  }
  window_->layout()->addWidget(page_->Widget());
  return page_.get();
}

void WebBrowserControl::Navigate(const QString& url, const QVariant&, const QVariant&, const QVariant&, const QVariant&) {
  Navigate2(url);
}

// The address is checked before anything else happens (on the reader when that opens a file):
// one that may not be reached leaves the page shown as it is.
void WebBrowserControl::Navigate2(const QVariant& url, const QVariant&, const QVariant&, const QVariant&, const QVariant&) {
  const QUrl address = ScriptAddress(ControlUrl(url.toString())).adjusted(QUrl::NormalizePathSegments);
  if (IsScriptAddress(address)) {  // runs in the page shown, which stays the page it was
    if (page_) page_->RunJavaScript(QUrl::fromPercentEncoding(address.path(QUrl::FullyEncoded).toUtf8()));
    return;
  }
  if (PageAddressReachesMedium(address)) {
    CheckThenLoad(address);
    return;
  }
  ++navigation_;
  if (Refused(address)) return;
  showAgain_ = false;
  if (PageView* page = View()) {
    page->Load(EngineAddress(address));
  } else {
    emit NavigateError(address.toString());
  }
}

// The page's address changes with each page shown and with its script's history.pushState(): one
// outside the catalogue folder is never taken, written so or through a link among the catalogue's
// files that leads out (which the door tells on the reader; a page the control checked before it
// was made is taken at once). The engine's blank page of a refused navigation and an address
// "javascript:" are no page's address.
void WebBrowserControl::AddressChanged(const QUrl& url) {
  if (IsEngineBlockedAddress(url) || IsScriptAddress(url) || !MayBeThePagesAddress(url)) return;
  const unsigned change = ++addressChange_;
  if (!PageAddressReachesMedium(url) || url.adjusted(QUrl::RemoveFragment) == made_.adjusted(QUrl::RemoveFragment)) {
    address_ = url;
    return;
  }
  ReadThenDeliver<bool>(this, ReadingOf(url, nullptr), PageAddressLeadsOut(url), [this, url, change](bool out) {
    if (change == addressChange_ && !out) address_ = url;
  });
}

// The page that asked for a navigation the engine itself refused is shown again from the page's
// history, as it was (no event of a new page); without it the step back shows the one before.
void WebBrowserControl::ShowAgain() {
  if (!address_.isEmpty()) {
    checked_ = Checked{NavigationKind::Revisit, address_};
    if (page_->ShowAgain(address_)) {
      reshown_ = true;
      return;
    }
    checked_.reset();
  }
  page_->Back();
}

// A check of the address's file, as the reader knows it.
ReadFor WebBrowserControl::ReadingOf(const QUrl& url, std::shared_ptr<const std::atomic<bool>> dropped) const {
  return ReadFor{AddressPathBytes(url), url.fileName().toStdString(), WaiterOf(this), std::move(dropped)};
}

// A later navigation drops the check of an earlier one.
void WebBrowserControl::CheckThenMake(const QUrl& url, std::function<void()> make) {
  const unsigned navigation = ++navigation_;
  if (checking_) *checking_ = true;
  checking_ = std::make_shared<std::atomic<bool>>(false);
  ReadThenDeliver<std::optional<QString>>(this, ReadingOf(url, checking_), PageAddressCheck(url),
                                          [this, url, navigation, make = std::move(make)](std::optional<QString> problem) {
                                            if (navigation != navigation_) return;
                                            if (problem) return Tell(url, *problem);
                                            make();
                                          });
}

void WebBrowserControl::CheckThenLoad(const QUrl& url) {
  CheckThenMake(url, [this, url] {
    if (PageView* page = View()) {
      checked_ = Checked{NavigationKind::Load, {}};
      showAgain_ = false;
      page->Load(EngineAddress(url));
    } else {
      emit NavigateError(url.toString());
    }
  });
}

// The step is made again as it was asked for: back, forward, to the n-th entry or a reload.
void WebBrowserControl::CheckThenRevisit(const QUrl& engineAddress) {
  CheckThenMake(ScriptAddress(engineAddress), [this, engineAddress] {
    if (!page_) return;
    checked_ = Checked{NavigationKind::Revisit, engineAddress};
    if (!page_->Revisit(engineAddress)) checked_.reset();  // the page's history changed since
  });
}

void WebBrowserControl::CheckThenTell(const QUrl& url) {
  ReadThenDeliver<std::optional<QString>>(this, ReadingOf(url, nullptr), PageAddressCheck(url), [this, url](std::optional<QString> problem) {
    if (problem) Tell(url, *problem);
  });
}

// A page reaches only files inside the catalogue folder, and none of the engine's own pages. A
// navigation elsewhere is not made: the page shown stays, the customer is told why and scripts
// get NavigateError. The engine is given the catalogue's files under the page file scheme;
// scripts see their file addresses.
bool WebBrowserControl::Refused(const QUrl& url) {
  const auto problem = PageAddressProblem(url);
  if (problem) Tell(url, *problem);
  return problem.has_value();
}

void WebBrowserControl::Tell(const QUrl& url, const QString& problem) {
  if (message_) {
    message_->setText(ShownText(problem));
    message_->show();
  }
  emit NavigateError(url.toString());
}

// A navigation of the main frame that may be made is offered to scripts first
// (BeforeNavigate2), which may cancel it. What a page may reach by itself depends on where it
// comes from: a page from the web reaches no catalogue file. A navigation of the main frame to
// a file inside the folder (a page's own, a reload or a step in the page's history) is not made
// at once: the file is checked on the reader, and the navigation made again once it passed. A
// frame's file is served or refused by the door; why it was refused is told once the reader
// knows.
bool WebBrowserControl::AllowNavigation(const QUrl& engineAddress, bool mainFrame, NavigationKind kind) {
  const QUrl url = ScriptAddress(engineAddress);
  bool cancel = false;
  const bool checked = mainFrame && checked_ && checked_->kind == kind &&
                       (kind != NavigationKind::Revisit || checked_->address == engineAddress);
  if (checked) {
    checked_.reset();
    made_ = engineAddress;
  }
  const auto fromTheWeb =
      mainFrame && kind == NavigationKind::ByThePage && page_ ? PageOriginProblem(Origin(), url) : std::nullopt;
  if (fromTheWeb) {
    Tell(url, *fromTheWeb);
    cancel = true;
  } else if (!checked && PageAddressReachesMedium(url)) {
    if (mainFrame) {
      if (kind == NavigationKind::Revisit) CheckThenRevisit(engineAddress);
      else CheckThenLoad(url);
      ++notMade_;
      return false;
    }
    CheckThenTell(url);
  } else if (!checked) {
    cancel = Refused(url);
  }
  if (!cancel && mainFrame && !reshown_) emit BeforeNavigate2(url.toString(), cancel);
  if (mainFrame) {
    if (cancel) ++notMade_;
    else if (!checked) notMade_ = 0;
  }
  return !cancel;
}

// Where the page shown comes from: its address, unless the engine took a "javascript:" address
// that ran in it for the page's.
QUrl WebBrowserControl::Origin() const { return IsScriptAddress(page_->Url()) ? address_ : page_->Url(); }

// A browser that has shown nothing yet has nothing to go back to, reload or stop.
void WebBrowserControl::GoBack() {
  if (page_) page_->Back();
}
void WebBrowserControl::GoForward() {
  if (page_) page_->Forward();
}
// A page that gave itself an address that is not told as its own is shown again from the
// address that is.
void WebBrowserControl::Refresh() {
  if (!page_) return;
  if (!address_.isEmpty() && page_->Url() != address_) {
    page_->Load(address_);
  } else {
    page_->Reload();
  }
}
void WebBrowserControl::Stop() {
  if (page_) page_->Stop();
}

QString WebBrowserControl::LocationURL() const { return page_ ? ScriptAddress(address_).toString() : QString(); }
QString WebBrowserControl::LocationName() const { return page_ ? ScriptText(page_->Title()) : QString(); }

}  // namespace catalogo
