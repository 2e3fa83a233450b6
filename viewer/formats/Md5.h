/*
 * Incremental MD5: call Md5Init, then Md5Update any number of times, then Md5Final once. The
 * context carries the state, the bits hashed and a partial block between calls.
 */
#pragma once
// MD5 message digest (RFC 1321).
#include <array>
#include <cstdint>

#include "viewer/formats/Bytes.h"

namespace catalogo {

struct Md5Context {
  std::array<std::uint32_t, 4> state;
  std::uint64_t bitCount;
  std::array<std::uint8_t, 64> buffer;
};

void Md5Init(Md5Context& ctx);
void Md5Update(Md5Context& ctx, ByteView data);
std::array<std::uint8_t, 16> Md5Final(Md5Context& ctx);
void Md5Transform(std::array<std::uint32_t, 4>& state, const std::uint8_t block[64]);

std::array<std::uint8_t, 16> Md5Buffer(ByteView data);

}  // namespace catalogo
