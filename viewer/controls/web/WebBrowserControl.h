#pragma once
// "Shell.Explorer.2": a web browser. The web engine starts (and its module is loaded) only when
// the browser is first navigated or its window gets a visible size: until then the control
// answers as a fresh browser does, and a viewer whose browser stays unused never pays for the
// engine.
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "platform/com/Objeto.h"
#include "viewer/controls/HostedControl.h"
#include "viewer/controls/web/PageView.h"

namespace catalogo {

class WebBrowserControl final : public QObject, public com::Object, public HostedControl {
  Q_OBJECT
  Q_PROPERTY(QString LocationURL READ LocationURL)
  Q_PROPERTY(QString LocationName READ LocationName)
  Q_PROPERTY(bool Busy READ Busy)
  Q_PROPERTY(int ReadyState READ ReadyState)

 public:
  WebBrowserControl();
  ~WebBrowserControl() override;
  QWidget* Widget() override { return window_; }
  // True once the web engine has started for this browser.
  bool EngineStarted() const { return page_ != nullptr; }
  // Whether the page may go to the engine's address, in its main frame or another, by the kind
  // of navigation.
  bool AllowNavigation(const QUrl& engineAddress, bool mainFrame, NavigationKind kind = NavigationKind::Load);

  Q_INVOKABLE void Navigate(const QString& url, const QVariant& flags = {}, const QVariant& targetFrameName = {},
                            const QVariant& postData = {}, const QVariant& headers = {});
  Q_INVOKABLE void Navigate2(const QVariant& url, const QVariant& flags = {}, const QVariant& targetFrameName = {},
                             const QVariant& postData = {}, const QVariant& headers = {});
  Q_INVOKABLE void GoBack();
  Q_INVOKABLE void GoForward();
  Q_INVOKABLE void Refresh();
  Q_INVOKABLE void Stop();

  QString LocationURL() const;
  QString LocationName() const;
  bool Busy() const { return busy_; }
  // 0 uninitialised, 1 loading, 4 complete.
  int ReadyState() const { return busy_ ? 1 : (loadedOnce_ ? 4 : 0); }

 signals:
  void BeforeNavigate2(const QString& url, bool& cancel);
  void NavigateComplete2(const QString& url);
  void DocumentComplete(const QString& url);
  void NavigateError(const QString& url);
  void TitleChange(const QString& text);
  void ProgressChange(int progress, int progressMax);
  void DownloadBegin();
  void DownloadComplete();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The page's view, made on first need; nothing when the web engine cannot be started.
  PageView* View();
  // Refuses a navigation to an address that pages may not reach: true when refused. Only for
  // addresses whose check does not reach the medium.
  bool Refused(const QUrl& url);
  // Tells why the address may not be reached: the page shown stays.
  void Tell(const QUrl& url, const QString& problem);
  ReadFor ReadingOf(const QUrl& url, std::shared_ptr<const std::atomic<bool>> dropped) const;
  void AddressChanged(const QUrl& url);
  void ShowAgain();
  QUrl Origin() const;
  // Checks an address on the reader, then, unless another navigation began since, makes the
  // navigation with `make` or tells why not.
  void CheckThenMake(const QUrl& url, std::function<void()> make);
  // Checks an address on the reader, then loads it (its navigation then allowed without another
  // check) or tells why not.
  void CheckThenLoad(const QUrl& url);
  // Checks the engine's address of a step in the page's history (a reload, a step back or
  // forward) on the reader, then makes that step again (allowed then without another check) or
  // tells why not.
  void CheckThenRevisit(const QUrl& engineAddress);
  // Checks a frame's address on the reader and tells why it may not be reached; the door refuses
  // its bytes in any case.
  void CheckThenTell(const QUrl& url);

  QPointer<QWidget> window_;
  std::unique_ptr<PageView> page_;
  QPointer<QLabel> message_;
  // The page's address as told to scripts (the engine's form): the view's, except one outside the
  // catalogue folder that a page's script gave itself.
  QUrl address_;
  // Navigations of the main frame refused or cancelled whose end the page has not reported yet.
  int notMade_ = 0;
  // Navigations begun by the control; a check that comes back after a later one began is dropped.
  unsigned navigation_ = 0;
  std::shared_ptr<std::atomic<bool>> checking_;  // set when the check of the last one is dropped
  // The next navigation of the main frame of this kind (a load, or a revisit of this engine's
  // address) is the one just checked on the reader: allowed without another check.
  struct Checked {
    NavigationKind kind;
    QUrl address;  // a revisit's
  };
  std::optional<Checked> checked_;
  // The engine showed its blank page of a refused navigation: the page before it is shown again
  // once it is in.
  bool showAgain_ = false;
  bool reshown_ = false;  // the page is being shown again so: its load tells nothing
  // The engine's address of the last navigation of the main frame that the control checked and
  // made (its address is taken at once), and the count of the page's address changes (a check of
  // an older one that comes back late is dropped).
  QUrl made_;
  unsigned addressChange_ = 0;
  bool busy_ = false;
  bool loadedOnce_ = false;
};

}  // namespace catalogo
