/*
 * Runs the whole viewer application inside the test process. Each Viewer test writes a movie, a
 * settings file and a manifest into its own scratch folder, packs them, and starts a
 * CProjectorApp. The app runs over a headless message loop, with recording fakes for the player,
 * dialogs, shell, mixer and tray. The tests then fire player commands, post messages, send Qt
 * input events and pump the loop. They check the window, script globals and what the fakes
 * recorded. Start reads settingsLines, manifestLines and scripts only when it is called, so a test
 * edits them first; TearDown drops the app before clearing the loop's handlers and deleting the
 * scratch folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <fstream>

#include "platform/com/Creacion.h"
#include "script/ClassRecords.h"
#include "platform/shell/Shell.h"
#include "platform/ui/DialogosGrabados.h"
#include "platform/win/MessageLoop.h"
#include "tests/viewer/app/AppSupport.h"
#include "tools/packer/Packer.h"
#include "viewer/Movies.h"
#include "script/objects/CoreObjects.h"
#include "viewer/app/Host.h"
#include "viewer/app/MainFrame.h"
#include "viewer/app/ProjectorApp.h"
#include "viewer/formats/HostPaths.h"
#include "viewer/formats/SettingsStream.h"
#include "viewer/formats/Support.h"

namespace catalogo {
namespace {

namespace fs = std::filesystem;

// The per-user store of one test, shared by every start of the viewer in it.
struct SharedStore : settings::Store {
  explicit SharedStore(settings::MemoryStore& s) : s_(s) {}
  std::optional<std::string> readText(const std::string& a, const std::string& b) const override { return s_.readText(a, b); }
  void writeText(const std::string& a, const std::string& b, const std::string& v) override { s_.writeText(a, b, v); }
  std::optional<settings::Bytes> readBytes(const std::string& a, const std::string& b) const override {
    return s_.readBytes(a, b);
  }
  void writeBytes(const std::string& a, const std::string& b, const settings::Bytes& v) override { s_.writeBytes(a, b, v); }
  void remove(const std::string& a, const std::string& b) override { s_.remove(a, b); }
  // Held by reference, not owned. Every SharedStore that openStore makes writes into the fixture's
  // single MemoryStore, so options saved by one start are read by the next start in the same test,
  // and the store must outlive the app.
  settings::MemoryStore& s_;
};

// A host function for scripts: the movie sends "quit" while the script runs.
void SendQuit(script::EngineContext&, script::HostClass&, void*, script::ScriptValue& out, script::ArgumentList) {
  // Last() can be null when no player was made; the command is fired only if there is one. The
  // call then returns an empty value to the script.
  if (auto* player = test::RecordingPlayer::Last()) player->Fire(u"quit", u"");
  out = script::ScriptValue();
}

// Ends the session from inside a command, and tells whether the player is still there after it.
void EndSession(script::EngineContext&, script::HostClass&, void*, script::ScriptValue& out, script::ArgumentList) {
  CMainFrame* frame = GetMainFrame();
  frame->OnEndSession(true);
  // Reports 1 when the frame still holds a player right after OnEndSession, which shows that the
  // close waits for the running command.
  out = script::ScriptValue::fromInteger(frame->Player() != nullptr ? 1 : 0);
}

// Gives every engine made from now on a global function `name` that calls `F`.
template <void (*F)(script::EngineContext&, script::HostClass&, void*, script::ScriptValue&, script::ArgumentList)>
void BindHostFunction(const char* name) {
  // The setup applies to every engine created after this call, so registering twice would define
  // the function twice; the tests guard it with a static local. The name pointer is kept, so it
  // must outlive the engines; the tests pass literals.
  ScriptRuntime::AddEngineSetup([name](script::Engine& engine) {
    script::EngineContext& ctx = *engine.context;
    script::HostClass* cls = script::defineHostClass(ctx);
    cls->call = F;
    // Stores a new host object of that class in the global slot named `name`, with null user data,
    // so a script call `name()` lands in F.
    script::newHostObject(ctx, ctx.globals[script::internName(ctx, name)], cls, nullptr);
  });
}

class Viewer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and test name keep runs and tests apart; remove_all clears anything a crashed
    // earlier run left there.
    scratch = fs::path(::testing::TempDir()) / ("viewer-app-" + std::to_string(getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(scratch);
    fs::create_directories(scratch / "tmp");
    fs::create_directories(scratch / "program");
    fs::create_directories(scratch / "input");
    // Pointing TMP into the scratch folder makes the viewer create its temp folder there, which is
    // what NothingLeft checks.
    setenv("TMP", (scratch / "tmp").c_str(), 1);
    // A 640 x 480 movie in the program folder, which env.exeFolder points to; the size checks
    // below rely on these numbers.
    test::WriteAll(scratch / "program" / "catalogo.swf", test::MovieBytes(640, 480));
    auto backend = std::make_unique<win::HeadlessBackend>();
    loop().useBackend(std::move(backend));
    // The default player factory; some tests register another one for the same id before calling
    // Start.
    com::registerClass(kPlayerProgId, [] { return std::make_unique<test::RecordingPlayer>(); });
    settingsLines = {"appearance.borderStyle = 0x10001", "appearance.scaleMode = 1", "sizeAndPos.windowSize = 0",
                     "sizeAndPos.pos = 4",           "interaction.rBtnClk = 1", "interaction.exitKeys = 0x1",
                     "behaviour.flags = 0x2"};
    // Order matters: WithoutAMovieList erases index 4, which is "movie 1 catalogo.swf".
    manifestLines = {"identity ZARPEL/catalogo-test", "settings settings.ini", "stamp auto", "movielist 0",
                     "movie 1 catalogo.swf", "regions"};
    // Sets the global order to 0 and answers true, so a start goes on; tests replace it to decline
    // a start or record that it ran.
    scripts["INITIALIZE"] = "order = 0; true";
  }
  void TearDown() override {
    // The app goes first, then the idle handler and menu chooser, whose lambdas capture this
    // fixture or test locals, are cleared so the next test never calls into them.
    app.reset();
    loop().setIdleHandler({});
    win::SetMenuChooser({});
    fs::remove_all(scratch);
  }
  static win::MessageLoop& loop() { return win::MessageLoop::instance(); }

  // Packs the manifest and starts the viewer; InitInstance's answer.
  bool Start() {
    std::ofstream(scratch / "input" / "settings.ini") << Join(settingsLines);
    std::vector<std::string> lines = manifestLines;
    // Each script is compiled to its own .tpc file and listed as a packed TARPO resource under its
    // map key, which script commands then name.
    for (const auto& [name, source] : scripts) {
      test::WriteAll(scratch / "input" / (name + ".tpc"), test::CompileImage(source));
      lines.push_back("resource TARPO " + name + " " + name + ".tpc packed");
    }
    std::ofstream(scratch / "input" / "viewer.manifest") << Join(lines);
    // The packer's output is held in memory and handed to the app through env.resources.
    resources = MemoryResourceStore(packer::PackManifest(scratch / "input" / "viewer.manifest").resources);
    ViewerEnvironment env;
    env.resources = &resources;
    // The identity is ignored; every start in a test gets a wrapper over the same store.
    env.openStore = [this](const AppIdentity&) { return std::make_unique<SharedStore>(store); };
    env.dialogs = &dialogs;
    env.shell = &shell;
    env.mixer = &mixer;
    env.probe = &probe;
    env.makeTrayArea = [this] {
      auto area = std::make_unique<test::RecordingTray>();
      // The tray area is owned by the app, so this pointer is only good until app is reset.
      tray = area.get();
      return area;
    };
    env.openDialog = [this](QWidget*) {
      ++openDialogs;
      // Counts each file dialog and answers with openAnswer, which is unset until a test fills it.
      return openAnswer;
    };
    // Only .pdf files have a program here, which is why notes.zzq is refused in
    // OpeningADocumentTellsWhyItCannot.
    env.hasProgramFor = [](const QString& file) { return file.endsWith(".pdf"); };
    env.exeFolder = (scratch / "program").string() + "/";
    app = std::make_unique<CProjectorApp>(std::move(env));
    // pump() drives OnIdle through this handler, which is how queued script commands get to run.
    loop().setIdleHandler([this](int n) { return app->OnIdle(n); });
    const bool running = app->InitInstance();
    // Read after InitInstance, so the folder the start made can later be checked as removed.
    tempFolder = GetTempFolder();
    return running;
  }
  static std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
  }
  CMainFrame& Frame() { return *app->MainFrame(); }
  test::RecordingPlayer& Player() { return *test::RecordingPlayer::Last(); }
  std::int64_t Global(const char* name) { return test::GlobalInteger(*Frame().Runtime().engine(), name); }
  // A temp folder that was never made would pass the other two checks, so an empty name counts as
  // a failure.
  bool NothingLeft() const { return !tempFolder.empty() && !fs::exists(tempFolder) && fs::is_empty(scratch / "tmp"); }

  fs::path scratch;
  std::vector<std::string> settingsLines, manifestLines;
  std::map<std::string, std::string> scripts;
  MemoryResourceStore resources;
  settings::MemoryStore store;
  ui::DialogosGrabados dialogs;
  shell::ShellGrabado shell;
  test::FakeMixer mixer;
  SystemLibraryProbe probe;
  test::RecordingTray* tray = nullptr;
  int openDialogs = 0;
  std::optional<QString> openAnswer;
  std::unique_ptr<CProjectorApp> app;
  std::string tempFolder;
};

TEST_F(Viewer, StartsWithTheFirstMovieShownAtItsSizeAndLeavesNothingBehind) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(app->LastStart(), StartResult::Running);
  EXPECT_TRUE(Frame().isVisible());
  EXPECT_EQ(Player().movies, std::vector<std::u16string>{u"" + QString::fromStdString((scratch / "program" / "catalogo.swf").string()).toStdU16String()});
  EXPECT_EQ(Frame().size(), QSize(640, 480));
  EXPECT_TRUE(Frame().windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(Global("order"), 0);  // INITIALIZE ran
  EXPECT_TRUE(fs::exists(tempFolder));
  EXPECT_TRUE(store.readBytes("Settings", "Options").has_value());
  EXPECT_TRUE(store.readBytes("Settings", "crc").has_value());
  EXPECT_TRUE(dialogs.mensajes.empty());
  // 0 after a normal run; the failure cases below expect 1.
  EXPECT_EQ(app->ExitInstance(), 0);
  EXPECT_TRUE(NothingLeft());
}

TEST_F(Viewer, StoredOptionsAreUsedWhileTheirStampMatches) {
  ASSERT_TRUE(Start());
  app->ExitInstance();
  ProjectorSettings stored;
  ReadSettings(stored, *store.readBytes("Settings", "Options"));
  stored.appearance.caption = "Stored";
  // Only the caption changes and the settings resource is unchanged, so its stamp still matches
  // and the stored copy wins on the next start.
  store.writeBytes("Settings", "Options", WriteSettings(stored));
  ASSERT_TRUE(Start());
  EXPECT_EQ(Frame().windowTitle(), "Stored");
  app->ExitInstance();

  settingsLines.push_back("appearance.caption = New");  // a new stamp: the resource wins again
  ASSERT_TRUE(Start());
  EXPECT_EQ(Frame().windowTitle(), "New");
  ReadSettings(stored, *store.readBytes("Settings", "Options"));
  EXPECT_EQ(stored.appearance.caption, "New");
}

TEST_F(Viewer, WithoutAMovieListTheOpenCommandPlaysTheChosenMovie) {
  // Erases index 4, the "movie 1 catalogo.swf" line, so no movie is listed and the viewer shows
  // nothing until one is opened.
  manifestLines.erase(manifestLines.begin() + 4);  // no "movie" line
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Frame().isVisible());
  EXPECT_TRUE(Player().movies.empty());
  const std::string other = (scratch / "input" / "other.swf").string();
  test::WriteAll(other, test::MovieBytes(300, 200));
  openAnswer = QString::fromStdString(other);
  loop().post(Frame().Handle(), win::WM_COMMAND, kFileOpenCommand);
  loop().pump();
  EXPECT_EQ(openDialogs, 1);
  ASSERT_EQ(Player().movies.size(), 1u);
  EXPECT_EQ(Frame().size(), QSize(300, 200));
  // The window takes the opened movie's size, so the aspect is 300 / 200 = 1.5.
  EXPECT_FLOAT_EQ(app->clientAspect, 1.5f);
}

TEST_F(Viewer, WithAMovieListTheOpenCommandDoesNothing) {
  ASSERT_TRUE(Start());
  loop().post(Frame().Handle(), win::WM_COMMAND, kFileOpenCommand);
  loop().pump();
  EXPECT_EQ(openDialogs, 0);
}

TEST_F(Viewer, InitializeReturningFalseEndsBeforeTheWindowShows) {
  scripts["INITIALIZE"] = "false";
  EXPECT_FALSE(Start());
  EXPECT_EQ(app->LastStart(), StartResult::Declined);
  EXPECT_FALSE(Frame().isVisible());
  EXPECT_EQ(app->ExitInstance(), 0);
  EXPECT_TRUE(NothingLeft());
  EXPECT_TRUE(dialogs.mensajes.empty());
}

TEST_F(Viewer, MissingRequiredResourcesEndWithAMessageAndAFailureStatus) {
  struct Case {
    const char* name;
    std::string dropDirective;
  };
  for (const Case& c : {Case{"identity", "identity"}, Case{"settings", "settings"}, Case{"stamp", "stamp"},
                        Case{"regions", "regions"}, Case{"movie list", "movielist"}}) {
    // Calling SetUp again per case deletes the previous scratch folder and resets the lists, so
    // only one line is missing in each case; TearDown at the end of the loop body lets the next
    // case start clean.
    SetUp();
    // rfind(prefix, 0) == 0 is a starts-with test. "movielist" leaves "movie 1 catalogo.swf" in
    // place, since that line does not start with it.
    std::erase_if(manifestLines, [&](const std::string& l) { return l.rfind(c.dropDirective, 0) == 0; });
    EXPECT_FALSE(Start()) << c.name;
    EXPECT_EQ(app->LastStart(), StartResult::Failed) << c.name;
    ASSERT_EQ(dialogs.mensajes.size(), 1u) << c.name;
    EXPECT_TRUE(dialogs.mensajes[0].texto.startsWith(kInvalidDataText)) << c.name;
    EXPECT_EQ(dialogs.mensajes[0].icono, ui::Icono::Critico);
    EXPECT_EQ(app->ExitInstance(), 1) << c.name;
    EXPECT_TRUE(fs::is_empty(scratch / "tmp")) << c.name;
    dialogs.mensajes.clear();
    TearDown();
  }
}

TEST_F(Viewer, APlayerThatCannotBeMadeRunsInitializeAndSaysSo) {
  // The factory yields an empty pointer, so no player can be made.
  com::registerClass(kPlayerProgId, [] { return std::unique_ptr<com::Object>(); });
  scripts["INITIALIZE"] = "ran = 1; true";
  EXPECT_FALSE(Start());
  ASSERT_EQ(dialogs.mensajes.size(), 1u);
  EXPECT_EQ(dialogs.mensajes[0].texto, kPlayerFailedText);
  // INITIALIZE ran even though the player failed.
  EXPECT_EQ(Global("ran"), 1);
  EXPECT_EQ(app->ExitInstance(), 1);
  EXPECT_TRUE(NothingLeft());

  dialogs.mensajes.clear();
  // When INITIALIZE declines, the start ends before the player-failed message is shown.
  scripts["INITIALIZE"] = "false";
  EXPECT_FALSE(Start());
  EXPECT_TRUE(dialogs.mensajes.empty());
}

TEST_F(Viewer, AnOldRegisteredPlayerGivesWayToTheCarriedOne) {
  com::registerClass(kPlayerProgId, [] {
    auto old = std::make_unique<test::RecordingPlayer>();
    // A registered player that reports this version makes the viewer load the library carried in
    // the resources instead.
    old->versionToReport = {0x00070000, 0x00130000};
    return old;
  });
  manifestLines.push_back("resource REELBOX FP player.so packed");
  std::filesystem::copy_file(PLAYER_LIBRARY, scratch / "input" / "player.so");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app->carriedPlayer);
  // The carried library is written into the temp folder, and ExitInstance removes it again.
  EXPECT_EQ(app->carriedPlayer->file(), tempFolder + "flash.ocx");
  EXPECT_EQ(Frame().size(), QSize(640, 480));
  app->ExitInstance();
  EXPECT_FALSE(app->carriedPlayer);
  EXPECT_TRUE(NothingLeft());
}

TEST_F(Viewer, MovieCommandsRunScriptsAndQueuedOnesRunOnePerIdlePass) {
  scripts["A"] = "order = order * 10 + 1;";
  scripts["B"] = "order = order * 10 + 2;";
  ASSERT_TRUE(Start());
  // Tarpo_Run runs script A at once, with its name matched regardless of case: order = 0 * 10 + 1
  // = 1.
  Player().Fire(u"Tarpo_Run", u"a");
  EXPECT_EQ(Global("order"), 1);
  // AsynRun only queues the scripts, and the command's name matches regardless of case; B is
  // queued before A.
  Player().Fire(u"Tarpo_AsynRun", u"B");
  Player().Fire(u"tarpo_asynrun", u"A");
  EXPECT_EQ(Global("order"), 1);
  loop().pump();
  // One idle pass runs only B: 1 * 10 + 2 = 12; the next runs A: 121; a third finds nothing
  // queued.
  EXPECT_EQ(Global("order"), 12);
  loop().pump();
  EXPECT_EQ(Global("order"), 121);
  loop().pump();
  EXPECT_EQ(Global("order"), 121);
}

TEST_F(Viewer, QuitDuringACommandClosesOnlyAfterIt) {
  // A static local, so the host function is registered once per process however often the test
  // runs.
  static const bool bound = (BindHostFunction<SendQuit>("sendQuit"), true);
  ASSERT_TRUE(bound && Start());
  Player().Fire(u"Tarpo_Eval", u"sendQuit(); after = 1;");
  EXPECT_FALSE(Frame().IsClosed());
  // The quit is only marked while the script runs, and the rest of the script still runs (after =
  // 1).
  EXPECT_TRUE(Frame().Dispatcher().IsQuitPending());
  EXPECT_EQ(Global("after"), 1);
  loop().pump();
  EXPECT_TRUE(Frame().IsClosed());
  EXPECT_FALSE(Frame().Dispatcher().IsQuitPending());
  // Once the pending quit is handled, the frame drops both its script engine and its player.
  EXPECT_EQ(Frame().Runtime().engine(), nullptr);
  EXPECT_EQ(Frame().Player(), nullptr);
}

TEST_F(Viewer, TheEndOfTheSessionDuringACommandClosesOnlyAfterIt) {
  static const bool bound = (BindHostFunction<EndSession>("endSession"), true);
  ASSERT_TRUE(bound && Start());
  Player().Fire(u"Tarpo_Eval", u"playerKept = endSession(); after = 1;");
  EXPECT_EQ(Global("playerKept"), 1);
  EXPECT_EQ(Global("after"), 1);
  EXPECT_FALSE(Frame().IsClosed());
  loop().pump();
  EXPECT_TRUE(Frame().IsClosed());
  EXPECT_EQ(Frame().Player(), nullptr);
}

TEST_F(Viewer, TheSpeakersAreMutedWhileRunningAndRestoredOnClose) {
  settingsLines.push_back("miscellaneous.flags = 0x100");
  ASSERT_TRUE(Start());
  // The mixer starts unmuted and the start mutes it. Closing the frame leaves it muted; only
  // ExitInstance restores it.
  EXPECT_TRUE(mixer.muted);
  app->RequestClose();  // what a signal does
  loop().pump();
  EXPECT_TRUE(Frame().IsClosed());
  EXPECT_TRUE(mixer.muted);
  EXPECT_EQ(app->ExitInstance(), 0);
  EXPECT_FALSE(mixer.muted);
  EXPECT_TRUE(NothingLeft());
}

TEST_F(Viewer, TrayIconTogglesTheWindowOrHandsClicksToTheScripts) {
  settingsLines.push_back("behaviour.flags = 0x1002");
  settingsLines.push_back("appearance.caption = Cat");
  ASSERT_TRUE(Start());
  ASSERT_NE(tray, nullptr);
  EXPECT_TRUE(tray->shown);
  EXPECT_EQ(tray->tip, "Cat");
  // A double-click hides the shown window, and a second one shows it again.
  tray->onMouse(win::WM_LBUTTONDBLCLK);
  loop().pump();
  EXPECT_FALSE(Frame().isVisible());
  tray->onMouse(win::WM_LBUTTONDBLCLK);
  loop().pump();
  EXPECT_TRUE(Frame().isVisible());

  std::vector<int> fired;
  app->Tray().SetUseDefaultMenu(false);
  // With the default menu off, tray clicks go to the script sink as slots. A right-button release
  // is slot 2, and the chooser below fails the test if any menu is shown instead.
  app->Tray().SetEventSink([&fired](int slot) { fired.push_back(slot); });
  win::SetMenuChooser([](const win::Menu&, QPoint) -> std::uint32_t {
    ADD_FAILURE() << "no menu with script handlers";
    return 0;
  });
  tray->onMouse(win::WM_RBUTTONUP);
  loop().pump();
  EXPECT_EQ(fired, std::vector<int>{2});
  // Makes sure a runtime exists, so that Tarpo_Quit has one to take down together with the sink.
  Frame().Runtime().EnsureEngine();
  Player().Fire(u"Tarpo_Quit", u"");  // the handlers go with their runtime
  // A left-button release would be slot 1, but nothing is recorded after the runtime has gone.
  tray->onMouse(win::WM_LBUTTONUP);
  loop().pump();
  EXPECT_EQ(fired, std::vector<int>{2});

  app->Tray().SetUseDefaultMenu(true);
  win::SetMenuChooser([](const win::Menu& menu, QPoint) {
    // The default menu's first entry is built from the caption "Cat".
    EXPECT_EQ(menu.items.front().text, "Hide Cat");
    return cmd::Close;
  });
  tray->onMouse(win::WM_RBUTTONUP);
  loop().pump();
  EXPECT_TRUE(Frame().IsClosed());
  // Choosing Close shuts the frame and takes the icon out of the tray area.
  EXPECT_FALSE(tray->shown);
}

TEST_F(Viewer, RightClickShowsTheSystemMenuWithThePlayerEntries) {
  settingsLines.push_back("behaviour.extendContextMenu = 0x10");
  ASSERT_TRUE(Start());
  std::vector<std::uint32_t> answers = {cmd::ZoomIn, cmd::ZoomOut, cmd::About};
  std::vector<bool> zoomOutEnabled;
  // Each menu shown takes the next answer in order and records whether Zoom Out was enabled at
  // that moment.
  win::SetMenuChooser([&](const win::Menu& menu, QPoint) {
    zoomOutEnabled.push_back(menu.find(cmd::ZoomOut)->enabled);
    const std::uint32_t id = answers.front();
    answers.erase(answers.begin());
    return id;
  });
  QWidget* stage = Player().window();
  for (int i = 0; i < 3; ++i) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), stage->mapToGlobal(QPointF(10, 10)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(stage, &press);
  }
  EXPECT_EQ(zoomOutEnabled, (std::vector<bool>{false, true, false}));  // Zoom Out only after Zoom In
  // The two zoom commands reach the player as one zoom each, recorded as 1 then 0; About is
  // forwarded as a plain command.
  EXPECT_EQ(Player().zooms, (std::vector<std::int32_t>{1, 0}));
  EXPECT_EQ(Player().commands, std::vector<std::uint32_t>{cmd::About});
}

TEST_F(Viewer, EscapeClosesOnReleaseOnly) {
  ASSERT_TRUE(Start());
  QWidget* stage = Player().window();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // A key press alone, even with the loop pumped, must not close the window.
  QApplication::sendEvent(stage, &press);
  loop().pump();
  EXPECT_FALSE(Frame().IsClosed());
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(stage, &release);
  loop().pump();
  EXPECT_TRUE(Frame().IsClosed());
}

TEST_F(Viewer, FullscreenCommandFillsTheScreenAndBack) {
  ASSERT_TRUE(Start());
  const QSize screen = Frame().screen()->geometry().size();
  // The command's argument matches regardless of case: "TRUE" and "false" both work.
  Player().Fire(u"fullscreen", u"TRUE");
  EXPECT_EQ(Frame().frameGeometry().size(), screen);
  Player().Fire(u"fullscreen", u"false");
  // Leaving fullscreen restores the movie's 640 x 480 size.
  EXPECT_EQ(Frame().size(), QSize(640, 480));
  EXPECT_EQ(app->settings.appearance.borderStyle, 0x100u);
}

TEST_F(Viewer, ExecStartsProgramsWithAnArgumentListNeverThroughAShell) {
  ASSERT_TRUE(Start());
  // Words split on spaces, quotes group words, and the quoted "a b" keeps the ";" that follows it.
  // With no shell, "rm -rf x" becomes plain arguments to echo.
  Player().Fire(u"exec", u"/bin/echo \"a b\"; rm -rf x");
  ASSERT_EQ(shell.iniciados.size(), 1u);
  EXPECT_EQ(shell.iniciados[0].programa, "/bin/echo");
  EXPECT_EQ(shell.iniciados[0].argumentos, (QStringList{"a b;", "rm", "-rf", "x"}));
  // A program that cannot be found is not started, and one message naming it is shown.
  Player().Fire(u"exec", u"no-such-program-here --flag");
  EXPECT_EQ(shell.iniciados.size(), 1u);
  ASSERT_EQ(dialogs.mensajes.size(), 1u);
  EXPECT_TRUE(dialogs.mensajes[0].texto.contains("no-such-program-here"));
}

// Shell.open (the catalogue's APLICACION) hands a file to the desktop's program, and tells the
// customer why when it cannot: no program for its type, a missing file, a link that leads out
// of the catalogue folder, a named pipe.
TEST_F(Viewer, OpeningADocumentTellsWhyItCannot) {
  ASSERT_TRUE(Start());
  const fs::path files = scratch / "program" / "files";
  fs::create_directories(files);
  test::WriteAll(files / "doc.pdf", {1});
  test::WriteAll(files / "notes.zzq", {1});
  test::WriteAll(scratch / "secret.pdf", {1});
  // From the files folder, ../../ leads to the scratch folder, so this link points at secret.pdf
  // outside the program folder.
  fs::create_symlink("../../secret.pdf", files / "out.pdf");
  // A named pipe with a .pdf name: it has a program for its type but is not a regular file.
  ASSERT_EQ(mkfifo((files / "pipe.pdf").c_str(), 0600), 0);
  const struct {
    const char* call;
    const char* told;  // "" when the file is opened
  } rows[] = {
      {"Shell.open(getAppDir() + 'files/doc.pdf')", ""},
      {"Shell.explore(getAppDir() + 'files')", ""},
      {"Shell.open(getAppDir() + 'files/notes.zzq')", "No program on this computer opens files of this type: notes.zzq"},
      {"Shell.open(getAppDir() + 'files/missing.pdf')", "The file was not found: missing.pdf"},
      {"Shell.open(getAppDir() + 'files/out.pdf')", "This file lies outside the catalogue folder: out.pdf"},
      {"Shell.open(getAppDir() + 'files/pipe.pdf')", "This is not a file that can be opened: pipe.pdf"},
      {"Shell.explore(getAppDir() + 'files/doc.pdf')", "This is not a folder: doc.pdf"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    shell.abiertos.clear();
    dialogs.mensajes.clear();
    // 1 means the call ran without a script error; whether the file opened is judged from the
    // fakes.
    ASSERT_EQ(Frame().Runtime().EvalSource(row.call), 1);
    // An empty expected text marks the rows that must open something without a message.
    if (*row.told == 0) {
      EXPECT_EQ(shell.abiertos.size(), 1u);
      EXPECT_TRUE(dialogs.mensajes.empty());
    } else {
      EXPECT_TRUE(shell.abiertos.empty());
      ASSERT_EQ(dialogs.mensajes.size(), 1u);
      EXPECT_EQ(dialogs.mensajes[0].texto, row.told);
    }
  }
}

}  // namespace
}  // namespace catalogo

namespace catalogo {
namespace {

TEST_F(Viewer, HelpOpensTheCarriedHelpFileAndIsGreyedWithoutOne) {
  settingsLines.push_back("behaviour.extendContextMenu = 0x1000");
  ASSERT_TRUE(Start());
  std::vector<bool> helpEnabled;
  win::SetMenuChooser([&](const win::Menu& menu, QPoint) {
    helpEnabled.push_back(menu.find(cmd::Help)->enabled);
    return cmd::Help;
  });
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QApplication::sendEvent(Player().window(), &press);
  // With no help file, the Help entry is greyed and choosing it opens nothing.
  EXPECT_EQ(helpEnabled, std::vector<bool>{false});
  EXPECT_TRUE(dialogs.ayudas.empty());
  app->ExitInstance();

  // The help file comes through the input folder and the settings; the viewer copies it into its
  // temp folder and hands that path to the help dialog.
  std::ofstream(scratch / "input" / "ayuda.chm") << "help";
  settingsLines.push_back("miscellaneous.flags = 0x1000");
  settingsLines.push_back("miscellaneous.helpFile = ayuda.chm");
  ASSERT_TRUE(Start());
  QApplication::sendEvent(Player().window(), &press);
  EXPECT_EQ(helpEnabled, (std::vector<bool>{false, true}));
  ASSERT_EQ(dialogs.ayudas.size(), 1u);
  EXPECT_TRUE(dialogs.ayudas[0].archivo.startsWith(QString::fromStdString(tempFolder)));
  EXPECT_TRUE(QFileInfo::exists(dialogs.ayudas[0].archivo));
}

}  // namespace
}  // namespace catalogo

namespace catalogo {
namespace {

TEST_F(Viewer, ScriptOperationsSeeTheMovieListAndShapeTheWindow) {
  // A square mask of 100 x 100 movie pixels at the origin.
  std::vector<std::uint8_t> mask;
  for (std::uint32_t v : {48u, 32u, 1u, 1u, 16u, 0u, 0u, 100u, 100u, 0u, 0u, 100u, 100u}) {
    // Each 32-bit value is written as four little-endian bytes.
    for (int i = 0; i < 4; ++i) mask.push_back(std::uint8_t(v >> (8 * i)));
  }
  test::WriteAll(scratch / "input" / "mask.bin", mask);
  manifestLines.push_back("region square mask.bin");
  // Show all in a window of half the movie's size: the mask is scaled by a half.
  settingsLines.insert(settingsLines.end(), {"sizeAndPos.windowSize = 3", "sizeAndPos.width = 320",
                                             "sizeAndPos.height = 240"});
  ASSERT_TRUE(Start());
  EXPECT_EQ(GetMainFrame(), &Frame());
  int w = 0, h = 0;
  // The movie's own size, not the 320 x 240 window it is shown in.
  GetMovieSize(w, h);
  EXPECT_EQ(QSize(w, h), QSize(640, 480));

  script::Engine* engine = Frame().Runtime().EnsureEngine();
  script::EngineContext& ctx = *engine->context;
  script::ScriptValue array = script::newArrayValue(ctx, 0);
  // With one movie listed, the array gets a single entry: its full path in the program folder.
  FillMovieArray(ctx, array);
  const auto entries = script::arrayEntries(array);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(script::stringValueToAnsi(entries[0].value), (scratch / "program" / "catalogo.swf").string());

  script::ScriptValue arguments[2];
  arguments[0].tag = script::kTagInteger;
  arguments[0].integer = 1;
  arguments[1] = script::stringValueFromAnsi(ctx, "square", 6);
  // Argument 0 turns the shape on or off, and argument 1 names the region listed in the manifest.
  SetWindowShapeFromScript(ctx, arguments);
  EXPECT_EQ(app->settings.appearance.windowShape, 2u);
  loop().pump();
  // The 100 x 100 mask, scaled by 320 / 640, becomes a 50 x 50 region.
  EXPECT_EQ(Frame().mask(), QRegion(QRect(0, 0, 50, 50)));
  arguments[0].integer = 0;
  // 0 removes the shape; after the pump the frame has no mask.
  SetWindowShapeFromScript(ctx, arguments);
  loop().pump();
  EXPECT_EQ(app->settings.appearance.windowShape, 0u);
  EXPECT_TRUE(Frame().mask().isEmpty());
  app->ExitInstance();
  // The frame is forgotten once the app exits, so GetMainFrame gives null.
  EXPECT_EQ(GetMainFrame(), nullptr);
}

}  // namespace
}  // namespace catalogo

namespace catalogo {
namespace {

TEST_F(Viewer, AUserResizeKeepsTheMoviesAspectWhenAsked) {
  settingsLines.insert(settingsLines.end(), {"appearance.borderStyle = 0x100", "sizeAndPos.bKeepRatio = 1"});
  ASSERT_TRUE(Start());
  ASSERT_EQ(Frame().size(), QSize(640, 480));
  // note() marks the start of a user move or resize, and finish() its end, which is when the ratio
  // is applied. The first processEvents lets the new size arrive before finish runs.
  auto userResize = [this](int w, int h) {
    Frame().MoveSize().note();
    Frame().resize(w, h);
    QCoreApplication::processEvents();  // the window system reports the new size
    Frame().MoveSize().finish();
    QCoreApplication::processEvents();
  };
  userResize(640, 240);  // the bottom edge: the width follows
  // Only the height changed, so the width follows: 240 * 640 / 480 = 320.
  EXPECT_EQ(Frame().size(), QSize(320, 240));
  userResize(400, 240);  // a side: the height follows
  // Only the width changed, so the height follows: 400 * 480 / 640 = 300.
  EXPECT_EQ(Frame().size(), QSize(400, 300));
}

TEST_F(Viewer, WithoutKeepRatioAUserResizeStays) {
  settingsLines.push_back("appearance.borderStyle = 0x100");
  ASSERT_TRUE(Start());
  Frame().MoveSize().note();
  Frame().resize(640, 240);
  QCoreApplication::processEvents();
  Frame().MoveSize().finish();
  // Without bKeepRatio, finish() leaves the user's size as it is.
  EXPECT_EQ(Frame().size(), QSize(640, 240));
}

}  // namespace
}  // namespace catalogo

namespace catalogo {
namespace {

TEST_F(Viewer, DraggingTheMovieMovesTheWindowWhenAsked) {
  settingsLines.push_back("interaction.lBtnClk = 1");
  ASSERT_TRUE(Start());
  // Lets the window settle at its start position before it is read.
  QCoreApplication::processEvents();
  const QPoint before = Frame().pos();
  QWidget* stage = Player().window();
  const QPointF at(10, 10), global = stage->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(stage, &press);
  QMouseEvent drag(QEvent::MouseMove, at + QPointF(20, 10), global + QPointF(20, 10), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(stage, &drag);
  QMouseEvent release(QEvent::MouseButtonRelease, at + QPointF(20, 10), global + QPointF(20, 10), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(stage, &release);
  QCoreApplication::processEvents();
  // The window moved by the drag's own offset of 20 by 10.
  EXPECT_EQ(Frame().pos(), before + QPoint(20, 10));
}

}  // namespace
}  // namespace catalogo
