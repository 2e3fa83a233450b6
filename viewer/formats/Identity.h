#pragma once
// Resource "ID": the identity text (registry key "/" profile name) sealed with a keyed digest.
//
//   0       S - 32  identity text, UTF-16LE, NUL-terminated
//   S - 32  16      enciphered bytes (not used by the viewer)
//   S - 16  16      KeyedDigest of bytes 0 .. S - 17
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "viewer/formats/Bytes.h"
#include "viewer/formats/Des.h"
#include "viewer/formats/ResourceStore.h"

namespace catalogo {

// The framework's application title: the caption of its message boxes and the profile name of
// an identity without "/".
inline constexpr const char* kApplicationTitle = "Reelbox Player";

using Digest = std::array<std::uint8_t, 16>;

// The 24-byte key of the build (a build setting shared by the packer and the viewer).
Des3Key BuiltInDigestKey();

// MD5 of the bytes, then each 8-byte half enciphered alone with Triple DES (EDE, ECB).
Digest KeyedDigestWith(const Des3Key& key, ByteView data);
Digest KeyedDigest(ByteView data);

struct AppIdentity {
  std::string text;         // the whole identity, ANSI
  std::string registryKey;  // before the first "/"
  std::string profileName;  // after it; the application title when there is no "/"
};

// Splits an ANSI identity at its first "/".
AppIdentity SplitIdentity(std::string_view text);

// Reads and checks resource "ID"; nothing when it is missing, too short or its digest differs.
std::optional<AppIdentity> LoadAppIdentity(const ResourceStore& store, std::string_view type = "REELBOX",
                                           std::string_view name = "ID");

// The packer's side: the sealed bytes of resource "ID" for an identity text.
Bytes SealIdentity(std::u16string_view text, const Des3Key& key);

}  // namespace catalogo
