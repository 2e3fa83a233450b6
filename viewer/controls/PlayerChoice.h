#pragma once
// Which player the viewer hosts: the registered one (the player library beside the program,
// found by its ProgID) when it is recent enough, otherwise the copy carried in resource "FP",
// written to the temporary folder as "flash.ocx" and loaded from that file.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "viewer/controls/ShockwaveFlash.h"
#include "viewer/formats/ResourceStore.h"

namespace catalogo {

inline constexpr const char* kCarriedPlayerFile = "flash.ocx";

// 7.0.32 or later.
bool IsRecentEnough(const FileVersion& version);

// The libraries a carried player may need from the system, in the order they are checked;
// a library the system cannot load is written from its "SUPPORT" resource into the temporary
// folder. The automation library must also be version 2.20 or later.
struct SupportLibrary {
  const char* systemName;
  const char* resource;  // null: only its version is checked
};
const std::vector<SupportLibrary>& SupportLibraries();

class LibraryProbe {
 public:
  virtual ~LibraryProbe() = default;
  virtual bool canLoad(const std::string& name) = 0;
  virtual std::optional<FileVersion> version(const std::string& name) = 0;
};

// This platform's players need none of those libraries: the system always has "its own copy".
class SystemLibraryProbe final : public LibraryProbe {
 public:
  bool canLoad(const std::string&) override { return true; }
  std::optional<FileVersion> version(const std::string&) override { return FileVersion{0x00020028, 0}; }
};

struct PlayerChoice {
  // The Application object's answer: a control file that wins, or nothing.
  std::function<std::optional<std::filesystem::path>()> onGetFlashPlayer;
  // The registered control's version, or nothing when it cannot be created.
  std::function<std::optional<FileVersion>()> registeredVersion;
  const ResourceStore* resources = nullptr;
  LibraryProbe* probe = nullptr;
  std::string tempFolder;  // with its trailing separator
};

// The path of a control file to create the player from, or an empty path for the registered one.
std::filesystem::path PrepareFlashPlayer(const PlayerChoice& choice);

// The registered control's version, from the library in the folder (nothing when it is missing
// or offers no player).
std::optional<FileVersion> RegisteredPlayerVersion(const std::filesystem::path& folder);

// A player library loaded from a file; it stays loaded until this is destroyed, so it must
// outlive every player made from it.
class PlayerModule {
 public:
  ~PlayerModule();
  PlayerModule(const PlayerModule&) = delete;
  PlayerModule& operator=(const PlayerModule&) = delete;
  // Loads the library and creates its player class. Failures raise com::Error:
  // REGDB_E_CLASSNOTREG when the file cannot be loaded, CO_E_ERRORINDLL when it has no entry
  // point (the library is freed), E_NOINTERFACE-like when the class is not a player.
  static std::unique_ptr<IShockwaveFlash> CreateFromFile(const std::filesystem::path& file,
                                                          std::unique_ptr<PlayerModule>& module);
  const std::filesystem::path& file() const { return file_; }

 private:
  PlayerModule(void* handle, std::filesystem::path file) : handle_(handle), file_(std::move(file)) {}
  void* handle_;
  std::filesystem::path file_;
};

// Creates the registered control (the library beside the program, or a class registered in the
// process); com::Error when it cannot.
std::unique_ptr<IShockwaveFlash> CreateRegisteredPlayer(const std::filesystem::path& folder);

}  // namespace catalogo
