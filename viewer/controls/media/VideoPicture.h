#pragma once
// The picture of a video frame as an image, computed on the processor from the frame's planes.
// The toolkit's own conversion goes through a graphics context, which on a machine without a
// graphics card costs a software driver's start and a shader per frame; this one costs a pass
// over the pixels.
#include <QImage>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <array>
#include <cstdint>
#include <span>

namespace catalogo {

// The bytes of one plane of a mapped frame and the bytes from one row to the next.
struct PlaneBytes {
  std::span<const std::uint8_t> bytes;
  int stride = 0;
};

struct FramePlanes {
  QVideoFrameFormat::PixelFormat format = QVideoFrameFormat::Format_Invalid;
  int width = 0, height = 0;
  std::array<PlaneBytes, 3> planes{};
  // How the luma and colour differences map to colours (601 unless told 709 or 2020) and
  // whether they span the whole byte or the video range (16-235, 16-240).
  QVideoFrameFormat::ColorSpace colorSpace = QVideoFrameFormat::ColorSpace_Undefined;
  bool fullRange = false;
};

// True for the pixel formats that ConvertPlanes reads: the planar, semi-planar and packed YUV
// formats, grey, and the 32-bit RGB formats.
bool ConvertsOnProcessor(QVideoFrameFormat::PixelFormat format);

// The frame as an opaque 32-bit RGB image; a null image when the format is not one of those
// above or a plane holds fewer bytes than the frame's size needs.
QImage ConvertPlanes(const FramePlanes& frame);

// The frame's picture: converted here when its format allows, else by the toolkit.
QImage PictureOf(const QVideoFrame& frame);

}  // namespace catalogo
