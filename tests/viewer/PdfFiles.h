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

// A one-page document (a blue square on white) whose page's drawing lies between two holes of
// the file of `hole` bytes each, at the offset returned, away from the parts read to open the
// document.
inline long long WriteDocumentWithDrawingMidFile(const std::filesystem::path& path, long long hole = 2 << 20) {
  std::filesystem::create_directories(path.parent_path());
  PdfFileWriter pdf(path);
  const std::string drawing = "0 0 1 rg 20 20 160 160 re f";
  pdf.Object("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
  pdf.Hole(hole);
  const long long at = pdf.Offset();
  pdf.Object("<< /Length " + std::to_string(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream");
  pdf.Hole(hole);
  pdf.Finish();
  return at;
}

// A one-page document whose page shows a picture of `side` by `side` black pixels (3 bytes each),
// its bytes a hole of the file: opening the document reads the picture's description, drawing the
// page its bytes.
inline void WriteDocumentWithPicture(const std::filesystem::path& path, long long side = 600) {
  std::filesystem::create_directories(path.parent_path());
  PdfFileWriter pdf(path);
  const std::string drawing = "q 160 0 0 160 20 20 cm /Im1 Do Q";
  const long long bytes = side * side * 3;
  pdf.Object("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im1 5 0 R >> >> /Contents 4 0 R >>");
  pdf.Object("<< /Length " + std::to_string(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream");
  pdf.StreamWithHole("<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " + std::to_string(side) +
                         " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " + std::to_string(bytes) + " >>",
                     bytes);
  pdf.Finish();
}

// A document of 8 white pages, each page's drawing a stream of 2 MB that is a hole of the file:
// opening it reads only the start of each drawing, and the last pages are read whole only when
// they are shown.
inline void WriteDocumentOfEightPages(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  PdfFileWriter pdf(path);
  pdf.Object("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R] /Count 8 >>");
  for (int page = 0; page < 8; ++page)
    pdf.Object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + std::to_string(11 + page) + " 0 R >>");
  for (int page = 0; page < 8; ++page) pdf.StreamWithHole("<< /Length " + std::to_string(2 << 20) + " >>", 2 << 20);
  pdf.Finish();
}

}  // namespace catalogo::test
