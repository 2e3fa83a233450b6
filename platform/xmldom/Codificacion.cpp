/*
 * Finds a document's encoding from its first bytes and turns UTF-16 and UTF-32 into UTF-8.
 * Decodificador works in steps: anadir gathers bytes into units across pieces, unidad pairs
 * surrogates, and letra drops a leading byte-order mark and writes each character or the 0xFF
 * marker. terminar marks whatever is left over at the end. finesLf then makes every line end a
 * single LF, and textoLegible runs all of this over a whole document.
 */
#include "platform/xmldom/Codificacion.h"

#include <utility>

#include "platform/text/Texto.h"

namespace xmldom {
namespace {

constexpr char kNoEsLetra = '\xFF';
constexpr char32_t kNinguna = 0xFFFFFFFF;  // what stands for no letter

}  // namespace

bool ancha(Codificacion c) { return c != Codificacion::Bytes && c != Codificacion::Ebcdic; }

Codificacion codificacionDe(std::string_view inicio) {
  // A position past the end reads as -1, which equals no byte, so short input falls through to
  // Bytes.
  const auto b = [&](std::size_t i) { return i < inicio.size() ? static_cast<unsigned char>(inicio[i]) : -1; };
  const bool cuatro = inicio.size() >= 4;
  // The four-byte marks are tested first, since FF FE 00 00 also begins with the UTF-16LE mark.
  if (cuatro && b(0) == 0 && b(1) == 0 && b(2) == 0xFE && b(3) == 0xFF) return Codificacion::Utf32BE;
  if (cuatro && b(0) == 0xFF && b(1) == 0xFE && b(2) == 0 && b(3) == 0) return Codificacion::Utf32LE;
  if (b(0) == 0xFE && b(1) == 0xFF) return Codificacion::Utf16BE;
  if (b(0) == 0xFF && b(1) == 0xFE) return Codificacion::Utf16LE;
  // With no mark, zero bytes around an ASCII first character show the width and order: '<' is 3C
  // 00 00 00 in UTF-32LE and 3C 00 in UTF-16LE.
  if (cuatro && b(0) == 0 && b(1) == 0 && b(2) == 0 && b(3) != 0) return Codificacion::Utf32BE;
  if (cuatro && b(0) != 0 && b(1) == 0 && b(2) == 0 && b(3) == 0) return Codificacion::Utf32LE;
  if (inicio.size() >= 2 && b(0) == 0 && b(1) != 0) return Codificacion::Utf16BE;
  if (inicio.size() >= 2 && b(0) != 0 && b(1) == 0) return Codificacion::Utf16LE;
  if (b(0) == 0x4C && b(1) == 0x6F) return Codificacion::Ebcdic;
  return Codificacion::Bytes;
}

Decodificador::Decodificador(Codificacion codificacion)
    : codificacion_(codificacion),
      largo_(codificacion == Codificacion::Utf32LE || codificacion == Codificacion::Utf32BE ? 4 : 2) {}

void Decodificador::anadir(std::string_view trozo, std::string& utf8) {
  if (!ancha(codificacion_)) {
    utf8.append(trozo);
    return;
  }
  const bool little = codificacion_ == Codificacion::Utf16LE || codificacion_ == Codificacion::Utf32LE;
  // A two-byte unit gives at most three UTF-8 bytes, hence 3/2 of the piece; the extra 4 covers a
  // pair completed from earlier bytes.
  utf8.reserve(utf8.size() + trozo.size() * 3 / 2 + 4);
  for (const char c : trozo) {
    resto_[enResto_++] = static_cast<std::uint8_t>(c);
    if (enResto_ < largo_) continue;
    std::uint32_t u = 0;
    // Assembles the unit in the encoding's byte order; for example, UTF-16LE bytes 0A 01 give
    // 0x010A.
    for (std::size_t i = 0; i < largo_; ++i) u = u << 8 | resto_[little ? largo_ - 1 - i : i];
    enResto_ = 0;
    unidad(u, utf8);
  }
}

void Decodificador::terminar(std::string& utf8) {
  // Half a unit or an unpaired high surrogate at the end becomes a single 0xFF byte.
  if (alto_ != 0 || enResto_ != 0) utf8 += kNoEsLetra;
  alto_ = 0;
  enResto_ = 0;
}

void Decodificador::unidad(std::uint32_t u, std::string& utf8) {
  const bool esAlto = u >= 0xD800 && u <= 0xDBFF, esBajo = u >= 0xDC00 && u <= 0xDFFF;
  if (largo_ == 4) {
    // UTF-32 holds no surrogates, so any surrogate value counts as no character.
    letra(esAlto || esBajo || u > 0x10FFFF ? kNinguna : static_cast<char32_t>(u), utf8);
    return;
  }
  if (alto_ != 0) {
    const char16_t alto = std::exchange(alto_, 0);
    if (esBajo) {
      // For example, D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      letra(0x10000 + ((char32_t{alto} - 0xD800) << 10) + (u - 0xDC00), utf8);
      return;
    }
    // A high surrogate without a low one is marked, and then the current unit is handled on its
    // own.
    letra(kNinguna, utf8);
  }
  if (esAlto) alto_ = static_cast<char16_t>(u);
  else letra(esBajo ? kNinguna : static_cast<char32_t>(u), utf8);
}

// One letter in UTF-8; a leading byte-order mark is none.
void Decodificador::letra(char32_t c, std::string& utf8) {
  // Only the very first character is checked, so a later U+FEFF is kept.
  if (std::exchange(primera_, false) && c == 0xFEFF) return;
  if (c == kNinguna) utf8 += kNoEsLetra;
  else texto::appendUtf8(utf8, c);
}

std::size_t finesLf(char* datos, std::size_t n, bool& trasCr) {
  std::size_t escritos = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = datos[i];
    // Drops the LF of a CR LF, even when the CR ended the previous piece.
    if (c == '\n' && trasCr) {
      trasCr = false;
      continue;
    }
    trasCr = c == '\r';
    // Writing never gets ahead of reading, so in place only bytes already read are overwritten;
    // "a\r\nb" becomes "a\nb" and 3 is returned.
    datos[escritos++] = trasCr ? '\n' : c;
  }
  return escritos;
}

std::string textoLegible(std::string_view bytes) {
  const Codificacion c = codificacionDe(bytes);
  // EBCDIC is returned unchanged, without line-end folding.
  if (c == Codificacion::Ebcdic) return std::string(bytes);
  std::string r;
  Decodificador d(c);
  d.anadir(bytes, r);
  d.terminar(r);
  bool trasCr = false;
  // Resizing drops the bytes that finesLf removed.
  r.resize(finesLf(r.data(), r.size(), trasCr));
  return r;
}

}  // namespace xmldom
