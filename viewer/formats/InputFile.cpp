/*
 * Wraps a stdio stream opened for binary reading and keeps it only when fstat reports a regular
 * file, taking size_ from that fstat. readSomeAt seeks before each read, and readAt and u32At
 * build on it.
 */
#include "viewer/formats/InputFile.h"

#include <sys/stat.h>

#include <cerrno>

namespace catalogo {

InputFile::InputFile(const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    // A zero errno is reported as ENOENT, so a closed file always has a nonzero error().
    error_ = errno ? errno : ENOENT;
    return;
  }
  owned_.reset(f);
  struct stat st {};
  if (fstat(fileno(f), &st) != 0) error_ = errno;
  else if (S_ISDIR(st.st_mode)) error_ = EISDIR;
  else if (!S_ISREG(st.st_mode)) error_ = EINVAL;
  if (error_ != 0) {
    owned_.reset();
    return;
  }
  file_ = f;
  size_ = static_cast<std::uint64_t>(st.st_size);
}

std::size_t InputFile::readSomeAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) {
  if (file_ == nullptr || offset > size_) return 0;
  if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
  return std::fread(out, 1, n, file_);
}

std::optional<Bytes> InputFile::readAt(std::uint64_t offset, std::size_t n) {
  // offset is checked against size_ first, so size_ - offset cannot wrap; with size 10, offset 8
  // and n 4 the read is refused.
  if (file_ == nullptr || offset > size_ || n > size_ - offset) return std::nullopt;
  Bytes out(n);
  if (readSomeAt(offset, out.data(), n) != n) return std::nullopt;
  return out;
}

std::optional<std::uint32_t> InputFile::u32At(std::uint64_t offset) {
  auto b = readAt(offset, 4);
  if (!b) return std::nullopt;
  return readU32At(*b, 0);
}

}  // namespace catalogo
