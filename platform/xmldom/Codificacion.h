#pragma once
// How a document's bytes become the text the parser reads. UTF-16 and UTF-32 are decoded into
// UTF-8 here, before their line ends are read: in them a byte 0x0A or 0x0D is often part of
// another letter (U+010A is 0A 01 in UTF-16LE), so line ends are found in characters, never in
// bytes. Every line end of the text then read is one LF, so that the parser counts CR, LF and
// CR LF alike and the line a failure names is found by the same count.
#include <cstdint>
#include <string>
#include <string_view>

namespace xmldom {

enum class Codificacion : std::uint8_t { Bytes, Ebcdic, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// The encoding a document's first bytes show: a byte-order mark, or its first character ("<"
// or white space, both ASCII, begin every document) in 16 or 32 bits; EBCDIC by "<?". Anything
// else is bytes in which 0x0A and 0x0D are line ends only (UTF-8, ASCII, a code page).
Codificacion codificacionDe(std::string_view inicio);

// Whether the encoding is UTF-16 or UTF-32: decoded here into UTF-8 (Decodificador).
bool ancha(Codificacion c);

// UTF-16 or UTF-32 into UTF-8, given a piece at a time: a leading byte-order mark dropped, a
// unit or a surrogate pair cut at a piece's end completed by the next. What is no character (a
// lone surrogate, a value beyond U+10FFFF, bytes left at the end) becomes the byte 0xFF, which
// no UTF-8 text holds, so that the parser refuses the document on that line.
class Decodificador {
 public:
  explicit Decodificador(Codificacion codificacion);
  void anadir(std::string_view trozo, std::string& utf8);
  // The end of the bytes.
  void terminar(std::string& utf8);

 private:
  void unidad(std::uint32_t u, std::string& utf8);
  void letra(char32_t c, std::string& utf8);

  Codificacion codificacion_;
  std::size_t largo_;           // bytes of a unit: 2 or 4
  std::uint8_t resto_[4] = {};  // a unit's bytes not yet whole
  std::size_t enResto_ = 0;
  char16_t alto_ = 0;  // a high surrogate waiting for its low one
  bool primera_ = true;
};

// Turns the `n` bytes at `datos` in place so that every line end is one LF: a CR becomes LF and
// an LF right after a CR is dropped. `trasCr` carries whether the previous piece ended in CR.
// Returns how many bytes remain.
std::size_t finesLf(char* datos, std::size_t n, bool& trasCr);

// A whole document as the parser reads it: UTF-16 and UTF-32 decoded into UTF-8 and every line
// end one LF; EBCDIC as it is (the parser decodes it).
std::string textoLegible(std::string_view bytes);

}  // namespace xmldom
