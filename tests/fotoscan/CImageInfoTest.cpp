/*
 * Tests fotoscan's CImageInfo by building picture headers byte by byte with the helpers of
 * Cabeceras.h, writing them into a temporary folder and reading them back through ReadImageInfo.
 * Each table case pairs its bytes with either the type, width, height and depth it must yield or
 * the com::Error code the read must throw. Separate tests check that each read resets the fields,
 * how absent paths and unreadable files fail, and that decodeHeader keeps what it set before an
 * overflow.
 */
#include "fotoscan/CImageInfo.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

#include "Cabeceras.h"

namespace {

using namespace prueba;
using fotoscan::CImageInfo;

// In the cases below, type 1 is GIF, 2 JPEG, 3 PNG and 4 BMP.
struct Esperado {
  std::int32_t type;
  std::int32_t width;
  std::int32_t height;
  int depth;
};

struct Caso {
  const char* name;
  Bytes bytes;
  std::optional<Esperado> fields;      // the decoded fields, when the read succeeds
  com::HRESULT error = com::S_OK;      // the failure, otherwise
};

// A read that succeeds but recognises no picture: every field stays zero, and nothing is thrown.
constexpr Esperado kNothing{0, 0, 0, 0};

// The start-of-image marker is 2 bytes and the APP1 marker with its length 4 more, so a payload of
// offset - 6 puts the frame marker exactly at offset; for 65524 the payload is 65518 bytes and the
// length field reads 65520.
Bytes jpegWithFrameAt(std::size_t offset) {
  // One APP1 segment whose length puts the next marker at `offset`.
  return join({kStartOfImage, segment(0xE1, offset - 6), frame(0xC0, 640, 480, 3)});
}

// Overwrites only the header-size field at byte 14, so the same 54 bytes stand for the 16-byte
// OS/2 2.x header or the 124-byte v5 header; b is taken by value so the caller's buffer is
// untouched.
Bytes bmpHeaderSize(Bytes b, std::uint32_t size) {
  putLittle32(b, 14, size);
  return b;
}

// Spaces before the picture test how far into a file a JPEG start is still searched: 300 is found,
// 65523 is not.
Bytes withPrefix(std::size_t count, const Bytes& rest) {
  Bytes b(count, 0x20);
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

// Depth is bits per sample times samples, and it must fit 0 to 255: colour type 2 at 85 bits gives
// 255, at 86 gives 258 and overflows; type 4 at 128 and type 6 at 64 both give 256. A palette
// always gives 8, and 32 JPEG components at 8 bits give 256. Widths must fit a signed 32-bit
// value.
std::vector<Caso> casos() {
  using fotoscan::CTL_E_OVERFLOW;
  const Bytes truePng = png(2, 8, 1200, 800);
  const Bytes camera = jpeg(0xC0, 640, 480, 3);
  const Bytes gif320 = gif(320, 200, 0xF7);
  const Bytes bmp24 = bmp(640, 480, 24);
  const Bytes core = bmpCore(640, 480, 8);
  return {
      {"png grey 16 bit", png(0, 16, 10, 20), Esperado{3, 10, 20, 16}},
      {"png true colour", truePng, Esperado{3, 1200, 800, 24}},
      {"png palette ignores bit depth", png(3, 4, 16, 16), Esperado{3, 16, 16, 8}},
      {"png grey with alpha", png(4, 8, 1, 2), Esperado{3, 1, 2, 16}},
      {"png true colour with alpha", png(6, 16, 3, 4), Esperado{3, 3, 4, 64}},
      {"png unknown colour type", png(5, 8, 3, 4), kNothing},
      {"png width above 65535 read whole", png(2, 8, 70000, 70001), Esperado{3, 70000, 70001, 24}},
      {"png largest depth that fits", png(2, 85, 1, 1), Esperado{3, 1, 1, 255}},
      {"png depth overflow, colour type 2", png(2, 86, 1, 1), std::nullopt, CTL_E_OVERFLOW},
      {"png depth overflow, colour type 4", png(4, 128, 1, 1), std::nullopt, CTL_E_OVERFLOW},
      {"png depth overflow, colour type 6", png(6, 64, 1, 1), std::nullopt, CTL_E_OVERFLOW},
      {"png width beyond 32-bit signed", png(2, 8, 0x80000000u, 1), std::nullopt, CTL_E_OVERFLOW},
      {"png cut before its colour type", Bytes(truePng.begin(), truePng.begin() + 25), kNothing},
      {"gif", gif320, Esperado{1, 320, 200, 8}},
      {"gif cut before its packed byte", Bytes(gif320.begin(), gif320.begin() + 10), kNothing},
      {"bmp bottom-up", bmp(640, 480, 24), Esperado{4, 640, 480, 24}},
      {"bmp top-down", bmp(800, -600, 32), Esperado{4, 800, 600, 32}},
      {"bmp width above 65535", bmp(70000, 2, 8), Esperado{4, 70000, 2, 8}},
      {"bmp height without a positive size", bmp(1, INT32_MIN, 8), std::nullopt, CTL_E_OVERFLOW},
      {"bmp negative width", bmp(-640, 480, 24), std::nullopt, CTL_E_OVERFLOW},
      {"bmp cut inside its info header", Bytes(bmp24.begin(), bmp24.begin() + 28), kNothing},
      {"bmp os/2 core header", bmpCore(16000, 16000, 1), Esperado{4, 16000, 16000, 1}},
      {"bmp os/2 core header, largest", bmpCore(65535, 2, 24), Esperado{4, 65535, 2, 24}},
      {"bmp os/2 core header cut before its bit count", Bytes(core.begin(), core.begin() + 25), kNothing},
      {"bmp cut inside its header size", Bytes(core.begin(), core.begin() + 17), kNothing},
      {"bmp 16-byte os/2 2.x header", bmpHeaderSize(bmp(300, 200, 8), 16), Esperado{4, 300, 200, 8}},
      {"bmp v5 header", bmpHeaderSize(bmp(300, -200, 32), 124), Esperado{4, 300, 200, 32}},
      {"jpeg after app0, dqt and dht", camera, Esperado{2, 640, 480, 24}},
      {"jpeg progressive", jpeg(0xC2, 1024, 768, 1), Esperado{2, 1024, 768, 8}},
      {"jpeg start at a non-zero offset", withPrefix(300, camera), Esperado{2, 640, 480, 24}},
      {"jpeg fill bytes before the frame", join({kStartOfImage, {0xFF}, frame(0xC1, 7, 9, 4)}),
       Esperado{2, 7, 9, 32}},
      {"jpeg without a frame", join({kStartOfImage, segment(0xE0, 14), segment(0xC4, 29)}), kNothing},
      {"jpeg cut inside the frame", Bytes(camera.begin(), camera.end() - 12), kNothing},
      {"jpeg frame as late as allowed", jpegWithFrameAt(65524), Esperado{2, 640, 480, 24}},
      {"jpeg frame beyond the read window", jpegWithFrameAt(65525), kNothing},
      {"jpeg start too late", withPrefix(65523, camera), kNothing},
      {"jpeg with 32 components", jpeg(0xC0, 1, 1, 32), std::nullopt, CTL_E_OVERFLOW},
      {"text file", text("Hola, esto no es una imagen.\r\n"), kNothing},
      {"two bytes", text("BM"), kNothing},
      {"zeros", Bytes(4096, 0), kNothing},
      {"empty file", Bytes{}, kNothing},
  };
}

TEST(CImageInfo, HeaderCases) {
  const TemporaryFolder folder;
  for (const Caso& c : casos()) {
    SCOPED_TRACE(c.name);
    // Every case writes to the same name, replacing the bytes of the one before.
    const auto file = folder.write("picture", c.bytes);
    CImageInfo info;
    // A case that expects fields but throws fails too, because its expected error is S_OK.
    try {
      info.ReadImageInfo(file);
      if (!c.fields) {
        ADD_FAILURE() << "no error";
        continue;
      }
      EXPECT_EQ(info.ImageType(), c.fields->type);
      EXPECT_EQ(info.Width(), c.fields->width);
      EXPECT_EQ(info.Height(), c.fields->height);
      EXPECT_EQ(info.Depth(), c.fields->depth);
    } catch (const com::Error& e) {
      EXPECT_EQ(e.code(), c.error) << e.what();
    }
  }
}

// After a PNG of width 100, plain text must leave all four fields at zero, not at the previous
// read's values.
TEST(CImageInfo, EachReadStartsFromNothing) {
  const TemporaryFolder folder;
  CImageInfo info;
  info.ReadImageInfo(folder.write("a.png", png(2, 8, 100, 50)));
  ASSERT_EQ(info.Width(), 100);
  info.ReadImageInfo(folder.write("a.txt", text("plain text")));
  EXPECT_EQ(info.ImageType(), 0);
  EXPECT_EQ(info.Width(), 0);
  EXPECT_EQ(info.Height(), 0);
  EXPECT_EQ(info.Depth(), 0);
}

TEST(CImageInfo, MissingFileReadsAsEmptyButMissingFolderFails) {
  const TemporaryFolder folder;
  CImageInfo info;
  // A missing file in an existing folder is not an error, and reading it does not create it.
  info.ReadImageInfo(folder.path() / "missing.jpg");
  EXPECT_EQ(info.ImageType(), 0);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing.jpg"));
  info.ReadImageInfo("");
  EXPECT_EQ(info.ImageType(), 0);

  struct Fallo {
    std::filesystem::path file;
    com::HRESULT code;
  };
  const auto plainFile = folder.write("plain", text("x"));
  // A missing folder and a path through a plain file both give path-not-found; naming the folder
  // itself gives a file-access error.
  const Fallo fallos[] = {
      {folder.path() / "no-folder" / "a.jpg", fotoscan::CTL_E_PATHNOTFOUND},
      {plainFile / "a.jpg", fotoscan::CTL_E_PATHNOTFOUND},
      {folder.path(), fotoscan::CTL_E_PATHFILEACCESSERROR},
  };
  for (const auto& f : fallos) {
    SCOPED_TRACE(f.file.string());
    try {
      info.ReadImageInfo(f.file);
      ADD_FAILURE() << "no error";
    } catch (const com::Error& e) {
      EXPECT_EQ(e.code(), f.code) << e.what();
    }
  }
}

TEST(CImageInfo, FileWithoutReadAccessFails) {
  // With no permissions a file still opens for root, so the expected error could not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const TemporaryFolder folder;
  const auto file = folder.write("closed.png", png(2, 8, 1, 1));
  std::filesystem::permissions(file, std::filesystem::perms::none);
  CImageInfo info;
  try {
    info.ReadImageInfo(file);
    ADD_FAILURE() << "no error";
  } catch (const com::Error& e) {
    EXPECT_EQ(e.code(), fotoscan::CTL_E_PERMISSIONDENIED);
  }
}

TEST(CImageInfo, OverflowKeepsTheFieldsSetBeforeIt) {
  fotoscan::ImageFields fields;
  // 40 components at 8 bits give a depth of 320, beyond 255.
  const Bytes b = jpeg(0xC0, 640, 480, 40);
  // decodeHeader is called on the bytes directly, so the fields it had already set before throwing
  // stay visible here.
  EXPECT_THROW(fotoscan::decodeHeader(b, fields), com::Error);
  EXPECT_EQ(fields.imageType, 2);
  EXPECT_EQ(fields.width, 640);
  EXPECT_EQ(fields.height, 480);
  EXPECT_EQ(fields.depth, 0);
}

}  // namespace
