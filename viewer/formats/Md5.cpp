/*
 * Computes MD5 incrementally. Md5Update gathers input into 64-byte blocks and feeds each full
 * block to Md5Transform, which mixes it into the four-word state. Md5Final pads the input, appends
 * the bit length, then reads the digest out of the state. Md5Buffer runs all three steps on one
 * buffer.
 */
#include "viewer/formats/Md5.h"

#include <algorithm>
#include <cstring>

namespace catalogo {
namespace {

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                            14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n comes only from kShift, between 4 and 23, so neither shift reaches 32.
std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void Md5Init(Md5Context& ctx) {
  ctx.state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  ctx.bitCount = 0;
  ctx.buffer.fill(0);
}

void Md5Transform(std::array<std::uint32_t, 4>& state, const std::uint8_t block[64]) {
  std::uint32_t m[16];
  // Each block is read as sixteen little-endian words.
  for (int i = 0; i < 16; ++i) {
    m[i] = static_cast<std::uint32_t>(block[4 * i]) | (static_cast<std::uint32_t>(block[4 * i + 1]) << 8) |
           (static_cast<std::uint32_t>(block[4 * i + 2]) << 16) | (static_cast<std::uint32_t>(block[4 * i + 3]) << 24);
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    std::uint32_t f;
    int g;
    // Each group of 16 steps uses its own mix and word order; at i = 17, for example, g = (85 + 1)
    // % 16 = 6.
    if (i < 16) {
      f = (b & c) | (~b & d), g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d, g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d), g = (7 * i) % 16;
    }
    const std::uint32_t next = b + rotl(a + f + kSine[i] + m[g], kShift[i]);
    a = d, d = c, c = b, b = next;
  }
  state[0] += a, state[1] += b, state[2] += c, state[3] += d;
}

void Md5Update(Md5Context& ctx, ByteView data) {
  // These are the bytes already waiting in the buffer: after 70 bytes, bitCount is 560 and used is
  // 6.
  std::size_t used = static_cast<std::size_t>((ctx.bitCount / 8) % 64);
  ctx.bitCount += static_cast<std::uint64_t>(data.size()) * 8;
  std::size_t i = 0;
  if (used > 0) {
    const std::size_t n = std::min(data.size(), 64 - used);
    std::memcpy(ctx.buffer.data() + used, data.data(), n);
    i = n;
    used += n;
    // The buffer is still short of a full block, so nothing is mixed yet.
    if (used < 64) return;
    Md5Transform(ctx.state, ctx.buffer.data());
  }
  for (; i + 64 <= data.size(); i += 64) Md5Transform(ctx.state, data.data() + i);
  // The tail under 64 bytes waits in the buffer for the next call.
  if (i < data.size()) std::memcpy(ctx.buffer.data(), data.data() + i, data.size() - i);
}

std::array<std::uint8_t, 16> Md5Final(Md5Context& ctx) {
  const std::uint64_t bits = ctx.bitCount;
  const std::size_t used = static_cast<std::size_t>((bits / 8) % 64);
  // The input is padded to 56 mod 64 so the 8 length bytes end a block: used 10 pads 46 to reach
  // 64, and used 60 pads 60 to reach 128 with the length.
  const std::size_t padLength = used < 56 ? 56 - used : 120 - used;
  // One 0x80 byte, then zeros; 72 bytes cover the largest pad, which is 64.
  std::uint8_t pad[72] = {0x80};
  Md5Update(ctx, ByteView(pad, padLength));
  std::uint8_t length[8];
  // The bit count is the one taken before padding, in little-endian order.
  for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  Md5Update(ctx, ByteView(length, 8));
  std::array<std::uint8_t, 16> digest{};
  // Each state word gives four digest bytes, lowest first.
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<std::uint8_t>(ctx.state[i / 4] >> (8 * (i % 4)));
  return digest;
}

std::array<std::uint8_t, 16> Md5Buffer(ByteView data) {
  Md5Context ctx;
  Md5Init(ctx);
  Md5Update(ctx, data);
  return Md5Final(ctx);
}

}  // namespace catalogo
