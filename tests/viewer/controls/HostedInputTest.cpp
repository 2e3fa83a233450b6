// Keys and clicks inside the controls that the catalogue places in the player window belong to
// those controls: the viewer's exit keys and its right-click menu answer only the player's own
// window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "platform/com/Creacion.h"
#include "platform/win/MessageLoop.h"
#include "tests/viewer/QtWaiting.h"
#include "tests/viewer/app/RecordedEnvironment.h"
#include "viewer/Movies.h"
#include "viewer/app/MainFrame.h"
#include "viewer/formats/Support.h"
#include "viewer/objects/HostAutomation.h"

namespace catalogo {
namespace {

namespace fs = std::filesystem;

// Counts the close requests that reach the main window, and keeps it open.
struct CloseCounter final : win::MessageFilter {
  int closes = 0;
  bool filterMessage(win::Handle, const win::Message& message, std::intptr_t& result) override {
    if (message.id != win::WM_CLOSE) return false;
    ++closes;
    result = 0;
    return true;
  }
};

// The widget that has the keyboard when the customer clicks into a window.
QWidget* FocusLeaf(QWidget* w) {
  while (w->focusProxy() != nullptr) w = w->focusProxy();
  if (w->focusPolicy() != Qt::NoFocus) return w;
  for (QWidget* child : w->findChildren<QWidget*>()) {
    if (child->isVisible() && (child->focusPolicy() != Qt::NoFocus || child->focusProxy() != nullptr)) return FocusLeaf(child);
  }
  return w;
}


class InputInThePlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool installed = (InstallHostAutomation(), true);
    ASSERT_TRUE(installed);
    scratch = fs::path(::testing::TempDir()) / ("hosted-input-" + std::to_string(getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch / "tmp");
    fs::create_directories(scratch / "program" / "files");
    setenv("TMP", (scratch / "tmp").c_str(), 1);
    test::WriteAll(scratch / "program" / "catalogo.swf", test::MovieBytes(800, 600));
    {
      QPdfWriter writer(QString::fromStdString((scratch / "program" / "files" / "doc.pdf").string()));
      QPainter painter(&writer);
      painter.drawText(100, 100, "Uso");
    }
    std::ofstream(scratch / "program" / "files" / "page.html") << "<html><body><p>Hola</p></body></html>";
    win::MessageLoop::instance().useBackend(std::make_unique<win::HeadlessBackend>());
    com::registerClass(kPlayerProgId, [] { return std::make_unique<test::RecordingPlayer>(); });
    recorded.resources = LoadProgramResources(CATALOGO_FILE);
    app = std::make_unique<CProjectorApp>(recorded.Make(scratch / "program"));
    ASSERT_TRUE(app->InitInstance());
    // Ctrl+Q is the hot key that also closes the viewer.
    app->settings.interaction.exitKeys = 0x11;
    app->settings.interaction.hotKey = 'Q';
    app->settings.interaction.hotKeyModifiers = 0x2;
    win::MessageLoop::instance().addFilter(app->MainFrame()->Handle(), &counter);
    win::SetMenuChooser([this](const win::Menu&, QPoint) {
      ++menus;
      return 0u;
    });
    QApplication::setActiveWindow(app->MainFrame());
  }
  void TearDown() override {
    win::SetMenuChooser({});
    app.reset();
    fs::remove_all(scratch);
  }

  // The window of a control that a script holds in a global.
  QWidget* ControlWindow(const char* global) {
    ScriptRuntime& runtime = app->MainFrame()->Runtime();
    EXPECT_EQ(runtime.EvalSource(std::string("h = ") + global + ".window.handle;"), 1);
    return win::MessageLoop::instance().widget(win::Handle(test::GlobalInteger(*runtime.engine(), "h")));
  }

  fs::path scratch;
  test::RecordedEnvironment recorded;
  std::unique_ptr<CProjectorApp> app;
  CloseCounter counter;
  int menus = 0;
};

TEST_F(InputInThePlayer, ExitKeysAndTheMenuAnswerOnlyThePlayersOwnWindow) {
  ScriptRuntime& runtime = app->MainFrame()->Runtime();
  ASSERT_EQ(runtime.EvalSource("pdf = createControl('PDF.PdfCtrl.5', 0, 0, 200, 200);"
                               "pdf.activex.loadfile(getAppDir() + 'files/doc.pdf');"
                               "media = createControl('MediaPlayer.MediaPlayer.1', 200, 0, 400, 200);"
                               "ie.window.left = 400; ie.window.top = 0; ie.window.width = 200; ie.window.height = 200;"
                               "ie.activex.Navigate2(getAppDir() + 'files/page.html');"),
            1);
  ASSERT_TRUE(test::WaitFor([&] {
    runtime.EvalSource("ready = ie.activex.ReadyState;");
    return test::GlobalInteger(*runtime.engine(), "ready") == 4;
  }, 60000));

  struct Row {
    const char* name;
    QWidget* window;
    bool players;  // the player's own window: its exit keys close, its right click shows the menu
  };
  const Row rows[] = {{"PDF viewer", ControlWindow("pdf"), false},
                      {"media player", ControlWindow("media"), false},
                      {"web browser", ControlWindow("ie"), false},
                      {"player", app->MainFrame()->Player()->Window(), true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(row.window, nullptr);
    QWidget* leaf = FocusLeaf(row.window);
    const int before = counter.closes;
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_Q)}) {
      leaf->setFocus(Qt::MouseFocusReason);
      ASSERT_EQ(QApplication::focusWidget(), leaf);
      QTest::keyClick(leaf, keys[0].key(), keys[0].keyboardModifiers());
      QTest::qWait(row.players ? 0 : 300);  // the browser hands back unhandled keys later
      win::MessageLoop::instance().pump();
    }
    EXPECT_EQ(counter.closes - before, row.players ? 2 : 0);

    const int menusBefore = menus;
    const QPoint centre = row.window->rect().center();
    QWidget* under = row.window->childAt(centre) != nullptr ? row.window->childAt(centre) : row.window;
    QTest::mouseClick(under, Qt::RightButton, {}, under->mapFrom(row.window, centre));
    QTest::qWait(row.players ? 0 : 300);
    EXPECT_EQ(menus - menusBefore, row.players ? 1 : 0);
  }
}

// A control that holds the keys gives them back to the player window when a script hides it,
// whichever way: its size set to nothing (as the catalogue's scripts do), hidden, or destroyed.
// The exit key then closes the viewer again; a control hidden without the keys takes nothing.
TEST_F(InputInThePlayer, AControlHiddenWithTheKeysGivesThemBackToThePlayer) {
  ScriptRuntime& runtime = app->MainFrame()->Runtime();
  QWidget* player = app->MainFrame()->Player()->Window();
  const struct {
    const char* name;
    const char* create;
    const char* hide;
  } rows[] = {
      {"browser sized to nothing",
       "c = ie; ie.window.left = 0; ie.window.top = 0; ie.window.width = 200; ie.window.height = 200;"
       "ie.activex.Navigate2(getAppDir() + 'files/page.html');",
       "ie.window.width = 0; ie.window.height = 0;"},
      {"PDF viewer sized to nothing", "c = createControl('PDF.PdfCtrl.5', 0, 0, 200, 200);",
       "c.window.width = 0; c.window.height = 0;"},
      {"media player hidden", "c = createControl('MediaPlayer.MediaPlayer.1', 0, 0, 200, 200);", "c.window.hide();"},
      {"PDF viewer destroyed", "c = createControl('PDF.PdfCtrl.5', 0, 0, 200, 200);", "c.destroy();"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(runtime.EvalSource(row.create), 1);
    QWidget* control = ControlWindow("c");
    ASSERT_NE(control, nullptr);
    QTest::qWait(300);
    QWidget* leaf = FocusLeaf(control);
    leaf->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), leaf);
    ASSERT_EQ(runtime.EvalSource(row.hide), 1);
    EXPECT_EQ(QApplication::focusWidget(), player);
    const int before = counter.closes;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    win::MessageLoop::instance().pump();
    EXPECT_EQ(counter.closes - before, 1);
  }
  // Hidden while the player window has the keys, a control leaves them there.
  ASSERT_EQ(runtime.EvalSource("d = createControl('PDF.PdfCtrl.5', 0, 0, 200, 200);"), 1);
  QWidget* outside = new QWidget(app->MainFrame());  // a window of the viewer outside the player
  outside->setFocusPolicy(Qt::StrongFocus);
  outside->show();
  outside->setFocus();
  ASSERT_EQ(runtime.EvalSource("d.window.width = 0;"), 1);
  EXPECT_EQ(QApplication::focusWidget(), outside);
  delete outside;
}

}  // namespace
}  // namespace catalogo
