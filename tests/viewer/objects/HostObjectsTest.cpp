/*
 * Checks the script objects that reach the viewer's host (Application, FlashPlayer, Window, Shell
 * and SysInfo) and the helper functions they rely on. FakeHost registers a main window and the
 * recording player's window with the message loop and installs itself with SetViewerHost. It
 * records opened documents, the names of compiled scripts it was asked to run, and how deeply
 * script calls nest. The HostObjects fixture swaps in a headless message backend whose timers a
 * test fires by hand, captures trace lines in memory, and creates a fresh engine. TearDown
 * destroys the engine before the host and clears the trace sink last.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <filesystem>
#include <QWidget>

#include "platform/win/MessageLoop.h"
#include "script/Atoms.h"
#include "script/Engine.h"
#include "script/Heap.h"
#include "script/ScriptStrings.h"
#include "script/Trace.h"
#include "tests/viewer/app/AppSupport.h"
#include "viewer/app/ScriptRuntime.h"
#include "viewer/objects/ApplicationObject.h"
#include "viewer/objects/DisplayModes.h"
#include "viewer/objects/FlashPlayerObject.h"
#include "viewer/objects/ShellRules.h"
#include "viewer/objects/ViewerHost.h"

namespace catalogo {
namespace {

// Stands in for a window procedure: it logs each message id and answers 7, which the tests read
// back as sendMessage's result.
struct RecordingTarget : win::MessageTarget {
  std::vector<std::uint32_t> messages;
  std::intptr_t windowProc(const win::Message& m) override {
    messages.push_back(m.id);
    return 7;
  }
};

// A viewer with a main window, its player window and the recording player.
struct FakeHost : ViewerHost {
  // The player window is created as a child of main, then both are registered. SetViewerHost(this)
  // makes this fake the host that the script objects see.
  FakeHost() {
    main.resize(800, 600);
    mainHandle = win::MessageLoop::instance().registerWindow(&mainTarget, &main);
    playerWidget = player.createWindow(&main);
    playerHandle = win::MessageLoop::instance().registerWindow(&playerTarget, playerWidget);
    SetViewerHost(this);
  }
  // Undoes the constructor in reverse order: it detaches the host first, then unregisters both
  // windows.
  ~FakeHost() override {
    SetViewerHost(nullptr);
    win::MessageLoop::instance().unregisterWindow(playerHandle);
    win::MessageLoop::instance().unregisterWindow(mainHandle);
  }
  win::Handle MainWindow() override { return mainHandle; }
  win::Handle PlayerWindow() override { return playerHandle; }
  IShockwaveFlash* Player() override { return &player; }
  QSize MovieSize() override { return movieSize; }
  std::filesystem::path ExeFile() override { return "/opt/cat/catalogo"; }
  QStringList Arguments() override { return {"/opt/cat/catalogo", "a", "b c"}; }
  std::vector<std::filesystem::path> MoviePaths() override { return {"/opt/cat/catalogo.swf"}; }
  void RunCompiledScript(const QString& name) override { ran << name; }
  // calls counts the script calls running now, and deepest keeps the highest value reached, so a
  // nested dispatch would push deepest above 1.
  void EnterScriptCall() override { deepest = std::max(deepest, ++calls); }
  void LeaveScriptCall() override { --calls; }
  int calls = 0, deepest = 0;
  bool OpenDocument(const QString& verb, const QString& file, const QString&, const QString&) override {
    opened << verb + " " + file;
    return true;
  }

  QWidget main;
  RecordingTarget mainTarget, playerTarget;
  win::Handle mainHandle = 0, playerHandle = 0;
  test::RecordingPlayer player;
  QWidget* playerWidget = nullptr;
  QSize movieSize{800, 600};
  QStringList ran, opened;
};

class HostObjects : public ::testing::Test {
 protected:
  // The headless backend is kept as a raw pointer after the message loop takes ownership, so tests
  // can inspect and fire its timers. The classes are installed and the host is built before the
  // engine is created.
  void SetUp() override {
    auto b = std::make_unique<win::HeadlessBackend>();
    backend = b.get();
    win::MessageLoop::instance().useBackend(std::move(b));
    ScriptRuntime::InstallEngineClasses();
    auto sink = std::make_unique<script::MemoryTraceSink>();
    trace = sink.get();
    script::setTraceSink(std::move(sink));
    host = std::make_unique<FakeHost>();
    engine = script::createEngine();
  }
  void TearDown() override {
    if (engine) script::destroyEngine(std::move(engine));
    host.reset();
    script::setTraceSink(nullptr);
  }
  void Run(const std::string& source) {
    // A failed evaluation stops the test and prints the engine's message along with the source.
    ASSERT_NE(script::evalSource(*engine, source.c_str()), 0) << engine->context->message << "\n" << source;
  }
  script::ScriptValue& Global(const char* name) {
    // Globals are indexed by the interned id of the variable's name.
    return engine->context->globals[static_cast<std::size_t>(script::internName(*engine->context, name))];
  }
  std::string Text(const char* name) {
    const script::ScriptValue& v = Global(name);
    // Any non-string value reads as '<not a string>', so a wrong type fails the comparison
    // visibly.
    return v.tag == script::kTagString ? script::stringValueToAnsi(v) : "<not a string>";
  }
  std::int64_t Int(const char* name) { return test::GlobalInteger(*engine, name); }

  win::HeadlessBackend* backend = nullptr;
  script::MemoryTraceSink* trace = nullptr;
  std::unique_ptr<FakeHost> host;
  std::unique_ptr<script::Engine> engine;
};

// SplitCommandLine drops the program item and splits the rest outside quotes. Double and single
// quotes both group words, a tab inside an item stays in it ('x\ty'), and an empty quoted pair
// gives no item.
TEST(CommandLine, ItemsAfterTheProgramByQuotesAndBlanks) {
  EXPECT_EQ(SplitCommandLine("\"C:/x y/catalogo\" a \"b c\" 'd'"), QStringList({"a", "b c", "d"}));
  EXPECT_EQ(SplitCommandLine("prog"), QStringList());
  EXPECT_EQ(SplitCommandLine("prog \t x\ty  \"\" z"), QStringList({"x\ty", "z"}));
}

// FlashTextToValue reads a movie's text as a typed value. Empty text is integer 0, and 'true' is a
// Boolean only in lower case. Trailing letters make plain text, an exponent makes a real, and an
// integer too large is clamped to 2147483647.
TEST(MovieText, ValuesFromTheMoviesText) {
  struct Case {
    std::u16string text;
    MovieValue::Kind kind;
    double number;
  } cases[] = {{u"", MovieValue::Integer, 0},      {u"12", MovieValue::Integer, 12},
               {u"1e3", MovieValue::Real, 1000},   {u"12abc", MovieValue::Text, 0},
               {u"TRUE", MovieValue::Text, 0},     {u"true", MovieValue::Boolean, 1},
               {u"99999999999", MovieValue::Integer, 2147483647}};
  for (const auto& c : cases) {
    const MovieValue v = FlashTextToValue(c.text);
    EXPECT_EQ(v.kind, c.kind) << QString::fromStdU16String(c.text).toStdString();
    if (c.kind == MovieValue::Integer) {
      EXPECT_EQ(v.integer, c.number);
    } else if (c.kind == MovieValue::Real) {
      EXPECT_EQ(v.real, c.number);
    }
  }
}

// MovieToWindow maps a movie rectangle into the client area, and the last argument picks the rule.
// With rule 0 a 1000-wide client leaves 200 spare, so x shifts by 100. Rule 2 scales each axis
// apart (400/800 and 400/600), so 400x300 becomes 200x200. Rule 3 keeps the size and centres the
// 100x100 movie at 50,50. A movie width of 0 gives no rectangle.
TEST(MovieText, MovieRectanglesInTheClientArea) {
  EXPECT_EQ(MovieToWindow(0, 800, 0, 600, 800, 600, 800, 600, 0), QRect(0, 0, 800, 600));
  EXPECT_EQ(MovieToWindow(0, 800, 0, 600, 800, 600, 1000, 600, 0), QRect(100, 0, 800, 600));
  EXPECT_EQ(MovieToWindow(0, 400, 0, 300, 800, 600, 400, 400, 2), QRect(0, 0, 200, 200));
  EXPECT_EQ(MovieToWindow(0, 10, 0, 10, 100, 100, 200, 200, 3), QRect(50, 50, 10, 10));
  EXPECT_FALSE(MovieToWindow(0, 1, 0, 1, 0, 600, 800, 600, 0));
}

// RefreshRate divides the pixel clock by total width times total height, so 148500000 / (2200 *
// 1125) = 60. The last flag doubles 30 to 60, the third halves about 59.9 and rounds it to 30, and
// zero totals give 0.
TEST(DisplayModes, RefreshRatesOfModeTimings) {
  EXPECT_EQ(RefreshRate(148500000, 2200, 1125, false, false), 60);
  EXPECT_EQ(RefreshRate(74250000, 2200, 1125, false, true), 60);
  EXPECT_EQ(RefreshRate(25175000, 800, 525, true, false), 30);
  EXPECT_EQ(RefreshRate(1000, 0, 0, false, false), 0);
}

// EnvironmentName ends at the first '=' after the first character, so a leading '=' stays in the
// name, as in '=C:'. ExpandEnvironment replaces only the names the lookup knows and leaves unknown
// names and a lone '%' as written.
TEST(ShellText, EnvironmentNamesAndExpansion) {
  EXPECT_EQ(EnvironmentName("PATH=/bin"), "PATH");
  EXPECT_EQ(EnvironmentName("=C:=C:\\x"), "=C:");
  auto lookup = [](const QString& n) -> std::optional<QString> {
    if (n == "HOME") return QString("/home/u");
    return std::nullopt;
  };
  EXPECT_EQ(ExpandEnvironment("%HOME%/a %NONE% 50%", lookup), "/home/u/a %NONE% 50%");
  EXPECT_TRUE(SpecialFolder("TEMP").has_value());
  EXPECT_FALSE(SpecialFolder("printers").has_value());
  EXPECT_FALSE(SpecialFolder("recycle bin").has_value());
}

TEST_F(HostObjects, TimersCallTheirTargetsUntilClearedAndNeverAfterTheRuntimeEnds) {
  // setInterval takes either a function with extra arguments, passed on each tick, or an object
  // and a method name. A non-integer delay such as 500.5 gives id 0 and no timer.
  Run("ticks = 0; got = ''; function tick(a, b) { ticks = ticks + 1; got = a + b; }"
      "id = Application.setInterval(tick, 500, 1, 'x');"
      "o = new Object(); o.n = 0; o.step = function() { this.n = this.n + 1; if (this.n == 2) Application.clearInterval(id2); };"
      "id2 = Application.setInterval(o, 'step', 100);"
      "bad = Application.setInterval(tick, 500.5);");
  EXPECT_NE(Int("id"), 0);
  EXPECT_EQ(Int("bad"), 0);
  // Another Application object going to the collector stops nothing; the targets stay alive.
  Run("extra = new Application(); extra = null; o = null; tick = null;");
  script::collectGarbage(*engine->context, nullptr, nullptr);
  ASSERT_EQ(backend->timers.size(), 2u);
  // Fires every live timer once per pass, for three passes. The ids are copied first because a
  // callback can clear a timer while the map is being walked; o.step clears its own timer on its
  // second call.
  for (int pass = 0; pass < 3; ++pass) {
    std::vector<int> ids;
    for (const auto& t : backend->timers) ids.push_back(t.first);
    for (int id : ids) backend->fire(id);
  }
  EXPECT_EQ(Int("ticks"), 3);
  EXPECT_EQ(host->deepest, 1);  // each call counts as a dispatch while it runs
  EXPECT_EQ(host->calls, 0);
  EXPECT_EQ(Text("got"), "1x");
  EXPECT_EQ(backend->timers.size(), 1u);  // the object's timer cleared itself in its own call
  // Clearing an id that was never handed out runs without a script error.
  Run("Application.clearInterval(12345);");
  const int left = backend->timers.begin()->first;
  // Destroying the engine removes the remaining timer, and firing its old id afterwards reports
  // false.
  script::destroyEngine(std::move(engine));
  EXPECT_TRUE(backend->timers.empty());
  EXPECT_FALSE(backend->fire(left));
}

TEST_F(HostObjects, ApplicationMembersAndStartupHandlers) {
  // cmdItems holds the arguments after the program, so 'b c' stays one item. onMovieLoaded refuses
  // a number and reads back undefined.
  Run("items = Application.cmdItems; n = items.length; second = items[1];"
      "same = Application.Appearance == _Appearance_; s = Application.toString();"
      "Application.onGetMovie = function(o) { o.value = '/m/first.swf'; return true; };"
      "Application.onGetFlashPlayer = function(o) { o.value = 5; return true; };"
      "Application.onMovieLoaded = 3; loaded = Application.onMovieLoaded;"
      "Application.associate('.cat', 'Catalogue');");
  EXPECT_EQ(Int("n"), 2);
  EXPECT_EQ(Text("second"), "b c");
  EXPECT_EQ(Global("same").word, 1u);
  EXPECT_EQ(Text("s"), "[object Application]");
  EXPECT_EQ(Global("loaded").tag, script::kTagUndefined);
  // fireOnGetMovie returns the value that the handler put on its argument object.
  // fireOnGetFlashPlayer answers false here, although its handler returned true with the value 5.
  EXPECT_EQ(fireOnGetMovie(*engine->context), QString("/m/first.swf"));
  EXPECT_FALSE(fireOnGetFlashPlayer(*engine->context));
  // associate is checked only through the trace: the last line names the member.
  ASSERT_FALSE(trace->lines.empty());
  EXPECT_NE(trace->lines.back().find("associate"), std::string::npos);
}

TEST_F(HostObjects, SendMessageReachesOnlyTheViewersOwnWindows) {
  // The handle is host->mainHandle, so the message reaches mainTarget and its answer 7 comes back.
  // A handle the viewer does not own answers 0 and delivers nothing.
  Run("r = Application.sendMessage(" + std::to_string(host->mainHandle) + ", 1234, 1, 2);"
      "unknown = Application.sendMessage(99999, 1234);");
  EXPECT_EQ(Int("r"), 7);
  EXPECT_EQ(Int("unknown"), 0);
  ASSERT_FALSE(trace->lines.empty());
  EXPECT_NE(trace->lines.back().find("sendMessage"), std::string::npos);
  EXPECT_EQ(host->mainTarget.messages, std::vector<std::uint32_t>{1234});
}

// A stop asked while putArray hands a long array to the movie ends the walk: the call fails
// "script stopped" and no element reaches the movie.
TEST_F(HostObjects, AStopEndsPutArray) {
  Run("big = []; for (var i = 0; i < 100000; i++) big[i] = i; name = 'list';");
  // The stop flag is true before the call, so putArray stops while walking the array. 'list.0' is
  // never set, and GetVariable reports a negative result for it.
  std::atomic<bool> stop{true};
  engine->context->stopRequest = &stop;
  script::ScriptValue arguments[] = {script::ScriptValue::fromInteger(2), Global("name"), Global("big")};
  EXPECT_EQ(script::callMethodByName(*engine->context, Global("FlashPlayer"), "putArray", 2, arguments), 0);
  EXPECT_STREQ(engine->context->message, "Runtime error: script stopped");
  // The stop pointer is cleared so the engine runs normally for the rest of the test.
  engine->context->stopRequest = nullptr;
  std::u16string value;
  EXPECT_LT(host->player.GetVariable(u"list.0", value), 0);
}

// Follows the calls a catalogue script makes. getAppDir gives the exe's folder with a trailing
// '/', and Shell.open reaches OpenDocument with the verb 'open'. movieToWindow maps the full
// 800x600 movie onto an 800x600 rectangle.
TEST_F(HostObjects, TheCatalogueScriptsCalls) {
  host->player.SetVariable(u"adjunto", u"files/file_1.pdf");
  host->player.SetVariable(u"iURL", u"http://example.invalid/");
  host->main.move(5, 5);
  host->main.show();
  Run("adj = FlashPlayer.getVariable('adjunto'); url = FlashPlayer.getVariable('iURL');"
      "none = FlashPlayer.getVariable('nothing'); dir = getAppDir();"
      "Shell.open(getAppDir() + adj); getMainWnd().center(); same = getMainWnd() == getMainWnd();"
      "mode = SysInfo.displaySetting; w = mode.pelsWidth;"
      "r = FlashPlayer.movieToWindow(0, 800, 0, 600); right = r.right; bottom = r.bottom;");
  EXPECT_EQ(Text("adj"), "files/file_1.pdf");
  EXPECT_EQ(Text("url"), "http://example.invalid/");
  EXPECT_EQ(Text("dir"), "/opt/cat/");
  EXPECT_EQ(host->opened, QStringList({"open /opt/cat/files/file_1.pdf"}));
  EXPECT_EQ(Global("same").word, 1u);
  EXPECT_GT(Int("w"), 0);
  EXPECT_EQ(Int("right"), 800);
  EXPECT_EQ(Int("bottom"), 600);
}

TEST_F(HostObjects, BoundVariablesThroughMovieClips) {
  host->player.SetVariable(u"a.b.c", u"12");
  // After updateData, FlashPlayer.a.b.c reads the movie's '12' as the integer 12, and each dotted
  // level is a MovieClip. A clip stays while any variable below it is bound. setVariable answers
  // undefined for a number and true for a string.
  Run("FlashPlayer.bindData('a.b.c', 'a.b.d'); FlashPlayer.updateData();"
      "v = FlashPlayer.a.b.c; clip = '' + FlashPlayer.a;"
      "FlashPlayer.unbindData('a.b.c'); still = typeof FlashPlayer.a.b;"
      "FlashPlayer.unbindData('a.b.d'); gone = typeof FlashPlayer.a;"
      "x = FlashPlayer.setVariable('n', 3); y = FlashPlayer.setVariable('n', '3');");
  EXPECT_EQ(Int("v"), 12);
  EXPECT_EQ(Text("clip"), "[object MovieClip]");
  EXPECT_EQ(Text("still"), "object");
  EXPECT_EQ(Text("gone"), "undefined");
  EXPECT_EQ(Global("x").tag, script::kTagUndefined);
  EXPECT_EQ(Global("y").word, 1u);
}

TEST_F(HostObjects, WindowPlacementStateAndEvents) {
  host->main.show();
  // Out-of-range and non-integer values for left and width are ignored, so 10 and 90 stay. 'big'
  // is not taken as a state. Assigning null to onClose keeps the previous function. An unknown
  // handle makes new Window give null, while a failed find still gives a Window object with no
  // properties.
  Run("w = getMainWnd(); p = FlashPlayer.window; ph = p.handle; parent = p.parent.handle;"
      "p.left = 10; p.width = 90; p.left = 99999999999; p.width = 1.5; l = p.left; wd = p.width;"
      "w.windowState = 'big'; st = w.windowState;"
      "asked = 0; closed = 0; w.onQueryClose = function() { asked = asked + 1; };"
      "w.onClose = function() { closed = 1; }; w.onClose = null; kept = typeof w.onClose;"
      "bad = new Window(424242); nf = Window.find('NoSuchClass', 'none'); f = typeof nf.handle; fv = typeof nf.left; ns = '' + nf;");
  EXPECT_EQ(Int("ph"), static_cast<std::int64_t>(host->playerHandle));
  EXPECT_EQ(Int("parent"), static_cast<std::int64_t>(host->mainHandle));
  EXPECT_EQ(Int("l"), 10);
  EXPECT_EQ(Int("wd"), 90);
  EXPECT_EQ(Text("st"), "normal");
  EXPECT_EQ(Text("kept"), "function");
  EXPECT_EQ(Global("bad").tag, script::kTagNull);
  EXPECT_EQ(Text("f"), "undefined");  // a window that is not there answers no property
  EXPECT_EQ(Text("fv"), "undefined");
  EXPECT_EQ(Text("ns"), "[object Window]");
  Run("sized = -1; moved = -1; w.onSize = function(t, a, b) { sized = b; }; w.onMove = function(x, y) { moved = y; };"
      "w.move(40, 30, 340, 230);");
  // Events are processed so that the resize and move from w.move reach onSize and onMove.
  QCoreApplication::processEvents();
  EXPECT_GT(Int("sized"), 0);
  EXPECT_GE(Int("moved"), 30);
  // The handler that returns nothing keeps the window open, through the toolkit and messages.
  host->main.close();
  // A close asked through Qt and one sent through the message loop each call onQueryClose, so
  // asked counts 2, and neither message reaches mainTarget's log.
  win::MessageLoop::instance().send(host->mainHandle, 0x0010);
  EXPECT_EQ(Int("asked"), 2);
  EXPECT_EQ(Int("closed"), 0);
  EXPECT_TRUE(host->main.isVisible());
  EXPECT_TRUE(host->mainTarget.messages.empty());
  Run("w.onQueryClose = function() { return true; };");
  // Once onQueryClose returns true, the close goes through: onClose runs and one message is queued
  // for the main window, which is delivered on pump().
  win::MessageLoop::instance().send(host->mainHandle, 0x0010);
  EXPECT_EQ(Int("closed"), 1);
  ASSERT_EQ(win::MessageLoop::instance().pendingCount(), 1u);  // the quit request to the main window
  win::MessageLoop::instance().pump();
  EXPECT_EQ(host->mainTarget.messages, std::vector<std::uint32_t>{0x8064});
}

TEST_F(HostObjects, RefusedMembersGiveTheirFailureValueAndOneTraceLine) {
  // Six refused members each write one trace line. powerOff gives undefined and
  // setDesktopWallpaper false, and assigning an object to displaySetting writes test = -1 onto it.
  const std::size_t before = trace->lines.size();
  Run("a = SysInfo.powerOff(); SysInfo.reboot(); b = Shell.setDesktopWallpaper('/x.png'); Shell.emptyRecycleBin();"
      "o = new Object(); o.pelsWidth = 800; SysInfo.displaySetting = o; t = o.test; SysInfo.screenSaver = '/x';");
  EXPECT_EQ(Global("a").tag, script::kTagUndefined);
  EXPECT_EQ(Global("b").word, 0u);
  EXPECT_EQ(Int("t"), -1);
  EXPECT_EQ(trace->lines.size() - before, 6u);
}

TEST_F(HostObjects, ProgramsStartWithArgumentListsNeverThroughAShell) {
  const std::string dir = ::testing::TempDir() + "shell-objects-" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // runAndWait splits its command into an argument list without a shell. The quoted 'x y' stays
  // one name, and ';touch' is part of the name 'z;touch' rather than a second command, so exactly
  // two files appear.
  Run("Shell.runAndWait('touch \"" + dir + "/x y\" " + dir + "/z;touch');"
      "missing = Shell.run('/no/such/program --flag');"
      "e = Shell.setEnvironmentVariable('CATALOGO_TEST_VAR', 5); v = Shell.getEnvironmentVariable('CATALOGO_TEST_VAR');"
      "x = Shell.expandEnvironmentStrings('[%CATALOGO_TEST_VAR%]'); d = Shell.delEnvironmentVariable('CATALOGO_TEST_VAR');"
      "gone = Shell.getEnvironmentVariable('CATALOGO_TEST_VAR'); any = Shell.whatever; t = Shell.getSpecialFolder('TeMp');");
  EXPECT_TRUE(std::filesystem::exists(dir + "/x y"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/z;touch"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);
  // Shell.run on a missing program gives null. A number stored with setEnvironmentVariable comes
  // back as the text '5', and getSpecialFolder accepts the mixed-case 'TeMp'.
  EXPECT_EQ(Global("missing").tag, script::kTagNull);
  EXPECT_EQ(Global("e").word, 1u);
  EXPECT_EQ(Text("v"), "5");
  EXPECT_EQ(Text("x"), "[5]");
  EXPECT_EQ(Global("d").word, 1u);
  EXPECT_EQ(Global("gone").tag, script::kTagNull);
  EXPECT_EQ(Global("any").tag, script::kTagUndefined);
  EXPECT_FALSE(Text("t").empty());
  std::filesystem::remove_all(dir);
}

TEST_F(HostObjects, GlobalFunctions) {
  // getMovies lists the host's movie paths. invoke runs a compiled script only for a text name, so
  // 3 adds nothing to host->ran. readProfile gives undefined, and getDisplaySettings lists at
  // least one mode.
  Run("m = getMovies(); n = m.length; first = m[0]; invoke('PDF'); invoke(3); e = getExeName();"
      "u = encodeURIComponent('a b'); r = readProfile('s', 'e');"
      "modes = SysInfo.getDisplaySettings(); count = modes.length; w0 = modes[0].pelsWidth;");
  EXPECT_GE(Int("count"), 1);
  EXPECT_GT(Int("w0"), 0);
  EXPECT_EQ(Int("n"), 1);
  EXPECT_EQ(Text("first"), "/opt/cat/catalogo.swf");
  EXPECT_EQ(host->ran, QStringList({"PDF"}));
  EXPECT_EQ(Text("e"), "/opt/cat/catalogo");
  EXPECT_EQ(Text("u"), "a%20b");
  EXPECT_EQ(Global("r").tag, script::kTagUndefined);
}

}  // namespace
}  // namespace catalogo
