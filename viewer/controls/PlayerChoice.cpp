/*
 * Chooses the player the viewer hosts, prepares it, and loads player libraries from files.
 * PrepareFlashPlayer tries three sources in order: a path from onGetFlashPlayer, then the
 * registered player if IsRecentEnough accepts its version, then the player packed in the
 * resources, written to the temporary folder with any support library the probe cannot load. An
 * empty result means the registered player, made by CreateRegisteredPlayer. A file path goes to
 * PlayerModule::CreateFromFile, whose module must outlive the player it returns.
 */
#include "viewer/controls/PlayerChoice.h"

#include <dlfcn.h>

#include "platform/com/Componente.h"
#include "platform/com/Creacion.h"
#include "viewer/formats/Exceptions.h"
#include "viewer/formats/HostPaths.h"
#include "viewer/formats/ResourceContainer.h"

namespace catalogo {
namespace {

constexpr com::HRESULT CO_E_ERRORINDLL = static_cast<com::HRESULT>(0x800401F9);
constexpr com::HRESULT E_NOINTERFACE = static_cast<com::HRESULT>(0x80004002);

// The high half of most is the major version and the low half the minor; for example, 0x00020028
// gives 2.40, which is usable.
bool IsAutomationVersionUsable(const FileVersion& v) {
  const std::uint32_t major = v.most >> 16, minor = v.most & 0xFFFF;
  return major > 2 || (major == 2 && minor >= 20);
}

}  // namespace

bool IsRecentEnough(const FileVersion& version) {
  // A version other than 7.0 is decided by most alone; for 7.0 the build, in the high half of
  // least, must reach 0x20, so 0x001F0000 (7.0.31) is refused.
  if (version.most != 0x00070000) return version.most > 0x00070000;
  return version.least >= 0x00200000;
}

const std::vector<SupportLibrary>& SupportLibraries() {
  static const std::vector<SupportLibrary> libraries = {
      {"MSVCRT.DLL", "$1"}, {"OLEAUT32.DLL", nullptr}, {"URLMON.DLL", "$3"}, {"WININET.DLL", "$4"}};
  return libraries;
}

std::filesystem::path PrepareFlashPlayer(const PlayerChoice& choice) {
  if (choice.onGetFlashPlayer) {
    if (auto path = choice.onGetFlashPlayer(); path && !path->empty()) return *path;
  }
  if (choice.registeredVersion) {
    if (auto version = choice.registeredVersion(); version && IsRecentEnough(*version)) return {};
  }
  // Without resources there is no carried copy, so the empty path falls back to the registered
  // player.
  if (choice.resources == nullptr) return {};
  std::optional<Bytes> player;
  try {
    player = LoadPackedResource(*choice.resources, "FP", "REELBOX");
  } catch (const CMavrelBaseException&) {
    return {};
  }
  if (!player) return {};
  try {
    for (const auto& library : SupportLibraries()) {
      // A version-only library that is missing or too old abandons the carried player, and no
      // player file is written.
      if (library.resource == nullptr) {
        const auto version = choice.probe->version(library.systemName);
        if (!choice.probe->canLoad(library.systemName) || !version || !IsAutomationVersionUsable(*version)) return {};
        continue;
      }
      // A library the system already loads is not copied.
      if (choice.probe->canLoad(library.systemName)) continue;
      const auto bytes = LoadPackedResource(*choice.resources, library.resource, "SUPPORT");
      if (!bytes) return {};
      WriteWholeFile(choice.tempFolder + library.systemName, *bytes);
    }
    // The player is written only after every support library it needs is in place.
    const std::string path = choice.tempFolder + kCarriedPlayerFile;
    WriteWholeFile(path, *player);
    return path;
  } catch (const CMavrelBaseException& e) {
    ReportException(e);
    return {};
  }
}

std::unique_ptr<IShockwaveFlash> CreateRegisteredPlayer(const std::filesystem::path& folder) {
  return com::createObjectAs<IShockwaveFlash>(kPlayerProgId, folder);
}

std::optional<FileVersion> RegisteredPlayerVersion(const std::filesystem::path& folder) {
  try {
    return CreateRegisteredPlayer(folder)->version();
  } catch (const com::Error&) {
    return std::nullopt;
  }
}

PlayerModule::~PlayerModule() {
  if (handle_ != nullptr) dlclose(handle_);
}

std::unique_ptr<IShockwaveFlash> PlayerModule::CreateFromFile(const std::filesystem::path& file,
                                                              std::unique_ptr<PlayerModule>& module) {
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw com::Error(com::REGDB_E_CLASSNOTREG, "The player " + file.string() + " cannot be loaded");
  // Wrapping the handle first lets the destructor call dlclose when a later step throws.
  std::unique_ptr<PlayerModule> loaded(new PlayerModule(handle, file));
  auto entry = reinterpret_cast<com::CreateInstanceFunction>(dlsym(handle, com::kCreateInstanceSymbol));
  if (entry == nullptr) throw com::Error(CO_E_ERRORINDLL, file.string() + " is not a player library");
  std::unique_ptr<com::Object> object;
  if (entry(kPlayerClassName, &object) != com::S_OK || !object) {
    throw com::Error(com::REGDB_E_CLASSNOTREG, file.string() + " offers no player");
  }
  auto* player = dynamic_cast<IShockwaveFlash*>(object.get());
  if (player == nullptr) throw com::Error(E_NOINTERFACE, file.string() + " offers no player");
  object.release();
  // The caller's module is set only on success, so a failure leaves any earlier module in place.
  module = std::move(loaded);
  return std::unique_ptr<IShockwaveFlash>(player);
}

}  // namespace catalogo
