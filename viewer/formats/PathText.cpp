/*
 * Converts between file-system paths, kept as raw bytes, and UTF-16 text without loss. TextOfPath
 * copies each well-formed UTF-8 sequence as its letters and turns every other byte into one escape
 * unit, and PathOfText reverses this. PathOfName and PathOfLocation build on PathOfText to turn
 * names with Windows separators, or "file:" addresses, into paths. PercentEncodedPath makes the
 * address form that PathOfLocation decodes.
 */
#include "viewer/formats/PathText.h"

#include <algorithm>

#include "platform/text/Texto.h"
#include "viewer/formats/Exceptions.h"
#include "viewer/formats/HostPaths.h"

namespace catalogo {
namespace {

// Only 0xDC80-0xDCFF are ever produced, because a byte below 0x80 is always a one-byte sequence; a
// lone Latin-1 byte 0xE9, for example, becomes 0xDCE9.
constexpr char16_t kByteEscape = 0xDC00;  // + the byte (0x80-0xFF)

// The length of the well-formed UTF-8 sequence at `i` (shortest form, no surrogates, at most
// U+10FFFF), or 0 when the bytes there are none.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = at(i);
  std::size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    // The narrowed second-byte ranges refuse overlong forms (E0 80 80), encoded surrogates (ED A0
    // 80) and anything past U+10FFFF (F4 90 ...); lead bytes C0, C1, F5-FF and stray continuation
    // bytes fall to the final else.
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the path counts as none, so its lead byte is escaped.
  if (i + n > s.size()) return 0;
  if (at(i + 1) < low || at(i + 1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  }
  return n;
}

}  // namespace

std::u16string TextOfPath(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  std::u16string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = SequenceLength(bytes, i);
    if (n == 0) {
      text += static_cast<char16_t>(kByteEscape + static_cast<unsigned char>(bytes[i]));
      ++i;
    } else {
      text += texto::utf8ToUtf16(std::string_view(bytes).substr(i, n));
      i += n;
    }
  }
  return text;
}

std::filesystem::path PathOfText(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    // A unit in the escape range that directly follows a high surrogate is the second half of a
    // real letter, so it stays text.
    const bool paired = i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF;
    if (u >= kByteEscape + 0x80 && u <= kByteEscape + 0xFF && !paired) {
      bytes += texto::utf16ToUtf8(text.substr(start, i - start));
      bytes += static_cast<char>(u - kByteEscape);
      start = i + 1;
    }
  }
  bytes += texto::utf16ToUtf8(text.substr(start));
  return std::filesystem::path(std::move(bytes));
}

std::filesystem::path PathOfName(std::u16string_view name, const std::vector<std::filesystem::path>& folders) {
  std::u16string text(name);
  std::size_t from = 0;
  for (const std::filesystem::path& folder : folders) {
    std::u16string own = TextOfPath(folder);
    if (own.empty() || own.front() != u'/') continue;
    if (own.back() != u'/') own += u'/';
    const std::u16string_view bare = std::u16string_view(own).substr(0, own.size() - 1);
    // The longest folder that the path begins with (the temporary folder may lie in the catalogue's).
    if (text.rfind(own, 0) == 0 || text == bare) from = std::max(from, std::min(own.size(), text.size()));
  }
  // With folder /media/cat, the name /media/cat/films\\a.dir gives from = 11 and becomes
  // /media/cat/films/a.dir. A relative name matches no folder, since each must begin with "/", so
  // every "\\" in it is replaced.
  std::replace(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), u'\\', u'/');
  return PathOfText(text);
}

std::filesystem::path PathOfName(std::u16string_view name) {
  std::vector<std::filesystem::path> folders{GetTempFolder()};
  // If this throws, only the temporary folder is used.
  try {
    folders.emplace_back(GetExeFolder());
  } catch (const CMavrelBaseException&) {
    // no folder of the program to keep
  }
  return PathOfName(name, folders);
}

std::filesystem::path PathOfLocation(std::u16string_view location) {
  std::u16string text(location);
  static constexpr std::u16string_view kFile = u"file:";
  const bool address = text.size() >= kFile.size() && std::equal(kFile.begin(), kFile.end(), text.begin(), [](char16_t a, char16_t b) {
                         return a == (b >= u'A' && b <= u'Z' ? char16_t(b - u'A' + u'a') : b);
                       });
  if (!address) return PathOfName(text);
  text.erase(0, kFile.size());
  if (const auto end = text.find_first_of(u"?#"); end != std::u16string::npos) text.resize(end);
  if (text.rfind(u"///", 0) == 0) {
    text.erase(0, 2);
  } else if (text.rfind(u"//localhost/", 0) == 0) {
    text.erase(0, 11);
  }
  // Escape units become raw bytes before the percent decoding, which works on bytes, so "%E9"
  // yields the byte 0xE9 and "%2F" yields "/". Backslashes are left as they are on this branch.
  std::string bytes = PathOfText(text).native(), decoded;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto hex = [](char c) {
      return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    if (bytes[i] == '%' && i + 2 < bytes.size() && hex(bytes[i + 1]) >= 0 && hex(bytes[i + 2]) >= 0) {
      decoded += static_cast<char>(hex(bytes[i + 1]) * 16 + hex(bytes[i + 2]));
      i += 2;
    } else {
      decoded += bytes[i];
    }
  }
  return std::filesystem::path(std::move(decoded));
}

// Each byte outside the kept set becomes "%" and two uppercase hex digits: a space gives "%20",
// and 0xE9 gives "%E9".
std::string PercentEncodedPath(const std::filesystem::path& path) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path.native()) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
        b == '_' || b == '~' || b == '/') {
      out += c;
    } else {
      out += '%';
      out += digits[b >> 4];
      out += digits[b & 0xF];
    }
  }
  return out;
}

}  // namespace catalogo
