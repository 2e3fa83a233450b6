#include <gtest/gtest.h>

#include <QDataStream>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QPageSize>
#include <QScrollBar>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QApplication>
#include <QMenu>
#include <QWebEngineView>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/com/qt/QObjectDispatch.h"
#include "tests/viewer/MediaBytes.h"
#include "tests/viewer/QtWaiting.h"
#include "viewer/controls/HostedControl.h"
#include "viewer/controls/PdfViewerControl.h"
#include "viewer/controls/web/WebBrowserControl.h"

// The web engine module's code is linked into these tests.
extern "C" catalogo::PageView* catalogo_make_page_view(QWidget* window, catalogo::PageEvents* events,
                                                       catalogo::PageAddressRule rule, catalogo::PageFileOpener open,
                                                       const catalogo::ReaderCalls* reader);

namespace {

using com::Variant;

std::unique_ptr<catalogo::PageView> LinkedPageView(QWidget& window, catalogo::PageEvents events) {
  return std::unique_ptr<catalogo::PageView>(catalogo_make_page_view(&window, &events, catalogo::PageMayReach, catalogo::OpenPageFile,
                                                                      &catalogo::TheReader()));
}
const bool kPagesShown = (catalogo::SetPageViewMaker(LinkedPageView), true);

Variant call(com::Dispatch& d, std::u16string_view name, std::vector<Variant> args = {}) {
  auto member = d.Bind(name, com::INVOKE_FUNC);
  if (!member) throw com::Error(com::DISP_E_UNKNOWNNAME, "unknown member");
  return d.Invoke(member->memid, com::INVOKE_FUNC, args);
}

Variant get(com::Dispatch& d, std::u16string_view name) {
  std::vector<Variant> none;
  return d.Invoke(d.Bind(name, com::INVOKE_PROPERTYGET)->memid, com::INVOKE_PROPERTYGET, none);
}

void put(com::Dispatch& d, std::u16string_view name, Variant value) {
  std::vector<Variant> one{std::move(value)};
  d.Invoke(d.Bind(name, com::INVOKE_PROPERTYPUT)->memid, com::INVOKE_PROPERTYPUT, one);
}


struct EventLog : com::EventSink {
  com::Dispatch* object = nullptr;
  std::vector<std::u16string> names;
  void Invoke(com::DISPID dispid, std::vector<Variant>&) override { names.push_back(*object->GetName(dispid)); }
  bool saw(std::u16string_view name) const { return std::find(names.begin(), names.end(), name) != names.end(); }
};

std::u16string u16(const QString& s) { return s.toStdU16String(); }

TEST(HostedControls, BrowserLoadsALocalPage) {
  QTemporaryDir dir;
  QFile page(dir.filePath("page.html"));
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.write("<html><head><title>Catalogue page</title></head><body>Hello</body></html>");
  page.close();
  catalogo::SetCatalogueFolder([&] { return dir.path().toStdString() + "/"; });

  auto browser = com::createDispatch("Shell.Explorer.2");
  EventLog log;
  log.object = browser.get();
  browser->Advise(browser->EventInterfaces().at(0).id, log);
  auto* widget = dynamic_cast<catalogo::HostedControl*>(com::objectOf(*browser))->Widget();
  widget->resize(320, 200);
  widget->show();
  call(*browser, u"Navigate2", {Variant(u16(page.fileName()))});
  ASSERT_TRUE(catalogo::test::WaitFor([&] { return log.saw(u"DocumentComplete"); }, 60000));
  EXPECT_TRUE(log.saw(u"BeforeNavigate2"));
  EXPECT_EQ(get(*browser, u"LocationName"), Variant(u"Catalogue page"));
  EXPECT_EQ(get(*browser, u"ReadyState"), Variant(4));
  EXPECT_EQ(get(*browser, u"Busy"), Variant(false));
  // Scripts see the page's file address.
  EXPECT_EQ(get(*browser, u"LocationURL"), Variant(u16(QUrl::fromLocalFile(page.fileName()).toString())));
  catalogo::SetCatalogueFolder({});
}

// A browser whose web engine cannot be started (its module could not be written or loaded)
// says so in its area and reports each navigation as failed; it tries again at the next one.
TEST(HostedControls, BrowserWithoutItsEngineSaysSo) {
  int made = 0;
  catalogo::SetPageViewMaker([&](QWidget&, catalogo::PageEvents) {
    ++made;
    return std::unique_ptr<catalogo::PageView>();
  });
  auto browser = com::createDispatch("Shell.Explorer.2");
  EventLog log;
  log.object = browser.get();
  browser->Advise(browser->EventInterfaces().at(0).id, log);
  QWidget* window = dynamic_cast<catalogo::HostedControl*>(com::objectOf(*browser))->Widget();
  window->resize(320, 200);
  window->show();
  call(*browser, u"Navigate2", {Variant(u"about:blank")});
  call(*browser, u"Navigate2", {Variant(u"about:blank")});
  EXPECT_TRUE(log.saw(u"NavigateError"));
  EXPECT_FALSE(log.saw(u"DocumentComplete"));
  EXPECT_GE(made, 2);
  auto* message = window->findChild<QLabel*>();
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->isVisibleTo(window));
  EXPECT_EQ(message->text(), "The web browser cannot be started.");
  EXPECT_EQ(get(*browser, u"LocationURL"), Variant(u""));
  catalogo::SetPageViewMaker(LinkedPageView);
}

// The browser that a catalogue creates at an empty rectangle starts no web engine; it answers
// as a fresh browser does, and starts it when it is navigated or shown at a visible size.
TEST(HostedControls, BrowserStartsItsEngineOnlyWhenFirstNeeded) {
  auto lazy = com::createDispatch("Shell.Explorer.2");
  auto shown = com::createDispatch("Shell.Explorer.2");
  auto* lazyControl = dynamic_cast<catalogo::WebBrowserControl*>(com::objectOf(*lazy));
  auto* shownControl = dynamic_cast<catalogo::WebBrowserControl*>(com::objectOf(*shown));
  QWidget parent;
  parent.resize(400, 300);
  parent.show();
  lazyControl->Widget()->setParent(&parent);
  lazyControl->Widget()->setGeometry(0, 0, 0, 0);
  lazyControl->Widget()->show();
  shownControl->Widget()->setParent(&parent);
  shownControl->Widget()->setGeometry(0, 0, 200, 100);
  shownControl->Widget()->show();
  for (const char16_t* command : {u"GoBack", u"GoForward", u"Refresh", u"Stop"}) call(*lazy, command);
  EXPECT_FALSE(lazyControl->EngineStarted());
  EXPECT_TRUE(shownControl->EngineStarted());
  for (const char16_t* property : {u"LocationURL", u"LocationName", u"Busy", u"ReadyState"}) {
    EXPECT_EQ(get(*lazy, property), get(*shown, property)) << QString::fromStdU16String(property).toStdString();
  }

  lazyControl->Widget()->setGeometry(0, 0, 200, 100);  // placed, as the catalogue's scripts do
  EXPECT_TRUE(lazyControl->EngineStarted());
  auto fresh = com::createDispatch("Shell.Explorer.2");
  auto* freshControl = dynamic_cast<catalogo::WebBrowserControl*>(com::objectOf(*fresh));
  call(*fresh, u"Navigate2", {Variant(u"about:blank")});
  EXPECT_TRUE(freshControl->EngineStarted());
}

// The browser's right-click menu, on a page and on a link, offers only what the browser does:
// it saves, downloads and shows sources of nothing, and opens no windows of its own.
TEST(HostedControls, BrowserMenuHoldsOnlyEntriesThatWork) {
  QTemporaryDir dir;
  QFile page(dir.filePath("page.html"));
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.write("<html><body style='margin:0'><a href='page.html' style='display:block;height:100px'>Link</a>"
             "<p style='height:300px'>Text</p></body></html>");
  page.close();
  catalogo::SetCatalogueFolder([&] { return dir.path().toStdString() + "/"; });
  auto browser = com::createDispatch("Shell.Explorer.2");
  auto* control = dynamic_cast<catalogo::WebBrowserControl*>(com::objectOf(*browser));
  QWidget* window = control->Widget();
  window->resize(320, 400);
  window->show();
  call(*browser, u"Navigate2", {Variant(u16(page.fileName()))});
  ASSERT_TRUE(catalogo::test::WaitFor([&] { return get(*browser, u"ReadyState") == Variant(4); }, 60000));
  auto* view = window->findChild<QWebEngineView*>();
  ASSERT_NE(view, nullptr);
  const QWebEnginePage::WebAction dead[] = {
      QWebEnginePage::SavePage,           QWebEnginePage::ViewSource,          QWebEnginePage::OpenLinkInNewWindow,
      QWebEnginePage::OpenLinkInNewTab,   QWebEnginePage::OpenLinkInNewBackgroundTab, QWebEnginePage::DownloadLinkToDisk,
      QWebEnginePage::DownloadImageToDisk, QWebEnginePage::DownloadMediaToDisk, QWebEnginePage::InspectElement,
  };
  for (const QPoint at : {QPoint(100, 50), QPoint(100, 250)}) {  // on the link, on the text
    SCOPED_TRACE(at.y());
    QWidget* surface = view->focusProxy() != nullptr ? view->focusProxy() : view;
    QTest::mouseClick(surface, Qt::RightButton, {}, at);
    QMenu* menu = nullptr;
    ASSERT_TRUE(catalogo::test::WaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 10000));
    QStringList offered;
    for (QAction* action : menu->actions()) {
      if (!action->isVisible() || action->isSeparator()) continue;
      offered << action->text();
      for (QWebEnginePage::WebAction d : dead) EXPECT_NE(action, view->pageAction(d)) << action->text().toStdString();
    }
    EXPECT_FALSE(offered.isEmpty());
    menu->close();
  }
  catalogo::SetCatalogueFolder({});
}

// One second of 16-bit mono silence at 8000 samples a second.
void writeWav(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  QDataStream s(&f);
  s.setByteOrder(QDataStream::LittleEndian);
  const quint32 rate = 8000, bytes = rate * 2;
  s.writeRawData("RIFF", 4);
  s << quint32(36 + bytes);
  s.writeRawData("WAVEfmt ", 8);
  s << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
  s.writeRawData("data", 4);
  s << bytes;
  for (quint32 i = 0; i < bytes / 2; ++i) s << qint16(0);
}

TEST(HostedControls, MediaPlayerOpensAWavAndReadsItsDuration) {
  QTemporaryDir dir;
  const QString wav = dir.filePath("tone.wav");
  writeWav(wav);
  auto player = com::createDispatch("MediaPlayer.MediaPlayer.1");
  put(*player, u"AutoStart", Variant(false));
  put(*player, u"ShowControls", Variant(false));
  EXPECT_EQ(get(*player, u"ShowControls"), Variant(false));
  call(*player, u"Open", {Variant(u16(wav))});
  EXPECT_EQ(get(*player, u"FileName"), Variant(u16(wav)));
  ASSERT_TRUE(catalogo::test::WaitFor([&] { return get(*player, u"Duration").toDouble() > 0; }, 20000));
  EXPECT_NEAR(get(*player, u"Duration").toDouble(), 1.0, 0.05);
  EXPECT_EQ(get(*player, u"PlayState"), Variant(0));
  EXPECT_FALSE(get(*player, u"productVersion").toString().empty());
  put(*player, u"Volume", Variant(0));
  EXPECT_EQ(get(*player, u"Volume"), Variant(0));
}

// One player through files it can play and files it cannot: the common formats play (no sound
// device is needed); a missing, damaged or unreadable file leaves the player closed with its
// error told, without ever reporting that it plays, and the next good file plays again.
TEST(HostedControls, MediaPlayerPlaysTheCommonFormatsAndReportsWhatItCannot) {
  QTemporaryDir dir;
  for (const char* name : {"clip.wmv", "clip.mp4", "clip.ogv"})
    ASSERT_TRUE(QFile::copy(QString(MEDIA_FOLDER) + "/" + name, dir.filePath(name)));
  writeWav(dir.filePath("tone.wav"));
  QFile broken(dir.filePath("broken.mp4"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("this is no video at all");
  broken.close();
  ASSERT_EQ(mkfifo(dir.filePath("pipe.wav").toLocal8Bit().constData(), 0600), 0);
  QFile indexless(dir.filePath("indexless.mp4"));
  ASSERT_TRUE(indexless.open(QIODevice::WriteOnly));
  indexless.write(QByteArray::fromStdString(catalogo::test::IndexlessMp4Bytes()));
  indexless.close();

  auto player = com::createDispatch("MediaPlayer.MediaPlayer.1");
  EventLog log;
  log.object = player.get();
  player->Advise(player->EventInterfaces().at(0).id, log);
  QWidget* area = dynamic_cast<catalogo::HostedControl*>(com::objectOf(*player))->Widget();
  area->resize(320, 240);
  area->show();
  put(*player, u"ShowControls", Variant(false));
  const struct {
    const char* file;
    int errorCode;  // 0: it plays
  } rows[] = {{"clip.wmv", 0}, {"missing.mp4", 1}, {"clip.mp4", 0}, {"broken.mp4", 2},
              {"clip.ogv", 0}, {"pipe.wav", 1},    {"tone.wav", 0}, {"indexless.mp4", 2}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    log.names.clear();
    call(*player, u"Open", {Variant(u16(dir.filePath(row.file)))});
    auto* message = area->findChild<QLabel*>();
    ASSERT_NE(message, nullptr);
    if (row.errorCode == 0) {
      EXPECT_TRUE(catalogo::test::WaitFor([&] {
        return get(*player, u"PlayState") == Variant(2) && get(*player, u"Duration").toDouble() > 0;
      }, 20000));
      EXPECT_EQ(get(*player, u"HasError"), Variant(false)) << QString::fromStdU16String(get(*player, u"ErrorDescription").toString()).toStdString();
      EXPECT_FALSE(message->isVisibleTo(area));
    } else {
      bool playing = false;
      ASSERT_TRUE(catalogo::test::WaitFor([&] {
        playing = playing || get(*player, u"PlayState") == Variant(2);
        return get(*player, u"HasError") == Variant(true);
      }, 20000));
      EXPECT_FALSE(playing);
      EXPECT_EQ(get(*player, u"ErrorCode"), Variant(row.errorCode));
      EXPECT_EQ(get(*player, u"PlayState"), Variant(6));
      EXPECT_FALSE(get(*player, u"ErrorDescription").toString().empty());
      EXPECT_TRUE(log.saw(u"Error"));
      EXPECT_TRUE(message->isVisibleTo(area));
    }
  }
}

// The window of a control may go before the control (with the window it was placed in): a
// playing video then goes on without it, and the control still goes cleanly.
TEST(HostedControls, MediaPlayerOutlivesItsWindow) {
  QTemporaryDir dir;
  ASSERT_TRUE(QFile::copy(QString(MEDIA_FOLDER) + "/clip.ogv", dir.filePath("clip.ogv")));
  auto player = com::createDispatch("MediaPlayer.MediaPlayer.1");
  auto* parent = new QWidget;
  dynamic_cast<catalogo::HostedControl*>(com::objectOf(*player))->Widget()->setParent(parent);
  parent->show();
  call(*player, u"Open", {Variant(u16(dir.filePath("clip.ogv")))});
  ASSERT_TRUE(catalogo::test::WaitFor([&] { return get(*player, u"PlayState") == Variant(2); }, 20000));
  delete parent;
  QTest::qWait(300);
  put(*player, u"ShowControls", Variant(false));
  call(*player, u"Stop");
  player.reset();
}

TEST(HostedControls, PdfViewerLoadsAFileAndCountsItsPages) {
  QTemporaryDir dir;
  const QString pdf = dir.filePath("doc.pdf");
  {
    QPdfWriter writer(pdf);
    QPainter painter(&writer);
    for (int page = 1; page <= 3; ++page) {
      if (page > 1) writer.newPage();
      painter.drawText(100, 100, QStringLiteral("Page %1").arg(page));
    }
  }
  auto viewer = com::createDispatch("PDF.PdfCtrl.5");
  EXPECT_EQ(call(*viewer, u"loadfile", {Variant(u16(pdf))}), Variant(true));
  // Read on the reader: shown once its bytes came.
  ASSERT_TRUE(catalogo::test::WaitFor([&] { return get(*viewer, u"pageCount") == Variant(3); }, 10000));
  call(*viewer, u"gotoLastPage");
  EXPECT_EQ(get(*viewer, u"currentPage"), Variant(3));
  call(*viewer, u"setCurrentPage", {Variant(99)});  // kept within the document
  EXPECT_EQ(get(*viewer, u"currentPage"), Variant(3));
  call(*viewer, u"gotoPreviousPage");
  EXPECT_EQ(get(*viewer, u"currentPage"), Variant(2));
  EXPECT_EQ(call(*viewer, u"loadfile", {Variant(u"http://example.invalid/x.pdf")}), Variant(false));
}

// One viewer through documents it cannot open: each is told in the viewer's area and the
// document shown before stays; a document with a password asks for it until it is right or the
// customer gives up.
TEST(HostedControls, PdfViewerTellsWhyADocumentCannotBeOpenedAndKeepsTheOneShown) {
  QTemporaryDir dir;
  {
    QPdfWriter writer(dir.filePath("doc.pdf"));
    QPainter painter(&writer);
    painter.drawText(100, 100, "One");
    writer.newPage();
    painter.drawText(100, 100, "Two");
  }
  ASSERT_TRUE(QFile::copy(QString(MEDIA_FOLDER) + "/locked.pdf", dir.filePath("locked.pdf")));  // password "clave"
  ASSERT_TRUE(QFile::copy(QString(MEDIA_FOLDER) + "/locked.pdf", dir.filePath("locked-again.pdf")));
  QFile broken(dir.filePath("broken.pdf"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("%PDF-1.4\nno document follows");
  broken.close();
  QFile(dir.filePath("empty.pdf")).open(QIODevice::WriteOnly);
  ASSERT_EQ(mkfifo(dir.filePath("pipe.pdf").toLocal8Bit().constData(), 0600), 0);
  // The catalogue is a folder inside; a link among its files leads out of it.
  QDir(dir.path()).mkdir("catalogue");
  ASSERT_TRUE(QFile::link("../doc.pdf", dir.filePath("catalogue/out.pdf")));
  ASSERT_TRUE(QFile::copy(dir.filePath("doc.pdf"), dir.filePath("catalogue/in.pdf")));
  catalogo::SetCatalogueFolder([&] { return dir.filePath("catalogue/").toStdString(); });

  std::vector<QString> answers;
  int asked = 0;
  catalogo::PdfViewerControl::SetPasswordPrompt([&](QWidget*, const QString&, bool) -> std::optional<QString> {
    ++asked;
    if (answers.empty()) return std::nullopt;
    const QString answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  });
  auto viewer = com::createDispatch("PDF.PdfCtrl.5");
  QWidget* area = dynamic_cast<catalogo::HostedControl*>(com::objectOf(*viewer))->Widget();
  area->resize(300, 400);
  auto* message = area->findChild<QLabel*>();
  ASSERT_NE(message, nullptr);
  const struct {
    QString file;
    std::vector<QString> passwords;  // the customer's answers, in turn
    bool loads;
    int pages;  // shown afterwards
    int asked;
  } rows[] = {
      {"doc.pdf", {}, true, 2, 0},
      {"broken.pdf", {}, false, 2, 0},
      {"empty.pdf", {}, false, 2, 0},
      {"missing.pdf", {}, false, 2, 0},
      {"pipe.pdf", {}, false, 2, 0},
      {"http://example.invalid/x.pdf", {}, false, 2, 0},
      {"locked.pdf", {}, false, 2, 1},
      {"locked.pdf", {"mal", "clave"}, true, 1, 2},
      {"locked-again.pdf", {"mal"}, false, 1, 2},
      {"catalogue/out.pdf", {}, false, 1, 0},
      {"catalogue/in.pdf", {}, true, 2, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file.toStdString());
    answers = row.passwords;
    asked = 0;
    const bool local = !row.file.startsWith("http");
    const QString name = local ? dir.filePath(row.file) : row.file;
    message->hide();
    // A local file is read on the reader: loadfile returns at once, and the document is shown,
    // or the reason told, once its bytes came.
    EXPECT_EQ(call(*viewer, u"loadfile", {Variant(u16(name))}), Variant(local));
    EXPECT_TRUE(catalogo::test::WaitFor(
        [&] { return message->isVisibleTo(area) || get(*viewer, u"src") == Variant(u16(name)); }, 10000));
    EXPECT_EQ(get(*viewer, u"pageCount"), Variant(row.pages));
    EXPECT_EQ(asked, row.asked);
    EXPECT_EQ(message->isVisibleTo(area), !row.loads);
    if (!row.loads) {
      EXPECT_FALSE(message->text().isEmpty());
    }
  }
  catalogo::PdfViewerControl::SetPasswordPrompt({});
  catalogo::SetCatalogueFolder({});
}

// The password prompt runs a loop of its own, in which a script may release the PDF viewer (a
// timer, then the collector): the answer is dropped and nothing of the released control is used.
TEST(HostedControls, PdfViewerReleasedWhileItsPasswordIsAskedUsesNothingOfItAfterwards) {
  QTemporaryDir dir;
  ASSERT_TRUE(QFile::copy(QString(MEDIA_FOLDER) + "/locked.pdf", dir.filePath("locked.pdf")));
  auto viewer = com::createDispatch("PDF.PdfCtrl.5");
  QPointer<QObject> control = dynamic_cast<QObject*>(com::objectOf(*viewer));
  int asked = 0;
  catalogo::PdfViewerControl::SetPasswordPrompt([&](QWidget*, const QString&, bool) -> std::optional<QString> {
    ++asked;
    viewer.reset();
    return QStringLiteral("clave");
  });
  EXPECT_EQ(call(*viewer, u"loadfile", {Variant(u16(dir.filePath("locked.pdf")))}), Variant(true));
  EXPECT_TRUE(catalogo::test::WaitFor([&] { return asked == 1; }, 10000));
  EXPECT_TRUE(control.isNull());
  QTest::qWait(500);  // an answer used would open the document again and deliver it here
  EXPECT_EQ(asked, 1);
  catalogo::PdfViewerControl::SetPasswordPrompt({});
}

// Counts how often a widget is shown or hidden.
struct VisibilityChanges : QObject {
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) ++count;
    return false;
  }
};

// A page that just fits the viewer's width must not make its scroll bar come and go without
// end (each turn would take the next one with it, and the viewer would stop answering).
TEST(HostedControls, PdfViewerSettlesOnAPageThatJustFits) {
  QTemporaryDir dir;
  {
    QPdfWriter writer(dir.filePath("square.pdf"));
    writer.setPageSize(QPageSize(QSizeF(200, 200), QPageSize::Point));
    QPainter painter(&writer);
    painter.drawText(10, 10, "Square");
  }
  auto viewer = com::createDispatch("PDF.PdfCtrl.5");
  auto* view = dynamic_cast<QAbstractScrollArea*>(dynamic_cast<catalogo::HostedControl*>(com::objectOf(*viewer))->Widget());
  ASSERT_NE(view, nullptr);
  view->resize(300, 300);
  view->show();
  ASSERT_EQ(call(*viewer, u"loadfile", {Variant(u16(dir.filePath("square.pdf")))}), Variant(true));
  QTest::qWait(100);
  VisibilityChanges changes;
  view->verticalScrollBar()->installEventFilter(&changes);
  QTest::qWait(300);
  EXPECT_EQ(changes.count, 0);
}

// What the browser's pages may reach: files inside the catalogue folder, however the address
// names them; addresses that name no local file. A refusal names the address.
TEST(HostedControls, PagesReachOnlyFilesInsideTheCatalogueFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath("catalogue/files"));
  ASSERT_TRUE(QDir(dir.path()).mkpath("outside"));
  for (const char* name : {"catalogue/files/page.htm", "outside/page.htm"}) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(QFile::link("../../outside/page.htm", dir.filePath("catalogue/files/out.htm")));
  // "%FF" names the byte 0xFF: a link out of the folder, beside a decoy named by the text that
  // "%FF" decodes to.
  ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromUtf8("catalogue/files/\uFFFD")));
  QFile(dir.filePath(QString::fromUtf8("catalogue/files/\uFFFD/page.htm"))).open(QIODevice::WriteOnly);
  ASSERT_EQ(symlink(QFile::encodeName(dir.filePath("outside")).constData(),
                    (QFile::encodeName(dir.filePath("catalogue/files/")) + "\xff").constData()), 0);
  catalogo::SetCatalogueFolder([&] { return dir.filePath("catalogue/").toStdString(); });
  const QString in = QUrl::fromLocalFile(dir.filePath("catalogue/files/")).toString();
  const QString out = QUrl::fromLocalFile(dir.filePath("outside/")).toString();
  const QString engineIn = "catalogo://catalogue" + QUrl(in).path(QUrl::FullyEncoded);
  const QString outsideText = "This file lies outside the catalogue folder: ";
  const struct {
    QString address, problem;
  } rows[] = {
      {in + "page.htm", ""},
      {in + "../files/page.htm", ""},
      {in + "pa%67e.htm", ""},
      {"file://localhost" + QUrl(in).path() + "page.htm", ""},
      {"view-source:" + in + "page.htm", ""},
      {"http://example.invalid/page.htm", ""},
      {"data:text/html,<p>Hola</p>", ""},
      {"about:blank", ""},
      {out + "page.htm", outsideText + out + "page.htm"},
      {in + "out.htm", outsideText + in + "out.htm"},
      {in + "../../outside/page.htm", outsideText + in + "../../outside/page.htm"},
      {in + "%2e%2e/%2e%2e/outside/page.htm", outsideText + in + "../../outside/page.htm"},
      {"file:///etc/passwd", outsideText + "file:///etc/passwd"},
      {"file://elsewhere/etc/passwd", outsideText + "file://elsewhere/etc/passwd"},
      {"view-source:file:///etc/passwd", outsideText + "view-source:file:///etc/passwd"},
      {"view-source:view-source:file:///etc/passwd", outsideText + "view-source:view-source:file:///etc/passwd"},
      {in, "This is not a file that can be opened: " + in},
      {in + "missing.htm", "The file was not found: " + in + "missing.htm"},
      {in + "page.htm%00/../../../../etc/passwd", "The file was not found: " + in + "page.htm%00/../../../../etc/passwd"},
      {in + "%FF/page.htm", outsideText + in + "%FF/page.htm"},
      // the engine's form of the catalogue's files, told by their file addresses
      {engineIn + "page.htm", ""},
      {engineIn + "out.htm", outsideText + in + "out.htm"},
      {engineIn + "%FF/page.htm", outsideText + in + "%FF/page.htm"},
      {engineIn + "../../outside/page.htm", outsideText + in + "../../outside/page.htm"},
      // the engine's own pages, and schemes that name no address of the web
      {"chrome://gpu", "The browser does not show this address: chrome://gpu"},
      {"chrome://sandbox", "The browser does not show this address: chrome://sandbox"},
      {"view-source:chrome://gpu", "The browser does not show this address: view-source:chrome://gpu"},
      {"about:gpu", "The browser does not show this address: about:gpu"},
      {"devtools://devtools/bundled/inspector.html", "The browser does not show this address: devtools://devtools/bundled/inspector.html"},
      {"chrome-error://chromewebdata/", "The browser does not show this address: chrome-error://chromewebdata/"},
      {"qrc:/qtwebengine/x", "The browser does not show this address: qrc:/qtwebengine/x"},
      {"filesystem:http://example.invalid/temporary/a", "The browser does not show this address: filesystem:http://example.invalid/temporary/a"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.address.toStdString());
    EXPECT_EQ(catalogo::PageAddressProblem(QUrl(row.address)).value_or("").toStdString(), row.problem.toStdString());
  }
  // Every request the engine shows: none for a file, whatever it names, nor for its own pages.
  for (const char* address : {"catalogo://catalogue/files/page.htm", "https://example.invalid/", "data:,x", "about:blank",
                              "blob:catalogo://catalogue/1234"}) {
    EXPECT_TRUE(catalogo::PageMayReach(QUrl(address))) << address;
  }
  for (const char* address : {"file:///etc/passwd", "file:///", "view-source:file:///etc/passwd", "chrome://gpu",
                              "qrc:/x", "devtools://devtools/x", "about:gpu", "filesystem:http://example.invalid/temporary/a"}) {
    EXPECT_FALSE(catalogo::PageMayReach(QUrl(address))) << address;
  }
  EXPECT_FALSE(catalogo::PageMayReach(QUrl(in + "page.htm")));
  unlink((QFile::encodeName(dir.filePath("catalogue/files/")) + "\xff").constData());  // no name as text
  catalogo::SetCatalogueFolder({});
}

TEST(HostedControls, ControlUrlTellsAddressesFromFiles) {
  EXPECT_EQ(catalogo::ControlUrl("http://example.invalid/a").toString(), "http://example.invalid/a");
  EXPECT_EQ(catalogo::ControlUrl("/tmp/a b.pdf").toLocalFile(), "/tmp/a b.pdf");
  EXPECT_EQ(catalogo::ControlUrl("C:\\x\\a.pdf").scheme(), "file");
  EXPECT_TRUE(catalogo::ControlUrl("files\\a.pdf").toLocalFile().endsWith("/files/a.pdf"));
}

}  // namespace
