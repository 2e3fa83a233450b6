/*
 * Drives CommandDispatcher through OnFSCommand, the way the movie's commands arrive, with a
 * ScriptRuntime over an in-memory resource store and a host that only records. Each test then
 * checks the runtime's globals, its script cache and unpack counts, the dispatch depth and the
 * exact sequence of host calls. The fixture compiles two scripts into the store before each test.
 * A separate test checks the case folding that lets script names match whatever their case.
 */
#include <gtest/gtest.h>

#include "tests/viewer/app/AppSupport.h"
#include "viewer/app/CommandDispatcher.h"
#include "viewer/formats/Exceptions.h"
#include "viewer/formats/PathText.h"
#include "viewer/formats/Support.h"
#include "platform/text/Texto.h"
#include "script/Trace.h"

namespace catalogo {
namespace {

// Every host call becomes a short text appended to `calls`, so a test can compare the whole
// sequence, in order, with one vector.
struct RecordingHost : CommandHost {
  std::vector<std::string> calls;
  void CloseRequested() override { calls.push_back("close"); }
  void CloseAfterDispatch() override { calls.push_back("close after dispatch"); }
  void Fullscreen(std::optional<bool> on) override {
    // Fullscreen has three cases: true, false, and no value, which is recorded as "fullscreen
    // again". The window-commands test reaches them with "TRUE", "false" and "maybe".
    calls.push_back(on ? (*on ? "fullscreen on" : "fullscreen off") : "fullscreen again");
  }
  void QueueAsyncScript(const std::string& name) override { calls.push_back("queue " + name); }
  void Exec(const std::u16string& commandLine) override { calls.push_back("exec " + texto::utf16ToUtf8(commandLine)); }
};

// Members are built in declaration order: the runtime reads `resources` and the dispatcher holds
// `runtime` and `host`, so moving a declaration above what it uses would build it on an
// unconstructed member.
class Dispatcher : public test::WithTempFolder {
 protected:
  void SetUp() override {
    WithTempFolder::SetUp();
    // "PDF" creates `runs` on its first run and then adds 1 on each run. Three runs on one engine
    // give 3, and a fresh engine starts again at 1.
    test::AddScript(resources, "PDF", "if (typeof runs == 'undefined') runs = 0; runs = runs + 1;");
    // The script's last value, false, is the boolean that RunInitializeScript answers.
    test::AddScript(resources, "INITIALIZE", "initialized = 1; false");
  }
  // This dereferences runtime.engine(), so tests assert that the engine exists first. It yields -1
  // for a global that is not an integer.
  std::int64_t Global(const char* name) { return test::GlobalInteger(*runtime.engine(), name); }

  MemoryResourceStore resources;
  ScriptRuntime runtime{resources};
  RecordingHost host;
  CommandDispatcher dispatcher{runtime, host};
};

TEST(ScriptNames, CaseFoldedNamesShareABucketAndCompareEqual) {
  for (const char* name : {"PDF", "Initialize", "GO2HTML", "Tarpo_Run", "\xC1rbol"}) {
    std::string lower(name);
    // ASCII capitals fold by adding 32 ('P' 80 becomes 'p' 112), and the single byte 0xC1 becomes
    // 0xE1, so the last name checks folding beyond ASCII.
    for (auto& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : (static_cast<unsigned char>(c) == 0xC1 ? 0xE1 : c));
    EXPECT_EQ(ScriptNameBucket(name), ScriptNameBucket(lower)) << name;
    EXPECT_TRUE(SameScriptName(name, lower)) << name;
    // The bucket must be a valid index into the cache's kScriptCacheBuckets buckets.
    EXPECT_LT(ScriptNameBucket(name), kScriptCacheBuckets);
  }
  // Folding does not trim or loosen the match: a trailing space or one different letter makes the
  // names differ.
  EXPECT_FALSE(SameScriptName("PDF", "PDF "));
  EXPECT_FALSE(SameScriptName("PDF", "PDG"));
}

// Three casings of both the command and the name reach one cached entry. It is unpacked once, runs
// three times on the same engine, and the depth is back to 0 afterwards.
TEST_F(Dispatcher, RunFindsTheScriptWhateverTheCaseAndUnpacksItOnce) {
  dispatcher.OnFSCommand("tarpo_run", "PDF");
  dispatcher.OnFSCommand("TARPO_RUN", "pdf");
  dispatcher.OnFSCommand("Tarpo_Run", "Pdf");
  ASSERT_NE(runtime.engine(), nullptr);
  EXPECT_EQ(Global("runs"), 3);
  EXPECT_EQ(runtime.CacheSize(), 1u);
  EXPECT_EQ(runtime.UnpackCount(), 1);
  EXPECT_EQ(dispatcher.Depth(), 0);
}

// A missing script creates no engine and caches no miss, so a script added later is found by the
// next command.
TEST_F(Dispatcher, AMissingScriptRunsNothingAndIsLookedForAgain) {
  dispatcher.OnFSCommand("Tarpo_Run", "VERSION");
  EXPECT_EQ(runtime.engine(), nullptr);
  EXPECT_EQ(runtime.CacheSize(), 0u);
  test::AddScript(resources, "VERSION", "version = 2;");
  dispatcher.OnFSCommand("Tarpo_Run", "VERSION");
  ASSERT_NE(runtime.engine(), nullptr);
  EXPECT_EQ(Global("version"), 2);
}

// BROKEN is raw bytes that PackContainer did not produce, while NOTIMAGE is a sound container
// whose content is not a compiled image. Only the damaged container is reported, and neither one
// runs.
TEST_F(Dispatcher, DamagedScriptsAndImagesRunNothing) {
  resources.add("TARPO", "BROKEN", Bytes{'S', 'M', 1, 0, 9, 9});
  resources.add("TARPO", "NOTIMAGE", PackContainer(Bytes{'n', 'o', 'p', 'e'}));
  std::vector<std::string> reported;
  SetExceptionReporter([&](const std::string& text) { reported.push_back(text); });
  dispatcher.OnFSCommand("Tarpo_Run", "BROKEN");
  dispatcher.OnFSCommand("Tarpo_Run", "NOTIMAGE");
  SetExceptionReporter({});
  EXPECT_EQ(reported.size(), 1u);  // the damaged container is shown
  EXPECT_FALSE(runtime.RunCompiledScript("NOTIMAGE").has_value());
}

// The shared counter outlives the lambda copy kept by the runtime. Quitting twice tears down once,
// and the restart loses the globals (runs is 1) but not the cached image.
TEST_F(Dispatcher, QuitEndsTheRuntimeAndTheNextRunStartsFresh) {
  dispatcher.OnFSCommand("Tarpo_Run", "PDF");
  dispatcher.OnFSCommand("Tarpo_Run", "PDF");
  EXPECT_EQ(Global("runs"), 2);
  auto teardowns = std::make_shared<int>(0);
  ScriptRuntime::AddRuntimeTeardown([teardowns] { ++*teardowns; });
  dispatcher.OnFSCommand("Tarpo_Quit", "");
  EXPECT_EQ(runtime.engine(), nullptr);
  EXPECT_EQ(*teardowns, 1);
  dispatcher.OnFSCommand("Tarpo_Quit", "");  // no runtime: nothing more
  EXPECT_EQ(*teardowns, 1);
  dispatcher.OnFSCommand("Tarpo_Run", "PDF");
  ASSERT_NE(runtime.engine(), nullptr);
  EXPECT_EQ(Global("runs"), 1);
  EXPECT_EQ(runtime.UnpackCount(), 1);  // the image stays cached
}

// A quit fired from inside a running script (a run that pumps messages) ends the runtime only
// once that run has returned: the script finishes on a live engine.
TEST_F(Dispatcher, QuitDuringARunWaitsForTheRunToReturn) {
  // writeLine runs when the script calls trace, so the quit is dispatched while Tarpo_Eval is
  // still running the script.
  struct QuitOnTrace : script::TraceSink {
    CommandDispatcher* d = nullptr;
    ScriptRuntime* r = nullptr;
    bool runtimeAliveAfterQuit = false;
    void writeLine(std::string_view) override {
      d->OnFSCommand("Tarpo_Quit", "");
      runtimeAliveAfterQuit = r->engine() != nullptr;
    }
  };
  auto sink = std::make_unique<QuitOnTrace>();
  QuitOnTrace* probe = sink.get();
  probe->d = &dispatcher;
  probe->r = &runtime;
  script::setTraceSink(std::move(sink));
  auto teardowns = std::make_shared<int>(0);
  ScriptRuntime::AddRuntimeTeardown([teardowns] { ++*teardowns; });
  dispatcher.OnFSCommand("Tarpo_Eval", "before = 1; trace('quit'); var s = ''; for (var i = 0; i < 50; i++) s += i; after = s.length;");
  // Unset before the checks so that no later trace dispatches a quit.
  script::setTraceSink(nullptr);
  EXPECT_TRUE(probe->runtimeAliveAfterQuit);
  EXPECT_EQ(runtime.engine(), nullptr);
  EXPECT_EQ(*teardowns, 1);
  // Once the run returns, the deferred end has been carried out and nothing remains pending.
  EXPECT_FALSE(runtime.EndPending());
  dispatcher.OnFSCommand("Tarpo_Run", "PDF");  // the next command starts a fresh runtime
  ASSERT_NE(runtime.engine(), nullptr);
  EXPECT_EQ(Global("runs"), 1);
}

// A close asked for during a dispatch reaches the host once, when the outermost dispatch has
// returned, even when the script message pump has read and cleared the quit-pending flag.
TEST_F(Dispatcher, ADeferredCloseReachesTheHostOnceTheOutermostDispatchReturns) {
  // EnterCall stands for an outer dispatch still running. Two close requests, plus clearing the
  // flag as the message pump does, must still give exactly one host call, and only after
  // LeaveCall.
  dispatcher.EnterCall();
  dispatcher.DeferClose();
  dispatcher.OnFSCommand("Tarpo_Trace", "");  // a nested command returns
  dispatcher.DeferClose();                    // asked again meanwhile
  EXPECT_TRUE(dispatcher.IsQuitPending());
  dispatcher.SetQuitPending(false);
  EXPECT_TRUE(host.calls.empty());
  dispatcher.LeaveCall();
  EXPECT_EQ(host.calls, std::vector<std::string>{"close after dispatch"});
  // A later dispatch at depth 0 must not deliver the close again.
  dispatcher.OnFSCommand("Tarpo_Trace", "");
  EXPECT_EQ(host.calls.size(), 1u);
}

TEST_F(Dispatcher, EvalAndFileRunOnTheRuntime) {
  dispatcher.OnFSCommand("Tarpo_Eval", "evaluated = 6 * 7;");
  EXPECT_EQ(Global("evaluated"), 42);
  const std::string file = (scratch_ / "script.tps").string();
  test::WriteAll(file, Bytes{'f', 'i', 'l', 'e', 'd', ' ', '=', ' ', '5', ';'});
  dispatcher.OnFSCommand("tarpo_file", file);
  EXPECT_EQ(Global("filed"), 5);
  // Source that fails to compile still unwinds the depth to 0.
  dispatcher.OnFSCommand("Tarpo_Eval", "this is not a script");  // reported nowhere, returns
  EXPECT_EQ(dispatcher.Depth(), 0);
}

// The movie's command lines and script files are paths: they keep every letter and byte, while
// script names and source are read in the ANSI code page as the engine takes them.
TEST_F(Dispatcher, TheMoviesPathsKeepEveryLetter) {
  // The exec line holds non-ASCII letters, and the host must receive the same text converted to
  // UTF-8.
  const std::u16string line = u"\"/media/Cat\u00E1logo I\u00F1aki \u0141\u00F3d\u017A/visor\" a\u0142 \u00F1";
  dispatcher.OnFSCommand("exec", std::u16string_view(line));
  EXPECT_EQ(host.calls, std::vector<std::string>{"exec " + texto::utf16ToUtf8(line)});
  // The folders are a UTF-8 name and a name made of single high bytes. The literals are split so
  // that hex escapes such as \xB1 do not swallow the hex-digit letters that follow ("aki", "d").
  for (const char* folder : {"Cat\xC3\xA1logo I\xC3\xB1" "aki \xC5\x81\xC3\xB3" "d\xC5\xBA", "Cat\xE1logo I\xF1" "aki"}) {
    SCOPED_TRACE(folder);
    const std::filesystem::path file = scratch_ / folder / "gui\xC3\xB3n.tps";
    std::filesystem::create_directories(file.parent_path());
    test::WriteAll(file.string(), Bytes{'l', 'e', 't', 'r', 'a', 's', ' ', '=', ' ', '7', ';'});
    // Resetting letras before each file shows that 7 came from this iteration's file.
    dispatcher.OnFSCommand("Tarpo_Eval", "letras = 0;");
    dispatcher.OnFSCommand("Tarpo_File", std::u16string_view(TextOfPath(file)));
    EXPECT_EQ(Global("letras"), 7);
  }
  // The UTF-16 source must reach the engine as the single character 0xF1.
  dispatcher.OnFSCommand("Tarpo_Eval", std::u16string_view(u"letra = '\u00F1'.charCodeAt(0);"));
  EXPECT_EQ(Global("letra"), 0xF1);
}

TEST_F(Dispatcher, WindowCommandsGoToTheHost) {
  // Tarpo_Trace and the unknown command reach the host not at all. Tarpo_AsynRun only queues, so
  // no engine is ever created.
  const std::pair<const char*, const char*> commands[] = {
      {"Tarpo_AsynRun", "PDF"}, {"QUIT", ""},          {"fullscreen", "TRUE"}, {"FullScreen", "false"},
      {"fullscreen", "maybe"},  {"exec", "viewer a b"}, {"Tarpo_Trace", "x"},  {"unknown", "x"}};
  for (const auto& [command, args] : commands) dispatcher.OnFSCommand(command, args);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"queue PDF", "close", "fullscreen on", "fullscreen off",
                                                  "fullscreen again", "exec viewer a b"}));
  EXPECT_EQ(runtime.engine(), nullptr);
}

// A null command is dropped before the dispatch is entered. "quit" calls CloseRequested inside the
// dispatch, where the depth is 1.
TEST_F(Dispatcher, NullCommandDoesNotCountAsADispatch) {
  int depthSeen = -1;
  struct DepthHost : RecordingHost {
    CommandDispatcher* d = nullptr;
    int* seen = nullptr;
    void CloseRequested() override { *seen = d->Depth(); }
  } probe;
  CommandDispatcher d(runtime, probe);
  probe.d = &d;
  probe.seen = &depthSeen;
  d.OnFSCommand(nullptr, "x");
  EXPECT_EQ(depthSeen, -1);
  d.OnFSCommand("quit", "");
  EXPECT_EQ(depthSeen, 1);
  EXPECT_EQ(d.Depth(), 0);
}

// There are three cases: an explicit false; no script, which is true without creating a runtime; a
// non-boolean result, which is also true. "Initialize" is found through case folding.
TEST_F(Dispatcher, InitializeAnswersItsBooleanResultElseTrue) {
  EXPECT_FALSE(dispatcher.RunInitializeScript());
  EXPECT_EQ(Global("initialized"), 1);

  MemoryResourceStore none;
  ScriptRuntime bare(none);
  CommandDispatcher d(bare, host);
  EXPECT_TRUE(d.RunInitializeScript());  // no script, no runtime

  MemoryResourceStore other;
  test::AddScript(other, "Initialize", "'not a boolean'");
  ScriptRuntime r(other);
  CommandDispatcher d2(r, host);
  EXPECT_TRUE(d2.RunInitializeScript());
}

}  // namespace
}  // namespace catalogo
