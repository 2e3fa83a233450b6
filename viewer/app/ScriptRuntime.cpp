/*
 * Keeps one lazily made script engine and a cache of unpacked compiled scripts keyed by name. The
 * static Add functions fill process-wide callback lists, which EnsureEngine and DestroyEngine run
 * at each engine's start and end. Every run entry point makes the engine if needed, runs, then
 * calls EndIfPending, so an EndRuntime asked from inside running code takes effect only once that
 * code returns. Cached bytes outlive an engine; only their load records are reset.
 */
#include "viewer/app/ScriptRuntime.h"

#include <vector>

#include "script/compiler/Compiler.h"
#include "script/core/CoreClasses.h"
#include "script/objects/CoreObjects.h"
#include "viewer/app/ExitWatchdog.h"
#include "viewer/formats/Exceptions.h"
#include "viewer/formats/ResourceContainer.h"
#include "viewer/objects/HostObjects.h"

namespace catalogo {
namespace {

// Function-local statics, so each list exists on first use whatever order static initialisers
// register into it.
std::vector<ScriptRuntime::EngineSetup>& setups() {
  static std::vector<ScriptRuntime::EngineSetup> list;
  return list;
}

std::vector<ScriptRuntime::RuntimeTeardown>& teardowns() {
  static std::vector<ScriptRuntime::RuntimeTeardown> list;
  return list;
}

std::vector<ScriptRuntime::RuntimeTeardown>& endings() {
  static std::vector<ScriptRuntime::RuntimeTeardown> list;
  return list;
}

unsigned char foldCase(unsigned char c) {
  // Adds 0x20 to a byte in the upper-case ranges listed, e.g. 'A' (0x41) becomes 'a' (0x61); other
  // bytes pass unchanged.
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<unsigned char>(c + 0x20);
  return c;
}

}  // namespace

std::size_t ScriptNameBucket(std::string_view name) {
  std::uint32_t h = 0;
  // Each byte is folded before mixing, so case variants hash alike: "a" and "A" both give h = 0x61
  // = 97, and 97 % 17 = 12.
  for (unsigned char c : name) h = (h >> 7) ^ (h >> 16) ^ foldCase(c) ^ (h << 5);
  return h % kScriptCacheBuckets;
}

bool SameScriptName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (foldCase(static_cast<unsigned char>(a[i])) != foldCase(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

void ScriptRuntime::AddEngineSetup(EngineSetup setup) { setups().push_back(std::move(setup)); }
void ScriptRuntime::AddRuntimeTeardown(RuntimeTeardown teardown) { teardowns().push_back(std::move(teardown)); }
void ScriptRuntime::AddRuntimeEnded(RuntimeTeardown ended) { endings().push_back(std::move(ended)); }

void ScriptRuntime::InstallEngineClasses() {
  static bool installed = false;
  if (installed) return;
  // Set before the work, so a second call returns at once; the last step adds URI functions to
  // every engine made afterwards.
  installed = true;
  script::core::installCoreClasses();
  script::installCoreObjects();
  script::compiler::installScriptCompiler();
  InstallHostObjects();
  AddEngineSetup([](script::Engine& engine) { script::registerUriFunctions(*engine.context); });
}

ScriptRuntime::ScriptRuntime(const ResourceStore& resources) : resources_(resources) {}

ScriptRuntime::~ScriptRuntime() { DestroyEngine(); }

script::Engine* ScriptRuntime::EnsureEngine() {
  // A pending end is carried out first, so a caller never gets the engine that was asked to end.
  EndIfPending();
  if (!engine_) {
    engine_ = script::createEngine();
    if (engine_) {
      // Once the viewer's end is asked, what runs stops at its next step.
      engine_->context->stopRequest = &ExitAsked();
      for (const auto& setup : setups()) setup(*engine_);
    }
  }
  return engine_.get();
}

bool ScriptRuntime::Running() const { return engine_ && !engine_->context->runningCode.empty(); }

void ScriptRuntime::EndRuntime() {
  if (Running()) {
    endPending_ = true;
    return;
  }
  DestroyEngine();
}

void ScriptRuntime::EndIfPending() {
  if (endPending_ && !Running()) DestroyEngine();
}

void ScriptRuntime::DestroyEngine() {
  endPending_ = false;
  if (!engine_) return;
  // Teardowns run while the engine still exists; ended callbacks run only after it is gone.
  for (const auto& teardown : teardowns()) teardown();
  script::destroyEngine(std::move(engine_));
  for (auto& bucket : buckets_) {
    // Load records belong to the destroyed engine; the bytes stay so a later runtime need not
    // unpack them again.
    for (auto& entry : bucket) entry.load = script::LoadRecord{};
  }
  for (const auto& ended : endings()) ended();
}

ScriptRuntime::CacheEntry* ScriptRuntime::FindCompiledScript(std::string_view name) {
  auto& bucket = buckets_[ScriptNameBucket(name)];
  for (auto& entry : bucket) {
    if (SameScriptName(entry.name, name)) return &entry;
  }
  std::optional<Bytes> image;
  try {
    image = LoadResourceUnpacked(resources_, name, "TARPO");
  } catch (const CMavrelBaseException&) {
    return nullptr;  // no such script: looked for again next time
  }
  if (!image || image->empty()) return nullptr;
  ++unpacks_;
  // push_front on a forward_list leaves earlier entries in place, so pointers handed out before
  // stay valid.
  bucket.push_front(CacheEntry{std::string(name), std::move(*image), {}});
  return &bucket.front();
}

std::optional<int> ScriptRuntime::RunCompiledImage(CacheEntry& entry, script::Engine& engine) {
  // Parsed anew from the cached bytes on each run; the entry's load record goes in and the updated
  // one comes back, so state from earlier runs in this engine carries over.
  std::unique_ptr<script::CompiledImage> image = script::readScriptImageMemory(entry.image.data(), entry.image.size());
  if (!image) return std::nullopt;
  image->load = entry.load;
  const int result = script::runScriptImage(*engine.context, *image);
  entry.load = image->load;
  return result;
}

std::optional<int> ScriptRuntime::RunCompiledScript(std::string_view name) {
  // Looked up before the engine is made, so a missing script never creates a runtime.
  CacheEntry* entry = FindCompiledScript(name);
  if (entry == nullptr) return std::nullopt;
  script::Engine* engine = EnsureEngine();
  if (engine == nullptr) return std::nullopt;
  const std::optional<int> result = RunCompiledImage(*entry, *engine);
  EndIfPending();
  return result;
}

int ScriptRuntime::EvalSource(const std::string& text) {
  script::Engine* engine = EnsureEngine();
  const int result = engine != nullptr ? script::evalSource(*engine, text.c_str()) : 0;
  EndIfPending();
  return result;
}

int ScriptRuntime::RunScriptFile(const std::filesystem::path& file) {
  script::Engine* engine = EnsureEngine();
  const int result = engine != nullptr ? script::runScriptFile(*engine, file.c_str()) : 0;
  EndIfPending();
  return result;
}

std::size_t ScriptRuntime::CacheSize() const {
  std::size_t n = 0;
  // forward_list has no size(), so each bucket is counted by walking it.
  for (const auto& bucket : buckets_) n += static_cast<std::size_t>(std::distance(bucket.begin(), bucket.end()));
  return n;
}

}  // namespace catalogo
