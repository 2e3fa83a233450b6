/*
 * Runs the catalogue's thirteen compiled scripts inside a full viewer and checks what they do to
 * hosted controls, the shell and the display. The browser, media player and PDF controls are
 * recording doubles, registered once per suite, that write to one shared log. Each script is fired
 * as the movie would fire it, through a Tarpo_Run command, after Movie has set the adjunto and
 * iURL variables the script reads. Tests then compare the control log, geometry read back through
 * script, the shell's opened files, the display-mode log and trace lines. One test reads the
 * script images directly to check their sections.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QWidget>
#include <filesystem>
#include <fstream>
#include <map>

#include "RecordingControl.h"
#include "platform/com/Creacion.h"
#include "platform/display/DisplayModes.h"
#include "platform/shell/Shell.h"
#include "platform/ui/DialogosGrabados.h"
#include "platform/win/MessageLoop.h"
#include "script/CompiledImage.h"
#include "script/Trace.h"
#include "tests/viewer/app/AppSupport.h"
#include "tests/viewer/app/RecordedEnvironment.h"
#include "viewer/Movies.h"
#include "viewer/app/MainFrame.h"
#include "viewer/app/ProjectorApp.h"
#include "viewer/formats/ResourceStore.h"
#include "viewer/formats/Support.h"
#include "viewer/objects/HostAutomation.h"

namespace catalogo {
namespace {

namespace fs = std::filesystem;

// These names the compiled images under SCRIPT_IMAGES that are checked one by one below.
const char* const kScripts[] = {"INITIALIZE", "ACOPLAR", "APAGAR", "APLICACION", "CERRAR", "FONDO", "GO2HTML",
                                "GO2URL", "MAXIMIZAR", "MINIMIZAR", "OPENFILE", "PDF", "VERSION"};

// A display that records the modes it is asked for.
class RecordingModes final : public display::DisplayModes {
 public:
  explicit RecordingModes(QStringList& log) : log_(log) {}
  bool SetMode(int width, int height, std::optional<std::pair<int, int>>) override {
    log_ << QString("mode %1x%2").arg(width).arg(height);
    return true;
  }
  bool Restore() override {
    log_ << "restore";
    return true;
  }
  std::function<void()> PutBackAction() const override {
    // The action captures the log by reference, so it must run while the list it was built from
    // still exists.
    return [&log = log_] { log << "put back"; };
  }

 private:
  QStringList& log_;
};

// The packed viewer with the catalogue's thirteen compiled scripts among its resources, its player the recording
// double that gives the movie's variables and fires its commands.
class CatalogueScripts : public ::testing::Test {
 protected:
  // Registration happens once for the suite. The first dot-separated part of each ProgID, such as
  // Shell, becomes the control's kind and prefixes its log lines.
  static void SetUpTestSuite() {
    InstallHostAutomation();
    for (const char* id : {"Shell.Explorer.2", "MediaPlayer.MediaPlayer.1", "PDF.PdfCtrl.5"}) {
      const QString kind = QString(id).section('.', 0, 0);
      com::registerClass(id, [kind] { return std::unique_ptr<com::Object>(new RecordingControl(kind)); });
    }
  }
  void SetUp() override {
    scratch = fs::path(::testing::TempDir()) / ("catalogue-scripts-" + std::to_string(getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(scratch);
    fs::create_directories(scratch / "tmp");
    program = scratch / "program";
    fs::create_directories(program);
    setenv("TMP", (scratch / "tmp").c_str(), 1);
    test::WriteAll(program / "catalogo.swf", test::MovieBytes(800, 600));
    win::MessageLoop::instance().useBackend(std::make_unique<win::HeadlessBackend>());
    com::registerClass(kPlayerProgId, [] { return std::make_unique<test::RecordingPlayer>(); });
    // The factory captures this, so each test's displayLog receives the modes the viewer asks for.
    display::SetDisplayFactory([this] { return std::make_unique<RecordingModes>(displayLog); });
    // The control log is static and shared across tests, so it is emptied before each one.
    RecordingControl::Log().clear();
    auto sink = std::make_unique<script::MemoryTraceSink>();
    trace = sink.get();
    script::setTraceSink(std::move(sink));
  }
  void TearDown() override {
    app.reset();
    win::MessageLoop::instance().setIdleHandler({});
    display::SetDisplayFactory({});
    script::setTraceSink(nullptr);
    fs::remove_all(scratch);
  }

  // Starts the viewer with the resources of the packed viewer that the build made.
  bool Start() {
    // CATALOGO_FILE is the packed viewer the build made; its resources hold the compiled scripts.
    recorded.resources = LoadProgramResources(CATALOGO_FILE);
    app = std::make_unique<CProjectorApp>(recorded.Make(program));
    return app->InitInstance();
  }
  void Movie(const std::u16string& adjunto, const std::u16string& url) {
    Player().SetVariable(u"adjunto", adjunto);
    Player().SetVariable(u"iURL", url);
  }
  // Tarpo_Run names the script resource to run, as the movie's own command would.
  void Run(const std::u16string& script) { Player().Fire(u"Tarpo_Run", script); }
  // Last is the most recently created player, so it belongs to the current app only after Start
  // has run.
  test::RecordingPlayer& Player() { return *test::RecordingPlayer::Last(); }
  QStringList& Log() { return RecordingControl::Log(); }
  // The geometry of a script global's control window inside the player window.
  QRect Placed(const char* control) {
    // Joins the window's left, top, width and height into one string. Anything other than four
    // parts, such as after a script error, gives an empty QRect.
    Frame().Runtime().EvalSource(std::string("w = ") + control + ".window; placed = w.left + ',' + w.top + ',' +"
                                 " w.width + ',' + w.height;");
    const auto parts = QString::fromStdString(Text("placed")).split(',');
    return parts.size() == 4 ? QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt()) : QRect();
  }
  std::string Text(const char* name) {
    auto& ctx = *Frame().Runtime().engine()->context;
    const script::ScriptValue v = ctx.globals[script::internName(ctx, name)];
    return v.tag == script::kTagString ? script::stringValueToAnsi(v) : "<not a string>";
  }
  CMainFrame& Frame() { return *app->MainFrame(); }
  std::string Folder() const { return program.string() + "/"; }
  bool Traced(const std::string& text) const {
    for (const auto& line : trace->lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  fs::path scratch;
  fs::path program;  // the catalogue folder
  test::RecordedEnvironment recorded;
  shell::ShellGrabado& shell = recorded.shell;
  QStringList displayLog;
  script::MemoryTraceSink* trace = nullptr;
  std::unique_ptr<CProjectorApp> app;
};

TEST(CatalogueScriptImages, CarryNoLineRecordsAndTheEmptyOnesNothingToRun) {
  for (const char* name : kScripts) {
    SCOPED_TRACE(name);
    std::ifstream in(std::string(SCRIPT_IMAGES) + "/" + name + ".tpc", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto image = script::readScriptImageMemory(bytes.data(), bytes.size());
    ASSERT_TRUE(image);
    for (auto kind : {script::kSectionCode, script::kSectionConstants, script::kSectionFunctions, script::kSectionLines}) {
      EXPECT_NE(image->section(kind), nullptr) << int(kind);
    }
    EXPECT_EQ(image->section(script::kSectionLines)->length, 0u);
    const auto* functions = image->section(script::kSectionFunctions);
    const std::string table(functions->data.begin(), functions->data.begin() + functions->length);
    // FONDO and GO2URL are the two with an empty constants section; each other script must carry
    // constants.
    const bool empty = std::string(name) == "FONDO" || std::string(name) == "GO2URL";
    EXPECT_EQ(empty, image->section(script::kSectionConstants)->length == 0);
    // Only INITIALIZE binds functions; the table of the others names only their top-level code.
    if (std::string(name) == "INITIALIZE") {
      for (const char* fn : {"carga", "abre", "tamano"}) EXPECT_NE(table.find(fn), std::string::npos) << fn;
    } else {
      // sizeof counts the terminating zero, so the table is 14 bytes: four before ".main", the
      // name with its zero, and four after.
      EXPECT_TRUE(table.find(".main") == 4 && table.size() == 4 + sizeof(".main") + 4);
    }
  }
}

TEST_F(CatalogueScripts, InitializeStartsTheViewerWithTheBrowserNotYetPlaced) {
  ASSERT_TRUE(Start());
  // Start makes only the browser control, which stays unplaced until ACOPLAR.
  EXPECT_EQ(Log(), QStringList({"create Shell"}));
  EXPECT_EQ(Placed("ie"), QRect(0, 0, 0, 0));
  Run(u"FONDO");
  Run(u"GO2URL");
  Run(u"ACOPLAR");
  EXPECT_EQ(Placed("ie"), QRect(70, 120, 836, 600));
  Run(u"MINIMIZAR");
  EXPECT_EQ(Placed("ie"), QRect(42, 85, 723, 466));
  Run(u"CERRAR");  // hides the browser; the media window was never made
  EXPECT_EQ(Placed("ie").size(), QSize(0, 0));
  Run(u"MINIMIZAR");  // a hidden browser stays hidden
  EXPECT_EQ(Placed("ie").size(), QSize(0, 0));
  EXPECT_EQ(Log(), QStringList({"create Shell"}));
}

TEST_F(CatalogueScripts, PagesOpenInTheBrowserAtItsPlace) {
  ASSERT_TRUE(Start());
  Movie(u"", u"");
  Run(u"GO2HTML");  // placed, not navigated
  EXPECT_EQ(Placed("ie"), QRect(42, 85, 723, 466));
  Movie(u"", u"http://example.invalid/p?v=");
  Run(u"GO2HTML");
  Run(u"VERSION");  // the media control was never made: its version is undefined
  // The empty iURL caused no navigation, and VERSION appended the undefined media version to the
  // last URL.
  EXPECT_EQ(Log(), QStringList({"create Shell", "Shell Navigate2 http://example.invalid/p?v=",
                                "Shell Navigate2 http://example.invalid/p?v=undefined"}));
}

TEST_F(CatalogueScripts, AttachmentsShareOneViewerControl) {
  ASSERT_TRUE(Start());
  Movie(u"files\\first.pdf", u"");
  Run(u"PDF");
  Movie(u"files/second.pdf", u"");
  Run(u"PDF");
  Movie(u"media\\clip.wmv", u"");
  Run(u"OPENFILE");  // the PDF control made first is the one used
  // Backslashes in the attachment become slashes, and each path is resolved against the catalogue
  // folder. OPENFILE sends Open to the PDF control that already exists.
  EXPECT_EQ(Log(), QStringList({"create Shell", "create PDF", "PDF loadfile " + QString::fromStdString(Folder()) + "files/first.pdf",
                                "PDF loadfile " + QString::fromStdString(Folder()) + "files/second.pdf",
                                "PDF Open " + QString::fromStdString(Folder()) + "media/clip.wmv"}));
  EXPECT_EQ(Placed("player"), QRect(0, 0, 800, 500));
}

TEST_F(CatalogueScripts, TheMediaPlayerIsMadeWhenOpenFileComesFirst) {
  ASSERT_TRUE(Start());
  Movie(u"clip.wmv", u"");
  Run(u"OPENFILE");
  Movie(u"doc.pdf", u"");
  Run(u"PDF");
  const QString folder = QString::fromStdString(Folder());
  // Made first, the media player serves both the OPENFILE request and the later PDF one.
  EXPECT_EQ(Log(), QStringList({"create Shell", "create MediaPlayer", "MediaPlayer ShowControls false",
                                "MediaPlayer Open " + folder + "clip.wmv", "MediaPlayer loadfile " + folder + "doc.pdf"}));
  EXPECT_EQ(Placed("player"), QRect(305, 85, 375, 280));
}

TEST_F(CatalogueScripts, ApplicationOpensTheAttachmentInsideTheCatalogueFolder) {
  ASSERT_TRUE(Start());
  test::WriteAll(scratch / "program" / "files" / "doc1.doc", {1});
  Movie(u"files\\doc1.doc", u"");
  Run(u"APLICACION");
  Movie(u"", u"");
  Run(u"APLICACION");  // nothing to open
  ASSERT_EQ(shell.abiertos.size(), 1u);
  EXPECT_EQ(shell.abiertos[0].toStdString(), Folder() + "files/doc1.doc");
}

// A "\\" in the catalogue folder's own name is no separator: only the attachment's name uses it.
TEST_F(CatalogueScripts, ApplicationOpensTheAttachmentOfAFolderWhoseNameHoldsABackslash) {
  // program is changed before Start, so the app and Folder() both use the folder whose name holds
  // the backslash.
  program = scratch / "back\\slash";
  test::WriteAll(program / "catalogo.swf", test::MovieBytes(800, 600));
  test::WriteAll(program / "files" / "doc1.doc", {1});
  ASSERT_TRUE(Start());
  Movie(u"files\\doc1.doc", u"");
  Run(u"APLICACION");
  ASSERT_EQ(shell.abiertos.size(), 1u);
  EXPECT_EQ(shell.abiertos[0].toStdString(), Folder() + "files/doc1.doc");
}

TEST_F(CatalogueScripts, AttachmentsLeadingOutOfTheCatalogueFolderAreRefused) {
  ASSERT_TRUE(Start());
  // Parent steps, absolute paths, drive-letter forms and a trailing .. are all expected to be
  // refused.
  const std::u16string outside[] = {u"..\\secret.doc", u"files/../../secret.doc", u"/etc/passwd", u"\\etc\\passwd",
                                    u"C:\\Windows\\win.ini", u"c:x.doc", u"files/.."};
  for (const auto& path : outside) {
    for (const char16_t* script : {u"APLICACION", u"PDF", u"OPENFILE"}) {
      Movie(path, u"");
      Run(script);
    }
  }
  EXPECT_TRUE(shell.abiertos.empty());
  // The PDF script still makes its control and OPENFILE then reuses it, so no media player
  // appears.
  EXPECT_EQ(Log(), QStringList({"create Shell", "create PDF"}));
  for (const char* script : {"APLICACION", "PDF", "OPENFILE"}) {
    EXPECT_TRUE(Traced(std::string(script) + ": the attachment is outside the catalogue folder")) << script;
  }
  // Names that only look like a way out stay inside.
  test::WriteAll(scratch / "program" / "files" / "..doc" / "a..b.pdf", {1});
  Movie(u"files/..doc/a..b.pdf", u"");
  Run(u"APLICACION");
  ASSERT_EQ(shell.abiertos.size(), 1u);
  EXPECT_EQ(shell.abiertos[0].toStdString(), Folder() + "files/..doc/a..b.pdf");
}

// A start that ends after its INITIALIZE switched the mode puts the mode back, once.
TEST_F(CatalogueScripts, AStartThatFailsAfterSwitchingPutsTheModeBack) {
  recorded.resources = LoadProgramResources(CATALOGO_FILE);
  // AddScript replaces INITIALIZE with one that switches the mode and then yields false, so
  // InitInstance fails.
  test::AddScript(recorded.resources, "INITIALIZE", "DirectX.setDisplayMode(800, 600, 32); false");
  app = std::make_unique<CProjectorApp>(recorded.Make(program));
  EXPECT_FALSE(app->InitInstance());
  EXPECT_EQ(displayLog, QStringList({"mode 800x600"}));
  // ExitInstance restores the mode, adding restore to the log only once.
  EXPECT_EQ(app->ExitInstance(), 0);
  EXPECT_EQ(displayLog, QStringList({"mode 800x600", "restore"}));
}

TEST_F(CatalogueScripts, MaximiseThenSwitchOffRestoresTheDisplayAndCentres) {
  ASSERT_TRUE(Start());
  Frame().move(3, 4);
  Run(u"MAXIMIZAR");
  EXPECT_EQ(displayLog, QStringList({"mode 800x600"}));
  Run(u"APAGAR");
  EXPECT_EQ(displayLog, QStringList({"mode 800x600", "restore"}));
  // APAGAR is also expected to move the frame away from the position it was given.
  EXPECT_NE(Frame().pos(), QPoint(3, 4));
}

}  // namespace
}  // namespace catalogo
