/*
 * Keeps the per-user settings copy in step with the resources. ChooseSettings first runs
 * CheckStoredOptions, which refreshes a stale stamp, and then either reads the stored Options or
 * loads the resource settings and stores them as the new Options.
 */
#include "viewer/stored/StoredSettings.h"

#include "platform/text/Texto.h"
#include "viewer/formats/HostPaths.h"
#include "viewer/formats/ResourceContainer.h"
#include "viewer/formats/SettingsStream.h"

namespace catalogo {

std::unique_ptr<settings::Store> OpenIdentityStore(const AppIdentity& identity) {
  std::string key = texto::ansiToUtf8(identity.registryKey);
  std::string profile = texto::ansiToUtf8(identity.profileName);
  ReplaceChar(key, '\\', '/');
  ReplaceChar(profile, '\\', '/');
  return settings::openUserStore(key, profile);
}

bool CheckStoredOptions(const ResourceStore& resources, settings::Store& store, std::string_view stampName,
                        std::string_view type, const char* section, const char* value) {
  const Bytes stamp = LoadRawResource(resources, stampName, type);
  const auto stored = store.readBytes(section, value);
  // A missing stored stamp, or one differing in any byte, counts as stale.
  if (stored && *stored == stamp) return true;
  store.writeBytes(section, value, stamp);
  return false;
}

void ChooseSettings(const ResourceStore& resources, settings::Store& store, ProjectorSettings& record) {
  bool usable = CheckStoredOptions(resources, store);
  std::optional<settings::Bytes> options;
  if (usable) {
    options = store.readBytes(kSettingsSection, "Options");
    // A matching stamp with no stored Options still falls back to the resources.
    usable = options.has_value();
  }
  LoadSettings(resources, record, !usable);
  if (usable) {
    ReadSettings(record, *options);
  } else {
    // Storing this now lets the next start, whose stamp will match, read these Options.
    store.writeBytes(kSettingsSection, "Options", WriteSettings(record));
  }
}

}  // namespace catalogo
