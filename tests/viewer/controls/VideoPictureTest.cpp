// Video frames turned into pictures on the processor: every layout of the formats that the media
// back end hands over puts each pixel's components where they belong, the colour matrices give
// the colours they stand for, and planes too short for the frame give no picture.
#include <gtest/gtest.h>

#include <QVideoFrame>
#include <cstdlib>
#include <string>
#include <vector>

#include "viewer/controls/media/VideoPicture.h"

namespace catalogo {
namespace {

using PF = QVideoFrameFormat::PixelFormat;
using Bytes = std::vector<std::uint8_t>;

struct Plane {
  Bytes bytes;
  int stride;
};

// The planes' bytes must outlive the frame.
FramePlanes Frame(PF format, int width, int height, const std::vector<Plane>& planes) {
  FramePlanes f;
  f.format = format;
  f.width = width;
  f.height = height;
  for (std::size_t i = 0; i < planes.size(); ++i) f.planes[i] = {planes[i].bytes, planes[i].stride};
  return f;
}

std::string Pixels(const QImage& image) {
  std::string text;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      text += std::to_string(qRed(p)) + "," + std::to_string(qGreen(p)) + "," + std::to_string(qBlue(p)) + " ";
    }
  }
  return text;
}

// A 2 by 2 frame whose lumas are 16, 235, 126 and 181 (row by row) and whose colour differences
// are neutral: black, white and two greys once the video range is spread over the whole byte.
constexpr const char* kRamp = "0,0,0 255,255,255 128,128,128 192,192,192 ";

TEST(VideoPicture, EveryLayoutPutsTheComponentsOfEachPixelInPlace) {
  const struct {
    const char* name;
    PF format;
    std::vector<Plane> planes;
    const char* pixels;
  } rows[] = {
      {"YUV420P", PF::Format_YUV420P, {{{16, 235, 126, 181}, 2}, {{128}, 1}, {{128}, 1}}, kRamp},
      {"YV12", PF::Format_YV12, {{{16, 235, 126, 181}, 2}, {{128}, 1}, {{128}, 1}}, kRamp},
      {"YUV422P", PF::Format_YUV422P, {{{16, 235, 126, 181}, 2}, {{128, 128}, 1}, {{128, 128}, 1}}, kRamp},
      {"NV12", PF::Format_NV12, {{{16, 235, 126, 181}, 2}, {{128, 128}, 2}}, kRamp},
      {"NV21", PF::Format_NV21, {{{16, 235, 126, 181}, 2}, {{128, 128}, 2}}, kRamp},
      {"UYVY", PF::Format_UYVY, {{{128, 16, 128, 235, 128, 126, 128, 181}, 4}}, kRamp},
      {"YUYV", PF::Format_YUYV, {{{16, 128, 235, 128, 126, 128, 181, 128}, 4}}, kRamp},
      {"AYUV", PF::Format_AYUV,
       {{{255, 16, 128, 128, 255, 235, 128, 128, 255, 126, 128, 128, 255, 181, 128, 128}, 8}}, kRamp},
      // Rows padded beyond the pixels.
      {"YUV420P padded", PF::Format_YUV420P, {{{16, 235, 9, 126, 181, 9}, 3}, {{128, 9}, 2}, {{128, 9}, 2}}, kRamp},
      // 10 bits at the top of 16-bit little-endian words, and at their bottom.
      {"P010", PF::Format_P010, {{{0, 16, 0, 235, 0, 126, 0, 181}, 4}, {{0, 128, 0, 128}, 4}}, kRamp},
      {"YUV420P10", PF::Format_YUV420P10,
       {{{0x40, 0, 0xAC, 0x03, 0xF8, 0x01, 0xD4, 0x02}, 4}, {{0, 2}, 2}, {{0, 2}, 2}}, kRamp},
      // Grey is taken as it is.
      {"Y8", PF::Format_Y8, {{{16, 235, 126, 181}, 2}}, "16,16,16 235,235,235 126,126,126 181,181,181 "},
      {"Y16", PF::Format_Y16, {{{0, 16, 0, 235, 0, 126, 0, 181}, 4}}, "16,16,16 235,235,235 126,126,126 181,181,181 "},
      // The RGB formats by their bytes in memory: red, green, blue and grey pixels.
      {"BGRX8888", PF::Format_BGRX8888, {{{0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 9, 9, 9, 0}, 8}},
       "255,0,0 0,255,0 0,0,255 9,9,9 "},
      {"RGBA8888", PF::Format_RGBA8888, {{{255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 9, 9, 9, 0}, 8}},
       "255,0,0 0,255,0 0,0,255 9,9,9 "},
      {"ARGB8888", PF::Format_ARGB8888, {{{0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 9, 9, 9}, 8}},
       "255,0,0 0,255,0 0,0,255 9,9,9 "},
      {"XBGR8888", PF::Format_XBGR8888, {{{0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 9, 9, 9}, 8}},
       "255,0,0 0,255,0 0,0,255 9,9,9 "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(ConvertsOnProcessor(row.format));
    const QImage image = ConvertPlanes(Frame(row.format, 2, 2, row.planes));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(Pixels(image), row.pixels);
  }
}

// The colour differences reach the right pixels: in a 3 by 3 frame of 4:2:0 the last row and
// column have colour samples of their own; in the semi-planar and packed layouts U and V are
// not swapped (U 240 is blue, V 240 red).
TEST(VideoPicture, ColourDifferencesReachTheirPixels) {
  const QImage planar = ConvertPlanes(Frame(PF::Format_YUV420P, 3, 3,
                                            {{{81, 81, 41, 81, 81, 41, 41, 41, 41}, 3},
                                             {{90, 240, 240, 240}, 2},
                                             {{240, 110, 110, 110}, 2}}));
  ASSERT_FALSE(planar.isNull());
  const auto near = [](QRgb p, int r, int g, int b) {
    return std::abs(qRed(p) - r) <= 3 && std::abs(qGreen(p) - g) <= 3 && std::abs(qBlue(p) - b) <= 3;
  };
  EXPECT_TRUE(near(planar.pixel(0, 0), 255, 0, 0)) << Pixels(planar);
  EXPECT_TRUE(near(planar.pixel(1, 1), 255, 0, 0)) << Pixels(planar);
  EXPECT_TRUE(near(planar.pixel(2, 0), 0, 0, 255)) << Pixels(planar);
  EXPECT_TRUE(near(planar.pixel(2, 2), 0, 0, 255)) << Pixels(planar);
  EXPECT_TRUE(near(planar.pixel(0, 2), 0, 0, 255)) << Pixels(planar);

  const struct {
    const char* name;
    PF format;
    std::vector<Plane> planes;
  } blue[] = {
      {"NV12", PF::Format_NV12, {{{41, 41, 41, 41}, 2}, {{240, 110}, 2}}},
      {"NV21", PF::Format_NV21, {{{41, 41, 41, 41}, 2}, {{110, 240}, 2}}},
      {"YV12", PF::Format_YV12, {{{41, 41, 41, 41}, 2}, {{110}, 1}, {{240}, 1}}},
      {"UYVY", PF::Format_UYVY, {{{240, 41, 110, 41, 240, 41, 110, 41}, 4}}},
      {"YUYV", PF::Format_YUYV, {{{41, 240, 41, 110, 41, 240, 41, 110}, 4}}},
      {"AYUV", PF::Format_AYUV, {{{255, 41, 240, 110, 255, 41, 240, 110, 255, 41, 240, 110, 255, 41, 240, 110}, 8}}},
  };
  for (const auto& row : blue) {
    SCOPED_TRACE(row.name);
    const QImage image = ConvertPlanes(Frame(row.format, 2, 2, row.planes));
    ASSERT_FALSE(image.isNull());
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(near(image.pixel(i % 2, i / 2), 0, 0, 255)) << Pixels(image);
  }
}

// Reference colours of the three matrices (the video range unless told full).
TEST(VideoPicture, ColourMatricesGiveTheColoursTheyStandFor) {
  using CS = QVideoFrameFormat::ColorSpace;
  const struct {
    CS space;
    bool full;
    int y, u, v;
    int r, g, b;
  } rows[] = {
      {CS::ColorSpace_BT601, false, 81, 90, 240, 255, 0, 0},   {CS::ColorSpace_BT601, false, 145, 54, 34, 0, 255, 0},
      {CS::ColorSpace_BT601, false, 41, 240, 110, 0, 0, 255},  {CS::ColorSpace_Undefined, false, 81, 90, 240, 255, 0, 0},
      {CS::ColorSpace_BT709, false, 63, 102, 240, 255, 0, 0},  {CS::ColorSpace_BT709, false, 173, 42, 26, 0, 255, 0},
      {CS::ColorSpace_BT709, false, 32, 240, 118, 0, 0, 255},  {CS::ColorSpace_BT601, true, 76, 85, 255, 255, 0, 0},
      {CS::ColorSpace_BT601, true, 150, 44, 21, 0, 255, 0},    {CS::ColorSpace_BT601, true, 0, 128, 128, 0, 0, 0},
      {CS::ColorSpace_BT601, true, 255, 128, 128, 255, 255, 255}, {CS::ColorSpace_BT2020, false, 74, 97, 240, 255, 0, 0},
      {CS::ColorSpace_BT601, false, 0, 128, 128, 0, 0, 0},     {CS::ColorSpace_BT601, false, 255, 128, 128, 255, 255, 255},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.y) + " " + std::to_string(row.u) + " " + std::to_string(row.v) + " space " +
                 std::to_string(int(row.space)) + (row.full ? " full" : " video"));
    const std::vector<Plane> planes{{{std::uint8_t(row.y)}, 1}, {{std::uint8_t(row.u)}, 1}, {{std::uint8_t(row.v)}, 1}};
    FramePlanes f = Frame(PF::Format_YUV420P, 1, 1, planes);
    f.colorSpace = row.space;
    f.fullRange = row.full;
    const QRgb p = ConvertPlanes(f).pixel(0, 0);
    EXPECT_NEAR(qRed(p), row.r, 3);
    EXPECT_NEAR(qGreen(p), row.g, 3);
    EXPECT_NEAR(qBlue(p), row.b, 3);
  }
}

// A plane that holds fewer bytes than the frame's size needs, a negative stride or a format
// this conversion does not know give no picture (nothing is read beyond the planes).
TEST(VideoPicture, PlanesTooShortForTheFrameGiveNoPicture) {
  const struct {
    const char* name;
    PF format;
    int width, height;
    std::vector<Plane> planes;
  } rows[] = {
      {"luma row short", PF::Format_YUV420P, 2, 2, {{{16, 235, 126}, 2}, {{128}, 1}, {{128}, 1}}},
      {"no colour plane", PF::Format_YUV420P, 2, 2, {{{16, 235, 126, 181}, 2}, {{128}, 1}}},
      {"stride beyond the plane", PF::Format_YUV420P, 2, 2, {{{16, 235, 126, 181}, 3}, {{128}, 1}, {{128}, 1}}},
      {"negative stride", PF::Format_Y8, 2, 2, {{{16, 235, 126, 181}, -2}}},
      {"packed row short", PF::Format_UYVY, 2, 2, {{{128, 16, 128, 235, 128, 126, 128}, 4}}},
      {"wide sample cut", PF::Format_Y16, 2, 1, {{{0, 16, 0}, 4}}},
      {"unknown format", PF::Format_IMC1, 2, 2, {{{16, 235, 126, 181}, 2}, {{128}, 1}, {{128}, 1}}},
      {"no pixels", PF::Format_Y8, 0, 2, {{{16, 235}, 1}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(ConvertPlanes(Frame(row.format, row.width, row.height, row.planes)).isNull());
  }
  EXPECT_FALSE(ConvertsOnProcessor(PF::Format_IMC1));
  EXPECT_FALSE(ConvertsOnProcessor(PF::Format_Jpeg));
}

// A frame as the media back end hands it over: mapped, converted, unmapped.
TEST(VideoPicture, PictureOfAFrameReadsItsMappedPlanes) {
  QVideoFrame frame(QVideoFrameFormat(QSize(4, 2), PF::Format_NV12));
  ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
  for (int y = 0; y < 2; ++y) std::fill_n(frame.bits(0) + y * frame.bytesPerLine(0), 4, std::uint8_t(81));
  for (int x = 0; x < 2; ++x) {
    frame.bits(1)[2 * x] = 90;
    frame.bits(1)[2 * x + 1] = 240;
  }
  frame.unmap();
  const QImage picture = PictureOf(frame);
  ASSERT_EQ(picture.size(), QSize(4, 2));
  EXPECT_NEAR(qRed(picture.pixel(3, 1)), 255, 3);
  EXPECT_NEAR(qGreen(picture.pixel(3, 1)), 0, 3);
  EXPECT_TRUE(PictureOf(QVideoFrame()).isNull());
  // Turned as the stream asks.
  frame.setRotationAngle(QVideoFrame::Rotation90);
  EXPECT_EQ(PictureOf(frame).size(), QSize(2, 4));
}

}  // namespace
}  // namespace catalogo
