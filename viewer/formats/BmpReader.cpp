/*
 * Reads a BMP file, or BMP bytes in memory, into a BmpPicture: an info block rebuilt as an
 * uncompressed header, plus bottom-up pixel rows. Read takes the file header, the info header (the
 * OS/2 1.x core form or a longer form) and the colour table from a Source. Every Source read is
 * checked against the remaining size. Pixels are then decoded by bit count: indexed rows are
 * copied or run-length decoded, 24-bit rows are copied, and 16- and 32-bit rows are converted to
 * 24-bit. Any refusal is thrown as Refused and, like an allocation failure, becomes an empty
 * result in ReadOrNothing.
 */
#include "viewer/formats/BmpReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <new>

#include "viewer/formats/InputFile.h"

namespace catalogo {

namespace {

constexpr std::uint16_t kBmpType = 0x4D42;  // "BM"
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;      // OS/2 1.x: 16-bit width and height
constexpr std::uint32_t kMinHeaderSize = 16;       // OS/2 2.x may stop after the bit count
constexpr std::uint32_t kLargestHeaderSize = 124;  // the largest Windows header form

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;

// Thrown inside the reader for anything that ends the read; ReadBmpFile turns it into nothing.
struct Refused {};

// Little-endian readers and writers over raw bytes; callers must make sure the bytes exist.
std::uint16_t u16At(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32At(const std::uint8_t* p) { return readU32At(ByteView(p, 4), 0); }
void putU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void putU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The file (or bytes in memory) read front to back, every read checked against its size.
class Source {
 public:
  virtual ~Source() = default;
  std::uint64_t position() const { return pos_; }
  // A position past the end, which seek allows, leaves nothing remaining rather than wrapping
  // around.
  std::uint64_t remaining() const { return pos_ < size() ? size() - pos_ : 0; }
  void seek(std::uint64_t pos) { pos_ = pos; }

  // Every read passes through checked, so a length larger than what remains throws Refused before
  // any buffer is allocated. A stored size larger than the file therefore never requests a huge
  // allocation.
  Bytes take(std::uint64_t n) {
    Bytes out(checked(n));
    into(out.data(), out.size());
    return out;
  }
  // The position advances only after a successful read.
  void into(std::uint8_t* out, std::uint64_t n) {
    if (!readAt(pos_, out, checked(n))) throw Refused{};
    pos_ += n;
  }
  virtual std::uint64_t size() const = 0;

 private:
  virtual bool readAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) = 0;
  std::size_t checked(std::uint64_t n) const {
    if (n > remaining()) throw Refused{};
    return static_cast<std::size_t>(n);
  }
  std::uint64_t pos_ = 0;
};

class FileSource : public Source {
 public:
  explicit FileSource(const std::filesystem::path& path) : file_(path) {
    if (!file_.isOpen()) throw Refused{};
  }
  std::uint64_t size() const override { return file_.size(); }

 private:
  bool readAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) override {
    // A short read counts as a failure.
    return file_.readSomeAt(offset, out, n) == n;
  }
  InputFile file_;
};

class MemorySource : public Source {
 public:
  explicit MemorySource(ByteView bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }

 private:
  bool readAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) override {
    // No bounds check here: Source::checked has already limited n to what remains after offset.
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n, out);
    return true;
  }
  ByteView bytes_;
};

// The header fields the reader uses, from either header form.
struct Header {
  std::uint32_t size = 0;  // as stored in the file
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  bool topDown = false;
  std::uint16_t planes = 0;
  std::uint16_t bitCount = 0;
  std::uint32_t compression = kBiRgb;
  std::uint32_t xPelsPerMeter = 0;
  std::uint32_t yPelsPerMeter = 0;
  std::uint32_t clrUsed = 0;
  std::uint32_t clrImportant = 0;
  bool hasMasks = false;
  std::array<std::uint32_t, 3> masks{};  // red, green, blue
  bool os2Core() const { return size == kCoreHeaderSize; }
};

// Reads right after the 14-byte file header, starting at the header's own size field.
Header ReadHeader(Source& in) {
  Header h;
  h.size = u32At(in.take(4).data());
  // The 12-byte OS/2 1.x core header holds a 16-bit width, height, planes and bit count. It has no
  // compression field, so compression stays BI_RGB and clrUsed stays 0.
  if (h.os2Core()) {
    const Bytes core = in.take(8);
    h.width = u16At(&core[0]);
    h.height = u16At(&core[2]);
    h.planes = u16At(&core[4]);
    h.bitCount = u16At(&core[6]);
    return h;
  }
  if (h.size < kMinHeaderSize || h.size > kLargestHeaderSize) throw Refused{};
  // The stored header after its size field, zero-filled up to the largest form, so that the
  // fields a shorter OS/2 2.x header leaves out read as 0.
  std::array<std::uint8_t, kLargestHeaderSize> raw{};
  // Uses h.size - 4 because the size field has already been taken. Copying at raw + 4 makes raw's
  // indices equal to offsets within the header, so width sits at 4 and height at 8.
  const Bytes stored = in.take(h.size - 4);
  std::copy(stored.begin(), stored.end(), raw.begin() + 4);
  const auto width = static_cast<std::int32_t>(u32At(&raw[4]));
  const auto height = static_cast<std::int32_t>(u32At(&raw[8]));
  // A negative width is refused. The most negative height is also refused, since it has no
  // positive int32 counterpart.
  if (width < 0 || height == std::numeric_limits<std::int32_t>::min()) throw Refused{};
  h.width = static_cast<std::uint64_t>(width);
  // A negative height marks rows stored top-down, which Read flips later. Example: a height of
  // -100 gives height 100 with topDown set.
  h.topDown = height < 0;
  h.height = static_cast<std::uint64_t>(height < 0 ? -static_cast<std::int64_t>(height) : height);
  h.planes = u16At(&raw[12]);
  h.bitCount = u16At(&raw[14]);
  h.compression = u32At(&raw[16]);
  h.xPelsPerMeter = u32At(&raw[24]);
  h.yPelsPerMeter = u32At(&raw[28]);
  h.clrUsed = u32At(&raw[32]);
  h.clrImportant = u32At(&raw[36]);

  // Masks are read only for 16 or 32 bits with BI_BITFIELDS; otherwise they stay zero.
  h.hasMasks = (h.bitCount == 16 || h.bitCount == 32) && h.compression == kBiBitfields;
  if (h.hasMasks) {
    // The larger header forms carry the masks right after the 40-byte part; a 40-byte header
    // is followed by them.
    const bool inHeader = h.size >= kBmpHeaderSize + kBmpMasksSize;
    const Bytes after = inHeader ? Bytes() : in.take(kBmpMasksSize);
    const std::uint8_t* m = inHeader ? &raw[kBmpHeaderSize] : after.data();
    for (std::size_t i = 0; i < 3; ++i) h.masks[i] = u32At(m + 4 * i);
  }
  return h;
}

// The colour table as RGBQUAD entries; the OS/2 1.x form stores three bytes per entry.
Bytes ReadColourTable(Source& in, const Header& h) {
  // Example: clrUsed 256 reads 1024 bytes. The OS/2 form reads 768 bytes, which become 1024 with a
  // zero fourth byte per entry. Read bounds clrUsed by kBmpMaxColours before calling this.
  if (!h.os2Core()) return in.take(std::uint64_t{h.clrUsed} * 4);
  const Bytes triples = in.take(std::uint64_t{h.clrUsed} * 3);
  Bytes quads(std::size_t{h.clrUsed} * 4, 0);
  for (std::size_t i = 0; i < h.clrUsed; ++i) std::copy_n(&triples[3 * i], 3, &quads[4 * i]);
  return quads;
}

// Always writes a kBmpHeaderSize header with BI_RGB and a zero image size, because the delivered
// pixels are uncompressed. The bit count is the delivered depth, so 16- and 32-bit pictures are
// described as 24-bit. Masks, when present, follow the header, then the colour table.
Bytes MakeInfoBlock(const Header& h, unsigned deliveredBits, const Bytes& colours) {
  Bytes info(kBmpInfoSize, 0);
  std::uint8_t* p = info.data();
  putU32(p, kBmpHeaderSize);
  putU32(p + 4, static_cast<std::uint32_t>(h.width));
  putU32(p + 8, static_cast<std::uint32_t>(h.height));
  putU16(p + 12, h.planes);
  putU16(p + 14, static_cast<std::uint16_t>(deliveredBits));
  putU32(p + 16, kBiRgb);
  putU32(p + 20, 0);
  putU32(p + 24, h.xPelsPerMeter);
  putU32(p + 28, h.yPelsPerMeter);
  putU32(p + 32, h.clrUsed);
  putU32(p + 36, h.clrImportant);
  std::size_t table = kBmpHeaderSize;
  if (h.hasMasks) {
    for (std::size_t i = 0; i < 3; ++i) putU32(p + kBmpHeaderSize + 4 * i, h.masks[i]);
    table += kBmpMasksSize;
  }
  std::copy(colours.begin(), colours.end(), info.begin() + static_cast<std::ptrdiff_t>(table));
  return info;
}

// Rows start as zeros, so pixels an RLE stream never reaches stay at colour index 0.
Bytes ZeroedRows(std::uint64_t stride, std::uint64_t height) { return Bytes(static_cast<std::size_t>(stride * height), 0); }

// Uncompressed rows read straight into the buffer, once the file is known to hold them all.
Bytes ReadRows(Source& in, std::uint64_t stride, std::uint64_t height) {
  // Checked up front so no buffer is allocated for a picture the file cannot fill.
  if (stride * height > in.remaining()) throw Refused{};
  Bytes pixels = ZeroedRows(stride, height);
  in.into(pixels.data(), pixels.size());
  return pixels;
}

Bytes ReadIndexed(Source& in, const Header& h) {
  const std::uint64_t stride = BmpStride(h.bitCount, h.width);
  if (h.compression == kBiRgb) return ReadRows(in, stride, h.height);
  if (h.compression != kBiRle8 && h.compression != kBiRle4) throw Refused{};
  // The RLE stream is everything from the pixel start to the end of the file.
  const Bytes data = in.take(in.remaining());
  Bytes pixels = ZeroedRows(stride, h.height);
  const auto decode = h.compression == kBiRle8 ? DecodeRle8 : DecodeRle4;
  if (!decode(data, pixels, static_cast<std::size_t>(stride), static_cast<std::size_t>(h.height))) throw Refused{};
  return pixels;
}

Bytes Read24(Source& in, const Header& h) {
  if (h.compression != kBiRgb) throw Refused{};
  return ReadRows(in, BmpStride(24, h.width), h.height);
}

// 16- and 32-bit rows turned into 24-bit rows one at a time.
Bytes ReadDirect(Source& in, const Header& h) {
  if (h.compression != kBiRgb && h.compression != kBiBitfields) throw Refused{};
  // Example: width 3 at 16 bits gives a file stride of 8 (6 bytes padded to 4) and an output
  // stride of 12 (9 bytes padded).
  const std::uint64_t fileStride = BmpStride(h.bitCount, h.width);
  const std::uint64_t stride = BmpStride(24, h.width);
  if (fileStride * h.height > in.remaining()) throw Refused{};
  std::array<std::uint32_t, 3> masks = h.masks;
  // 16-bit files without masks use the 5-5-5 layout: five bits each of red, green and blue.
  if (!h.hasMasks && h.bitCount == 16) masks = {0x7C00, 0x3E0, 0x1F};
  // 32-bit files without masks are taken as blue, green, red and one unused byte per pixel, so the
  // first three bytes of each pixel are copied.
  const bool useMasks = h.hasMasks || h.bitCount == 16;

  Bytes pixels = ZeroedRows(stride, h.height);
  // A zero-width or zero-height picture has nothing to read.
  if (pixels.empty()) return pixels;
  Bytes row(static_cast<std::size_t>(fileStride));
  const auto width = static_cast<std::size_t>(h.width);
  for (std::uint64_t y = 0; y < h.height; ++y) {
    in.into(row.data(), row.size());
    const std::span<std::uint8_t> out(pixels.data() + y * stride, static_cast<std::size_t>(stride));
    if (useMasks) {
      ConvertMaskedRow(row, out, masks[0], masks[1], masks[2], width, h.bitCount);
    } else {
      for (std::size_t x = 0; x < width; ++x) std::copy_n(&row[4 * x], 3, &out[3 * x]);
    }
  }
  return pixels;
}

// Swaps row i with row height - 1 - i, turning top-down rows into the bottom-up order the info
// block implies.
void FlipRows(Bytes& pixels, std::uint64_t stride, std::uint64_t height) {
  if (stride == 0) return;
  const auto s = static_cast<std::ptrdiff_t>(stride);
  for (std::uint64_t i = 0; i < height / 2; ++i) {
    auto top = pixels.begin() + static_cast<std::ptrdiff_t>(i) * s;
    auto bottom = pixels.begin() + static_cast<std::ptrdiff_t>(height - 1 - i) * s;
    std::swap_ranges(top, top + s, bottom);
  }
}

// Order matters: file header, info header, colour table, then pixels, each read from where the
// last one ended.
BmpPicture Read(Source& in, std::uint64_t maxPixels) {
  const Bytes fileHeader = in.take(kFileHeaderSize);
  if (u16At(&fileHeader[0]) != kBmpType) throw Refused{};
  // The file header's offset of the pixel data, used below only when it is plausible.
  const std::uint32_t bitsOffset = u32At(&fileHeader[10]);

  Header h = ReadHeader(in);
  if (h.clrUsed == 0) h.clrUsed = PaletteSize(h.bitCount);
  if (h.clrUsed > kBmpMaxColours) throw Refused{};
  const Bytes colours = ReadColourTable(in, h);
  // Each side counts at least one, so that an empty picture cannot claim an endless other side.
  if (std::max<std::uint64_t>(h.width, 1) * std::max<std::uint64_t>(h.height, 1) > maxPixels) throw Refused{};

  // The pixels start where the file header says when that lies past the colour table inside
  // the file; writers that leave it wrong have them right after the table.
  if (bitsOffset >= in.position() && bitsOffset <= in.size()) in.seek(bitsOffset);

  BmpPicture picture;
  // 1, 4, 8 and 24 bits are delivered as stored. Any other bit count leaves pixels empty, although
  // the info block is still built.
  unsigned delivered = h.bitCount;
  switch (h.bitCount) {
    case 1:
    case 4:
    case 8:
      picture.pixels = ReadIndexed(in, h);
      break;
    case 24:
      picture.pixels = Read24(in, h);
      break;
    case 16:
    case 32:
      picture.pixels = ReadDirect(in, h);
      delivered = 24;
      break;
    default:
      break;
  }
  // Flipped with the delivered stride, which for 16 and 32 bits is the 24-bit one.
  if (picture.pixels && h.topDown) FlipRows(*picture.pixels, BmpStride(delivered, h.width), h.height);
  picture.info = MakeInfoBlock(h, delivered, colours);
  return picture;
}

// A channel's value with the highest bit of its mask moved to bit 7.
std::uint8_t Channel(std::uint32_t pixel, std::uint32_t mask) {
  // Example: with mask 0x7C00, low is 10 and span is 5, so a full field of 31 is shifted left by 3
  // to 248. Fields wider than 8 bits keep their top 8 bits, and a zero mask gives 0.
  if (mask == 0) return 0;
  const int low = std::countr_zero(mask);
  const int span = std::bit_width(mask >> low);
  const std::uint32_t value = (pixel & mask) >> low;
  return static_cast<std::uint8_t>(span >= 8 ? value >> (span - 8) : value << (8 - span));
}

// Where pixel byte x of row y lies in the buffer, or nothing when outside it.
struct RowCursor {
  std::span<std::uint8_t> pixels;
  std::size_t stride;
  std::size_t height;
  std::uint64_t x = 0;
  std::uint64_t y = 0;

  // Testing y against size / stride first keeps y * stride from overflowing. byte is measured from
  // the row start and may run past the stride into later rows, as long as it stays inside the
  // buffer.
  std::uint8_t* at(std::uint64_t byte) const {
    if (y >= height) return nullptr;
    if (stride != 0 && y > pixels.size() / stride) return nullptr;
    const std::uint64_t rowStart = y * stride;
    if (rowStart > pixels.size() || byte >= pixels.size() - rowStart) return nullptr;
    return pixels.data() + rowStart + byte;
  }
  // Fits when bytes [byte, byte + n) all lie inside the buffer.
  bool fits(std::uint64_t byte, std::uint64_t n) const { return n == 0 || at(byte + n - 1) != nullptr; }
};

// The codes the two run-length forms share: end of line, end of bitmap and delta.
enum class Escape { Handled, End, Absolute, Failed };

// Code 0 ends the line, 1 ends the bitmap, and 2 moves the cursor by two unsigned bytes, right
// then down. Codes 3 and above start an absolute run of that many pixels, which the caller reads.
Escape HandleEscape(ByteReader& in, std::uint8_t code, RowCursor& c) {
  switch (code) {
    case 0:
      ++c.y;
      c.x = 0;
      return Escape::Handled;
    case 1:
      return Escape::End;
    case 2: {
      const auto dx = in.u8();
      const auto dy = in.u8();
      if (!dx || !dy) return Escape::Failed;
      c.x += *dx;
      c.y += *dy;
      return Escape::Handled;
    }
    default:
      return Escape::Absolute;
  }
}

// Even pixels take the high nibble and odd ones the low, since 4-bit rows pack two pixels per
// byte. A pixel outside the buffer is dropped.
void PutNibble(const RowCursor& c, std::uint64_t pixel, std::uint8_t value) {
  std::uint8_t* p = c.at(pixel / 2);
  if (p == nullptr) return;
  *p = (pixel % 2 == 0) ? static_cast<std::uint8_t>((*p & 0x0F) | (value << 4))
                        : static_cast<std::uint8_t>((*p & 0xF0) | (value & 0x0F));
}

}  // namespace

// Rounds the bits up to a multiple of 32 and returns bytes. Example: 24 bits at width 5 is 120
// bits; (120 + 31) >> 3 = 18, and clearing the low two bits gives 16.
std::uint64_t BmpStride(unsigned bitCount, std::uint64_t width) {
  return ((std::uint64_t{bitCount} * width + 31) >> 3) & ~std::uint64_t{3};
}

// The colour count used when a file stores clrUsed as 0; depths without a table get 0.
std::uint32_t PaletteSize(unsigned bitCount) {
  switch (bitCount) {
    case 1:
      return 2;
    case 4:
      return 16;
    case 8:
      return 256;
    default:
      return 0;
  }
}

namespace {

// The source is made inside the try, so a file that cannot be opened is refused like any other
// failure.
template <typename MakeSource>
std::optional<BmpPicture> ReadOrNothing(MakeSource make, std::uint64_t maxPixels) {
  try {
    auto in = make();
    return Read(in, maxPixels);
  } catch (const Refused&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<BmpPicture> ReadBmpFile(const std::filesystem::path& path, std::uint64_t maxPixels) {
  return ReadOrNothing([&] { return FileSource(path); }, maxPixels);
}

std::optional<BmpPicture> ReadBmpBytes(ByteView file, std::uint64_t maxPixels) {
  return ReadOrNothing([&] { return MemorySource(file); }, maxPixels);
}

// Each pair is a count and a value: a count above 0 repeats the value that many times from the
// cursor, and a count of 0 makes the value an escape. Pixels outside the buffer are skipped rather
// than failing. Only a truncated stream returns false; reaching the end without an end-of-bitmap
// code still succeeds.
bool DecodeRle8(ByteView data, std::span<std::uint8_t> pixels, std::size_t stride, std::size_t height) {
  ByteReader in(data);
  RowCursor c{pixels, stride, height};
  while (!in.atEnd()) {
    // atEnd was just checked, so this first byte exists.
    const std::uint8_t count = *in.u8();
    const auto second = in.u8();
    if (!second) return false;
    if (count > 0) {
      for (std::uint64_t i = 0; i < count; ++i) {
        if (std::uint8_t* p = c.at(c.x + i)) *p = *second;
      }
      c.x += count;
      continue;
    }
    switch (HandleEscape(in, *second, c)) {
      case Escape::Handled:
        continue;
      case Escape::End:
        return true;
      case Escape::Failed:
        return false;
      case Escape::Absolute:
        break;
    }
    const std::uint8_t n = *second;
    const auto run = in.take(n);
    if (!run) return false;
    // An absolute run is copied only when all of it fits; otherwise it is dropped, though the
    // cursor still advances.
    if (c.fits(c.x, n)) std::copy(run->begin(), run->end(), c.at(c.x));
    // Absolute runs are padded to an even byte count.
    if (n % 2 == 1 && !in.skip(1)) return false;
    c.x += n;
  }
  return true;
}

// The same stream form as DecodeRle8, but counts are in 4-bit pixels, and an encoded run
// alternates the high and low nibble of its value.
bool DecodeRle4(ByteView data, std::span<std::uint8_t> pixels, std::size_t stride, std::size_t height) {
  ByteReader in(data);
  RowCursor c{pixels, stride, height};
  while (!in.atEnd()) {
    const std::uint8_t count = *in.u8();
    const auto second = in.u8();
    if (!second) return false;
    if (count > 0) {
      const std::uint8_t high = *second >> 4;
      const std::uint8_t low = *second & 0x0F;
      for (std::uint64_t i = 0; i < count; ++i) PutNibble(c, c.x + i, i % 2 == 0 ? high : low);
      c.x += count;
      continue;
    }
    switch (HandleEscape(in, *second, c)) {
      case Escape::Handled:
        continue;
      case Escape::End:
        return true;
      case Escape::Failed:
        return false;
      case Escape::Absolute:
        break;
    }
    const std::uint8_t n = *second;
    // Example: n = 5 pixels take 3 bytes, an odd count, so one pad byte is skipped to keep runs on
    // even bytes.
    const std::size_t bytes = (n + 1u) / 2;
    const auto run = in.take(bytes);
    if (!run) return false;
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint8_t b = (*run)[i / 2];
      PutNibble(c, c.x + i, i % 2 == 0 ? b >> 4 : b & 0x0F);
    }
    if (bytes % 2 == 1 && !in.skip(1)) return false;
    c.x += n;
  }
  return true;
}

// Writes blue, green, then red for each pixel, the 24-bit BMP order. n is the smallest of the
// width and what row and out can hold, so a short buffer cuts the row short.
void ConvertMaskedRow(ByteView row, std::span<std::uint8_t> out, std::uint32_t redMask, std::uint32_t greenMask,
                      std::uint32_t blueMask, std::size_t width, unsigned bitCount) {
  const std::size_t bytesPerPixel = bitCount == 16 ? 2 : 4;
  // For 16 bits, only the low 16 bits of each mask apply.
  const std::uint32_t used = bitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
  const std::size_t n = std::min({width, row.size() / bytesPerPixel, out.size() / 3});
  for (std::size_t x = 0; x < n; ++x) {
    const std::uint8_t* p = &row[x * bytesPerPixel];
    const std::uint32_t pixel = bytesPerPixel == 2 ? u16At(p) : u32At(p);
    out[3 * x] = Channel(pixel, blueMask & used);
    out[3 * x + 1] = Channel(pixel, greenMask & used);
    out[3 * x + 2] = Channel(pixel, redMask & used);
  }
}

}  // namespace catalogo
