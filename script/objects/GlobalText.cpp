/*
 * Implements the text codings behind escape, unescape and the four URI functions, plus the call
 * through to parseNumberText used by parseInt. escape writes %XX for units up to 255 and %uXXXX
 * above that, and unescape reverses both forms. The URI functions convert UTF-16 to and from UTF-8
 * one code point at a time through encodeUtf8Char and decodeUtf8Char, leave a caller-given set of
 * units as they are, and fail on broken surrogates or malformed escapes. Every loop charges its
 * WorkCheck one unit per input unit, and the four URI results end at their first NUL unit.
 */
#include "script/objects/GlobalText.h"

namespace script {

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

int hexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The value of `count` hexadecimal digits at text[at], or -1.
int hexRun(std::u16string_view text, std::size_t at, int count) {
  // Returns -1 when fewer than count units remain, so callers never read past the end.
  if (at + static_cast<std::size_t>(count) > text.size()) return -1;
  int value = 0;
  for (int k = 0; k < count; ++k) {
    const int d = hexValue(text[at + static_cast<std::size_t>(k)]);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

void appendHexByte(std::u16string& out, unsigned byte) {
  out += u'%';
  out += kHexDigits[(byte >> 4) & 0xF];
  out += kHexDigits[byte & 0xF];
}

bool isEscapeKept(char16_t c) {
  if (c >= u'A' && c <= u'Z') return true;
  if (c >= u'a' && c <= u'z') return true;
  if (c >= u'0' && c <= u'9') return true;
  return std::u16string_view(u"@*_+-./").find(c) != std::u16string_view::npos;
}

bool inSet(std::u16string_view set, char16_t c) {
  return set.find(c) != std::u16string_view::npos;
}

std::u16string cutAtNul(std::u16string text) {
  const std::size_t nul = text.find(u'\0');
  if (nul != std::u16string::npos) text.resize(nul);
  return text;
}

std::optional<std::u16string> cutAtNul(std::optional<std::u16string> text) {
  if (!text) return text;
  return cutAtNul(std::move(*text));
}

}  // namespace

std::u16string escapeText(std::u16string_view text, WorkCheck check) {
  std::u16string out;
  out.reserve(text.size());
  for (const char16_t c : text) {
    // Charges one unit of work for each input unit.
    check.charge(1);
    if (c < 128 && isEscapeKept(c)) {
      out += c;
    } else if (c <= 255) {
      // A unit from 128 to 255, or a non-kept ASCII one such as space, becomes %XX; space gives
      // %20.
      appendHexByte(out, c);
    } else {
      // Units above 255 become %u followed by four hex digits, so 0x263A gives %u263A.
      out += u"%u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(c >> shift) & 0xF];
    }
  }
  return out;
}

std::u16string unescapeText(std::u16string_view text, WorkCheck check) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    check.charge(1);
    const char16_t c = text[i];
    if (c == u'%') {
      // %u is tried first and needs four hex digits; if they are missing, the %XX form is tried,
      // and if that fails too the '%' is copied as it is.
      if (i + 1 < text.size() && text[i + 1] == u'u') {
        const int unit = hexRun(text, i + 2, 4);
        if (unit >= 0) {
          out += static_cast<char16_t>(unit);
          // Together with the loop's own increment, this skips the six units of %uXXXX; so
          // "%u0041" gives 'A'.
          i += 5;
          continue;
        }
      }
      const int byte = hexRun(text, i + 1, 2);
      if (byte >= 0) {
        out += static_cast<char16_t>(byte);
        i += 2;
        continue;
      }
    }
    out += c;
  }
  return out;
}

int encodeUtf8Char(std::uint32_t cp, std::uint8_t (&bytes)[6]) {
  if (cp < 0x80) {
    bytes[0] = static_cast<std::uint8_t>(cp);
    return 1;
  }
  // n bytes carry 5n + 1 bits (n >= 2): 11 bits for 2, 16 for 3, 21 for 4, 26 for 5, 31 for 6.
  int count = 2;
  while (count < 6 && cp >= (1u << (5 * count + 1))) ++count;
  // Fills the continuation bytes from the end, taking six bits each time; for 0xE9 (count 2) this
  // gives bytes[1] = 0xA9 and leaves cp = 3.
  for (int k = count - 1; k > 0; --k) {
    bytes[k] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
    cp >>= 6;
  }
  // The low byte of 0xFF00 >> count holds count leading one bits, so count 2 gives 0xC0, and 0xC0
  // | 3 = 0xC3; é becomes C3 A9.
  bytes[0] = static_cast<std::uint8_t>((0xFF00u >> count) | cp);
  return count;
}

std::optional<std::uint32_t> decodeUtf8Char(const std::uint8_t* bytes, int count) {
  if (count < 1 || count > 6) return std::nullopt;
  if (count == 1) {
    if (bytes[0] >= 0x80) return std::nullopt;
    return bytes[0];
  }
  const std::uint8_t lead = bytes[0];
  // For count 2 the mask is 0xE0 and the marker 0xC0, so the lead must be 110xxxxx, and its low
  // five bits start cp.
  const std::uint8_t marker = static_cast<std::uint8_t>(0xFF00u >> count);
  const std::uint8_t markerMask = static_cast<std::uint8_t>(0xFF80u >> count);
  if ((lead & markerMask) != marker) return std::nullopt;
  std::uint32_t cp = lead & static_cast<std::uint8_t>(~markerMask);
  for (int k = 1; k < count; ++k) {
    if ((bytes[k] & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (bytes[k] & 0x3F);
  }
  // The smallest code point of each length; anything less is an overlong form.
  static constexpr std::uint32_t kMinimum[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
  // Overlong forms, surrogate code points and values above 0x10FFFF all fail.
  if (cp < kMinimum[count]) return std::nullopt;
  if (cp >= 0xD800 && cp <= 0xDFFF) return std::nullopt;
  if (cp > 0x10FFFF) return std::nullopt;
  return cp;
}

std::optional<std::u16string> uriEncode(std::u16string_view text, std::u16string_view unreserved,
                                        std::u16string_view reserved, WorkCheck& check) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    check.charge(1);
    const char16_t c = text[i];
    // NUL and the units in either set are copied unchanged.
    if (c == 0 || inSet(unreserved, c) || inSet(reserved, c)) {
      out += c;
      continue;
    }
    std::uint32_t cp = c;
    // A lone low surrogate fails, and so does a high surrogate without a low surrogate right after
    // it.
    if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
      // Combines the pair into one code point: D83D DE00 gives 0x10000 + 0x3D * 1024 + 0x200 =
      // 0x1F600, which is then written as four %XX triplets.
      cp = 0x10000 + (static_cast<std::uint32_t>(c) - 0xD800) * 1024 + (text[i + 1] - 0xDC00u);
      ++i;
    }
    std::uint8_t bytes[6];
    const int count = encodeUtf8Char(cp, bytes);
    for (int k = 0; k < count; ++k) appendHexByte(out, bytes[k]);
  }
  return out;
}

std::optional<std::u16string> uriDecode(std::u16string_view text, std::u16string_view reserved,
                                        WorkCheck& check) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    check.charge(1);
    if (text[i] != u'%') {
      out += text[i];
      continue;
    }
    const int lead = hexRun(text, i + 1, 2);
    if (lead < 0) return std::nullopt;
    // A single-byte escape is decoded unless it names NUL or a reserved unit; those stay as their
    // three-unit escape.
    if (lead < 0x80) {
      const auto unit = static_cast<char16_t>(lead);
      if (unit == 0 || inSet(reserved, unit)) out.append(text.substr(i, 3));
      else out += unit;
      i += 2;
      continue;
    }
    // A lead byte without bit 0x40 set is a continuation byte and fails; otherwise, the number of
    // leading one bits gives the sequence length.
    if ((lead & 0x40) == 0) return std::nullopt;
    int count = 0;
    while (count < 8 && (lead & (0x80 >> count)) != 0) ++count;
    if (count > 6) return std::nullopt;
    std::uint8_t bytes[6] = {static_cast<std::uint8_t>(lead)};
    std::size_t at = i + 3;
    for (int k = 1; k < count; ++k, at += 3) {
      if (at >= text.size() || text[at] != u'%') return std::nullopt;
      const int byte = hexRun(text, at + 1, 2);
      // Each continuation byte must be a %XX escape in 0x80 to 0xBF; since a bad escape gives -1,
      // it fails here too.
      if (byte < 0x80 || byte > 0xBF) return std::nullopt;
      bytes[k] = static_cast<std::uint8_t>(byte);
    }
    const std::optional<std::uint32_t> cp = decodeUtf8Char(bytes, count);
    if (!cp) return std::nullopt;
    // Code points from 0x10000 up are written as a surrogate pair.
    if (*cp < 0x10000) {
      out += static_cast<char16_t>(*cp);
    } else {
      out += static_cast<char16_t>(0xD800 + ((*cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((*cp - 0x10000) & 0x3FF));
    }
    // Leaves i on the last unit read, so the loop's increment moves past the whole sequence.
    i = at - 1;
  }
  return out;
}

std::optional<std::u16string> encodeUriText(std::u16string_view text, WorkCheck check) {
  // decodeURI and encodeURI leave the reserved units alone, while the Component forms pass an
  // empty set.
  return cutAtNul(uriEncode(text, kUriUnreserved, kUriReserved, check));
}
std::optional<std::u16string> encodeUriComponentText(std::u16string_view text, WorkCheck check) {
  return cutAtNul(uriEncode(text, kUriUnreserved, {}, check));
}
std::optional<std::u16string> decodeUriText(std::u16string_view text, WorkCheck check) {
  return cutAtNul(uriDecode(text, kUriReserved, check));
}
std::optional<std::u16string> decodeUriComponentText(std::u16string_view text, WorkCheck check) {
  return cutAtNul(uriDecode(text, {}, check));
}

ParsedNumber parseIntText(const std::u16string& text, int radix, WorkCheck check) {
  // Passes the text on as a NUL-terminated buffer together with the radix.
  return parseNumberText(text.c_str(), radix, std::move(check));
}

}  // namespace script
