/*
 * Reads the type, width, height and colour depth of a PNG, GIF, BMP or JPEG picture from the first
 * kHeaderWindow bytes of a file. readHeaderBytes opens the file, closes it through a
 * FileDescriptor guard, and reads until the window is full or the file ends. decodeHeader resets
 * the fields, cuts the bytes to the window and passes them to each format's decoder in turn. A
 * decoder returns without writing anything when its signature or the bytes it needs are missing,
 * so a short or unknown header leaves every field at zero. A value that does not fit its field
 * throws through overflow().
 */
#include "fotoscan/CImageInfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

namespace fotoscan {
namespace {

using Bytes = std::span<const std::uint8_t>;

[[noreturn]] void overflow() { throw com::Error(CTL_E_OVERFLOW, "Overflow"); }

// The multiplication by 256u promotes to unsigned, so bytes 0x01 0x02 give 258. The caller must
// already have checked that i + 1 lies inside b.
std::uint32_t bigEndian16(Bytes b, std::size_t i) { return b[i] * 256u + b[i + 1]; }
// Joins two big-endian halves, so bytes 00 00 01 00 give 256.
std::uint32_t bigEndian32(Bytes b, std::size_t i) { return (bigEndian16(b, i) << 16) | bigEndian16(b, i + 2); }
// The low byte comes first, so bytes 0x02 0x01 give 258.
std::uint32_t littleEndian16(Bytes b, std::size_t i) { return b[i + 1] * 256u + b[i]; }
std::uint32_t littleEndian32(Bytes b, std::size_t i) {
  return (littleEndian16(b, i + 2) << 16) | littleEndian16(b, i);
}

// A PNG with 16 bits and four samples gives 64, which fits. A header claiming 100 bits with four
// samples gives 400, which throws.
std::uint8_t toDepth(std::uint32_t bits) {
  if (bits > std::numeric_limits<std::uint8_t>::max()) overflow();
  return static_cast<std::uint8_t>(bits);
}

// A 32-bit field of 0x80000000 or more throws rather than turning into a negative size.
std::int32_t toInt32(std::uint32_t value) {
  if (value > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) overflow();
  return static_cast<std::int32_t>(value);
}

// A BMP height: negative for a top-down picture, whose height is its size.
std::int32_t bmpHeight(std::uint32_t field) {
  // 0x80000000 is the one value whose negation cannot be represented. 0xFFFFFF00, for example,
  // reads as -256 and becomes 256.
  if (field == 0x80000000u) overflow();
  const auto value = static_cast<std::int32_t>(field);
  return value < 0 ? -value : value;
}

// Only as many bytes as the signature has are compared; an input shorter than the signature is no
// match.
bool startsWith(Bytes b, std::initializer_list<std::uint8_t> signature) {
  return b.size() >= signature.size() && std::equal(signature.begin(), signature.end(), b.begin());
}

void decodePng(Bytes b, ImageFields& f) {
  // The PNG width is at 16 and the height at 20, both big-endian. The bit depth is at 24 and the
  // colour type at 25, so 26 bytes are needed.
  if (!startsWith(b, {0x89, 0x50, 0x4E}) || b.size() < 26) return;
  const std::uint32_t bitDepth = b[24];
  f.imageType = kPng;
  // Depth is bits per sample times samples: colour type 2 with 8 bits gives 24, and a palette
  // (type 3) always gives 8. Any other colour type takes back the type set above and leaves the
  // sizes at zero.
  switch (b[25]) {
    case 0: f.depth = toDepth(bitDepth); break;
    case 2: f.depth = toDepth(bitDepth * 3); break;
    case 3: f.depth = 8; break;
    case 4: f.depth = toDepth(bitDepth * 2); break;
    case 6: f.depth = toDepth(bitDepth * 4); break;
    default: f.imageType = kNotRecognised; return;
  }
  f.width = toInt32(bigEndian32(b, 16));
  f.height = toInt32(bigEndian32(b, 20));
}

void decodeGif(Bytes b, ImageFields& f) {
  // GIF sizes are little-endian at 6 and 8. The low three bits of byte 10 hold the colour table
  // size, so the value 7 gives a depth of 8.
  if (!startsWith(b, {0x47, 0x49, 0x46}) || b.size() < 11) return;
  f.imageType = kGif;
  f.width = static_cast<std::int32_t>(littleEndian16(b, 6));
  f.height = static_cast<std::int32_t>(littleEndian16(b, 8));
  f.depth = static_cast<std::uint8_t>((b[10] & 7) + 1);
}

// A BMP width: a picture is never less than empty.
std::int32_t bmpWidth(std::uint32_t field) {
  // A field with its top bit set reads as negative and throws.
  const auto value = static_cast<std::int32_t>(field);
  if (value < 0) overflow();
  return value;
}

// The old OS/2 header (12 bytes) holds 16-bit sizes and its bit count at 24; every later header
// holds 32-bit sizes and the bit count at 28.
constexpr std::uint32_t kBmpCoreHeader = 12;

void decodeBmp(Bytes b, ImageFields& f) {
  if (!startsWith(b, {0x42, 0x4D}) || b.size() < 18) return;
  // The header size stored at 14 chooses between the two layouts.
  if (littleEndian32(b, 14) == kBmpCoreHeader) {
    if (b.size() < 26) return;
    f.imageType = kBmp;
    f.width = static_cast<std::int32_t>(littleEndian16(b, 18));
    f.height = static_cast<std::int32_t>(littleEndian16(b, 20));
    f.depth = b[24];
    return;
  }
  // 29 bytes reach the bit count at 28. The height may be stored negative for a top-down picture.
  if (b.size() < 29) return;
  f.imageType = kBmp;
  f.width = bmpWidth(littleEndian32(b, 18));
  f.height = bmpHeight(littleEndian32(b, 22));
  f.depth = b[28];
}

bool isStartOfFrame(std::uint8_t code) {
  // C0 to CF are frame markers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic coding
  // conditions).
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// The index of the first 0xFF 0xD8 0xFF at or below kJpegLimit, or nothing.
std::optional<std::size_t> findStartOfImage(Bytes b) {
  // The loop stops at kJpegLimit, or where three bytes no longer fit.
  for (std::size_t i = 0; i <= kJpegLimit && i + 2 < b.size(); ++i) {
    if (b[i] == 0xFF && b[i + 1] == 0xD8 && b[i + 2] == 0xFF) return i;
  }
  return std::nullopt;
}

// Walks the markers behind the start of image up to the first start-of-frame marker.
void decodeJpeg(Bytes b, ImageFields& f) {
  const auto start = findStartOfImage(b);
  if (!start) return;
  // pos now points at the 0xFF that opens the marker after the start of image.
  std::size_t pos = *start + 2;
  while (pos < kJpegLimit && pos + 1 < b.size()) {
    // A 0xFF followed by any byte other than 0xFF is a marker. Runs of 0xFF are fill bytes and are
    // passed one at a time.
    if (b[pos] == 0xFF && b[pos + 1] != 0xFF) {
      const std::uint8_t code = b[pos + 1];
      if (isStartOfFrame(code)) {
        // In a frame segment the height is at pos + 5, the width at pos + 7 and the component
        // count at pos + 9. Three components give a depth of 24.
        if (pos + 9 >= b.size()) return;
        f.imageType = kJpeg;
        f.height = static_cast<std::int32_t>(bigEndian16(b, pos + 5));
        f.width = static_cast<std::int32_t>(bigEndian16(b, pos + 7));
        f.depth = toDepth(b[pos + 9] * 8u);
        return;
      }
      // The two length bytes must be inside the window before the jump.
      if (pos + 3 >= b.size()) return;
      // The length counts its own two bytes: this lands on the segment's last byte.
      pos += 1 + bigEndian16(b, pos + 2);
    } else {
      // After a jump pos sits on a segment's last byte, and this step reaches the next marker. A
      // segment at 2 with length 16 ends at 19, so the next marker is read at 20.
      pos += 1;
    }
  }
}

// ENOENT and ENOTDIR, EACCES and EPERM, and EIO get their own codes; any other error becomes
// CTL_E_PATHFILEACCESSERROR. The message is the system text followed by the path.
[[noreturn]] void fileError(int error, const std::filesystem::path& file) {
  com::HRESULT code = CTL_E_PATHFILEACCESSERROR;
  switch (error) {
    case ENOENT:
    case ENOTDIR: code = CTL_E_PATHNOTFOUND; break;
    case EACCES:
    case EPERM: code = CTL_E_PERMISSIONDENIED; break;
    case EIO: code = CTL_E_DEVICEIOERROR; break;
    default: break;
  }
  throw com::Error(code, std::string(std::strerror(error)) + ": " + file.string());
}

// A missing file in an existing folder reads as empty; a missing folder is an error.
bool isMissingFileInExistingFolder(const std::filesystem::path& file) {
  // With an error code, is_directory does not throw; any failure counts as no folder, so the
  // ENOENT is then reported.
  std::error_code ec;
  const auto folder = file.parent_path();
  // A bare file name has an empty parent, which is tested as ".".
  return std::filesystem::is_directory(folder.empty() ? std::filesystem::path(".") : folder, ec);
}

}  // namespace

// Copying is deleted, so each descriptor is closed exactly once.
FileDescriptor::~FileDescriptor() { ::close(fd_); }

void decodeHeader(std::span<const std::uint8_t> header, ImageFields& fields) {
  // The reset stops a previous call's values from surviving when nothing is recognised.
  fields = ImageFields{};
  const Bytes b = header.first(std::min(header.size(), kHeaderWindow));
  decodePng(b, fields);
  decodeGif(b, fields);
  decodeBmp(b, fields);
  // The PNG, GIF and BMP signatures differ in their first byte, so at most one of them matches.
  // JPEG is scanned only when none has matched.
  if (fields.imageType != kNotRecognised) return;
  decodeJpeg(b, fields);
}

std::vector<std::uint8_t> readHeaderBytes(const std::filesystem::path& file) {
  std::vector<std::uint8_t> bytes;
  // An empty path gives no bytes, which decode as not recognised.
  if (file.empty()) return bytes;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // errno is saved before the folder test can change it.
    const int error = errno;
    if (error == ENOENT && isMissingFileInExistingFolder(file)) return bytes;
    fileError(error, file);
  }
  // The guard closes fd after the read, also when the read throws.
  const FileDescriptor guard(fd);
  return readHeaderBytes(fd, file);
}

std::vector<std::uint8_t> readHeaderBytes(int fd, const std::filesystem::path& file) {
  std::vector<std::uint8_t> bytes(kHeaderWindow);
  std::size_t filled = 0;
  // A read may return fewer bytes than asked, so it repeats. EINTR is retried, and 0 marks the end
  // of the file.
  while (filled < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fileError(errno, file);
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  // The buffer shrinks to the bytes actually read; a 100-byte file gives 100.
  bytes.resize(filled);
  return bytes;
}

void CImageInfo::ReadImageInfo(const std::filesystem::path& sFileName) {
  // The reset comes first, so a read that throws leaves zeros rather than the previous file's
  // values.
  fields_ = ImageFields{};
  const std::vector<std::uint8_t> header = readHeaderBytes(sFileName);
  decodeHeader(header, fields_);
}

}  // namespace fotoscan
