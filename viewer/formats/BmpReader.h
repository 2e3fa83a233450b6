#pragma once
// Reads a bitmap file (".bmp") into a device-independent bitmap in memory: an information block
// (header, colour masks and colour table) and bottom-up pixel rows. Accepts header sizes 12
// (OS/2 1.x) and 16 to 124 (OS/2 2.x and the Windows forms; of the larger Windows forms only
// the colour masks after the first 40 bytes are used); uncompressed 1, 4, 8, 16, 24 and 32 bits per pixel, colour masks for 16 and 32 bits, and
// run-length compressed 4- and 8-bit data. 16- and 32-bit pictures come out as 24 bits.
//
// Every size is checked against the file before anything is allocated or read: a damaged or
// hostile file is refused, never read past.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "viewer/formats/Bytes.h"

namespace catalogo {

// The information block, zero-filled, always this many bytes:
//   0   40 bytes  BITMAPINFOHEADER: size 40, width, height (positive: rows are bottom-up),
//                 planes, bit count (24 for converted 16- and 32-bit files), compression 0,
//                 image size 0, resolutions and colour counts as read (colours used = the
//                 palette size when the file gives 0)
//   40  12 bytes  red, green and blue masks, only when the file had 16 or 32 bits with masks;
//                 the colour table then starts at 52
//   40 or 52      the colour table: colours-used RGBQUAD entries (blue, green, red, 0)
inline constexpr std::size_t kBmpInfoSize = 1076;
inline constexpr std::size_t kBmpHeaderSize = 40;
inline constexpr std::size_t kBmpMasksSize = 12;
inline constexpr std::uint32_t kBmpMaxColours = 256;

// The largest picture read: 16384 by 16384 pixels.
inline constexpr std::uint64_t kBmpMaxPixels = 256ull * 1024 * 1024;

struct BmpPicture {
  Bytes info;                   // kBmpInfoSize bytes, laid out as above
  std::optional<Bytes> pixels;  // none for a bit count without a reader (no picture)
};

// Bytes per pixel row, padded to a multiple of 4.
std::uint64_t BmpStride(unsigned bitCount, std::uint64_t width);

// Colour table entries a bit count implies: 2, 16 or 256 for 1, 4 and 8 bits, else 0.
std::uint32_t PaletteSize(unsigned bitCount);

// Nothing when the file cannot be opened or read, is damaged, uses an unsupported compression
// or has more than maxPixels pixels.
std::optional<BmpPicture> ReadBmpFile(const std::filesystem::path& path, std::uint64_t maxPixels = kBmpMaxPixels);
// The same for the bytes of a whole file in memory.
std::optional<BmpPicture> ReadBmpBytes(ByteView file, std::uint64_t maxPixels = kBmpMaxPixels);

// Expand run-length data into a zeroed buffer of height rows of stride bytes (row 0 first).
// Anything that would land outside the buffer is dropped. False when a run or code is cut short;
// data that simply ends without the end-of-bitmap code is fine.
bool DecodeRle8(ByteView data, std::span<std::uint8_t> pixels, std::size_t stride, std::size_t height);
bool DecodeRle4(ByteView data, std::span<std::uint8_t> pixels, std::size_t stride, std::size_t height);

// Turns width 16- or 32-bit pixels (bitCount) into blue, green, red bytes, each channel's
// highest mask bit landing on bit 7. Stops early when either row is too short.
void ConvertMaskedRow(ByteView row, std::span<std::uint8_t> out, std::uint32_t redMask, std::uint32_t greenMask,
                      std::uint32_t blueMask, std::size_t width, unsigned bitCount);

}  // namespace catalogo
