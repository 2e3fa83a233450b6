#include "viewer/controls/media/VideoPicture.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QTransform>

namespace catalogo {
namespace {

using PF = QVideoFrameFormat::PixelFormat;

// Where one component of a pixel lies: its plane, the byte of its first sample in a row, the
// bytes from one sample to the next, and how many pixels share it across (1 << xShift) and down
// (1 << yShift).
struct Sample {
  int plane = 0, offset = 0, step = 1, xShift = 0, yShift = 0;
};

enum class Kind { Yuv, Grey, Rgb };

// A pixel format as three components (Y, U, V or R, G, B). Wide samples are 16-bit little-endian
// words, brought to 8 bits by `shift`.
struct Layout {
  Kind kind = Kind::Yuv;
  Sample first, second, third;
  bool wide = false;
  int shift = 0;
};

constexpr Layout Planar(int uPlane, int vPlane, int yShift) {
  return {Kind::Yuv, {0, 0, 1, 0, 0}, {uPlane, 0, 1, 1, yShift}, {vPlane, 0, 1, 1, yShift}};
}
constexpr Layout SemiPlanar(int uOffset, int vOffset) {
  return {Kind::Yuv, {0, 0, 1, 0, 0}, {1, uOffset, 2, 1, 1}, {1, vOffset, 2, 1, 1}};
}
// Two pixels in four bytes: the offsets of the first luma and of the two colour differences.
constexpr Layout Packed422(int yOffset, int uOffset, int vOffset) {
  return {Kind::Yuv, {0, yOffset, 2, 0, 0}, {0, uOffset, 4, 1, 0}, {0, vOffset, 4, 1, 0}};
}
// One pixel in four bytes: the offsets of its three components.
constexpr Layout Packed444(Kind kind, int first, int second, int third) {
  return {kind, {0, first, 4, 0, 0}, {0, second, 4, 0, 0}, {0, third, 4, 0, 0}};
}

std::optional<Layout> LayoutOf(PF format) {
  switch (format) {
    case QVideoFrameFormat::Format_YUV420P: return Planar(1, 2, 1);
    case QVideoFrameFormat::Format_YV12: return Planar(2, 1, 1);
    case QVideoFrameFormat::Format_YUV422P: return Planar(1, 2, 0);
    case QVideoFrameFormat::Format_NV12: return SemiPlanar(0, 1);
    case QVideoFrameFormat::Format_NV21: return SemiPlanar(1, 0);
    case QVideoFrameFormat::Format_UYVY: return Packed422(1, 0, 2);
    case QVideoFrameFormat::Format_YUYV: return Packed422(0, 1, 3);
    case QVideoFrameFormat::Format_AYUV:
    case QVideoFrameFormat::Format_AYUV_Premultiplied: return Packed444(Kind::Yuv, 1, 2, 3);
    case QVideoFrameFormat::Format_Y8: return Layout{Kind::Grey, {0, 0, 1, 0, 0}, {}, {}};
    case QVideoFrameFormat::Format_Y16: return Layout{Kind::Grey, {0, 0, 2, 0, 0}, {}, {}, true, 8};
    // 10 or 16 significant bits at the top of each word.
    case QVideoFrameFormat::Format_P010:
    case QVideoFrameFormat::Format_P016:
      return Layout{Kind::Yuv, {0, 0, 2, 0, 0}, {1, 0, 4, 1, 1}, {1, 2, 4, 1, 1}, true, 8};
    // 10 significant bits at the bottom of each word.
    case QVideoFrameFormat::Format_YUV420P10:
      return Layout{Kind::Yuv, {0, 0, 2, 0, 0}, {1, 0, 2, 1, 1}, {2, 0, 2, 1, 1}, true, 2};
    // The names of the RGB formats give their bytes in memory order.
    case QVideoFrameFormat::Format_ARGB8888:
    case QVideoFrameFormat::Format_ARGB8888_Premultiplied:
    case QVideoFrameFormat::Format_XRGB8888: return Packed444(Kind::Rgb, 1, 2, 3);
    case QVideoFrameFormat::Format_BGRA8888:
    case QVideoFrameFormat::Format_BGRA8888_Premultiplied:
    case QVideoFrameFormat::Format_BGRX8888: return Packed444(Kind::Rgb, 2, 1, 0);
    case QVideoFrameFormat::Format_ABGR8888:
    case QVideoFrameFormat::Format_XBGR8888: return Packed444(Kind::Rgb, 3, 2, 1);
    case QVideoFrameFormat::Format_RGBA8888:
    case QVideoFrameFormat::Format_RGBX8888: return Packed444(Kind::Rgb, 0, 1, 2);
    default: return std::nullopt;
  }
}

// Rows and columns of samples that a component has in a frame of the given size.
int Samples(int pixels, int shift) { return (pixels + (1 << shift) - 1) >> shift; }

// True when every sample of the component lies inside its plane.
bool Fits(const FramePlanes& f, const Sample& s, bool wide) {
  const PlaneBytes& p = f.planes[static_cast<std::size_t>(s.plane)];
  if (p.stride < 0 || s.offset < 0 || s.step <= 0) return false;
  const long long rows = Samples(f.height, s.yShift), columns = Samples(f.width, s.xShift);
  const long long last = (rows - 1) * p.stride + s.offset + (columns - 1) * s.step + (wide ? 2 : 1);
  return last <= static_cast<long long>(p.bytes.size());
}

// Fixed-point factors (16 fractional bits) from Y'CbCr to R'G'B'.
struct Matrix {
  int luma, red, greenU, greenV, blue, black;
};

Matrix MatrixOf(QVideoFrameFormat::ColorSpace space, bool fullRange) {
  double kr = 0.299, kb = 0.114;
  if (space == QVideoFrameFormat::ColorSpace_BT709) kr = 0.2126, kb = 0.0722;
  if (space == QVideoFrameFormat::ColorSpace_BT2020) kr = 0.2627, kb = 0.0593;
  const double kg = 1.0 - kr - kb;
  const double luma = fullRange ? 1.0 : 255.0 / 219.0, chroma = fullRange ? 1.0 : 255.0 / 224.0;
  auto fixed = [](double v) { return static_cast<int>(std::lround(v * 65536.0)); };
  return {fixed(luma),
          fixed(chroma * 2.0 * (1.0 - kr)),
          fixed(chroma * 2.0 * kb * (1.0 - kb) / kg),
          fixed(chroma * 2.0 * kr * (1.0 - kr) / kg),
          fixed(chroma * 2.0 * (1.0 - kb)),
          fullRange ? 0 : 16};
}

std::uint32_t Clamp(int fixed) { return static_cast<std::uint32_t>(std::clamp((fixed + 32768) >> 16, 0, 255)); }

class Reader {
 public:
  Reader(const FramePlanes& f, const Sample& s, const Layout& l)
      : plane_(f.planes[static_cast<std::size_t>(s.plane)]), s_(s), wide_(l.wide), shift_(l.shift) {}
  int At(int x, int y) const {
    const std::uint8_t* p =
        plane_.bytes.data() + static_cast<std::ptrdiff_t>(y >> s_.yShift) * plane_.stride + s_.offset + (x >> s_.xShift) * s_.step;
    return wide_ ? std::min(255, (p[0] | (p[1] << 8)) >> shift_) : p[0];
  }

 private:
  const PlaneBytes& plane_;
  Sample s_;
  bool wide_;
  int shift_;
};

}  // namespace

bool ConvertsOnProcessor(QVideoFrameFormat::PixelFormat format) { return LayoutOf(format).has_value(); }

QImage ConvertPlanes(const FramePlanes& f) {
  const std::optional<Layout> layout = LayoutOf(f.format);
  if (!layout || f.width <= 0 || f.height <= 0) return {};
  const bool colour = layout->kind != Kind::Grey;
  if (!Fits(f, layout->first, layout->wide) ||
      (colour && (!Fits(f, layout->second, layout->wide) || !Fits(f, layout->third, layout->wide)))) {
    return {};
  }
  QImage image(f.width, f.height, QImage::Format_RGB32);
  if (image.isNull()) return {};
  const Reader first(f, layout->first, *layout), second(f, layout->second, *layout), third(f, layout->third, *layout);
  const Matrix m = MatrixOf(f.colorSpace, f.fullRange);
  for (int y = 0; y < f.height; ++y) {
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < f.width; ++x) {
      const int a = first.At(x, y);
      switch (layout->kind) {
        case Kind::Grey: out[x] = qRgb(a, a, a); break;
        case Kind::Rgb: out[x] = qRgb(a, second.At(x, y), third.At(x, y)); break;
        case Kind::Yuv: {
          const int luma = (a - m.black) * m.luma, u = second.At(x, y) - 128, v = third.At(x, y) - 128;
          out[x] = qRgb(Clamp(luma + m.red * v), Clamp(luma - m.greenU * u - m.greenV * v), Clamp(luma + m.blue * u));
          break;
        }
      }
    }
  }
  return image;
}

QImage PictureOf(const QVideoFrame& frame) {
  if (!frame.isValid()) return {};
  if (!ConvertsOnProcessor(frame.pixelFormat())) return frame.toImage();
  QVideoFrame mapped = frame;
  if (!mapped.map(QVideoFrame::ReadOnly)) return {};
  FramePlanes planes;
  planes.format = mapped.pixelFormat();
  planes.width = mapped.width();
  planes.height = mapped.height();
  for (int i = 0; i < std::min(mapped.planeCount(), 3); ++i) {
    planes.planes[static_cast<std::size_t>(i)] = {
        {mapped.bits(i), static_cast<std::size_t>(std::max(0, mapped.mappedBytes(i)))}, mapped.bytesPerLine(i)};
  }
  const QVideoFrameFormat format = mapped.surfaceFormat();
  planes.colorSpace = format.colorSpace();
  planes.fullRange = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
  QImage image = ConvertPlanes(planes);
  mapped.unmap();
  // Turned and mirrored as the stream asks, as the toolkit's conversion does.
  QTransform turn;
  if (frame.mirrored()) turn.scale(-1, 1);
  if (frame.rotationAngle() != QVideoFrame::Rotation0) turn.rotate(static_cast<int>(frame.rotationAngle()));
  if (format.scanLineDirection() == QVideoFrameFormat::BottomToTop) turn.scale(1, -1);
  return turn.isIdentity() || image.isNull() ? image : image.transformed(turn);
}

}  // namespace catalogo
