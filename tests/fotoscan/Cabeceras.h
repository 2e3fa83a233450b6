#pragma once
// Picture headers built byte by byte for the tests, and a temporary folder to hold them.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace prueba {

using Bytes = std::vector<std::uint8_t>;

inline void putBig16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}
inline void putBig32(Bytes& b, std::size_t at, std::uint32_t v) {
  putBig16(b, at, v >> 16);
  putBig16(b, at + 2, v & 0xFFFF);
}
inline void putLittle16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void putLittle32(Bytes& b, std::size_t at, std::uint32_t v) {
  putLittle16(b, at, v & 0xFFFF);
  putLittle16(b, at + 2, v >> 16);
}

// Signature and IHDR chunk (with a dummy CRC).
inline Bytes png(std::uint8_t colourType, std::uint8_t bitDepth, std::uint32_t width, std::uint32_t height) {
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  b.resize(33);
  putBig32(b, 16, width);
  putBig32(b, 20, height);
  b[24] = bitDepth;
  b[25] = colourType;
  return b;
}

// "GIF89a" and the logical screen descriptor.
inline Bytes gif(std::uint16_t width, std::uint16_t height, std::uint8_t packed) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  b.resize(13);
  putLittle16(b, 6, width);
  putLittle16(b, 8, height);
  b[10] = packed;
  return b;
}

// File header and BITMAPINFOHEADER.
inline Bytes bmp(std::int32_t width, std::int32_t height, std::uint16_t bitsPerPixel) {
  Bytes b = {'B', 'M'};
  b.resize(54);
  putLittle32(b, 2, 54);
  putLittle32(b, 10, 54);
  putLittle32(b, 14, 40);
  putLittle32(b, 18, static_cast<std::uint32_t>(width));
  putLittle32(b, 22, static_cast<std::uint32_t>(height));
  putLittle16(b, 26, 1);
  putLittle16(b, 28, bitsPerPixel);
  return b;
}

// File header and the old OS/2 BITMAPCOREHEADER: 16-bit width and height.
inline Bytes bmpCore(std::uint16_t width, std::uint16_t height, std::uint16_t bitsPerPixel) {
  Bytes b = {'B', 'M'};
  b.resize(26);
  putLittle32(b, 2, 26);
  putLittle32(b, 10, 26);
  putLittle32(b, 14, 12);
  putLittle16(b, 18, width);
  putLittle16(b, 20, height);
  putLittle16(b, 22, 1);
  putLittle16(b, 24, bitsPerPixel);
  return b;
}

// A marker segment: 0xFF, the code, the length (counting itself) and `payload` bytes.
inline Bytes segment(std::uint8_t code, std::size_t payload, std::uint8_t fill = 0x11) {
  Bytes b = {0xFF, code, 0, 0};
  putBig16(b, 2, static_cast<std::uint32_t>(payload + 2));
  b.insert(b.end(), payload, fill);
  return b;
}

// A start-of-frame segment with precision 8.
inline Bytes frame(std::uint8_t code, std::uint16_t width, std::uint16_t height, std::uint8_t components) {
  Bytes b = {0xFF, code, 0, 0, 8, 0, 0, 0, 0, components};
  putBig16(b, 2, 8u + 3u * components);
  putBig16(b, 5, height);
  putBig16(b, 7, width);
  b.insert(b.end(), 3u * components, 0x01);
  return b;
}

inline Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

inline const Bytes kStartOfImage = {0xFF, 0xD8};

// APP0, DQT and DHT before the frame, as a camera writes them.
inline Bytes jpeg(std::uint8_t frameCode, std::uint16_t width, std::uint16_t height, std::uint8_t components) {
  return join({kStartOfImage, segment(0xE0, 14), segment(0xDB, 65), segment(0xC4, 29),
               frame(frameCode, width, height, components), {0xFF, 0xD9}});
}

inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A private folder under the system's temporary folder, removed at the end.
class TemporaryFolder {
 public:
  TemporaryFolder()
      : path_(std::filesystem::temp_directory_path() /
              ("fotoscan-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++))) {
    std::filesystem::create_directories(path_);
  }
  ~TemporaryFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  std::filesystem::path write(const std::string& name, const Bytes& bytes) const {
    const auto file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path path_;
};

}  // namespace prueba
