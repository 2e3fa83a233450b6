#pragma once
// The "SM" container around a zlib stream, and the four ways of reading a resource.
//
//   0  'S' 'M'      magic
//   2  01 00        version 1
//   4  u32          unpacked size
//   8  u32          packed size (length of the zlib stream)
//  12  u32          CRC-32 of the unpacked bytes (written by the packer, not checked)
//  16  packed size  zlib stream; anything after it is ignored
#include <optional>
#include <string_view>

#include "viewer/formats/Bytes.h"
#include "viewer/formats/ResourceStore.h"

namespace catalogo {

// No container may ask for more than this; a larger unpacked size is refused as a bad length.
inline constexpr std::uint32_t kMaxUnpackedSize = 256u * 1024 * 1024;

// Checks and inflates one container; every failure raises CZipException.
Bytes UnpackContainerOrThrow(ByteView container);

// The same, with a failure reported through ReportException and nothing returned.
std::optional<Bytes> UnpackContainer(ByteView container);
// The same, with a failure not reported.
std::optional<Bytes> UnpackContainerCopy(ByteView container);

// Finds a resource and unpacks it (UnpackContainer). A missing or empty resource raises
// CMavrelBaseException; a damaged container is reported and gives nothing.
std::optional<Bytes> LoadResourceUnpacked(const ResourceStore& store, std::string_view name, std::string_view type);
// The same through UnpackContainerCopy (not reported).
std::optional<Bytes> LoadPackedResource(const ResourceStore& store, std::string_view name, std::string_view type);
// A copy of a resource's bytes; a missing or empty one raises CMavrelBaseException.
Bytes LoadRawResource(const ResourceStore& store, std::string_view name, std::string_view type);

// The packer's side: compresses bytes into a container with their CRC-32.
Bytes PackContainer(ByteView data);

}  // namespace catalogo
