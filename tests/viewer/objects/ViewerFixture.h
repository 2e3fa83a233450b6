/*
 * Builds a full CProjectorApp in a scratch folder for each test. SetUp makes the folders, points
 * TMP into them and writes a movie. It then switches the message loop to a headless backend and
 * registers the recording player, all before installing the configuration objects. Start writes a
 * settings file, a compiled INITIALIZE script and a manifest, and packs them into an in-memory
 * resource store. It then starts the app with recording dialogs, shell, mixer and tray. The
 * remaining helpers reach the viewer's script runtime and read its globals by name.
 */
#pragma once
// A running viewer for the configuration objects' tests: packed from a small manifest, with a
// recording player and tray, its script runtime carrying the configuration objects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/com/Creacion.h"
#include "platform/shell/Shell.h"
#include "platform/ui/DialogosGrabados.h"
#include "platform/win/MessageLoop.h"
#include "script/Atoms.h"
#include "script/ScriptStrings.h"
#include "tests/viewer/app/AppSupport.h"
#include "tools/packer/Packer.h"
#include "viewer/Movies.h"
#include "viewer/app/MainFrame.h"
#include "viewer/app/ProjectorApp.h"
#include "viewer/formats/HostPaths.h"
#include "viewer/formats/Support.h"
#include "viewer/objects/ConfigObjects.h"

namespace catalogo::test {

namespace fs = std::filesystem;

class ViewerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep scratch folders apart across parallel runs and
    // separate tests.
    scratch = fs::path(::testing::TempDir()) / ("viewer-objects-" + std::to_string(getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(scratch);
    fs::create_directories(scratch / "tmp");
    fs::create_directories(scratch / "program");
    fs::create_directories(scratch / "input");
    setenv("TMP", (scratch / "tmp").c_str(), 1);
    WriteAll(scratch / "program" / "catalogo.swf", MovieBytes(640, 480));
    win::MessageLoop::instance().useBackend(std::make_unique<win::HeadlessBackend>());
    com::registerClass(kPlayerProgId, [] { return std::make_unique<RecordingPlayer>(); });
    InstallConfigurationObjects();
  }
  void TearDown() override {
    // The app is destroyed before the idle handler is cleared and its files are removed.
    app.reset();
    win::MessageLoop::instance().setIdleHandler({});
    fs::remove_all(scratch);
  }

  void Start(bool withMovie = true) {
    // These are the values the tests expect in the record before any script runs, such as
    // borderStyle 0x10001 and behaviour flags 0x2.
    std::ofstream(scratch / "input" / "settings.ini") << "appearance.borderStyle = 0x10001\nappearance.scaleMode = 1\n"
                                                         "sizeAndPos.pos = 4\ninteraction.rBtnClk = 1\n"
                                                         "behaviour.flags = 0x2\n";
    // INITIALIZE only evaluates to true, and InitInstance is asserted to succeed with it.
    test::WriteAll(scratch / "input" / "INITIALIZE.tpc", CompileImage("true"));
    std::ofstream(scratch / "input" / "viewer.manifest")
        << "identity ZARPEL/catalogo-test\nsettings settings.ini\nstamp auto\nmovielist 0\n"
        << (withMovie ? "movie 1 catalogo.swf\n" : "") << "regions\nresource TARPO INITIALIZE INITIALIZE.tpc packed\n";
    resources = MemoryResourceStore(packer::PackManifest(scratch / "input" / "viewer.manifest").resources);
    ViewerEnvironment env;
    env.resources = &resources;
    env.openStore = [this](const AppIdentity&) { return std::make_unique<settings::MemoryStore>(); };
    env.dialogs = &dialogs;
    env.shell = &shell;
    env.mixer = &mixer;
    env.probe = &probe;
    // The app makes the tray itself; the factory keeps a raw pointer to it so tests can check what
    // it was asked to show.
    env.makeTrayArea = [this] {
      auto area = std::make_unique<RecordingTray>();
      tray = area.get();
      return area;
    };
    env.exeFolder = (scratch / "program").string() + "/";
    app = std::make_unique<CProjectorApp>(std::move(env));
    ASSERT_TRUE(app->InitInstance());
  }

  CMainFrame& Frame() { return *app->MainFrame(); }
  script::EngineContext& Ctx() { return *Frame().Runtime().EnsureEngine()->context; }
  // Runs script source on the viewer's runtime; fails the test on a script error.
  void Run(const std::string& source) {
    ASSERT_EQ(Frame().Runtime().EvalSource(source), 1) << Ctx().message << "\n" << source;
  }
  script::ScriptValue Global(const char* name) { return Ctx().globals[script::internName(Ctx(), name)]; }
  std::int64_t Integer(const char* name) {
    const script::ScriptValue v = Global(name);
    // -999999 marks a global that is not an integer, so any comparison with an expected value
    // fails.
    return v.tag == script::kTagInteger ? v.integer : -999999;
  }
  std::string Text(const char* name) {
    const script::ScriptValue v = Global(name);
    return v.tag == script::kTagString ? script::stringValueToAnsi(v) : "<not a string>";
  }
  bool Bool(const char* name) {
    const script::ScriptValue v = Global(name);
    return v.tag == script::kTagBoolean && v.word != 0;
  }
  static void Pump() { win::MessageLoop::instance().pump(); }

  fs::path scratch;
  MemoryResourceStore resources;
  ui::DialogosGrabados dialogs;
  shell::ShellGrabado shell;
  FakeMixer mixer;
  SystemLibraryProbe probe;
  RecordingTray* tray = nullptr;
  std::unique_ptr<CProjectorApp> app;
};

}  // namespace catalogo::test
