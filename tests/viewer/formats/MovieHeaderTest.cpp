#include <gtest/gtest.h>
#include <zlib.h>

#include "Support.h"
#include "viewer/formats/Exceptions.h"
#include "viewer/formats/MovieHeader.h"

namespace catalogo {
namespace {

using test::Hand;

// A 550 x 400 movie at 12 frames per second, 10 frames, by hand. The RECT is n = 15 and
// xmin 0, xmax 11000, ymin 0, ymax 8000 twips.
Bytes Fws(bool background = true, std::initializer_list<int> rate = {0x00, 0x0C}) {
  Hand body;
  body.raw({0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}).raw(rate).u16(10);
  body.u16((1 << 6) | 0);  // ShowFrame, no body
  if (background) body.u16((9 << 6) | 3).raw({0x33, 0x66, 0x99});
  body.u16(0);  // End
  return Hand().text("FWS").raw({6}).u32(static_cast<std::uint32_t>(8 + body.b.size())).bytes(body.b).b;
}

Bytes Cws(const Bytes& fws) {
  uLongf size = compressBound(static_cast<uLong>(fws.size()));
  Bytes z(size);
  compress(z.data(), &size, fws.data() + 8, static_cast<uLong>(fws.size() - 8));
  z.resize(size);
  return Hand().text("CWS").raw({fws[3], fws[4], fws[5], fws[6], fws[7]}).bytes(z).b;
}

MovieHeader Expected(std::int32_t background = 0x336699) {
  MovieHeader h;
  h.right = 550, h.bottom = 400, h.frameRate = 12, h.frameCount = 10, h.background = background, h.version = 6;
  h.fileLength = static_cast<std::uint32_t>(Fws(background != -1).size());
  return h;
}

TEST(MovieHeader, PlainAndCompressedGiveTheSameRecord) {
  MovieHeader plain, packed;
  ASSERT_TRUE(ParseMovieHeader(Fws(), plain));
  ASSERT_TRUE(ParseMovieHeader(Cws(Fws()), packed));
  EXPECT_EQ(plain, Expected());
  EXPECT_EQ(packed, plain);
  EXPECT_EQ(plain.background, 0x33 * 65536 + 0x66 * 256 + 0x99);
}

TEST(MovieHeader, RateBackgroundAndNegativeCorner) {
  MovieHeader h;
  ASSERT_TRUE(ParseMovieHeader(Fws(true, {0x80, 0x0C}), h));
  EXPECT_EQ(h.frameRate, 12);
  ASSERT_TRUE(ParseMovieHeader(Fws(false), h));
  EXPECT_EQ(h.background, -1);

  // n = 9: xmin -200, xmax 200, ymin -20, ymax 20 twips, bit by bit.
  const std::string bits = "01001" "100111000" "011001000" "111101100" "000010100";
  Hand rect;
  for (std::size_t i = 0; i < bits.size(); i += 8) {
    std::string byte = bits.substr(i, 8);
    byte.resize(8, '0');
    rect.raw({std::stoi(byte, nullptr, 2)});
  }
  rect.u16(0x0C00).u16(1).u16(0);
  const Bytes movie = Hand().text("FWS").raw({8}).u32(static_cast<std::uint32_t>(8 + rect.b.size())).bytes(rect.b).b;
  ASSERT_TRUE(ParseMovieHeader(movie, h));
  EXPECT_EQ(h.left, -10);
  EXPECT_EQ(h.right, 10);
  EXPECT_EQ(h.top, -1);
  EXPECT_EQ(h.bottom, 1);
}

TEST(MovieHeader, RefusedAndTruncated) {
  MovieHeader h;
  const Bytes fws = Fws();
  EXPECT_FALSE(ParseMovieHeader(Bytes(fws.begin(), fws.begin() + 12), h));  // ends inside the RECT
  EXPECT_FALSE(ParseMovieHeader(Hand().text("GWS").raw({6}).u32(100).bytes(Bytes(fws.begin() + 8, fws.end())).b, h));
  Bytes zeroLength = fws;
  zeroLength[4] = zeroLength[5] = zeroLength[6] = zeroLength[7] = 0;
  EXPECT_FALSE(ParseMovieHeader(zeroLength, h));
  // A tag whose stated length runs past the end ends the scan: no background.
  Bytes longTag = Fws(false);
  longTag.insert(longTag.end() - 2, {0x7F, 0x00, 0xFF, 0xFF, 0xFF, 0x7F});
  longTag.insert(longTag.end(), {0x43, 0x02, 1, 2, 3});
  longTag[4] = static_cast<std::uint8_t>(longTag.size());
  ASSERT_TRUE(ParseMovieHeader(longTag, h));
  EXPECT_EQ(h.background, -1);
  // A compressed movie whose stream is cut keeps what inflates.
  const Bytes cws = Cws(Fws());
  EXPECT_FALSE(ParseMovieHeader(Bytes(cws.begin(), cws.begin() + 9), h));
}

class MovieFiles : public test::WithTempFolder {};

TEST_F(MovieFiles, ProjectorProgramsCarryTheirMovieAtTheEnd) {
  auto projector = [&](const Bytes& movie, std::uint32_t length, const char* name) {
    const auto p = scratch_ / name;
    // The last 4 bytes give L and the movie starts L + 8 bytes before the end.
    test::WriteAll(p, Hand().text("MZ projector code").bytes(movie).raw({0, 0, 0, 0}).u32(length).b);
    return p;
  };
  const Bytes fws = Fws();
  const Bytes cws = Cws(fws);
  const auto plain = projector(fws, static_cast<std::uint32_t>(fws.size()), "p1.exe");
  const auto packed = projector(cws, static_cast<std::uint32_t>(cws.size()), "p2.exe");
  EXPECT_TRUE(IsProjectorExe(plain));
  EXPECT_TRUE(IsProjectorExe(packed));  // a compressed movie's stated length is not compared
  EXPECT_TRUE(IsMovieFile(plain));

  MovieHeader h;
  GetMovieInfo(plain, h);
  EXPECT_EQ(h, Expected());
  GetMovieInfo(packed, h);
  EXPECT_EQ(h, Expected());
  // Nothing is left behind or removed in the temporary folder.
  const auto same = temp() / "p1.swf";
  test::WriteAll(same, {'k'});
  GetMovieInfo(plain, h);
  EXPECT_EQ(test::AsText(test::ReadAll(same)), "k");

  std::int32_t w = 0, hgt = 0;
  const auto swf = scratch_ / "movie.SWF";
  test::WriteAll(swf, fws);
  GetMovieInfoOfPath(swf, w, hgt);
  EXPECT_EQ(w, 550);
  EXPECT_EQ(hgt, 400);
  EXPECT_TRUE(IsMovieFile(swf));
  EXPECT_FALSE(IsProjectorExe(swf));
}

// A background set after many small tags and a long one, further into the file than one read
// reaches, is found in a plain movie file and in a compressed one.
TEST_F(MovieFiles, BackgroundFarIntoTheFile) {
  Hand body;
  body.raw({0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}).raw({0x00, 0x0C}).u16(10);
  for (int i = 0; i < 50000; ++i) body.u16(1 << 6);  // ShowFrame
  body.u16((2 << 6) | 0x3F).u32(70001).bytes(Bytes(70001, 0xAB));
  body.u16((9 << 6) | 3).raw({0x12, 0x34, 0x56}).u16(0);
  const Bytes fws = Hand().text("FWS").raw({6}).u32(static_cast<std::uint32_t>(8 + body.b.size())).bytes(body.b).b;
  const auto plain = scratch_ / "far.swf";
  const auto packed = scratch_ / "far-packed.swf";
  test::WriteAll(plain, fws);
  test::WriteAll(packed, Cws(fws));
  for (const auto& file : {plain, packed}) {
    MovieHeader h;
    GetMovieInfo(file, h);
    EXPECT_EQ(h.background, 0x123456) << file;
    EXPECT_EQ(h.fileLength, fws.size()) << file;
  }
}

TEST_F(MovieFiles, NeitherMovieNorProjectorGivesAnEmptyRecord) {
  const auto junk = scratch_ / "junk.exe";
  test::WriteAll(junk, Hand().text("just some bytes of a program").b);
  MovieHeader h;
  h.frameCount = 9;
  GetMovieInfo(junk, h);
  EXPECT_EQ(h, MovieHeader{});
  EXPECT_FALSE(IsMovieFile(junk));

  std::vector<std::string> shown;
  SetMessageReporter([&](const std::string& t) { shown.push_back(t); });
  // A file error shows the system's text for its case.
  GetMovieInfo(scratch_ / "absent.swf", h);
  std::filesystem::create_directory(scratch_ / "folder.swf");
  GetMovieInfo(scratch_ / "folder.swf", h);
  EXPECT_EQ(shown, (std::vector<std::string>{(scratch_ / "absent.swf").string() + ": No such file or directory",
                                             (scratch_ / "folder.swf").string() + ": Is a directory"}));
  EXPECT_EQ(h, MovieHeader{});
  SetMessageReporter({});
}

}  // namespace
}  // namespace catalogo
