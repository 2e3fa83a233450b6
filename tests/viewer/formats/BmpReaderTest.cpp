// The bitmap reader: files written here in every supported form are read and compared pixel by
// pixel with the same file decoded by FreeImage; then the run-length decoders, the mask
// conversion and damaged or hostile files.
#include "viewer/formats/BmpReader.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/viewer/formats/Support.h"

namespace catalogo {
namespace {

using test::Hand;
using test::WriteAll;

// Values of the header's compression field. The refusal cases also use kRle8 and kRle4 against bit
// counts they do not fit.
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3;

// The logical picture every form stores: palette indices for the indexed forms, colours for
// the others. The left part has runs (for the run-length forms), the right part varies.
int IndexAt(int x, int y, int colours) { return (x < 6 ? y : x * 7 + y * 3) % colours; }
// Each channel wraps modulo 256 through the casts. For example (0,0) gives blue 100, green 0, red
// 0, and (1,1) gives blue 134, green 84, red 48.
std::array<std::uint8_t, 3> ColourAt(int x, int y) {  // blue, green, red
  return {static_cast<std::uint8_t>(x * 5 + y * 29 + 100), static_cast<std::uint8_t>(x * 13 + y * 71),
          static_cast<std::uint8_t>(x * 37 + y * 11)};
}
// Palette entry i in blue, green, red order. Entry 2 is 6, 253, 15.
std::array<std::uint8_t, 3> PaletteColour(int i) {
  return {static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7 + 1)};
}

// A Form is one stored variant of the same picture. The test writes it once as it is, and once
// more with the header cut to 40 bytes for FreeImage to read.
struct Form {
  std::string name;
  // A value of 12 writes 16-bit width, height, planes and bits, with 3-byte palette entries. Any
  // other value writes the 40-byte fields. Above 40, the masks follow, then zeros up to
  // headerSize.
  std::uint32_t headerSize;  // 12 (OS/2), 40, 108, 124
  unsigned bits;
  std::uint32_t compression;
  // A top-down form stores a negative height and writes the top row first.
  bool topDown = false;
  std::array<std::uint32_t, 3> masks{};  // red, green, blue for kBitfields
  std::uint32_t coloursUsed = 0;          // 0: the whole palette of the bit count
  std::uint32_t gapBeforeBits = 0;        // junk bytes between the colour table and the pixels
};
// gtest uses this to show the form's name instead of its raw bytes in names and failure messages.
void PrintTo(const Form& f, std::ostream* os) { *os << f.name; }

// Run-length rows: runs of two or more as encoded runs, other stretches as absolute runs
// (or short encoded runs below three pixels).
void AppendRleRow(Hand& h, const std::vector<int>& row, bool fourBit) {
  // Each pixel that starts a repeat becomes an encoded pair of count and value; in 4-bit mode the
  // value is written into both nibbles so both halves match. Other pixels are gathered into a
  // literal stretch.
  const auto n = static_cast<int>(row.size());
  int x = 0;
  while (x < n) {
    int run = 1;
    while (x + run < n && row[x + run] == row[x] && run < 255) ++run;
    if (run >= 2) {
      h.raw({run, fourBit ? (row[x] << 4) | row[x] : row[x]});
      x += run;
      continue;
    }
    // The literal stretch keeps growing while the pixel at its end is the last one or differs from
    // its successor. So it stops just before a run of two. For the row 1,2,3,3 the stretch is 1,2.
    int lit = 1;
    while (x + lit < n && lit < 255 && (x + lit + 1 >= n || row[x + lit] != row[x + lit + 1])) ++lit;
    // After the zero escape, counts 0, 1 and 2 mean end of line, end of bitmap and delta. Absolute
    // mode therefore needs at least three pixels, so shorter stretches become runs of one. In
    // 4-bit mode the pixel goes in the high nibble.
    if (lit < 3) {
      for (int i = 0; i < lit; ++i) h.raw({1, fourBit ? row[x + i] << 4 : row[x + i]});
    } else {
      // An escape 0 followed by the pixel count starts an absolute run.
      h.raw({0, lit});
      // Four-bit pixels pack two to a byte. Five pixels take 3 bytes, and the last low nibble is
      // zero.
      const int bytes = fourBit ? (lit + 1) / 2 : lit;
      for (int i = 0; i < bytes; ++i) {
        if (fourBit) {
          const int lo = 2 * i + 1 < lit ? row[x + 2 * i + 1] : 0;
          h.raw({(row[x + 2 * i] << 4) | lo});
        } else {
          h.raw({row[x + i]});
        }
      }
      // An absolute run must end on a 16-bit boundary, so an odd byte count gets a zero pad. The
      // refusal cases expect the reader to demand this pad.
      if (bytes % 2 == 1) h.raw({0});
    }
    x += lit;
  }
}

// Returns the pixel array in file order. Rows are stored bottom-up unless the form is top-down. y
// is always the logical row counted from the bottom, so every form encodes the same picture.
Bytes PixelData(const Form& f, int width, int height, int colours) {
  Hand h;
  // Uses the reader's own BmpStride, so uncompressed rows are padded exactly as the reader
  // expects.
  const auto stride = static_cast<std::size_t>(BmpStride(f.bits, static_cast<std::uint64_t>(width)));
  for (int r = 0; r < height; ++r) {
    const int y = f.topDown ? height - 1 - r : r;  // y counts from the bottom
    if (f.compression == kRle8 || f.compression == kRle4) {
      std::vector<int> row;
      for (int x = 0; x < width; ++x) row.push_back(IndexAt(x, y, colours));
      AppendRleRow(h, row, f.compression == kRle4);
      // Each run-length row ends with 0,0. The last row ends with 0,1 instead, which ends the
      // bitmap.
      h.raw({0, r + 1 < height ? 0 : 1});  // end of line, after the last row end of bitmap
      continue;
    }
    // start marks where this row began, so the padding loop below pads only this row up to the
    // stride.
    const std::size_t start = h.b.size();
    if (f.bits <= 8) {
      std::vector<std::uint8_t> packed(stride, 0);
      for (int x = 0; x < width; ++x) {
        const auto bit = static_cast<std::size_t>(x) * f.bits;
        // Pixels are packed from the most significant bit. At 4 bits, x=3 is bit 12: it lands in
        // byte 1 with a shift of 8-4-4=0, which is the low nibble.
        packed[bit / 8] |= static_cast<std::uint8_t>(IndexAt(x, y, colours) << (8 - f.bits - bit % 8));
      }
      h.b.insert(h.b.end(), packed.begin(), packed.end());
      continue;
    }
    for (int x = 0; x < width; ++x) {
      const auto [b, g, r8] = ColourAt(x, y);
      if (f.bits == 24) {
        h.raw({b, g, r8});
      } else if (f.bits == 16) {
        // With masks, the 16-bit value is laid out 5-6-5 to match k565. Otherwise it is 5-5-5 with
        // the top bit clear.
        const bool six = f.compression == kBitfields;  // 5-6-5 when masks are given
        h.u16(static_cast<std::uint16_t>(six ? ((r8 >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
                                             : ((r8 >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)));
      } else {
        h.raw({b, g, r8, 0xAA});
      }
    }
    while (h.b.size() - start < stride) h.raw({0});
  }
  return h.b;
}

Bytes WriteForm(const Form& f, int width, int height) {
  // A coloursUsed of 0 falls back to PaletteSize for the bit count. PixelData is given at least 1,
  // so the modulo in IndexAt never divides by zero.
  const std::uint32_t colours = f.coloursUsed ? f.coloursUsed : PaletteSize(f.bits);
  const bool os2 = f.headerSize == 12;
  // Only a 40-byte header keeps the bitfield masks after itself. The larger headers carry them
  // inside.
  const bool masksAfter = f.compression == kBitfields && f.headerSize == 40;
  const Bytes pixels = PixelData(f, width, height, colours ? static_cast<int>(colours) : 1);

  Hand info;
  info.u32(f.headerSize);
  if (os2) {
    info.u16(static_cast<std::uint16_t>(width)).u16(static_cast<std::uint16_t>(height)).u16(1).u16(
        static_cast<std::uint16_t>(f.bits));
  } else {
    // A negative height, written as its two's-complement uint32, marks the rows as top-down.
    info.u32(static_cast<std::uint32_t>(width)).u32(static_cast<std::uint32_t>(f.topDown ? -height : height));
    info.u16(1).u16(static_cast<std::uint16_t>(f.bits)).u32(f.compression);
    // The colours-used field is written as given. A 0 stays 0 in the file even though the full
    // palette follows.
    info.u32(static_cast<std::uint32_t>(pixels.size())).u32(2835).u32(2835).u32(f.coloursUsed).u32(0);
    if (f.headerSize > 40) {
      for (std::uint32_t m : f.masks) info.u32(m);
      info.u32(0);                                          // alpha mask
      while (info.b.size() < f.headerSize) info.raw({0});  // colour space and the rest
    } else if (masksAfter) {
      for (std::uint32_t m : f.masks) info.u32(m);
    }
  }
  for (std::uint32_t i = 0; i < colours; ++i) {
    const auto [b, g, r] = PaletteColour(static_cast<int>(i));
    info.raw({b, g, r});
    if (!os2) info.raw({0});
  }
  // Because the offset below counts the gap, the reader has to seek by that offset rather than
  // assume the pixels follow the table.
  for (std::uint32_t i = 0; i < f.gapBeforeBits; ++i) info.raw({0x5A});

  // 14 is the file header's length: "BM", then the file size, the reserved field and the offset.
  const auto offset = static_cast<std::uint32_t>(14 + info.b.size());
  Hand file;
  file.text("BM").u32(static_cast<std::uint32_t>(offset + pixels.size())).u32(0).u32(offset);
  return file.bytes(info.b).bytes(pixels).b;
}

// Lets unique_ptr free FreeImage bitmaps on every exit, including ASSERT failures.
struct FreeImageDeleter {
  void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
using FreeImagePtr = std::unique_ptr<FIBITMAP, FreeImageDeleter>;

// The colour of our pixel (x, y), y counted from the bottom row.
std::array<std::uint8_t, 3> OurColour(const BmpPicture& p, int x, int y) {
  // Reads the reader's normalised header: width at byte 4, bit count at byte 14, and the palette
  // from byte 40 at four bytes per entry. Delivered pixels are either 24-bit or indexed, so only
  // these two paths exist.
  const std::uint32_t width = readU32At(p.info, 4);
  const unsigned bits = p.info[14];
  const auto stride = static_cast<std::size_t>(BmpStride(bits, width));
  const std::uint8_t* row = p.pixels->data() + static_cast<std::size_t>(y) * stride;
  if (bits == 24) return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
  const auto bit = static_cast<std::size_t>(x) * bits;
  // For example, 1-bit x=9 is bit 9: byte 1, shift 8-1-1=6, mask 1.
  const int index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
  const std::uint8_t* entry = &p.info[40 + 4 * static_cast<std::size_t>(index)];
  return {entry[0], entry[1], entry[2]};
}

// The suite is run once per Form and gets a temporary folder in scratch_.
class BmpForms : public test::WithTempFolder, public ::testing::WithParamInterface<Form> {};

TEST_P(BmpForms, MatchFreeImagePixelByPixel) {
  const Form& f = GetParam();
  // A width of 13 makes every bit count need row padding. For example, 13 pixels at 24 bits is 39
  // bytes padded to 40, and at 1 bit it is 2 bytes padded to 4.
  constexpr int kWidth = 13, kHeight = 7;
  const auto path = scratch_ / "picture.bmp";
  WriteAll(path, WriteForm(f, kWidth, kHeight));
  const auto ours = ReadBmpFile(path);
  ASSERT_TRUE(ours);
  ASSERT_TRUE(ours->pixels);

  // FreeImage reads only the 40-byte and OS/2 headers: the larger forms are compared with
  // the same picture stored with a 40-byte header.
  Form twin = f;
  // The twin differs only in header size, so FreeImage decodes identical pixels.
  twin.headerSize = std::min<std::uint32_t>(f.headerSize, 40);
  const auto twinPath = scratch_ / "twin.bmp";
  WriteAll(twinPath, WriteForm(twin, kWidth, kHeight));
  const FreeImagePtr loaded(FreeImage_Load(FIF_BMP, twinPath.c_str(), BMP_DEFAULT));
  ASSERT_TRUE(loaded) << "FreeImage refused the file";
  // Converting to 24 bits gives both sides a blue, green, red triple per pixel, whatever the
  // palette.
  const FreeImagePtr theirs(FreeImage_ConvertTo24Bits(loaded.get()));
  ASSERT_TRUE(theirs);

  const Bytes& info = ours->info;
  // The reader always delivers a header of kBmpInfoSize bytes, which starts as a 40-byte header.
  ASSERT_EQ(info.size(), kBmpInfoSize);
  EXPECT_EQ(readU32At(info, 0), 40u);
  EXPECT_EQ(readU32At(info, 4), static_cast<std::uint32_t>(kWidth));
  EXPECT_EQ(readU32At(info, 8), static_cast<std::uint32_t>(kHeight));
  // 16- and 32-bit inputs are delivered as 24-bit. Indexed and 24-bit inputs keep their bit count.
  const unsigned delivered = f.bits == 16 || f.bits == 32 ? 24 : f.bits;
  EXPECT_EQ(info[14], delivered);
  // The delivered header reports no compression and an image size of 0, whatever the input used.
  EXPECT_EQ(readU32At(info, 16), 0u);
  EXPECT_EQ(readU32At(info, 20), 0u);
  // Colours used reports the palette actually kept: 20 for win_8_20colours, otherwise PaletteSize.
  EXPECT_EQ(readU32At(info, 32), f.coloursUsed ? f.coloursUsed : PaletteSize(f.bits));
  EXPECT_EQ(ours->pixels->size(), BmpStride(delivered, kWidth) * kHeight);
  // Bitfield forms keep their masks at byte 40 of the delivered header.
  if (f.compression == kBitfields) {
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(readU32At(info, 40 + 4 * i), f.masks[i]);
  }

  // 16-bit channels hold 5 or 6 bits: FreeImage spreads them over 0..255, we put them on the
  // high bits, so only those are compared.
  std::array<std::uint8_t, 3> precision{0xFF, 0xFF, 0xFF};
  // A 5-6-5 green keeps its top six bits, 0xFC. Other 16-bit channels keep five bits, 0xF8.
  if (f.bits == 16) precision = {0xF8, static_cast<std::uint8_t>(f.compression == kBitfields ? 0xFC : 0xF8), 0xF8};
  for (int y = 0; y < kHeight; ++y) {
    const BYTE* line = FreeImage_GetScanLine(theirs.get(), y);
    for (int x = 0; x < kWidth; ++x) {
      const auto mine = OurColour(*ours, x, y);
      const std::array<std::uint8_t, 3> fi{line[3 * x + FI_RGBA_BLUE], line[3 * x + FI_RGBA_GREEN],
                                           line[3 * x + FI_RGBA_RED]};
      for (std::size_t c = 0; c < 3; ++c) {
        ASSERT_EQ(mine[c] & precision[c], fi[c] & precision[c]) << "pixel " << x << "," << y << " channel " << c;
      }
    }
  }
}

// Red, green and blue masks for the 5-6-5 and 8-8-8 layouts.
const std::array<std::uint32_t, 3> k565{0xF800, 0x07E0, 0x001F};
const std::array<std::uint32_t, 3> k888{0x00FF0000, 0x0000FF00, 0x000000FF};

// The positional fields are name, headerSize, bits, compression, topDown, masks, coloursUsed and
// gapBeforeBits.
INSTANTIATE_TEST_SUITE_P(
    EveryForm, BmpForms,
    ::testing::Values(Form{"os2_1", 12, 1, kRgb}, Form{"os2_4", 12, 4, kRgb}, Form{"os2_8", 12, 8, kRgb},
                      Form{"os2_24", 12, 24, kRgb}, Form{"win_1", 40, 1, kRgb}, Form{"win_4", 40, 4, kRgb},
                      Form{"win_8", 40, 8, kRgb}, Form{"win_8_20colours", 40, 8, kRgb, false, {}, 20},
                      Form{"win_16_555", 40, 16, kRgb}, Form{"win_16_565", 40, 16, kBitfields, false, k565},
                      Form{"win_24", 40, 24, kRgb}, Form{"win_32", 40, 32, kRgb},
                      Form{"win_32_masks", 40, 32, kBitfields, false, k888}, Form{"rle8", 40, 8, kRle8},
                      Form{"rle4", 40, 4, kRle4}, Form{"top_down_1", 40, 1, kRgb, true},
                      Form{"top_down_8", 40, 8, kRgb, true}, Form{"top_down_16", 40, 16, kRgb, true},
                      Form{"top_down_24", 40, 24, kRgb, true},
                      Form{"top_down_32_masks", 40, 32, kBitfields, true, k888},
                      Form{"v4_8", 108, 8, kRgb}, Form{"v4_16_565", 108, 16, kBitfields, false, k565},
                      Form{"v5_32_masks", 124, 32, kBitfields, false, k888}, Form{"v5_rle8", 124, 8, kRle8},
                      Form{"gap_before_bits_8", 40, 8, kRgb, false, {}, 0, 6},
                      Form{"gap_before_bits_24", 40, 24, kRgb, false, {}, 0, 10}),
    [](const auto& info) { return info.param.name; });

class BmpReader : public test::WithTempFolder {
 protected:
  // Writes the bytes to a file and reads them back, so the file path of the reader is exercised.
  // maxPixels defaults to the reader's cap.
  std::optional<BmpPicture> Read(const Bytes& file, std::uint64_t maxPixels = kBmpMaxPixels) {
    const auto path = scratch_ / "file.bmp";
    WriteAll(path, file);
    return ReadBmpFile(path, maxPixels);
  }
};

// A 24-bit picture of 3 by 2 pixels: the rows come out bottom-up whichever way they are stored.
TEST_F(BmpReader, TwentyFourBitRowsComeOutBottomUp) {
  // Three 24-bit pixels take 9 bytes plus 3 bytes of padding, giving a 12-byte stride.
  const Bytes bottom{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};
  const Bytes top{11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
  for (const bool topDown : {false, true}) {
    Hand f;
    // The file size counts two 12-byte rows. The offset 54 is 14 plus 40.
    f.text("BM").u32(14 + 40 + 24).u32(0).u32(54);
    f.u32(40).u32(3).u32(topDown ? static_cast<std::uint32_t>(-2) : 2).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(
        0).u32(0);
    f.bytes(topDown ? top : bottom).bytes(topDown ? bottom : top);
    const auto p = Read(f.b);
    ASSERT_TRUE(p && p->pixels);
    Bytes expected = bottom;
    expected.insert(expected.end(), top.begin(), top.end());
    EXPECT_EQ(*p->pixels, expected) << "top-down " << topDown;
    // The height is reported as positive after a top-down file is flipped.
    EXPECT_EQ(readU32At(p->info, 8), 2u);
  }
}

TEST_F(BmpReader, Os2ColourTableIsWidenedWithZeroFourthBytes) {
  Hand f;
  // The offset counts the file header, the 12-byte OS/2 header and two 3-byte palette entries.
  f.text("BM").u32(0).u32(0).u32(14 + 12 + 6);
  // The OS/2 header gives width 8, height 1, planes 1 and bits 1. Then come two 3-byte entries and
  // one row of eight 1-bit pixels padded to 4 bytes.
  f.u32(12).u16(8).u16(1).u16(1).u16(1).raw({0x10, 0x20, 0x30, 0x40, 0x50, 0x60}).raw({0xA5, 0, 0, 0});
  const auto p = Read(f.b);
  ASSERT_TRUE(p && p->pixels);
  // Each entry gains a zero fourth byte, and what follows the two entries is zero.
  EXPECT_EQ(Bytes(p->info.begin() + 40, p->info.begin() + 52), (Bytes{0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0, 0, 0, 0, 0}));
  // Colours used is reported as 2, the entries in the table, although the OS/2 header has no such
  // field.
  EXPECT_EQ(readU32At(p->info, 32), 2u);
  EXPECT_EQ(*p->pixels, (Bytes{0xA5, 0, 0, 0}));
}

// A bit count of 2 is not decoded. The read still succeeds, with the header and null pixels.
TEST_F(BmpReader, BitCountWithoutReaderGivesHeaderButNoPixels) {
  Hand f;
  f.text("BM").u32(0).u32(0).u32(54);
  f.u32(40).u32(4).u32(4).u16(1).u16(2).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
  const auto p = Read(f.b);
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->pixels);
  EXPECT_EQ(p->info[14], 2);
}

TEST_F(BmpReader, PixelCountIsCapped) {
  // Each file is an 8-bit header with 256 zero palette entries and pixel data that is only end of
  // bitmap. So the size check alone decides the outcome.
  const auto file = [](std::uint32_t width, std::uint32_t height, std::uint32_t compression) {
    Hand f;
    f.text("BM").u32(0).u32(0).u32(0);
    f.u32(40).u32(width).u32(height).u16(1).u16(8).u32(compression).u32(0).u32(0).u32(0).u32(0).u32(0);
    for (int i = 0; i < 256; ++i) f.u32(0);
    return f.raw({0, 1}).b;  // run-length end of bitmap
  };
  // With a cap of 100, a 10 by 10 picture fits and 11 by 10 (110 pixels) does not.
  EXPECT_TRUE(Read(file(10, 10, kRle8), 100));
  EXPECT_FALSE(Read(file(11, 10, kRle8), 100));
  // The default cap refuses these sizes too. The largest product, 0x7FFFFFFF squared, has to be
  // refused rather than wrap.
  EXPECT_FALSE(Read(file(16385, 16384, kRle8)));
  EXPECT_FALSE(Read(file(0x7FFFFFFF, 0x7FFFFFFF, kRle8)));
  // An empty picture has no pixels, yet its other side is capped too.
  EXPECT_TRUE(Read(file(0, 100, kRle8), 100));
  EXPECT_FALSE(Read(file(0, 101, kRle8), 100));
  EXPECT_FALSE(Read(file(0x7FFFFFFF, 0, kRle8)));
}

// Each case damages a valid 8-bit (or other) file; each must be refused.
TEST_F(BmpReader, RefusesDamagedAndHostileFiles) {
  // A valid 8-bit picture of 4 by 2 with 4 colours; the fields below are patched per case.
  const auto base = [](unsigned bits = 8, std::uint32_t compression = kRgb, std::uint32_t colours = 4) {
    // The info fields in order are size, width 4, height 2, planes, bits, compression, image size,
    // two resolutions, colours used and colours important. The 14-byte file header comes first, so
    // a field at info offset n sits at 14+n.
    Hand f;
    f.text("BM").u32(0).u32(0).u32(0);
    f.u32(40).u32(4).u32(2).u16(1).u16(static_cast<std::uint16_t>(bits)).u32(compression).u32(0).u32(0).u32(0);
    f.u32(colours).u32(0);
    for (std::uint32_t i = 0; i < colours; ++i) f.u32(0x00102030);
    return f;
  };
  // Writes a little-endian value over a copy. Nesting patches at 14+14 then 14+16 first writes the
  // bit count with zeros after it, then sets the compression over those zeros.
  const auto patch32 = [](Bytes b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    return b;
  };
  Hand valid = base();
  // Eight one-byte pixels form two rows of 4, which needs no padding.
  valid.raw({0, 1, 2, 3, 3, 2, 1, 0});
  ASSERT_TRUE(Read(valid.b));

  Bytes notBm = valid.b;
  notBm[1] = 'N';
  Bytes cutPixels(valid.b.begin(), valid.b.end() - 1);
  // This keeps the 40-byte header and 10 bytes of the 16-byte colour table.
  Bytes cutTable(valid.b.begin(), valid.b.begin() + 14 + 40 + 10);
  Bytes cutHeader(valid.b.begin(), valid.b.begin() + 14 + 20);
  Bytes cutFileHeader(valid.b.begin(), valid.b.begin() + 10);
  Hand rleCut = base(8, kRle8);
  // An absolute run of 5 is followed by only three pixel bytes.
  rleCut.raw({0, 5, 1, 2, 3});
  Hand rle4Cut = base(4, kRle4);
  rle4Cut.raw({0, 5, 0x12, 0x34, 0x50});  // three bytes, the padding byte missing
  // A 16-bit bitfield file with only two of its three masks after the header.
  Hand masksCut = base(16, kBitfields, 0);
  masksCut.u32(0xF800).u32(0x07E0);
  Hand stripes24 = base(24, kRgb, 0);
  // No palette and 32 zero bytes of pixels, so only the pairing of bit count and compression makes
  // these cases invalid.
  stripes24.b.resize(stripes24.b.size() + 32);  // enough for 4 by 2 pixels of up to 32 bits

  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"not BM", notBm},
      {"header size 0", patch32(valid.b, 14, 0)},
      {"header size 11", patch32(valid.b, 14, 11)},
      {"header size 125", patch32(valid.b, 14, 125)},
      {"header size huge", patch32(valid.b, 14, 0xFFFFFFFF)},
      {"257 colours", patch32(valid.b, 14 + 32, 257)},
      {"colours count huge", patch32(valid.b, 14 + 32, 0xFFFFFFFF)},
      {"negative width", patch32(valid.b, 14 + 4, 0xFFFFFFFF)},
      {"smallest height", patch32(valid.b, 14 + 8, 0x80000000)},
      {"height beyond the data", patch32(valid.b, 14 + 8, 3)},
      {"width beyond the data", patch32(valid.b, 14 + 4, 0x7FFFFFFF)},
      {"pixels cut short", cutPixels},
      {"colour table cut short", cutTable},
      {"header cut short", cutHeader},
      {"file header cut short", cutFileHeader},
      {"empty file", Bytes{}},
      {"8 bits with masks", patch32(valid.b, 14 + 16, kBitfields)},
      {"8 bits unknown compression", patch32(valid.b, 14 + 16, 7)},
      {"24 bits run-length", patch32(stripes24.b, 14 + 16, kRle8)},
      {"32 bits run-length", patch32(patch32(stripes24.b, 14 + 14, 32), 14 + 16, kRle4)},
      {"16 bits run-length", patch32(patch32(stripes24.b, 14 + 14, 16), 14 + 16, kRle4)},
      {"16-bit masks cut short", masksCut.b},
      {"run-length absolute run cut short", rleCut.b},
      {"run-length 4 padding missing", rle4Cut.b},
  };
  // Each damaged file is refused both when read from a file and when read from bytes.
  for (const auto& [name, bytes] : cases) {
    EXPECT_FALSE(Read(bytes)) << name;
    EXPECT_FALSE(ReadBmpBytes(bytes)) << name;
  }
  EXPECT_TRUE(ReadBmpBytes(valid.b));

  // A missing path and a folder both give no picture.
  EXPECT_FALSE(ReadBmpFile(scratch_ / "missing.bmp"));
  EXPECT_FALSE(ReadBmpFile(scratch_));
}

// stride and height size the output buffer. An empty expected means the decoder must return false.
struct RleCase {
  std::string name;
  bool fourBit;
  Bytes data;
  std::size_t stride, height;
  std::optional<Bytes> expected;  // none: the decoder fails
};

TEST(BmpRunLength, DecodesIntoBoundedRows) {
  // In the first case, 3,7 writes 7,7,7; 0,0 moves to row 1; 0,3 writes 1,2,3 and skips one pad
  // byte; 0,1 ends the bitmap. In the delta case, 0,2,2,1 moves two right and one row up, so 6
  // lands at index 7.
  const std::vector<RleCase> cases = {
      {"encoded run, end of line, odd absolute run with padding",
       false,
       {3, 7, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1},
       4,
       2,
       Bytes{7, 7, 7, 0, 1, 2, 3, 0}},
      {"even absolute run has no padding", false, {0, 4, 1, 2, 3, 4, 2, 9}, 8, 1, Bytes{1, 2, 3, 4, 9, 9, 0, 0}},
      {"delta moves right and up", false, {1, 5, 0, 2, 2, 1, 1, 6}, 4, 2, Bytes{5, 0, 0, 0, 0, 0, 0, 6}},
      {"end of bitmap stops", false, {1, 5, 0, 1, 1, 6}, 4, 1, Bytes{5, 0, 0, 0}},
      {"data ending without end of bitmap is fine", false, {2, 5}, 4, 1, Bytes{5, 5, 0, 0}},
      {"run past the buffer end is dropped", false, {0, 2, 0, 1, 255, 8}, 4, 2, Bytes{0, 0, 0, 0, 8, 8, 8, 8}},
      {"absolute run past the buffer end is skipped", false, {2, 4, 0, 4, 1, 2, 3, 4}, 4, 1, Bytes{4, 4, 0, 0}},
      {"rows beyond the height are dropped", false, {0, 2, 0, 9, 3, 7}, 4, 1, Bytes{0, 0, 0, 0}},
      {"absolute run cut short", false, {0, 5, 1, 2, 3}, 8, 1, std::nullopt},
      {"absolute run padding missing", false, {0, 3, 1, 2, 3}, 8, 1, std::nullopt},
      {"count without its byte", false, {2}, 8, 1, std::nullopt},
      {"delta cut short", false, {0, 2, 1}, 8, 1, std::nullopt},
      {"4-bit run alternates the nibbles", true, {5, 0x12}, 4, 1, Bytes{0x12, 0x12, 0x10, 0}},
      {"4-bit run from an odd pixel", true, {1, 0x30, 3, 0x45}, 4, 1, Bytes{0x34, 0x54, 0, 0}},
      {"4-bit absolute run of 3 takes two bytes", true, {0, 3, 0x12, 0x30, 1, 0x70}, 4, 1, Bytes{0x12, 0x37, 0, 0}},
      {"4-bit absolute run of 5 takes three bytes and padding",
       true,
       {0, 5, 0x12, 0x34, 0x50, 0, 1, 0x70},
       4,
       1,
       Bytes{0x12, 0x34, 0x57, 0}},
      {"4-bit delta in pixels", true, {0, 2, 3, 0, 1, 0x90}, 4, 1, Bytes{0x00, 0x09, 0, 0}},
      {"4-bit run past the buffer end is dropped", true, {0, 2, 7, 0, 4, 0xAB}, 4, 1, Bytes{0, 0, 0, 0x0A}},
      {"4-bit absolute run cut short", true, {0, 5, 0x12, 0x34}, 4, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    // The buffer starts zeroed, so pixels that are skipped or dropped read as 0.
    Bytes pixels(c.stride * c.height, 0);
    const bool ok = c.fourBit ? DecodeRle4(c.data, pixels, c.stride, c.height)
                              : DecodeRle8(c.data, pixels, c.stride, c.height);
    EXPECT_EQ(ok, c.expected.has_value()) << c.name;
    if (ok && c.expected) {
      EXPECT_EQ(pixels, *c.expected) << c.name;
    }
  }
}

struct MaskCase {
  std::string name;
  unsigned bits;
  std::array<std::uint32_t, 3> masks;  // red, green, blue
  std::uint32_t pixel;
  std::array<std::uint8_t, 3> bgr;
};

// For example, in 5-5-5 the pixel 0x4021 has red 0x4000 (the top of its five bits), so it becomes
// 0x80. Green and blue each hold their lowest bit, which is shifted to 0x08.
TEST(BmpMasks, PutEachChannelsHighestBitOnBitSeven) {
  const std::vector<MaskCase> cases = {
      {"5-5-5 white", 16, {0x7C00, 0x03E0, 0x001F}, 0x7FFF, {0xF8, 0xF8, 0xF8}},
      {"5-5-5 one channel each", 16, {0x7C00, 0x03E0, 0x001F}, 0x4021, {0x08, 0x08, 0x80}},
      {"5-6-5 green", 16, {0xF800, 0x07E0, 0x001F}, 0x07E0, {0x00, 0xFC, 0x00}},
      {"5-6-5 red", 16, {0xF800, 0x07E0, 0x001F}, 0xF800, {0x00, 0x00, 0xF8}},
      {"8-8-8", 32, {0xFF0000, 0xFF00, 0xFF}, 0x80112233, {0x33, 0x22, 0x11}},
      {"6-5-5", 16, {0xFC00, 0x03E0, 0x001F}, 0x0421, {0x08, 0x08, 0x04}},
      {"4-4-4", 16, {0x0F00, 0x00F0, 0x000F}, 0x0F81, {0x10, 0x80, 0xF0}},
      {"red, green, blue, alpha from the top", 32, {0xFF000000, 0xFF0000, 0xFF00}, 0x11223344, {0x33, 0x22, 0x11}},
      {"10-10-10", 32, {0x3FF00000, 0x000FFC00, 0x000003FF}, 0x20000200, {0x80, 0x00, 0x80}},
      {"no mask gives 0", 32, {0, 0xFF00, 0xFF}, 0xFFFFFFFF, {0xFF, 0xFF, 0x00}},
      {"16-bit ignores mask bits above 16", 16, {0x7C00, 0x03E0, 0xF001F}, 0x001F, {0xF8, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    Hand row;
    if (c.bits == 16) {
      row.u16(static_cast<std::uint16_t>(c.pixel)).u16(0);
    } else {
      row.u32(c.pixel).u32(0);
    }
    // The 0xEE fill shows any byte the conversion did not write. Two pixels write six bytes.
    Bytes out(6, 0xEE);
    // The arguments are the source row, the output, the red, green and blue masks, the pixel count
    // and the bit count.
    ConvertMaskedRow(row.b, out, c.masks[0], c.masks[1], c.masks[2], 2, c.bits);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), Bytes(c.bgr.begin(), c.bgr.end())) << c.name;
  }
  // A row shorter than the width stops at its end.
  Bytes out(9, 0xEE);
  // A 2-byte row with a width of 3 converts only the first pixel, 0x7FFF, and leaves the rest at
  // 0xEE.
  ConvertMaskedRow(Bytes{0xFF, 0x7F}, out, 0x7C00, 0x03E0, 0x1F, 3, 16);
  EXPECT_EQ(out, (Bytes{0xF8, 0xF8, 0xF8, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

}  // namespace
}  // namespace catalogo
