#pragma once
// A file opened for reading by offset, closed when it goes out of scope.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "viewer/formats/Bytes.h"

namespace catalogo {

class InputFile {
 public:
  // Opens the file; a file that cannot be opened (or is a folder) leaves isOpen() false.
  explicit InputFile(const std::filesystem::path& path);

  bool isOpen() const { return file_ != nullptr; }
  // Why the file is not open: the system's error number (EISDIR for a folder); 0 when it is.
  int error() const { return error_; }
  std::uint64_t size() const { return size_; }

  // Exactly n bytes from offset, or nothing when they are not all there.
  std::optional<Bytes> readAt(std::uint64_t offset, std::size_t n);
  // Up to n bytes from offset; fewer at the end of the file.
  std::size_t readSomeAt(std::uint64_t offset, std::uint8_t* out, std::size_t n);
  std::optional<std::uint32_t> u32At(std::uint64_t offset);

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> owned_;
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
  int error_ = 0;
};

}  // namespace catalogo
