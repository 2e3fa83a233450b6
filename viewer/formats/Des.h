#pragma once
// DES and three-key Triple DES in EDE mode, one 8-byte block at a time (FIPS 46-3).
#include <array>
#include <cstdint>

namespace catalogo {

using DesBlock = std::array<std::uint8_t, 8>;
using DesKey = std::array<std::uint8_t, 8>;
using Des3Key = std::array<std::uint8_t, 24>;

// The sixteen 48-bit round keys of one DES key.
struct DesSchedule {
  std::array<std::uint64_t, 16> round;
};

// Sets every byte to odd parity: a byte with an even number of one bits gets its lowest bit inverted.
void DesSetOddParity(std::uint8_t* key, std::size_t length);
DesSchedule DesSetKey(const DesKey& key);
DesBlock DesEncryptBlock(const DesSchedule& schedule, const DesBlock& block, bool encipher);

struct Des3Schedule {
  DesSchedule k1, k2, k3;
};
// Builds the three schedules after setting the key to odd parity.
Des3Schedule Des3SetKeys(Des3Key key);
// EDE: encipher with k1, decipher with k2, encipher with k3 (and the reverse to decipher).
DesBlock Des3EcbBlock(const Des3Schedule& schedule, const DesBlock& block, bool encipher);

// One block with a 24-byte key.
DesBlock DesCryptBlock(const Des3Key& key, const DesBlock& block, bool encipher);

}  // namespace catalogo
