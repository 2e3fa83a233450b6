#pragma once
// The one script runtime of the viewer and its cache of compiled scripts. The runtime (an
// engine with the core classes, and the host classes registered through the engine's class
// registrations) is made when a script first needs it and lives until it is ended
// ("Tarpo_Quit") or the cache is freed. Compiled scripts are resources of type "TARPO", found
// by name through a cache of 17 buckets so that each is unpacked once.
#include <array>
#include <cstdint>
#include <filesystem>
#include <forward_list>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "script/CompiledImage.h"
#include "script/Engine.h"
#include "viewer/formats/Bytes.h"
#include "viewer/formats/ResourceStore.h"

namespace catalogo {

inline constexpr std::size_t kScriptCacheBuckets = 17;

// The bucket of a script name: the name's bytes hashed after folding letter case, so that
// names that compare equal without regard to case share a bucket.
std::size_t ScriptNameBucket(std::string_view name);
// Equality without regard to case (ASCII and the Latin-1 letters of the ANSI code page).
bool SameScriptName(std::string_view a, std::string_view b);

class ScriptRuntime {
 public:
  // Runs on every new engine once the core and host classes are registered (host bindings).
  using EngineSetup = std::function<void(script::Engine&)>;
  static void AddEngineSetup(EngineSetup setup);
  // Runs whenever a runtime ends, so that nothing of it (handlers, timers) outlives it.
  using RuntimeTeardown = std::function<void()>;
  static void AddRuntimeTeardown(RuntimeTeardown teardown);
  // Runs whenever a runtime has ended (its engine is gone): what its objects left to release
  // is released then, while the application and its windows still exist.
  static void AddRuntimeEnded(RuntimeTeardown ended);
  // Installs the compiler and the core classes for every engine; called once per process.
  static void InstallEngineClasses();

  explicit ScriptRuntime(const ResourceStore& resources);
  ~ScriptRuntime();
  ScriptRuntime(const ScriptRuntime&) = delete;
  ScriptRuntime& operator=(const ScriptRuntime&) = delete;

  struct CacheEntry {
    std::string name;
    Bytes image;
    script::LoadRecord load;
  };

  // The runtime, or null while there is none.
  script::Engine* engine() const { return engine_.get(); }
  // The runtime, made when missing; null when it cannot be made.
  script::Engine* EnsureEngine();
  // Ends the runtime; the cached images stay, their load records are forgotten. Asked while a
  // script of the runtime runs (a command fired from inside a run that pumps messages), the end
  // waits until that run has returned, so the engine is never destroyed under running code.
  void EndRuntime();
  // Ends the runtime now when an end was asked for during a run that has since returned.
  void EndIfPending();
  bool EndPending() const { return endPending_; }

  // The cached script of that name, unpacked from its resource on first use; null when there is
  // no such resource or it cannot be unpacked (a miss is not cached).
  CacheEntry* FindCompiledScript(std::string_view name);
  // Runs a cached image; nothing when the image cannot be read.
  std::optional<int> RunCompiledImage(CacheEntry& entry, script::Engine& engine);
  // Finds, makes the runtime and runs; nothing when there is no script or no runtime.
  std::optional<int> RunCompiledScript(std::string_view name);
  int EvalSource(const std::string& text);
  int RunScriptFile(const std::filesystem::path& file);

  std::size_t CacheSize() const;
  int UnpackCount() const { return unpacks_; }

 private:
  const ResourceStore& resources_;
  std::unique_ptr<script::Engine> engine_;
  std::array<std::forward_list<CacheEntry>, kScriptCacheBuckets> buckets_;
  int unpacks_ = 0;
  bool endPending_ = false;

  bool Running() const;
  void DestroyEngine();
};

}  // namespace catalogo
