/*
 * Checks the MD5 and DES primitives against known answers, then the sealed application identity
 * built on them. SealIdentity turns UTF-16 text into a resource of text, 16 middle bytes and a
 * keyed digest. LoadAppIdentity reads that resource from a store under "REELBOX"/"ID" and refuses
 * it unless the digest matches. It then splits the text into a registry key and a profile name.
 */
#include <gtest/gtest.h>

#include "Support.h"
#include "viewer/formats/Des.h"
#include "viewer/formats/Identity.h"
#include "viewer/formats/Md5.h"

namespace catalogo {
namespace {

// Writes each byte as two lowercase digits, high nibble first; for example 0xFE becomes "fe".
std::string Hex(const std::uint8_t* b, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += {digits[b[i] >> 4], digits[b[i] & 15]};
  return out;
}

// Reads exactly 2*N characters, two per byte; a shorter string makes substr or stoi throw.
template <std::size_t N>
std::array<std::uint8_t, N> FromHex(std::string_view hex) {
  std::array<std::uint8_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
  return out;
}

TEST(Md5, RfcTestSuite) {
  struct Case {
    std::string in, digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    const auto d = Md5Buffer(viewOf(c.in));
    EXPECT_EQ(Hex(d.data(), 16), c.digest) << c.in;
  }
  // Fed in uneven pieces, the same digest.
  Md5Context ctx;
  Md5Init(ctx);
  const std::string long80 = cases[6].in;
  // 3 + 61 = 64 bytes fill one MD5 block exactly from an uneven split, and the last 16 bytes
  // follow; the result must equal the one-shot digest.
  Md5Update(ctx, viewOf(long80).first(3));
  Md5Update(ctx, viewOf(long80).subspan(3, 61));
  Md5Update(ctx, viewOf(long80).subspan(64));
  const auto d = Md5Final(ctx);
  EXPECT_EQ(Hex(d.data(), 16), cases[6].digest);
}

TEST(Des, SingleAndTripleKnownAnswers) {
  // The key is expanded once. The last argument of DesEncryptBlock picks encryption (true) or
  // decryption (false), as the round trip below shows.
  const auto single = DesSetKey(FromHex<8>("133457799bbcdff1"));
  const DesBlock c = DesEncryptBlock(single, FromHex<8>("0123456789abcdef"), true);
  EXPECT_EQ(Hex(c.data(), 8), "85e813540f0ab405");
  EXPECT_EQ(Hex(DesEncryptBlock(single, c, false).data(), 8), "0123456789abcdef");

  // Three distinct keys, "The qufck brown fox jump" (the Triple DES example of the standard).
  const auto key = FromHex<24>("0123456789abcdef23456789abcdef01456789abcdef0123");
  struct Case {
    const char* plain;
    const char* cipher;
  } cases[] = {{"5468652071756663", "a826fd8ce53b855f"},
               {"6b2062726f776e20", "cce21c8112256fe6"},
               {"666f78206a756d70", "68d5c05dd9b6b900"}};
  // DesCryptBlock takes the 24-byte key directly. Each case checks the cipher text and that
  // decrypting it restores the plain text.
  for (const auto& k : cases) {
    const DesBlock sealed = DesCryptBlock(key, FromHex<8>(k.plain), true);
    EXPECT_EQ(Hex(sealed.data(), 8), k.cipher);
    EXPECT_EQ(Hex(DesCryptBlock(key, sealed, false).data(), 8), k.plain);
  }
}

TEST(Des, OddParity) {
  // Only the low bit of each byte changes, so that the byte has an odd count of set bits. 0x00
  // becomes 0x01, 0x03 becomes 0x02 and 0xFF becomes 0xFE, while 0x01 and 0xFE are already odd.
  std::uint8_t key[] = {0x00, 0x01, 0x03, 0xFE, 0xFF};
  DesSetOddParity(key, sizeof key);
  EXPECT_EQ(Hex(key, sizeof key), "010102fefe");
}

TEST(KeyedDigest, IsTripleDesOfEachMd5Half) {
  // MD5("") enciphered half by half with the key above, as an outside tool computes it.
  const auto key = FromHex<24>("0123456789abcdef23456789abcdef01456789abcdef0123");
  const Digest d = KeyedDigestWith(key, {});
  EXPECT_EQ(Hex(d.data(), 16), "ca365fc040334d8d8d2edce0a66b8fcf");
}

// Each call builds a fresh store holding only this one resource.
std::optional<AppIdentity> Load(const Bytes& id) {
  MemoryResourceStore store;
  store.add("REELBOX", "ID", id);
  return LoadAppIdentity(store);
}

TEST(AppIdentity, SealedIdentityIsReadAndSplit) {
  const Bytes id = SealIdentity(u"ZARPEL/catalogo\\V2.0", BuiltInDigestKey());
  // The layout: UTF-16LE text and NUL, 16 bytes, then the digest of everything before it.
  ASSERT_EQ(id.size(), 21u * 2 + 32);
  // 'Z' then 0 shows the low byte comes first. The 20 characters take 40 bytes, so byte 40 starts
  // the NUL.
  EXPECT_EQ(id[0], 'Z');
  EXPECT_EQ(id[1], 0);
  EXPECT_EQ(id[40], 0);
  // The digest covers everything but itself, including the 16 middle bytes.
  const Digest d = KeyedDigest(ByteView(id).first(id.size() - 16));
  EXPECT_TRUE(std::equal(d.begin(), d.end(), id.end() - 16));

  auto loaded = Load(id);
  ASSERT_TRUE(loaded);
  // The text is split at the first '/', and the backslash stays in the profile name.
  EXPECT_EQ(loaded->registryKey, "ZARPEL");
  EXPECT_EQ(loaded->profileName, "catalogo\\V2.0");
}

TEST(AppIdentity, SplitRules) {
  // With no '/', the whole text is the key and the profile name falls back to "Reelbox Player".
  // With several, only the first '/' splits.
  auto none = Load(SealIdentity(u"Solo", BuiltInDigestKey()));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->registryKey, "Solo");
  EXPECT_EQ(none->profileName, "Reelbox Player");
  auto two = Load(SealIdentity(u"A/b/c", BuiltInDigestKey()));
  ASSERT_TRUE(two);
  EXPECT_EQ(two->registryKey, "A");
  EXPECT_EQ(two->profileName, "b/c");
}

TEST(AppIdentity, RefusesAnyChangeAShortResourceAndAnotherKey) {
  const Bytes id = SealIdentity(u"ZARPEL/catalogo\\V2.0", BuiltInDigestKey());
  // Flipping one bit anywhere, in the text, the middle bytes or the digest, must make loading
  // fail.
  for (std::size_t i = 0; i < id.size(); ++i) {
    Bytes changed = id;
    changed[i] ^= 0x01;
    EXPECT_FALSE(Load(changed)) << "byte " << i;
  }
  EXPECT_FALSE(Load(Bytes(id.end() - 32, id.end())));
  EXPECT_FALSE(Load(Bytes(32, 0)));
  Des3Key other = BuiltInDigestKey();
  // The top bit is flipped because DES ignores the low parity bit of each key byte, so this really
  // changes the key.
  other[0] ^= 0x80;
  EXPECT_FALSE(Load(SealIdentity(u"ZARPEL/catalogo\\V2.0", other)));
  // A store with no identity resource gives no identity.
  MemoryResourceStore empty;
  EXPECT_FALSE(LoadAppIdentity(empty));
}

}  // namespace
}  // namespace catalogo
