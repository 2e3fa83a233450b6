/*
 * ByteReader walks a span with a cursor, and every fixed-size read goes through take, so a read
 * that is too long yields nothing and leaves the cursor unmoved. ByteWriter appends values in the
 * same byte order, so its output reads back through ByteReader. readU32At reads at a given offset
 * without a cursor.
 */
#pragma once
// Little-endian byte reading and writing over memory, with every read checked against what
// remains: a read that does not fit fails and leaves the position where it was.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace catalogo {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView viewOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class ByteReader {
 public:
  explicit ByteReader(ByteView data) : data_(data) {}

  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return data_.size() - pos_; }
  bool atEnd() const { return pos_ >= data_.size(); }

  // The result is a view into the reader's span, not a copy, so it stays valid only while those
  // bytes live. With 3 bytes left, take(4) returns nothing and position() stays put.
  std::optional<ByteView> take(std::size_t n) {
    if (n > remaining()) return std::nullopt;
    ByteView out = data_.subspan(pos_, n);
    pos_ += n;
    return out;
  }
  bool skip(std::size_t n) { return take(n).has_value(); }

  std::optional<std::uint8_t> u8() {
    auto b = take(1);
    if (!b) return std::nullopt;
    return (*b)[0];
  }
  std::optional<std::uint16_t> u16() {
    auto b = take(2);
    if (!b) return std::nullopt;
    // Lowest byte first: bytes 0x34, 0x12 give 0x1234.
    return static_cast<std::uint16_t>((*b)[0] | ((*b)[1] << 8));
  }
  std::optional<std::uint32_t> u32() {
    auto b = take(4);
    if (!b) return std::nullopt;
    // Each byte is widened to 32 bits before shifting, because a byte promoted to int and shifted
    // by 24 could overflow a signed int when its top bit is set.
    return static_cast<std::uint32_t>((*b)[0]) | (static_cast<std::uint32_t>((*b)[1]) << 8) |
           (static_cast<std::uint32_t>((*b)[2]) << 16) | (static_cast<std::uint32_t>((*b)[3]) << 24);
  }

 private:
  ByteView data_;
  std::size_t pos_ = 0;
};

class ByteWriter {
 public:
  void u8(std::uint8_t v) { out_.push_back(v); }
  void u16(std::uint16_t v) {
    out_.push_back(static_cast<std::uint8_t>(v));
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  // Lowest byte first: 0x11223344 is written as 44 33 22 11.
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void bytes(ByteView b) { out_.insert(out_.end(), b.begin(), b.end()); }
  const Bytes& data() const { return out_; }
  // Moves the buffer out instead of copying it.
  Bytes take() { return std::move(out_); }

 private:
  Bytes out_;
};

// Unlike ByteReader there is no bounds check here: the caller must make sure at + 4 is at most
// b.size().
inline std::uint32_t readU32At(ByteView b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

}  // namespace catalogo
