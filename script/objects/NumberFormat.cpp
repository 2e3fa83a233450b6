#include "script/objects/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace script {

namespace {

constexpr std::size_t kMaxFormatOutput = 255;
// Widths and precisions are read whatever their length; larger ones than this count as this.
constexpr std::int64_t kMaxSpecNumber = 1000000000;
// The library formats at most this precision: beyond it the conversion's text only grows (by
// zeros, or by digits past a double's exact expansion), which the output, cut at 255 units,
// never reaches.
constexpr std::int64_t kMaxLibraryPrecision = 4096;

enum class ConversionKind { Integer, Floating };

bool isDigitUnit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads a number of any length at i (none when no digit stands there).
std::optional<std::int64_t> readSpecNumber(std::u16string_view t, std::size_t& i) {
  if (i >= t.size() || !isDigitUnit(t[i])) return std::nullopt;
  std::int64_t n = 0;
  while (i < t.size() && isDigitUnit(t[i])) {
    n = std::min(kMaxSpecNumber, n * 10 + (t[i] - u'0'));
    ++i;
  }
  return n;
}

// A template's one conversion.
struct Conversion {
  std::size_t start = 0;  // its "%"
  std::size_t end = 0;    // after its letter
  std::u16string flags;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> precision;  // "%.d" has the precision 0
  char16_t letter = 0;
};

// The template's conversion when it holds exactly one of the wanted kind besides any "%%".
std::optional<Conversion> checkTemplate(std::u16string_view t, ConversionKind kind) {
  std::optional<Conversion> found;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == 0) return std::nullopt;
    if (t[i] != u'%') continue;
    Conversion c;
    c.start = i++;
    if (i < t.size() && t[i] == u'%') continue;
    if (found) return std::nullopt;
    while (i < t.size() && std::u16string_view(u"-+ #0").find(t[i]) != std::u16string_view::npos) {
      c.flags += t[i++];
    }
    c.width = readSpecNumber(t, i);
    if (i < t.size() && t[i] == u'.') {
      ++i;
      c.precision = readSpecNumber(t, i).value_or(0);
    }
    if (i >= t.size()) return std::nullopt;
    const std::u16string_view letters = kind == ConversionKind::Integer ? u"diouxX" : u"eEfgG";
    if (letters.find(t[i]) == std::u16string_view::npos) return std::nullopt;
    c.letter = t[i];
    c.end = i + 1;
    found = c;
  }
  return found;
}

template <typename Number>
std::wstring formatWide(const std::wstring& format, std::size_t room, Number value) {
  std::vector<wchar_t> buffer(room);
  const int written = std::swprintf(buffer.data(), buffer.size(), format.c_str(), value);
  return written < 0 ? std::wstring() : std::wstring(buffer.data(), static_cast<std::size_t>(written));
}

std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// The conversion as a library conversion of the given width (none for 0) and precision.
std::wstring librarySpec(const Conversion& c, ConversionKind kind, std::int64_t width,
                         std::int64_t precision) {
  std::wstring directive = L"%" + wide(c.flags);
  if (width > 0) directive += std::to_wstring(width);
  if (c.precision) directive += L"." + std::to_wstring(precision);
  if (kind == ConversionKind::Integer) directive += L"ll";
  return directive + static_cast<wchar_t>(c.letter);
}

// The output's first 255 units, with widths and precisions of any size: the library formats
// the conversion at a bounded precision, its full length is worked out, and the padding that
// the output can show is given to the library as the width.
template <typename Number>
std::optional<std::u16string> formatChecked(std::u16string_view t, ConversionKind kind,
                                            Number value) {
  const std::optional<Conversion> c = checkTemplate(t, kind);
  if (!c) return std::nullopt;
  const std::int64_t precision = std::min(c->precision.value_or(0), kMaxLibraryPrecision);
  constexpr std::size_t kRoom = 1024;  // beyond the precision: sign, prefix, 309 integer digits, exponent
  const std::wstring natural = formatWide(librarySpec(*c, kind, 0, precision),
                                          static_cast<std::size_t>(precision) + kRoom, value);
  // Past the bounded precision the text grows by one unit per unit of precision: integers by
  // leading zeros, finite doubles by digits (and "g" only when "#" keeps its trailing zeros).
  bool grows = kind == ConversionKind::Integer;
  if constexpr (std::is_floating_point_v<Number>) {
    grows = std::isfinite(value) && (c->letter != u'g' && c->letter != u'G' ? true
                                     : c->flags.find(u'#') != std::u16string::npos);
  }
  const std::int64_t length = static_cast<std::int64_t>(natural.size()) +
                              (grows ? c->precision.value_or(0) - precision : 0);
  const std::int64_t padding = std::min<std::int64_t>(
      std::max<std::int64_t>(c->width.value_or(0) - length, 0), kMaxFormatOutput);
  const std::int64_t width = padding > 0 ? static_cast<std::int64_t>(natural.size()) + padding : 0;
  const std::wstring format =
      wide(t.substr(0, c->start)) + librarySpec(*c, kind, width, precision) + wide(t.substr(c->end));
  const std::wstring out =
      formatWide(format, t.size() + static_cast<std::size_t>(width + precision) + kRoom, value);
  if (out.empty() && !t.empty()) return std::nullopt;
  std::u16string result;
  const std::size_t kept = std::min(out.size(), kMaxFormatOutput);
  for (std::size_t i = 0; i < kept; ++i) result += static_cast<char16_t>(out[i]);
  return result;
}

}  // namespace

std::string integerToRadixText(std::int64_t value, int radix) {
  if (radix < 2 || radix > 36) radix = 10;
  if (radix == 10) return std::to_string(value);
  std::uint64_t bits = static_cast<std::uint64_t>(value);
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[bits % static_cast<unsigned>(radix)]);
    bits /= static_cast<unsigned>(radix);
  } while (bits != 0);
  return digits;
}

std::optional<std::u16string> formatIntegerWithTemplate(std::u16string_view templateText,
                                                        std::int64_t value) {
  return formatChecked(templateText, ConversionKind::Integer, static_cast<long long>(value));
}

std::optional<std::u16string> formatDoubleWithTemplate(std::u16string_view templateText,
                                                       double value) {
  return formatChecked(templateText, ConversionKind::Floating, value);
}

std::int32_t mathRoundToInt32(double x) {
  const double rounded = std::floor(x + 0.5);
  if (!std::isfinite(rounded)) return 0;
  const double wrapped = std::fmod(rounded, 4294967296.0);
  const auto bits = static_cast<std::uint32_t>(static_cast<std::int64_t>(wrapped));
  return static_cast<std::int32_t>(bits);
}

std::optional<std::int64_t> mathPowExactInteger(std::int64_t base, std::int64_t exponent) {
  const double result = std::pow(static_cast<double>(base), static_cast<double>(exponent));
  if (!(std::fabs(result) < 9007199254740992.0)) return std::nullopt;
  if (result != std::trunc(result)) return std::nullopt;  // a negative exponent's fraction
  return static_cast<std::int64_t>(result);
}

double mathMaxOf(std::span<const double> values) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  double kept = values[0];
  for (double v : values) {
    if (std::isnan(v)) return v;
    if (v > kept) kept = v;
  }
  return kept;
}

double mathMinOf(std::span<const double> values) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  double kept = values[0];
  for (double v : values) {
    if (std::isnan(v)) return v;
    if (v < kept) kept = v;
  }
  return kept;
}

}  // namespace script
