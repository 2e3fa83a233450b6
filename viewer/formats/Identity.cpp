/*
 * Checks and builds the sealed identity resource. KeyedDigestWith takes the MD5 of the bytes and
 * enciphers each 8-byte half with Triple DES under the given key. LoadAppIdentity recomputes that
 * digest over all but the last 16 bytes and compares it with them. Only then does it read the
 * UTF-16LE text up to its NUL and split it at the first slash. SealIdentity writes the same layout
 * under a key, so LoadAppIdentity accepts its output when that key is the built-in one.
 */
#include "viewer/formats/Identity.h"

#include <algorithm>

#include "platform/text/Texto.h"
#include "viewer/formats/DigestKey.h"
#include "viewer/formats/Md5.h"

namespace catalogo {

Des3Key BuiltInDigestKey() { return kDigestKey; }

Digest KeyedDigestWith(const Des3Key& key, ByteView data) {
  const auto md5 = Md5Buffer(data);
  const Des3Schedule schedule = Des3SetKeys(key);
  Digest out{};
  for (int half = 0; half < 2; ++half) {
    DesBlock block{};
    std::copy_n(md5.begin() + 8 * half, 8, block.begin());
    const DesBlock sealed = Des3EcbBlock(schedule, block, true);
    std::copy(sealed.begin(), sealed.end(), out.begin() + 8 * half);
  }
  return out;
}

Digest KeyedDigest(ByteView data) { return KeyedDigestWith(BuiltInDigestKey(), data); }

AppIdentity SplitIdentity(std::string_view text) {
  AppIdentity id;
  id.text = std::string(text);
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    id.registryKey = id.text;
    // Without a slash, the whole text serves as the registry key and the application title as the
    // profile name.
    id.profileName = kApplicationTitle;
  } else {
    id.registryKey = std::string(text.substr(0, slash));
    id.profileName = std::string(text.substr(slash + 1));
  }
  return id;
}

std::optional<AppIdentity> LoadAppIdentity(const ResourceStore& store, std::string_view type, std::string_view name) {
  auto found = store.find(type, name);
  // At least 33 bytes are needed, so that some text remains once the 16 skipped bytes and the
  // 16-byte digest are set aside; a 40-byte resource has 8 bytes of text.
  if (!found || found->size() <= 32) return std::nullopt;
  const ByteView id = *found;
  const std::size_t sealedLength = id.size() - 16;
  const Digest digest = KeyedDigest(id.first(sealedLength));
  if (!std::equal(digest.begin(), digest.end(), id.begin() + static_cast<std::ptrdiff_t>(sealedLength))) {
    return std::nullopt;
  }
  std::u16string text;
  const std::size_t textBytes = id.size() - 32;
  // Units are read little-endian in pairs; an odd last byte is dropped, and a zero unit ends the
  // text early.
  for (std::size_t i = 0; i + 1 < textBytes; i += 2) {
    const auto unit = static_cast<char16_t>(id[i] | (id[i + 1] << 8));
    if (unit == 0) break;
    text += unit;
  }
  return SplitIdentity(texto::utf16ToAnsi(text));
}

Bytes SealIdentity(std::u16string_view text, const Des3Key& key) {
  ByteWriter w;
  for (char16_t unit : text) w.u16(unit);
  w.u16(0);
  // Sixteen enciphered bytes that the viewer skips: the key's own cipher of zeros.
  const Des3Schedule schedule = Des3SetKeys(key);
  const DesBlock sealedZero = Des3EcbBlock(schedule, DesBlock{}, true);
  w.bytes(sealedZero);
  w.bytes(sealedZero);
  // The digest covers the text, its terminator and both enciphered blocks, the same bytes that
  // LoadAppIdentity digests.
  const Digest digest = KeyedDigestWith(key, w.data());
  w.bytes(digest);
  return w.take();
}

}  // namespace catalogo
