#pragma once
// The state that the host objects keep for one script runtime: the Application handlers and
// interval timers, the window records and the player's bound variables. It is a root of that
// runtime's collector and goes with the runtime: its timers stop and its handlers are dropped,
// so that nothing of it is ever called afterwards.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Messages.h"
#include "script/HostClass.h"
#include "script/ScriptValue.h"

namespace catalogo {

class WindowRecord;

struct IntervalRecord {
  script::ScriptValue target;       // the function, or the object whose method is called
  std::string method;               // empty for a function
  std::vector<script::ScriptValue> arguments;  // an argument list: the count, then the values
  int backendTimer = 0;
};

struct BoundVariable {
  std::u16string path;
  script::ScriptValue value;
};

class HostRuntime {
 public:
  explicit HostRuntime(script::EngineContext& ctx);
  ~HostRuntime();
  HostRuntime(const HostRuntime&) = delete;
  HostRuntime& operator=(const HostRuntime&) = delete;

  // The runtime of a context, made (and rooted in it) on first need.
  static HostRuntime& Of(script::EngineContext& ctx);
  // The runtime of a context serial while that context lives; null afterwards.
  static HostRuntime* FindBySerial(std::uint64_t serial);

  script::EngineContext& ctx;
  std::uint64_t serial;

  // Application.
  script::ScriptValue onGetMovie, onGetFlashPlayer, onMovieLoaded;
  std::map<std::int64_t, IntervalRecord> timers;
  std::int64_t nextTimer = 1;
  std::int64_t firingTimer = 0;  // the timer whose callback runs now
  bool firingCleared = false;    // and clearInterval removed it meanwhile
  int cursorHidden = 0;          // the display count of Application.cursor

  // Window records by handle.
  std::map<win::Handle, std::unique_ptr<WindowRecord>> windows;

  // The player's bound variables by lower-case path, and the path prefixes with their use counts.
  std::map<std::u16string, BoundVariable> bound;
  std::map<std::u16string, std::uint32_t> prefixes;

  void StopTimer(std::int64_t id);
  void Mark(script::EngineContext& ctx);
};

}  // namespace catalogo
