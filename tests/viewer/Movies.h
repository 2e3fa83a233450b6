/*
 * Builds small movie files byte by byte for the viewer's tests. MovieBytes writes an eight-byte
 * header, then a bit-packed stage rectangle, a frame count, an optional background tag and two
 * closing words. Compressed zlib-compresses everything after the header and keeps the header,
 * changing only its first letter. The header's length therefore counts the uncompressed file in
 * both forms.
 */
#pragma once
// Small movie files for the viewer's tests: a plain ("FWS") movie of a given stage size, frame
// count and background, and its compressed ("CWS") form.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "viewer/formats/Bytes.h"

namespace catalogo::test {

inline Bytes MovieBytes(int width, int height, std::uint16_t frames = 10, std::int32_t background = 0x336699) {
  // RECT: 5 bits n, then xmin, xmax, ymin, ymax as n-bit fields, in twips.
  const std::uint32_t values[4] = {0, std::uint32_t(width * 20), 0, std::uint32_t(height * 20)};
  // n ends one above the bit length of the largest value, so each field's top bit is 0. For
  // example, a width of 100 is 2000 twips, which has 11 bits, so n is 12.
  int n = 1;
  for (std::uint32_t v : values) {
    while ((v >> (n - 1)) != 0) ++n;
  }
  std::vector<bool> bits;
  // The width itself goes in 5 bits, high bit first, so n can be at most 31.
  for (int i = 4; i >= 0; --i) bits.push_back((n >> i) & 1);
  for (std::uint32_t v : values) {
    for (int i = n - 1; i >= 0; --i) bits.push_back((v >> i) & 1);
  }
  Bytes body;
  // Packs the bits high bit first into bytes; the last byte is padded with zero bits.
  for (std::size_t i = 0; i < bits.size(); i += 8) {
    std::uint8_t byte = 0;
    for (std::size_t j = 0; j < 8; ++j) byte = std::uint8_t(byte << 1 | (i + j < bits.size() && bits[i + j]));
    body.push_back(byte);
  }
  // Writes a 16-bit value low byte first.
  auto u16 = [&body](unsigned v) {
    body.push_back(std::uint8_t(v & 0xFF));
    body.push_back(std::uint8_t(v >> 8));
  };
  u16(12 << 8);
  u16(frames);
  // A negative background leaves out the colour tag. The default 0x336699 is written as 0x33,
  // 0x66, 0x99.
  if (background >= 0) {
    u16((9 << 6) | 3);
    body.push_back(std::uint8_t(background >> 16));
    body.push_back(std::uint8_t(background >> 8));
    body.push_back(std::uint8_t(background));
  }
  u16(1 << 6);
  u16(0);
  // The length counts the 8 header bytes plus the body.
  const std::uint32_t length = std::uint32_t(8 + body.size());
  Bytes file(length);
  const std::uint8_t header[8] = {'F', 'W', 'S', 6, std::uint8_t(length), std::uint8_t(length >> 8),
                                  std::uint8_t(length >> 16), std::uint8_t(length >> 24)};
  std::copy(std::begin(header), std::end(header), file.begin());
  std::copy(body.begin(), body.end(), file.begin() + 8);
  return file;
}

inline Bytes Compressed(const Bytes& fws) {
  uLongf size = compressBound(static_cast<uLong>(fws.size()));
  Bytes z(size);
  // Only the bytes after the header are compressed; size is updated to the compressed length,
  // which is then used to trim z.
  compress(z.data(), &size, fws.data() + 8, static_cast<uLong>(fws.size() - 8));
  z.resize(size);
  Bytes file(8 + z.size());
  std::copy(fws.begin(), fws.begin() + 8, file.begin());
  // Only the signature letter changes; the length bytes still hold the uncompressed size.
  file[0] = 'C';
  std::copy(z.begin(), z.end(), file.begin() + 8);
  return file;
}

}  // namespace catalogo::test
