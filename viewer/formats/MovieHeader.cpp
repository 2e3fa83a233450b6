/*
 * Reads a Flash movie's header from bytes in memory, from a file at an offset, or from the movie a
 * projector program carries before its last 8 bytes. Each reader is a MovieSource addressed from
 * the signature. A "CWS" body is inflated once into an InflatedSource, so parsing sees plain
 * positions. parseFrom reads the bit-packed rectangle, rate and frame count through a BitCursor,
 * scans the following tags for a background colour, and writes its result only when the whole
 * header was read.
 */
#include "viewer/formats/MovieHeader.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "viewer/formats/Exceptions.h"
#include "viewer/formats/HostPaths.h"

namespace catalogo {
namespace {

// Bytes of a movie by position from its signature.
class MovieSource {
 public:
  virtual ~MovieSource() = default;
  // Copies up to n bytes from pos and returns how many it copied; it returns 0 at or past the end.
  virtual std::size_t readAt(std::uint64_t pos, std::uint8_t* out, std::size_t n) = 0;
  virtual std::uint64_t size() const = 0;
};

class MemorySource : public MovieSource {
 public:
  explicit MemorySource(ByteView bytes) : bytes_(bytes) {}
  std::size_t readAt(std::uint64_t pos, std::uint8_t* out, std::size_t n) override {
    if (pos >= bytes_.size()) return 0;
    const std::size_t got = std::min<std::uint64_t>(n, bytes_.size() - pos);
    std::memcpy(out, bytes_.data() + pos, got);
    return got;
  }
  std::uint64_t size() const override { return bytes_.size(); }

 private:
  ByteView bytes_;
};

class FileSource : public MovieSource {
 public:
  // Positions count from base_ in the file, and reads stop at limit_ bytes from there.
  FileSource(InputFile& file, std::uint64_t base, std::uint64_t limit) : file_(file), base_(base), limit_(limit) {}
  std::size_t readAt(std::uint64_t pos, std::uint8_t* out, std::size_t n) override {
    if (pos >= limit_) return 0;
    return file_.readSomeAt(base_ + pos, out, static_cast<std::size_t>(std::min<std::uint64_t>(n, limit_ - pos)));
  }
  std::uint64_t size() const override { return limit_; }

 private:
  InputFile& file_;
  std::uint64_t base_;
  std::uint64_t limit_;
};

// The first 8 bytes as they are, then the inflated body: positions as in the plain movie.
class InflatedSource : public MovieSource {
 public:
  InflatedSource(const std::uint8_t (&head)[8], Bytes body) : body_(std::move(body)) { std::memcpy(head_, head, 8); }
  std::size_t readAt(std::uint64_t pos, std::uint8_t* out, std::size_t n) override {
    std::size_t got = 0;
    // Positions 0 to 7 come from the stored head; from 8 on, position p is body byte p - 8.
    for (; got < n && pos + got < 8; ++got) out[got] = head_[pos + got];
    const std::uint64_t at = pos + got;
    if (got < n && at < size()) {
      const std::size_t more = static_cast<std::size_t>(std::min<std::uint64_t>(n - got, size() - at));
      std::memcpy(out + got, body_.data() + (at - 8), more);
      got += more;
    }
    return got;
  }
  std::uint64_t size() const override { return 8 + body_.size(); }

 private:
  std::uint8_t head_[8];
  Bytes body_;
};

// Inflates what follows the signature into at most `capacity` bytes; what inflates is kept even
// when the stream is damaged or cut. Deflate expands at most 1032 to 1, so the buffer is never
// larger than what the bytes at hand can fill, whatever size the header states.
Bytes inflateBody(MovieSource& source, std::size_t capacity) {
  const std::uint64_t packed = source.size() > 8 ? source.size() - 8 : 0;
  // With 100 packed bytes the buffer is min(capacity, 103264), so the header's stated size alone
  // cannot make it large.
  Bytes body(static_cast<std::size_t>(std::min<std::uint64_t>(capacity, packed * 1032 + 64)));
  z_stream z{};
  // An empty body leaves only the 8 head bytes, so the parse fails when it reads the rectangle.
  if (inflateInit(&z) != Z_OK) return {};
  std::vector<std::uint8_t> in(64 * 1024);
  std::uint64_t pos = 8;
  z.next_out = body.data();
  z.avail_out = static_cast<uInt>(body.size());
  int rc = Z_OK;
  // The loop stops at stream end or error (rc no longer Z_OK), at a full buffer, or when the
  // source gives no more input.
  while (rc == Z_OK && z.avail_out > 0) {
    if (z.avail_in == 0) {
      const std::size_t got = source.readAt(pos, in.data(), in.size());
      if (got == 0) break;
      pos += got;
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(got);
    }
    rc = inflate(&z, Z_NO_FLUSH);
  }
  body.resize(body.size() - z.avail_out);
  inflateEnd(&z);
  return body;
}

// Reads a movie's fields by position through a window of the source, so that a scan over many
// small tags costs one read of the source per window, not one per byte.
class BitCursor {
 public:
  BitCursor(MovieSource& source, std::uint64_t pos) : source_(source), pos_(pos) {}

  // Reads n bits, most significant first; the unread rest of a byte waits in current_ and left_
  // for the next call.
  std::optional<std::uint32_t> bits(int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      if (left_ == 0) {
        auto b = byte();
        if (!b) return std::nullopt;
        current_ = *b;
        left_ = 8;
      }
      --left_;
      v = (v << 1) | ((current_ >> left_) & 1);
    }
    return v;
  }
  std::optional<std::int32_t> signedBits(int n) {
    auto v = bits(n);
    if (!v) return std::nullopt;
    if (n == 0) return 0;
    const std::uint32_t sign = 1u << (n - 1);
    // This is two's complement over n bits: for n = 5 and bits 11110 (30), (30 ^ 16) - 16 = -2.
    return static_cast<std::int32_t>((*v ^ sign)) - static_cast<std::int32_t>(sign);
  }
  // Drops the rest of a partly read byte so the next bits start on a fresh byte.
  void align() { left_ = 0; }
  std::optional<std::uint8_t> byte() {
    if (!inWindow(1) && !refill()) return std::nullopt;
    return window_[pos_++ - windowStart_];
  }
  std::optional<std::uint16_t> u16() {
    if (inWindow(2)) {
      const std::uint8_t* b = window_.data() + (pos_ - windowStart_);
      pos_ += 2;
      return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    }
    return u16Across();
  }
  std::optional<std::uint32_t> u32() {
    auto lo = u16();
    auto hi = lo ? u16() : std::nullopt;
    if (!hi) return std::nullopt;
    return static_cast<std::uint32_t>(*lo) | (static_cast<std::uint32_t>(*hi) << 16);
  }
  std::uint64_t position() const { return pos_; }
  void seek(std::uint64_t pos) { pos_ = pos; }

 private:
  // Whether the next n bytes are all in the window.
  bool inWindow(std::size_t n) const { return pos_ >= windowStart_ && pos_ - windowStart_ + n <= windowLength_; }
  // The window moved to start at the read position; false at the end of the source.
  [[gnu::noinline]] bool refill() {
    // A seek outside the window lands here on the next read, which reloads from the new position.
    windowStart_ = pos_;
    windowLength_ = source_.readAt(pos_, window_.data(), window_.size());
    return windowLength_ > 0;
  }
  // A u16 whose bytes lie on both sides of the window's end (or past the source's end).
  [[gnu::noinline]] std::optional<std::uint16_t> u16Across() {
    auto lo = byte();
    auto hi = lo ? byte() : std::nullopt;
    if (!hi) return std::nullopt;
    return static_cast<std::uint16_t>(*lo | (*hi << 8));
  }

  MovieSource& source_;
  std::uint64_t pos_;
  std::uint8_t current_ = 0;
  int left_ = 0;
  std::vector<std::uint8_t> window_ = std::vector<std::uint8_t>(64 * 1024);
  std::uint64_t windowStart_ = 0;
  std::size_t windowLength_ = 0;
};

bool isSignature(const std::uint8_t* b) {
  return (b[0] == 'F' || b[0] == 'C') && b[1] == 'W' && b[2] == 'S';
}

std::int32_t scanBackground(BitCursor& in, std::uint64_t fileLength) {
  while (in.position() < fileLength) {
    auto tag = in.u16();
    if (!tag) break;
    // A tag header holds a 10-bit code and a 6-bit length: 0x0243 is code 9 with length 3, and a
    // length of 63 means a u32 length follows.
    const unsigned code = *tag >> 6;
    std::uint64_t length = *tag & 0x3F;
    if (length == 0x3F) {
      auto longLength = in.u32();
      if (!longLength) break;
      length = *longLength;
    }
    // A code 9 tag is read as three bytes: red, green, blue.
    if (code == 9) {
      auto r = in.byte();
      auto g = r ? in.byte() : std::nullopt;
      auto b = g ? in.byte() : std::nullopt;
      if (!b) break;
      return (*r << 16) | (*g << 8) | *b;
    }
    // Other tags are skipped by their length, without reading their bytes.
    in.seek(in.position() + length);
  }
  // Returns -1 when no such tag lies before fileLength or the bytes run out.
  return -1;
}

bool parseFrom(MovieSource& source, MovieHeader& out) {
  std::uint8_t head[8];
  if (source.readAt(0, head, 8) != 8 || !isSignature(head)) return false;
  MovieHeader h;
  h.version = head[3];
  h.fileLength = readU32At(ByteView(head, 8), 4);
  std::unique_ptr<MovieSource> inflated;
  MovieSource* body = &source;
  if (head[0] == 'C') {
    // The body is the stated length less the 8 head bytes, capped at kMaxMovieBodySize; a stated
    // length of 8 or less gives 0.
    const std::size_t capacity = std::min<std::uint32_t>(h.fileLength > 8 ? h.fileLength - 8 : 0, kMaxMovieBodySize);
    inflated = std::make_unique<InflatedSource>(head, inflateBody(source, capacity));
    body = inflated.get();
  }
  BitCursor in(*body, 8);
  // The first 5 bits give the width of each of the four rectangle fields.
  auto n = in.bits(5);
  if (!n) return false;
  std::int32_t rect[4];
  for (auto& v : rect) {
    auto field = in.signedBits(static_cast<int>(*n));
    if (!field) return false;
    // Converts twips to pixels, truncating toward zero: 11000 becomes 550 and -30 becomes -1.
    v = *field / 20;
  }
  h.left = rect[0], h.right = rect[1], h.top = rect[2], h.bottom = rect[3];
  in.align();
  auto rate = in.u16();
  auto frames = rate ? in.u16() : std::nullopt;
  if (!frames) return false;
  // The 8.8 rate keeps only its integer part, so 0x1800 gives 24.
  h.frameRate = static_cast<std::uint16_t>(*rate >> 8);
  h.frameCount = *frames;
  h.background = scanBackground(in, h.fileLength);
  // A stated length of zero is refused, even though the rest of the header was read.
  if (h.fileLength == 0) return false;
  out = h;
  return true;
}

// Where a projector's movie starts and its length, from the program's last 4 bytes.
struct CarriedMovie {
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
  bool compressed = false;
  std::uint32_t statedLength = 0;
};

std::optional<CarriedMovie> findCarriedMovie(InputFile& file) {
  // The last 4 bytes are read as the movie's length; the movie then ends 8 bytes before the
  // program's end, at offset size - length - 8.
  auto length = file.size() >= 4 ? file.u32At(file.size() - 4) : std::nullopt;
  // The sum is taken in 64 bits, so a length near 2^32 cannot wrap.
  if (!length || std::uint64_t{*length} + 8 > file.size()) return std::nullopt;
  const std::uint64_t offset = file.size() - *length - 8;
  auto head = file.readAt(offset, 8);
  if (!head || !isSignature(head->data())) return std::nullopt;
  return CarriedMovie{offset, *length, (*head)[0] == 'C', readU32At(*head, 4)};
}

}  // namespace

bool CMovieHeaderReader::Open(const std::filesystem::path& path) { return OpenAt(path, 0); }

bool CMovieHeaderReader::OpenAt(const std::filesystem::path& path, std::uint64_t offset) {
  Close();
  file_.emplace(path);
  base_ = offset;
  // An offset past the end leaves nothing open, so size - base_ in ReadHeader never wraps.
  if (!file_->isOpen() || offset > file_->size()) {
    file_.reset();
    return false;
  }
  return true;
}

bool CMovieHeaderReader::ReadHeader(MovieHeader& header) {
  if (!file_) return false;
  FileSource source(*file_, base_, file_->size() - base_);
  return parseFrom(source, header);
}

void CMovieHeaderReader::Close() { file_.reset(); }

bool ParseMovieHeader(ByteView bytes, MovieHeader& header) {
  MemorySource source(bytes);
  return parseFrom(source, header);
}

bool IsProjectorExe(const std::filesystem::path& path) {
  InputFile file(path);
  if (!file.isOpen()) return false;
  auto movie = findCarriedMovie(file);
  // A plain movie must state exactly the carried length; a compressed one states its inflated
  // size, so that size is not compared.
  return movie && (movie->compressed || movie->statedLength == movie->length);
}

bool IsMovieFile(const std::filesystem::path& path) {
  std::string ext = GetExtension(path.string());
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // A .swf file is taken by its name alone; a .exe file only when it carries a movie.
  return ext == ".swf" || (ext == ".exe" && IsProjectorExe(path));
}

void GetMovieInfo(const std::filesystem::path& path, MovieHeader& header) {
  header = MovieHeader{};
  InputFile file(path);
  if (!file.isOpen()) {
    ReportMessage(path.string() + ": " + std::strerror(file.error()));
    return;
  }
  FileSource whole(file, 0, file.size());
  // parseFrom writes header only on success, so a failed parse leaves the zero record.
  if (parseFrom(whole, header)) return;
  // A projector program: its movie is read where it lies, so nothing is copied or deleted.
  auto movie = findCarriedMovie(file);
  if (!movie) return;
  FileSource carried(file, movie->offset, movie->length);
  parseFrom(carried, header);
}

void GetMovieInfoOfPath(const std::filesystem::path& path, std::int32_t& width, std::int32_t& height) {
  MovieHeader h;
  GetMovieInfo(path, h);
  // Both are 0 when the path holds no readable movie.
  width = h.right - h.left;
  height = h.bottom - h.top;
}

}  // namespace catalogo
