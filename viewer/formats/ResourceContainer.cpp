#include "viewer/formats/ResourceContainer.h"

#include <zlib.h>

#include <algorithm>
#include <string>

#include "viewer/formats/Exceptions.h"

namespace catalogo {
namespace {

constexpr std::size_t kHeaderSize = 16;

// Deflate never expands by more than 1032 to 1, so a destination larger than this can never be
// filled: allocating less gives the same result without letting a header ask for gigabytes.
std::size_t inflateBound(std::size_t packed) { return packed * 1040 + 64; }

std::string resourceMissingText(std::string_view type, std::string_view name) {
  return "The resource " + std::string(type) + " " + std::string(name) + " could not be found";
}

// A stated unpacked size of 0: only an empty stream fits. zlib calls any other stream
// "corrupted" when given no room at all, so it is given one byte, and whatever uses it is the
// "not enough room" case, as for any other size that is too small.
Bytes UnpackIntoNothing(ByteView stream) {
  Bytef probe = 0;
  uLongf length = 1;
  const int rc = ::uncompress(&probe, &length, stream.data(), static_cast<uLong>(stream.size()));
  if (rc == Z_OK && length == 0) return {};
  throw CZipException(rc == Z_OK ? Z_BUF_ERROR : rc);
}

}  // namespace

Bytes UnpackContainerOrThrow(ByteView c) {
  if (c.size() <= kHeaderSize) throw CZipException(kBadLengthText);
  if (c[0] != 0x53 || c[1] != 0x4D || c[2] != 0x01 || c[3] != 0x00) throw CZipException(kBadHeaderText);
  const std::uint32_t unpacked = readU32At(c, 4);
  const std::uint32_t packed = readU32At(c, 8);
  if (c.size() - kHeaderSize < packed) throw CZipException(kBadLengthText);
  if (unpacked > kMaxUnpackedSize) throw CZipException(kBadLengthText);
  // The CRC-32 at offset 12 is the packer's; the reader does not need it.
  if (unpacked == 0) return UnpackIntoNothing(ByteView(c.data() + kHeaderSize, packed));
  const std::size_t capacity = std::min<std::size_t>(unpacked, inflateBound(packed));
  Bytes out(capacity);
  uLongf length = static_cast<uLongf>(capacity);
  const int rc = ::uncompress(out.data(), &length, c.data() + kHeaderSize, packed);
  if (rc != Z_OK) {
    // A destination cut by the bound above behaves like the stated one: the data needs more.
    throw CZipException(rc);
  }
  out.resize(length);
  return out;
}

std::optional<Bytes> UnpackContainer(ByteView container) {
  try {
    return UnpackContainerOrThrow(container);
  } catch (const CZipException& e) {
    ReportException(e);
    return std::nullopt;
  }
}

std::optional<Bytes> UnpackContainerCopy(ByteView container) {
  try {
    return UnpackContainerOrThrow(container);
  } catch (const CZipException&) {
    return std::nullopt;
  }
}

namespace {
ByteView findOrThrow(const ResourceStore& store, std::string_view name, std::string_view type) {
  auto r = store.find(type, name);
  if (!r || r->empty()) throw CMavrelBaseException(resourceMissingText(type, name));
  return *r;
}
}  // namespace

std::optional<Bytes> LoadResourceUnpacked(const ResourceStore& store, std::string_view name, std::string_view type) {
  return UnpackContainer(findOrThrow(store, name, type));
}

std::optional<Bytes> LoadPackedResource(const ResourceStore& store, std::string_view name, std::string_view type) {
  return UnpackContainerCopy(findOrThrow(store, name, type));
}

Bytes LoadRawResource(const ResourceStore& store, std::string_view name, std::string_view type) {
  ByteView r = findOrThrow(store, name, type);
  return Bytes(r.begin(), r.end());
}

Bytes PackContainer(ByteView data) {
  uLongf packedSize = ::compressBound(static_cast<uLong>(data.size()));
  Bytes packed(packedSize);
  const int rc = ::compress(packed.data(), &packedSize, data.data(), static_cast<uLong>(data.size()));
  if (rc != Z_OK) throw CZipException(rc);
  ByteWriter w;
  w.u8(0x53);
  w.u8(0x4D);
  w.u8(0x01);
  w.u8(0x00);
  w.u32(static_cast<std::uint32_t>(data.size()));
  w.u32(static_cast<std::uint32_t>(packedSize));
  w.u32(static_cast<std::uint32_t>(::crc32(0L, data.data(), static_cast<uInt>(data.size()))));
  w.bytes(ByteView(packed.data(), packedSize));
  return w.take();
}

}  // namespace catalogo
