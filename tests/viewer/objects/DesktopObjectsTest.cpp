/*
 * Drives the script objects _Tray_, _DragDrop_, _Clipboard_ and _StatusBar_ in a started viewer,
 * and checks both what scripts read back and what the Qt side records. Each fixture test calls
 * Start(), runs script text with Run(), then reads globals through Bool, Integer, Text or Global.
 * The drop tests build QMimeData with Offer. They hand it either to the player window as Qt drag
 * events or straight to CAppDropTarget::Instance().OnDrop. Handlers that a script stores are fired
 * from native calls such as tray->onMouse or FireTrayEvent, so each test can see whether the
 * script code ran.
 */
#include <QApplication>
#include <atomic>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include "script/Engine.h"
#include "script/Heap.h"
#include "tests/viewer/objects/ViewerFixture.h"
#include "viewer/objects/DropTarget.h"
#include "viewer/objects/ImageObject.h"
#include "viewer/objects/StatusBarWidget.h"

namespace catalogo::test {
namespace {

using Desktop = ViewerFixture;

// Builds a drop payload. Each path becomes a local-file URL, and URLs are set only when there is
// at least one. Text is set only when it is not a null QString, so Offer(QString(), ...) carries
// files alone and Offer("x", {}) carries text alone.
std::unique_ptr<QMimeData> Offer(const QString& text, const QStringList& files) {
  auto data = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  for (const QString& f : files) urls << QUrl::fromLocalFile(f);
  if (!urls.isEmpty()) data->setUrls(urls);
  if (!text.isNull()) data->setText(text);
  return data;
}

// Properties set before the icon exists are kept: balloonTimeout 2500.9 reads back as the integer
// 2500. add() without an icon answers false.
TEST_F(Desktop, TrayIconTipBalloonAndHandlers) {
  Start();
  Run("early = _Tray_.add(); _Tray_.tip = 'Catalogue'; _Tray_.balloonTimeout = 2500.9;"
      "t = _Tray_.balloonTimeout; tip = _Tray_.tip; name = _Tray_.toString();");
  EXPECT_FALSE(Bool("early"));  // no icon yet
  EXPECT_EQ(Integer("t"), 2500);
  EXPECT_EQ(Text("tip"), "Catalogue");
  EXPECT_EQ(Text("name"), "[object SysTray]");
  // A real 16x16 PNG is written under the fixture's scratch input folder, so _Tray_.icon names a
  // file that exists.
  const fs::path icon = scratch / "input" / "icon.png";
  QImage(16, 16, QImage::Format_RGB32).save(QString::fromStdString(icon.string()));
  Run("_Tray_.icon = '" + icon.string() + "'; added = _Tray_.add(); _Tray_.balloonTitle = 'T'; _Tray_.balloonTip = 'B';"
      "_Tray_.balloonIcon = 'warning'; shown = _Tray_.showBalloonTip();");
  EXPECT_TRUE(Bool("added"));
  EXPECT_TRUE(tray->shown);
  EXPECT_EQ(tray->tip, "Catalogue");  // the tip set before the add shows
  EXPECT_TRUE(Bool("shown"));
  // The fake tray records each balloon as its title and tip joined by '|'.
  EXPECT_EQ(tray->balloons, std::vector<QString>{"T|B"});

  // With the default menu switched off a right click goes to the handler, with this = _Tray_.
  Run("clicks = 0; _Tray_.onRClicked = function() { clicks = clicks + 1; self = this.toString(); };"
      "_Tray_.onLClicked = 5; left = _Tray_.onLClicked; _Tray_.useDefaultHandler = false;");
  // Assigning a non-function such as 5 to a handler stores nothing, so the property reads back
  // undefined.
  EXPECT_EQ(Global("left").tag, script::kTagUndefined);
  script::collectGarbage(Ctx(), nullptr, nullptr);  // the stored handler is kept alive
  tray->onMouse(win::WM_RBUTTONUP);
  tray->onMouse(win::WM_LBUTTONUP);  // no handler: nothing
  Pump();
  // Only the right click had a function to call. The left handler was given 5 and so stayed empty,
  // which leaves clicks at 1.
  EXPECT_EQ(Integer("clicks"), 1);
  EXPECT_EQ(Text("self"), "[object SysTray]");
  // remove() answers true and the native icon is no longer shown.
  Run("removed = _Tray_.remove();");
  EXPECT_TRUE(Bool("removed"));
  EXPECT_FALSE(tray->shown);
}

// Handlers belong to the runtime that stored them. After EndRuntime, neither a tray event nor a
// drop may reach them, and the next runtime starts with the handler properties unset.
TEST_F(Desktop, HandlersGoWithTheirRuntime) {
  Start();
  Run("_Tray_.useDefaultHandler = false; _Tray_.onLClicked = function() { hit = 1; };"
      "_DragDrop_.enable = true; _DragDrop_.onDropText = function(t) { hit = 2; };");
  Frame().Runtime().EndRuntime();
  app->Tray().FireTrayEvent(1);  // nothing left to call
  // OnDrop still answers true for a text offer after the runtime that set onDropText has ended.
  EXPECT_TRUE(CAppDropTarget::Instance().OnDrop(*Offer("x", {})));
  Run("l = _Tray_.onLClicked; d = _DragDrop_.onDropText;");  // a new runtime starts empty
  EXPECT_EQ(Global("l").tag, script::kTagUndefined);
  EXPECT_EQ(Global("d").tag, script::kTagUndefined);
  app->Tray().FireTrayEvent(1);
  // hit was never assigned, so neither the old tray handler nor the old drop handler ran.
  EXPECT_EQ(Global("hit").tag, script::kTagUndefined);
  // Drops are switched off before the test ends, leaving the CAppDropTarget singleton disabled for
  // other tests.
  Run("_DragDrop_.enable = false;");
}

TEST_F(Desktop, DropsReachTheirHandlersAsTextOrLocalPaths) {
  Start();
  // The window is taken only when a RecordingPlayer exists; otherwise the ASSERT below ends the
  // test.
  QWidget* window = RecordingPlayer::Last() != nullptr ? Frame().Player()->Window() : nullptr;
  ASSERT_NE(window, nullptr);
  // Setting enable twice still reads back true, and the player window then accepts drops.
  Run("_DragDrop_.enable = true; _DragDrop_.enable = true; on = _DragDrop_.enable;");
  EXPECT_TRUE(Bool("on"));
  EXPECT_TRUE(window->acceptDrops());

  // Without handlers the copy effect still shows.
  auto both = Offer("some words", {"/tmp/a.pdf"});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, both.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_EQ(enter.dropAction(), Qt::CopyAction);

  Run("texts = 0; files = 0; enters = '';"
      "_DragDrop_.onDropText = function(t) { texts = texts + 1; text = t; };"
      "_DragDrop_.onDropFiles = function(a) { files = files + 1; count = a.length; last = a[2]; };"
      "_DragDrop_.onDragEnter_Files = function() { enters = enters + 'F'; };"
      "_DragDrop_.onDragEnter_Text = function() { enters = enters + 'T'; };");
  QDragEnterEvent again(QPoint(5, 5), Qt::CopyAction, both.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &again);
  EXPECT_EQ(Text("enters"), "FT");  // files first
  // A drop of the mixed offer goes to one handler only, and text wins over files even though
  // onDropFiles is set.
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, both.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(Integer("texts"), 1);  // only the text handler
  EXPECT_EQ(Integer("files"), 0);
  EXPECT_EQ(Text("text"), "some words");

  // A files-only offer with three paths. onDropFiles gets one array of the 3 local paths in the
  // order given, so a[2] is the third path.
  auto three = Offer(QString(), {"/tmp/a.pdf", "/tmp/b c.txt", "/tmp/d.swf"});
  EXPECT_TRUE(CAppDropTarget::Instance().OnDrop(*three));
  EXPECT_EQ(Integer("files"), 1);
  EXPECT_EQ(Integer("count"), 3);
  EXPECT_EQ(Text("last"), "/tmp/d.swf");
  // Turning drops off is mirrored on the window, which stops accepting drops.
  Run("_DragDrop_.enable = false; off = _DragDrop_.enable;");
  EXPECT_FALSE(Bool("off"));
  EXPECT_FALSE(window->acceptDrops());
}

// File managers send URLs plus a plain-text copy of them. OfferOf must not count that copy as
// dropped text. It keeps only file: URLs, turned into local paths, so '%20' comes back as a space.
TEST(DropOffers, FileNamesWrittenAsTextAreNoText) {
  QMimeData managers;  // what file managers offer: the addresses, also as plain text
  managers.setUrls({QUrl::fromLocalFile("/tmp/a b.pdf"), QUrl("https://example.org/x")});
  managers.setText("file:///tmp/a%20b.pdf\r\nhttps://example.org/x\r\n");
  const DropOffer offer = OfferOf(managers);
  EXPECT_FALSE(offer.text);
  EXPECT_TRUE(offer.files);
  EXPECT_EQ(offer.paths, QStringList{"/tmp/a b.pdf"});  // only local files, as paths
  // An offer holding only a remote URL has no files, and OnDrop answers false for it.
  QMimeData remote;
  remote.setUrls({QUrl("https://example.org/x")});
  EXPECT_FALSE(OfferOf(remote).files);
  EXPECT_FALSE(CAppDropTarget::Instance().OnDrop(remote));
}

TEST_F(Desktop, ClipboardTextAndPictures) {
  Start();
  QClipboard& clipboard = *QGuiApplication::clipboard();
  clipboard.setText("before");
  // copyText with a number answers false and leaves the clipboard alone; paste() still gives
  // 'before'.
  Run("n = _Clipboard_.copyText(12); p = _Clipboard_.paste(); name = _Clipboard_.toString();");
  EXPECT_FALSE(Bool("n"));
  EXPECT_EQ(Text("p"), "before");
  EXPECT_EQ(Text("name"), "[object Clipboard]");
  Run("y = _Clipboard_.copyText('copied'); p = _Clipboard_.paste();");
  EXPECT_TRUE(Bool("y"));
  EXPECT_EQ(clipboard.text(), "copied");
  EXPECT_EQ(Text("p"), "copied");

  // A 30x20 picture in one colour (red 10, green 200, blue 30) is put on the clipboard so that
  // pasteBitmap's size and first pixel can be checked.
  QImage picture(30, 20, QImage::Format_RGB32);
  picture.fill(QColor(10, 200, 30));
  clipboard.setImage(picture);
  Run("p = _Clipboard_.paste(); img = _Clipboard_.pasteBitmap(); w = img.width; h = img.height;");
  EXPECT_EQ(Text("p"), "");  // a bitmap only: no text
  EXPECT_EQ(Integer("w"), 30);
  EXPECT_EQ(Integer("h"), 20);
  const BmpPicture* pasted = ImageOf(Global("img"));
  ASSERT_NE(pasted, nullptr);
  ASSERT_TRUE(pasted->pixels.has_value());
  EXPECT_EQ((*pasted->pixels)[0], 30);  // blue, green, red of the first pixel
  EXPECT_EQ((*pasted->pixels)[1], 200);
  EXPECT_EQ((*pasted->pixels)[2], 10);

  // copyBitmap_Movie works both with a rectangle and with no arguments. The clipboard keeps the
  // last call's image, the whole player window, so its size equals the window's.
  Run("m = _Clipboard_.copyBitmap_Movie(0, 0, 100, 50); whole = _Clipboard_.copyBitmap_Movie();");
  EXPECT_TRUE(Bool("m"));
  EXPECT_TRUE(Bool("whole"));
  EXPECT_EQ(clipboard.image().size(), Frame().Player()->Window()->size());
  clipboard.clear();
  // With the clipboard cleared, pasteBitmap gives null rather than undefined.
  Run("none = _Clipboard_.pasteBitmap();");
  EXPECT_EQ(Global("none").tag, script::kTagNull);
}

// A stop asked while init reads a long array of pane texts ends the walk: the call fails "script
// stopped" and the bar keeps its panes.
TEST_F(Desktop, AStopEndsTheStatusBarsWalkOfItsTexts) {
  Start();
  Run("big = []; for (var i = 0; i < 100000; i++) big[i] = 'p' + i;");
  const int panes = CMyStatusBar::Of(Frame()).PaneCount();
  // The stop flag is already true before the call, so init stops while walking the 100000-element
  // array.
  std::atomic<bool> stop{true};
  // The context's own stop pointer is saved here and put back after the call, so later script runs
  // in this fixture are not stopped.
  const std::atomic<bool>* before = Ctx().stopRequest;
  Ctx().stopRequest = &stop;
  script::ScriptValue arguments[] = {script::ScriptValue::fromInteger(1), Global("big")};
  // init is called directly through callMethodByName; a result of 0 is the failure, with its text
  // left in Ctx().message.
  EXPECT_EQ(script::callMethodByName(Ctx(), Global("_StatusBar_"), "init", 1, arguments), 0);
  EXPECT_STREQ(Ctx().message, "Runtime error: script stopped");
  Ctx().stopRequest = before;
  EXPECT_EQ(CMyStatusBar::Of(Frame()).PaneCount(), panes);
}

TEST_F(Desktop, StatusBarPanesProgressAndColours) {
  Start();
  // init with two names yields three panes: pane 0 with the text 'Ready' and the stretch style,
  // then one pane per name, with the ids checked below. Valid indexes are therefore 0 to 2, so
  // setPaneText(3) fails.
  Run("ok = _StatusBar_.init(['CAPS', 'Page']); w0 = _StatusBar_.setPaneWidth(0, 50); w2 = _StatusBar_.setPaneWidth(2, 70);"
      "t = _StatusBar_.setPaneText(2, 'Página 3'); far = _StatusBar_.setPaneText(3, 'x');"
      "d = _StatusBar_.disablePane(9, true); bg = _StatusBar_.backgroundColor; name = _StatusBar_.toString();");
  CMyStatusBar& bar = CMyStatusBar::Of(Frame());
  EXPECT_TRUE(Bool("ok"));
  ASSERT_EQ(bar.PaneCount(), 3);
  EXPECT_EQ(bar.Pane(0).text, "Ready");
  EXPECT_TRUE(bar.Pane(0).style & SBPS_STRETCH);
  EXPECT_EQ(bar.Pane(1).id, 0xE701u);
  EXPECT_EQ(bar.Pane(2).id, 0xB75Au);
  // setPaneWidth on pane 0 answers false, while pane 2 takes the width 70.
  EXPECT_FALSE(Bool("w0"));
  EXPECT_TRUE(Bool("w2"));
  EXPECT_EQ(bar.Pane(2).width, 70);
  EXPECT_TRUE(Bool("t"));
  EXPECT_FALSE(Bool("far"));
  EXPECT_TRUE(Bool("d"));  // out of range: true and nothing else
  EXPECT_EQ(Integer("bg"), std::int64_t(bar.backgroundColor));
  EXPECT_EQ(Text("name"), "[object StatusBar]");

  QWidget* player = Frame().Player()->Window();
  const int fullHeight = player->height();
  // show() takes kStatusBarHeight from the player window. Colours are given as 0x00BBGGRR, so
  // 0x0000FF makes a red background and 0xFF0000 a blue progress bar.
  Run("shown = _StatusBar_.show(); _StatusBar_.backgroundColor = 0x0000FF; _StatusBar_.progressBarColor = 0xFF0000;"
      "_StatusBar_.progress = 50; _StatusBar_.setPaneBorder(1, true); _StatusBar_.disablePane(1, 1);");
  EXPECT_TRUE(Bool("shown"));
  EXPECT_TRUE(bar.isVisible());
  EXPECT_EQ(player->height(), fullHeight - kStatusBarHeight);
  // setPaneBorder(1, true) clears SBPS_NOBORDERS. disablePane given 1 in place of true still sets
  // SBPS_DISABLED.
  EXPECT_FALSE(bar.Pane(1).style & SBPS_NOBORDERS);
  EXPECT_TRUE(bar.Pane(1).style & SBPS_DISABLED);
  const QImage shot = bar.grab().toImage();
  // The probes work from pane 0's rectangle. The progress fill spans ProgressFillWidth(50, width -
  // 2) pixels, starting one pixel in, so 1 + fill / 2 falls inside it and 1 + fill + 10 falls past
  // it.
  const QRect pane0 = PaneRects({bar.Pane(0), bar.Pane(1), bar.Pane(2)}, bar.width(), bar.height())[0];
  const int fill = ProgressFillWidth(50, pane0.width() - 2);
  EXPECT_EQ(QColor(shot.pixel(1 + fill / 2, 10)), QColor(0, 0, 255));     // the bar, 0x00BBGGRR
  EXPECT_EQ(QColor(shot.pixel(1 + fill + 10, 3)), QColor(255, 0, 0));     // the background
  Run("_StatusBar_.progress = 101; hidden = _StatusBar_.hide();");
  // After progress is set to 101, the fill's midpoint in row 3 shows the red background.
  EXPECT_EQ(QColor(bar.grab().toImage().pixel(1 + fill / 2, 3)), QColor(255, 0, 0));
  EXPECT_TRUE(Bool("hidden"));
  // hide() gives back the height that show() took, so the player returns to its full height.
  EXPECT_EQ(player->height(), fullHeight);
}

}  // namespace
}  // namespace catalogo::test
