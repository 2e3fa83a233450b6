/*
 * Converts between UTF-8, UTF-16 and Windows-1252. UTF-8 is decoded one code point at a time, with
 * malformed sequences turned into U+FFFD, and written out as UTF-16 units or UTF-8 bytes. UTF-16
 * goes back to UTF-8 by joining surrogate pairs. Windows-1252 equals its code point except for
 * bytes 0x80-0x9F, which are looked up in kAlto one way and in its sorted inverse kPorLetra the
 * other. The whole-text ANSI conversions put '?' wherever unitToAnsi finds no byte.
 */
#include "platform/text/Texto.h"

#include <algorithm>
#include <array>
#include <utility>

namespace texto {
namespace {

// Bytes 0x80-0x9F of Windows-1252; 0 marks the five undefined bytes.
constexpr std::array<char16_t, 32> kAlto = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The same bytes by their letter, sorted for a binary search.
constexpr auto kPorLetra = [] {
  // The array is exactly the size of the defined entries of kAlto, which is 32 less its five
  // zeros.
  std::array<std::pair<char16_t, unsigned char>, 27> r{};
  std::size_t n = 0;
  for (std::size_t k = 0; k < kAlto.size(); ++k)
    if (kAlto[k] != 0) r[n++] = {kAlto[k], static_cast<unsigned char>(0x80 + k)};
  std::sort(r.begin(), r.end());
  return r;
}();

constexpr char16_t kReemplazo = 0xFFFD;

// The length of the run of plain ASCII bytes (below 0x80) at the start of the text.
std::size_t tramoAscii(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // Splits the remaining 20 bits into halves: U+1F600 leaves 0xF600, which gives 0xD83D and
    // 0xDE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Decodes one UTF-8 sequence at s[i]; advances i. Overlong forms, surrogates and values
// above U+10FFFF are malformed.
char32_t decodeUtf8(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra;
  char32_t cp;
  char32_t minimo;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, minimo = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, minimo = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, minimo = 0x10000;
  } else {
    // A stray continuation byte or a lead byte above 0xF7 counts as one malformed byte, and i has
    // already moved past it.
    return kReemplazo;
  }
  for (int k = 0; k < extra; ++k) {
    // A bad continuation byte is not consumed, so the next call decodes it as the start of its own
    // sequence.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return kReemplazo;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  // C0 80 builds 0, which is below its minimum of 0x80, so the overlong form gives U+FFFD. C3 A9
  // builds 0xE9 and passes.
  if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReemplazo;
  return cp;
}

}  // namespace

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::u16string utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // No input byte yields more than one unit, so this reservation is an upper bound.
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) appendUtf16(out, decodeUtf8(utf8, i));
  return out;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A lone surrogate, or a high one with no low half after it, becomes U+FFFD.
      cp = kReemplazo;
    }
    appendUtf8(out, cp);
  }
  return out;
}

char16_t ansiToUnit(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F && kAlto[byte - 0x80] != 0) return kAlto[byte - 0x80];
  return byte;
}

std::optional<unsigned char> unitToAnsi(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<unsigned char>(unit);
  // The five undefined bytes stand for the C1 controls of the same value.
  if (unit >= 0x80 && unit <= 0x9F)
    return kAlto[unit - 0x80] == 0 ? std::optional<unsigned char>(static_cast<unsigned char>(unit)) : std::nullopt;
  // The key's byte 0 sorts below every stored byte, so lower_bound lands on unit's entry if there
  // is one.
  const auto it = std::lower_bound(kPorLetra.begin(), kPorLetra.end(), std::pair<char16_t, unsigned char>(unit, 0));
  if (it != kPorLetra.end() && it->first == unit) return it->second;
  return std::nullopt;
}

void appendUtf8AsAnsi(std::string& out, std::string_view utf8) {
  out.reserve(out.size() + utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    // ASCII bytes are the same in both encodings, so each run is one append and only bytes from
    // 0x80 are decoded.
    const std::size_t ascii = tramoAscii(utf8.substr(i));
    out.append(utf8.data() + i, ascii);
    i += ascii;
    if (i == utf8.size()) break;
    const char32_t cp = decodeUtf8(utf8, i);
    // A letter beyond the 16-bit range is two UTF-16 units, each without a byte.
    if (cp > 0xFFFF) out += "??";
    else out += static_cast<char>(unitToAnsi(static_cast<char16_t>(cp)).value_or('?'));
  }
}

std::u16string ansiToUtf16(std::string_view ansi) {
  std::u16string out;
  out.reserve(ansi.size());
  for (char c : ansi) out += ansiToUnit(static_cast<unsigned char>(c));
  return out;
}

std::string utf16ToAnsi(std::u16string_view utf16) {
  // Each unit yields exactly one byte, so the output is sized up front. A surrogate has no byte
  // and becomes '?'.
  std::string out(utf16.size(), '\0');
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t u = utf16[i];
    out[i] = static_cast<char>(u < 0x80 ? static_cast<unsigned char>(u) : unitToAnsi(u).value_or('?'));
  }
  return out;
}

std::string utf8ToAnsi(std::string_view utf8) {
  std::string out;
  appendUtf8AsAnsi(out, utf8);
  return out;
}

std::string ansiToUtf8(std::string_view ansi) { return utf16ToUtf8(ansiToUtf16(ansi)); }

bool representableInAnsi(std::u16string_view utf16) {
  for (char16_t u : utf16)
    if (!unitToAnsi(u)) return false;
  return true;
}

}  // namespace texto
