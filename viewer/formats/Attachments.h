#pragma once
// The archive appended to the end of the program file, and the files beside the program.
//
// Offsets from the end of the file E:
//   E - 4       u32 A (0: no archive)
//   E - 8       u32 B: length of the archive from its tag up to this word
//   E - B - 8   "AQZ\0", u32 (not 0), string root name ("Application"), u32 root size,
//               the root's entries
// Entry: u32 folder flag, string name, u32 size, then size bytes: a folder's own entries, or a
// file's zlib stream followed by the u32 CRC-32 of the file's bytes.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/formats/Bytes.h"
#include "viewer/formats/InputFile.h"

namespace catalogo {

// Nested folders deeper than this are not extracted.
inline constexpr int kMaxArchiveDepth = 16;
// No archive file inflates to more than this.
inline constexpr std::uint64_t kMaxInflatedSize = 256ull * 1024 * 1024;

struct ArchiveLocation {
  std::uint64_t tagOffset = 0;  // where "AQZ" starts
  std::uint64_t length = 0;     // B
};
// The archive's place when the last words and the tag say there is one.
std::optional<ArchiveLocation> LocateAppendedArchive(InputFile& file);

struct ArchiveRange {
  std::uint64_t offset = 0;  // first entry
  std::uint64_t size = 0;    // bytes of entries
};
// The root's entries when the archive is whole: tag, non-zero word, root "Application".
std::optional<ArchiveRange> OpenAppendedArchive(InputFile& file);

struct ArchiveEntry {
  bool folder = false;
  ArchiveRange content;
};
// Looks for a name (without regard to case) among the entries of a folder.
std::optional<ArchiveEntry> FindArchiveEntry(InputFile& file, const ArchiveRange& folder, std::u16string_view name);

// What ExtractArchiveFile and ExtractArchiveFolder raise once extractions are stopped (see
// StopExtractionsWhen), the file being written removed.
struct ExtractionStopped {};

// Inflates one file entry to target; an existing file there is used as it is. Empty text when
// the CRC-32 differs (the file is deleted) or something other than a file holds the name.
// zlib failures raise CZipException, after the partly written file is deleted.
std::string ExtractArchiveFile(const std::string& target, InputFile& file, const ArchiveRange& entry);
// Extracts a folder's entries into base (which ends with the separator).
void ExtractArchiveFolder(const std::string& base, InputFile& file, const ArchiveRange& folder, int depth = 0);

// A flag that, once raised (from any thread), stops every extraction between two blocks: the
// file being written is removed and the attachment resolves to nothing (the viewer's end, which
// removes the temporary folder, must not wait for a folder of many files). Null: never.
void StopExtractionsWhen(const std::atomic<bool>* raised);

// The full path of an attachment: extracted from the appended archive into the temporary
// folder's "_extra" when the program carries one, else the file or folder beside the program.
// Empty text when there is none.
std::string ResolveAttachment(const std::filesystem::path& program, std::string_view relativePath);
std::string GetFileBesideExe(std::string_view relativePath);
std::string GetFileBesideFolder(std::string folder, std::string_view relativePath);

// The packer's side: an archive node and the bytes to append to a program file.
struct ArchiveNode {
  std::u16string name;
  bool folder = false;
  Bytes content;  // a file's bytes
  std::vector<ArchiveNode> children;
};
Bytes EncodeArchive(const std::vector<ArchiveNode>& rootEntries);
Bytes EncodeArchiveEntries(const std::vector<ArchiveNode>& entries);

}  // namespace catalogo
