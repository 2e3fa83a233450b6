#pragma once
// PDF files for the viewer's tests, written object by object: each object's offset is kept for
// the cross-reference table that ends the file, and holes of the file (written in no time, read
// as zeros) stand where a test wants bytes that take long to read or nobody needs.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace catalogo::test {

class PdfFileWriter {
 public:
  explicit PdfFileWriter(const std::filesystem::path& path) : out_(path, std::ios::binary) { out_ << "%PDF-1.4\n"; }

  // The next object, numbered in order.
  void Object(const std::string& text) {
    Open();
    out_ << text << "\nendobj\n";
  }
  // The next object, a stream whose `bytes` are a hole of the file.
  void StreamWithHole(const std::string& dictionary, long long bytes) {
    Open();
    out_ << dictionary << "\nstream\n";
    Hole(bytes);
    out_ << "\nendstream\nendobj\n";
  }
  void Hole(long long bytes) { out_.seekp(bytes, std::ios::cur); }
  long long Offset() { return static_cast<long long>(out_.tellp()); }

  // The cross-reference table and the trailer, the first object the root.
  void Finish() {
    const long long xref = Offset();
    out_ << "xref\n0 " << offsets_.size() + 1 << "\n0000000000 65535 f \n";
    for (const long long offset : offsets_) {
      char entry[32];
      std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", offset);
      out_ << entry;
    }
    out_ << "trailer\n<< /Size " << offsets_.size() + 1 << " /Root 1 0 R >>\nstartxref\n" << xref << "\n%%EOF\n";
  }

 private:
  void Open() {
    offsets_.push_back(Offset());
    out_ << offsets_.size() << " 0 obj\n";
  }

  std::ofstream out_;
  std::vector<long long> offsets_;
};

}  // namespace catalogo::test
