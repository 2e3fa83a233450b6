#pragma once
// Doubles and helpers of the viewer application's tests: compiled script images, a recording
// player that can fire the movie's commands, a fake mixer and a recording tray.
#include <map>
#include <string>
#include <vector>

#include "script/Atoms.h"
#include "script/Engine.h"
#include "script/ScriptStrings.h"
#include "script/compiler/Compiler.h"
#include "viewer/app/ScriptRuntime.h"
#include "viewer/app/SpeakerMute.h"
#include "viewer/app/TrayIcon.h"
#include "viewer/controls/player/StagePlayer.h"
#include "viewer/formats/ResourceContainer.h"

namespace catalogo::test {

// The compiled image of a script source, as resources "TARPO" hold them (unpacked).
inline Bytes CompileImage(const std::string& source) {
  ScriptRuntime::InstallEngineClasses();
  auto engine = script::createEngine();
  auto image = script::compiler::compileString(*engine->context, source.c_str(), 0);
  script::destroyEngine(std::move(engine));
  return image ? *image : Bytes{};
}

inline void AddScript(MemoryResourceStore& store, const std::string& name, const std::string& source) {
  store.add("TARPO", name, PackContainer(CompileImage(source)));
}

// A global of the runtime as an integer (-1 when it is not an integer).
inline std::int64_t GlobalInteger(script::Engine& engine, const char* name) {
  const script::ScriptValue& v = engine.context->globals[script::internName(*engine.context, name)];
  return v.tag == script::kTagInteger ? v.integer : -1;
}

// The player double: the stage player, recording what the host asks and firing commands.
class RecordingPlayer : public StagePlayer {
 public:
  RecordingPlayer() { Last() = this; }
  ~RecordingPlayer() override {
    if (Last() == this) Last() = nullptr;
  }
  static RecordingPlayer*& Last() {
    static RecordingPlayer* last = nullptr;
    return last;
  }
  HRESULT put_Movie(const std::u16string& value) override {
    movies.push_back(value);
    return StagePlayer::put_Movie(value);
  }
  HRESULT Zoom(std::int32_t factor) override {
    zooms.push_back(factor);
    return StagePlayer::Zoom(factor);
  }
  void setFSCommandHandler(FSCommandHandler handler) override { handler_ = std::move(handler); }
  void command(std::uint32_t id) override { commands.push_back(id); }
  void Fire(const std::u16string& command, const std::u16string& args) {
    if (handler_) handler_(command, args);
  }
  FileVersion version() const override { return versionToReport; }

  std::vector<std::u16string> movies;
  std::vector<std::int32_t> zooms;
  std::vector<std::uint32_t> commands;
  FileVersion versionToReport{0x00070000, 0x00200000};

 private:
  FSCommandHandler handler_;
};

struct FakeMixer : Mixer {
  bool present = true;
  bool muted = false;
  std::vector<bool> sets;
  int handles = 0;  // handles of its own asked for
  bool Open() override { return present; }
  std::optional<bool> Muted() override { return present ? std::optional<bool>(muted) : std::nullopt; }
  bool SetMuted(bool m) override {
    sets.push_back(m);
    muted = m;
    return true;
  }
  // Another handle on this same fake mixer.
  std::unique_ptr<Mixer> Another() const override {
    struct Handle final : Mixer {
      explicit Handle(FakeMixer& m) : mixer(m) {}
      bool Open() override { return mixer.Open(); }
      std::optional<bool> Muted() override { return mixer.Muted(); }
      bool SetMuted(bool m) override { return mixer.SetMuted(m); }
      std::unique_ptr<Mixer> Another() const override { return mixer.Another(); }
      FakeMixer& mixer;
    };
    auto& self = const_cast<FakeMixer&>(*this);
    ++self.handles;
    return std::make_unique<Handle>(self);
  }
};

struct RecordingTray : TrayArea {
  bool available = true;
  bool shown = false;
  QString tip;
  std::vector<QString> balloons;
  bool Add(const QIcon&, const QString& t) override {
    if (!available) return false;
    shown = true;
    tip = t;
    return true;
  }
  bool Remove() override {
    shown = false;
    return true;
  }
  void Modify(const QIcon&, const QString& t) override { tip = t; }
  void ShowBalloon(const QString& title, const QString& text, int, int) override {
    balloons.push_back(title + "|" + text);
  }
};

}  // namespace catalogo::test
