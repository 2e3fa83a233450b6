#pragma once
// The per-user copy of the settings: values "crc" (a copy of resource "CS") and "Options" (a
// settings stream) in section "Settings" of the store named by the identity. While the stored
// stamp equals the resource's, the stored copy is used instead of resource "ST".
#include <memory>
#include <string_view>

#include "platform/settings/Ajustes.h"
#include "viewer/formats/Identity.h"
#include "viewer/formats/ProjectorSettings.h"
#include "viewer/formats/ResourceStore.h"

namespace catalogo {

inline constexpr const char* kSettingsSection = "Settings";

// The store of an identity: registry key and profile name, with "\" in them read as "/".
std::unique_ptr<settings::Store> OpenIdentityStore(const AppIdentity& identity);

// True when the stored "crc" exists and equals resource "CS"; otherwise stores "CS" as the new
// "crc" and returns false. A missing "CS" raises CMavrelBaseException.
bool CheckStoredOptions(const ResourceStore& resources, settings::Store& store, std::string_view stampName = "CS",
                        std::string_view type = "REELBOX", const char* section = kSettingsSection,
                        const char* value = "crc");

// Start-up's choice: the stored "Options" when the stamp matches and it can be read, otherwise
// resource "ST", which is then stored as the new "Options".
void ChooseSettings(const ResourceStore& resources, settings::Store& store, ProjectorSettings& record);

}  // namespace catalogo
