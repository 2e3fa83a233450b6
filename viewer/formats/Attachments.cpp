/*
 * Reads and writes an archive appended to the end of the program file, and resolves attachment
 * paths either from that archive or from the folder beside the program. ResolveAttachment opens
 * the program and finds the archive through its trailing words (LocateAppendedArchive, then
 * OpenAppendedArchive). It walks folder entries with FindArchiveEntry and extracts them with
 * ExtractArchiveFile or ExtractArchiveFolder into a private "_extra" folder under the temporary
 * folder. Each file is inflated through an Inflater into a NewFile, which is deleted unless its
 * CRC-32 matches. A process-wide flag set by StopExtractionsWhen is polled between blocks, and
 * EncodeArchive builds the same layout for the packer.
 */
#include "viewer/formats/Attachments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "platform/text/Texto.h"
#include "viewer/formats/Exceptions.h"
#include "viewer/formats/FileAccess.h"
#include "viewer/formats/HostPaths.h"
#include "viewer/formats/MovieList.h"

namespace catalogo {
namespace {

constexpr std::size_t kBlock = 4096;

// Holds the caller's flag by pointer, so the pointed-to flag must outlive every extraction that
// can poll it. Null means extractions are never stopped.
std::atomic<const std::atomic<bool>*> stopFlag{nullptr};

// Throwing unwinds through NewFile, whose destructor removes the unfinished file;
// ResolveAttachment catches the exception and returns empty text.
void stopWhenAsked() {
  const std::atomic<bool>* flag = stopFlag.load(std::memory_order_relaxed);
  if (flag != nullptr && flag->load(std::memory_order_relaxed)) throw ExtractionStopped{};
}

// Folds ASCII capitals and the Latin-1 capitals from 0xC0 to 0xDE to lower case, skipping the
// multiplication sign at 0xD7. Every other unit, including the rest of UTF-16, compares as it is.
char16_t foldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

// Equal length is required first, since folding never changes the length.
bool sameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (foldCase(a[i]) != foldCase(b[i])) return false;
  }
  return true;
}

// The head of one entry (folder flag, name, size) read within `remaining` bytes from offset.
struct EntryHead {
  bool folder = false;
  std::u16string name;
  std::uint32_t size = 0;
  std::uint64_t headBytes = 0;  // flag, name and size
};

// Returns nothing when the head does not fit inside `remaining` or a read fails. Example: a name
// count of 3 gives 6 name bytes, so headBytes is 4 + 4 + 6 + 4 = 18, and at least 18 bytes must
// remain.
std::optional<EntryHead> readEntryHead(InputFile& file, std::uint64_t offset, std::uint64_t remaining) {
  if (remaining < 8) return std::nullopt;
  auto flag = file.u32At(offset);
  auto count = file.u32At(offset + 4);
  if (!flag || !count) return std::nullopt;
  const std::uint64_t nameBytes = std::uint64_t{*count} * 2;
  if (nameBytes + 12 > remaining) return std::nullopt;
  auto units = file.readAt(offset + 8, static_cast<std::size_t>(nameBytes));
  auto size = file.u32At(offset + 8 + nameBytes);
  if (!units || !size) return std::nullopt;
  EntryHead head;
  head.folder = *flag != 0;
  // The name is little-endian UTF-16 and stops at the first zero unit, while headBytes still
  // counts every stored unit, so the next entry is found past any trailing zeros.
  for (std::size_t i = 0; i + 1 < units->size(); i += 2) {
    const auto unit = static_cast<char16_t>((*units)[i] | ((*units)[i + 1] << 8));
    if (unit == 0) break;
    head.name += unit;
  }
  head.size = *size;
  head.headBytes = nameBytes + 12;
  return head;
}

// A file being extracted: deleted unless it is kept.
class NewFile {
 public:
  // O_EXCL with O_NOFOLLOW makes the open fail when anything, a link included, already has the
  // name, so extraction never writes into an existing file. Mode 0600 keeps the file private to
  // the user.
  explicit NewFile(std::string path) : path_(std::move(path)) {
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) throw CMavrelBaseException(path_ + ": " + std::strerror(errno));
  }
  // Unless keep() succeeded, the file is unlinked. This covers exceptions while writing, a CRC
  // mismatch and a stop request alike.
  ~NewFile() {
    if (fd_ >= 0) close(fd_);
    if (!kept_) unlink(path_.c_str());
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Loops because write() may write fewer bytes than asked; EINTR retries, and any other error
  // throws.
  void write(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
      const ssize_t done = ::write(fd_, data, n);
      if (done < 0) {
        if (errno == EINTR) continue;
        throw CMavrelBaseException(path_ + ": " + std::strerror(errno));
      }
      data += done;
      n -= static_cast<std::size_t>(done);
    }
  }
  // fd_ is cleared before closing so the destructor never closes it twice. If close fails, the
  // exception leaves kept_ false and the file is still removed.
  void keep() {
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) throw CMavrelBaseException(path_ + ": " + std::strerror(errno));
    kept_ = true;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool kept_ = false;
};

// Owns one zlib inflate stream for one extracted file; inflateEnd runs on destruction.
class Inflater {
 public:
  Inflater() {
    const int rc = inflateInit(&z_);
    if (rc != Z_OK) throw CZipException(rc);
  }
  ~Inflater() { inflateEnd(&z_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  z_stream& stream() { return z_; }

 private:
  z_stream z_{};
};

// Inflates one block of input completely into the file, keeping the CRC-32 of what is written.
// True when the stream has ended.
bool InflateToFile(z_stream& z, const std::uint8_t* in, std::size_t n, NewFile& out, uLong& crc,
                   std::uint64_t& written) {
  // The 4096-byte output buffer is drained to the file on each pass.
  std::uint8_t buffer[kBlock];
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = static_cast<uInt>(n);
  for (;;) {
    z.next_out = buffer;
    z.avail_out = kBlock;
    const int rc = inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR is not fatal here: it means zlib could make no progress with the input given, so
    // the caller should feed the next block.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) throw CZipException(rc);
    const std::size_t produced = kBlock - z.avail_out;
    written += produced;
    // The cap is checked before writing, so a file that would inflate past kMaxInflatedSize throws
    // without the excess reaching the disk; NewFile then deletes what was written.
    if (written > kMaxInflatedSize) throw CZipException(Z_BUF_ERROR);
    out.write(buffer, produced);
    crc = crc32(crc, buffer, static_cast<uInt>(produced));
    if (rc == Z_STREAM_END) return true;
    // When the input is used up and the buffer was not filled, zlib has produced all it can for
    // now. A full buffer means more output may be pending, so the loop runs again.
    if (rc == Z_BUF_ERROR || (z.avail_in == 0 && z.avail_out != 0)) return false;
  }
}

std::string withSlashes(std::string_view path) {
  std::string out(path);
  ReplaceChar(out, '\\', kSeparator);
  return out;
}

}  // namespace

// Example: for a 1000-byte file whose word at 992 holds B = 100, the tag is looked for at 1000 - 8
// - 100 = 892. A B below 4 could not hold the tag, and a B above E - 8 would place the tag before
// the start of the file.
std::optional<ArchiveLocation> LocateAppendedArchive(InputFile& file) {
  const std::uint64_t end = file.size();
  if (end < 8) return std::nullopt;
  auto a = file.u32At(end - 4);
  auto b = file.u32At(end - 8);
  if (!a || *a == 0 || !b || *b < 4 || *b > end - 8) return std::nullopt;
  const std::uint64_t tagOffset = end - 8 - *b;
  auto tag = file.readAt(tagOffset, 4);
  if (!tag || std::memcmp(tag->data(), "AQZ\0", 4) != 0) return std::nullopt;
  return ArchiveLocation{tagOffset, *b};
}

// The archive ends at tagOffset + length, which is E - 8, so the root's entries must fit before
// the two trailing words.
std::optional<ArchiveRange> OpenAppendedArchive(InputFile& file) {
  auto where = LocateAppendedArchive(file);
  if (!where) return std::nullopt;
  const std::uint64_t end = where->tagOffset + where->length;
  std::uint64_t pos = where->tagOffset + 4;
  auto word = file.u32At(pos);
  if (!word || *word == 0) return std::nullopt;
  pos += 4;
  auto count = file.u32At(pos);
  if (!count || pos + 4 + std::uint64_t{*count} * 2 + 4 > end) return std::nullopt;
  auto units = file.readAt(pos + 4, std::size_t{*count} * 2);
  if (!units) return std::nullopt;
  std::u16string root;
  for (std::size_t i = 0; i + 1 < units->size(); i += 2) {
    const auto unit = static_cast<char16_t>((*units)[i] | ((*units)[i + 1] << 8));
    if (unit == 0) break;
    root += unit;
  }
  // Compared with sameName, so a stored root name differing only in case is accepted.
  if (!sameName(root, u"Application")) return std::nullopt;
  pos += 4 + std::uint64_t{*count} * 2;
  auto rootSize = file.u32At(pos);
  pos += 4;
  if (!rootSize || *rootSize > end - pos) return std::nullopt;
  return ArchiveRange{pos, *rootSize};
}

// Walks the entries in order and returns the first whose name matches without regard to case. A
// head that does not fit, or a size running past the folder, ends the search with nothing.
std::optional<ArchiveEntry> FindArchiveEntry(InputFile& file, const ArchiveRange& folder, std::u16string_view name) {
  std::uint64_t pos = folder.offset;
  std::uint64_t remaining = folder.size;
  while (remaining > 4) {
    auto head = readEntryHead(file, pos, remaining);
    if (!head) return std::nullopt;
    const std::uint64_t afterHead = remaining - head->headBytes;
    if (std::uint64_t{head->size} > afterHead) return std::nullopt;
    if (sameName(head->name, name)) return ArchiveEntry{head->folder, {pos + head->headBytes, head->size}};
    pos += head->headBytes + head->size;
    remaining = afterHead - head->size;
  }
  return std::nullopt;
}

std::string ExtractArchiveFile(const std::string& target, InputFile& file, const ArchiveRange& entry) {
  struct stat st {};
  // lstat does not follow links, so a link or folder at the target yields empty text. An existing
  // regular file is returned without checking its content.
  if (lstat(target.c_str(), &st) == 0) return S_ISREG(st.st_mode) ? target : std::string();
  // Every file entry ends with a 4-byte CRC, so fewer than 4 bytes cannot be a file.
  if (entry.size < 4) return {};
  NewFile out(target);
  Inflater inflater;
  uLong crc = crc32(0L, Z_NULL, 0);
  std::uint64_t written = 0;
  std::uint8_t block[kBlock];
  std::uint64_t left = entry.size - 4;
  std::uint64_t pos = entry.offset;
  bool ended = false;
  // Only size - 4 bytes are fed to zlib; the trailing CRC word is read separately afterwards. The
  // loop also ends when a read returns nothing.
  while (left > 0 && !ended) {
    stopWhenAsked();
    const std::size_t got = file.readSomeAt(pos, block, static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlock)));
    if (got == 0) break;
    pos += got;
    left -= got;
    ended = InflateToFile(inflater.stream(), block, got, out, crc, written);
  }
  auto stored = file.u32At(entry.offset + entry.size - 4);
  // Returning here destroys out without keep(), so the bytes written so far are removed.
  if (!stored || *stored != static_cast<std::uint32_t>(crc)) return {};
  out.keep();
  return target;
}

// Each level recurses with depth + 1. Beyond kMaxArchiveDepth, or when the folder cannot be made
// private, nothing is extracted. A broken entry head quietly stops the rest of this folder. A file
// whose CRC differs does not stop its siblings, but exceptions do.
void ExtractArchiveFolder(const std::string& base, InputFile& file, const ArchiveRange& folder, int depth) {
  if (depth > kMaxArchiveDepth || !EnsurePrivateFolder(base)) return;
  std::uint64_t pos = folder.offset;
  std::uint64_t remaining = folder.size;
  while (remaining > 4) {
    stopWhenAsked();
    auto head = readEntryHead(file, pos, remaining);
    if (!head || std::uint64_t{head->size} > remaining - head->headBytes) return;
    const ArchiveRange content{pos + head->headBytes, head->size};
    pos += head->headBytes + head->size;
    remaining -= head->headBytes + head->size;
    const std::string utf8 = texto::utf16ToUtf8(head->name);
    const auto plain = PlainFileName(utf8);
    if (!plain || *plain != utf8) continue;  // names with folders in them stay out
    if (head->folder) {
      ExtractArchiveFolder(base + *plain + kSeparator, file, content, depth + 1);
    } else {
      ExtractArchiveFile(base + *plain, file, content);
    }
  }
}

// A name that leads out of the folder, by ".." or through a link, names nothing beside it.
std::string GetFileBesideFolder(std::string folder, std::string_view relativePath) {
  // Leading separators are stripped so the path always counts from the folder. An empty path or
  // "." names the folder itself and skips the LiesInside check. The result is empty when
  // OpenableFileProblem reports a problem for the full path.
  AppendBackslash(folder);
  std::string relative = withSlashes(relativePath);
  const std::size_t first = relative.find_first_not_of(kSeparator);
  relative.erase(0, first == std::string::npos ? relative.size() : first);
  const std::string full = folder + relative;
  const std::filesystem::path normal = std::filesystem::path(relative).lexically_normal();
  const bool folderItself = normal.empty() || normal == ".";
  if (!folderItself && !LiesInside(folder, full)) return {};
  return OpenableFileProblem(full, folder) ? std::string() : full;
}

std::string GetFileBesideExe(std::string_view relativePath) {
  return GetFileBesideFolder(GetExeFolder(), relativePath);
}

// The pointer is stored with a sequentially consistent store; the flag itself is polled with
// relaxed loads.
void StopExtractionsWhen(const std::atomic<bool>* raised) { stopFlag = raised; }

// Example: "docs\a.txt" becomes the parts "docs" and "a.txt". "docs" must be a folder entry of the
// root; it is created under "_extra", and a.txt is inflated into it. Empty parts from doubled
// separators are dropped, and "." or ".." anywhere makes the result empty.
std::string ResolveAttachment(const std::filesystem::path& program, std::string_view relativePath) {
  try {
    const std::string relative = withSlashes(relativePath);
    InputFile file(program);
    // A program that cannot be opened, or that carries no whole archive, falls back to the file
    // beside it.
    auto root = file.isOpen() ? OpenAppendedArchive(file) : std::nullopt;
    if (!root) return GetFileBesideFolder(GetFolderOfPath(program.string()), relative);

    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= relative.size();) {
      std::size_t slash = relative.find(kSeparator, start);
      if (slash == std::string::npos) slash = relative.size();
      if (slash > start) parts.push_back(relative.substr(start, slash - start));
      start = slash + 1;
    }
    std::string base = GetTempFolder();
    if (base.empty()) return {};
    base += "_extra/";
    if (!EnsurePrivateFolder(base)) return {};
    ArchiveRange current = *root;
    int depth = 0;
    for (const auto& part : parts) {
      // depth counts the folder levels walked here and is passed on, so the whole extraction keeps
      // to kMaxArchiveDepth.
      if (part == "." || part == ".." || ++depth > kMaxArchiveDepth) return {};
      auto entry = FindArchiveEntry(file, current, texto::utf8ToUtf16(part));
      if (!entry) return {};
      base += part;
      // A file part ends the walk; any later parts are not looked at.
      if (!entry->folder) return ExtractArchiveFile(base, file, entry->content);
      base += kSeparator;
      if (!EnsurePrivateFolder(base)) return {};
      current = entry->content;
    }
    // When the path names a folder (or is empty, meaning the root), every entry under it is
    // extracted, and the folder path ending with the separator is returned.
    ExtractArchiveFolder(base, file, current, depth);
    return base;
  } catch (const CMavrelBaseException& e) {
    ReportException(e);
    return {};
  } catch (const ExtractionStopped&) {
    return {};
  }
}

// Folders recurse into their children. A file is zlib-compressed and followed by the little-endian
// CRC-32 of its uncompressed bytes, which ExtractArchiveFile checks. Each entry is written as
// flag, name, size, then content, in the order readEntryHead reads them.
Bytes EncodeArchiveEntries(const std::vector<ArchiveNode>& entries) {
  ByteWriter w;
  for (const auto& node : entries) {
    Bytes content;
    if (node.folder) {
      content = EncodeArchiveEntries(node.children);
    } else {
      uLongf packedSize = compressBound(static_cast<uLong>(node.content.size()));
      // compress needs room for the worst case given by compressBound. The buffer is then cut to
      // the packed size before the CRC is appended.
      content.resize(packedSize + 4);
      const int rc = compress(content.data(), &packedSize, node.content.data(), static_cast<uLong>(node.content.size()));
      if (rc != Z_OK) throw CZipException(rc);
      content.resize(packedSize);
      const auto crc = static_cast<std::uint32_t>(
          crc32(crc32(0L, Z_NULL, 0), node.content.data(), static_cast<uInt>(node.content.size())));
      for (int i = 0; i < 4; ++i) content.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    }
    w.u32(node.folder ? 1 : 0);
    WriteListString(w, node.name);
    w.u32(static_cast<std::uint32_t>(content.size()));
    w.bytes(content);
  }
  return w.take();
}

// The trailing length covers the tag up to the last entry; it is the B that LocateAppendedArchive
// reads at E - 8. The final 1 is the non-zero word at E - 4.
Bytes EncodeArchive(const std::vector<ArchiveNode>& rootEntries) {
  const Bytes entries = EncodeArchiveEntries(rootEntries);
  ByteWriter w;
  w.bytes(viewOf(std::string_view("AQZ\0", 4)));
  w.u32(1);
  WriteListString(w, u"Application");
  w.u32(static_cast<std::uint32_t>(entries.size()));
  w.bytes(entries);
  const auto length = static_cast<std::uint32_t>(w.data().size());
  w.u32(length);
  w.u32(1);
  return w.take();
}

}  // namespace catalogo
