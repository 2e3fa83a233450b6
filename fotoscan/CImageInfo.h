#pragma once
// The header reader of the image-header control: the type, width, height and colour depth
// of a PNG, GIF, BMP or JPEG file, taken from the header fields of its first 65,536 bytes.
// Plain C++ (no Qt), so that the sanitizer build and the fuzzer can use it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/com/Error.h"

namespace fotoscan {

// Image types as the reader numbers them.
enum ImageKind : std::int32_t {
  kNotRecognised = 0,
  kGif = 1,
  kJpeg = 2,
  kPng = 3,
  kBmp = 4,
};

// The size of the header window: only this many bytes of a file are read.
inline constexpr std::size_t kHeaderWindow = 65536;
// Every JPEG position tested stays below this index of the window.
inline constexpr std::size_t kJpegLimit = 65525;

// Failures of a read, as the runtime's file and arithmetic errors.
inline constexpr com::HRESULT CTL_E_OVERFLOW = static_cast<com::HRESULT>(0x800A0006);
inline constexpr com::HRESULT CTL_E_DEVICEIOERROR = static_cast<com::HRESULT>(0x800A0039);
inline constexpr com::HRESULT CTL_E_PERMISSIONDENIED = static_cast<com::HRESULT>(0x800A0046);
inline constexpr com::HRESULT CTL_E_PATHFILEACCESSERROR = static_cast<com::HRESULT>(0x800A004B);
inline constexpr com::HRESULT CTL_E_PATHNOTFOUND = static_cast<com::HRESULT>(0x800A004C);

struct ImageFields {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint8_t depth = 0;
  std::int32_t imageType = kNotRecognised;
};

// Decodes the header bytes into `fields` (reset first). Reads only inside `header`: a field
// that would lie beyond it makes the format not recognised. A depth that does not fit in 8
// bits, a width or height beyond the 32-bit signed range, or a negative BMP width, throws
// com::Error CTL_E_OVERFLOW; the fields set before it keep their values.
void decodeHeader(std::span<const std::uint8_t> header, ImageFields& fields);

// The first `kHeaderWindow` bytes of a file (fewer when it is shorter). A file that does not
// exist in an existing folder reads as no bytes; a missing folder, no access or a read
// failure throws com::Error with the matching code.
std::vector<std::uint8_t> readHeaderBytes(const std::filesystem::path& file);
// The same from an open file, from its current position; `file` names it in errors.
std::vector<std::uint8_t> readHeaderBytes(int fd, const std::filesystem::path& file);

// An open file descriptor, closed when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

class CImageInfo {
 public:
  // Reads the file's head and decodes it; the fields are 0 until a format is recognised.
  // Throws com::Error as readHeaderBytes and decodeHeader do.
  void ReadImageInfo(const std::filesystem::path& sFileName);

  std::int32_t Width() const { return fields_.width; }
  std::int32_t Height() const { return fields_.height; }
  std::uint8_t Depth() const { return fields_.depth; }
  std::int32_t ImageType() const { return fields_.imageType; }

 private:
  ImageFields fields_;
};

}  // namespace fotoscan
