#include "script/objects/NumberFormat.h"

#include <cmath>
#include <cwchar>
#include <limits>
#include <string>
#include <vector>

namespace script {

namespace {

constexpr std::size_t kMaxFormatOutput = 255;
constexpr int kMaxSpecDigits = 3;

enum class ConversionKind { Integer, Floating };

bool isDigitUnit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Skips at most kMaxSpecDigits digits; false when more follow.
bool skipSpecDigits(std::u16string_view t, std::size_t& i) {
  int count = 0;
  while (i < t.size() && isDigitUnit(t[i])) {
    if (++count > kMaxSpecDigits) return false;
    ++i;
  }
  return true;
}

// True when the template holds exactly one conversion of the wanted kind; the position of its
// conversion letter is returned so that an integer length modifier can be put in front of it.
std::optional<std::size_t> checkTemplate(std::u16string_view t, ConversionKind kind) {
  std::optional<std::size_t> letterAt;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == 0) return std::nullopt;
    if (t[i] != u'%') continue;
    ++i;
    if (i < t.size() && t[i] == u'%') continue;
    if (letterAt) return std::nullopt;
    while (i < t.size() && std::u16string_view(u"-+ #0").find(t[i]) != std::u16string_view::npos) ++i;
    if (!skipSpecDigits(t, i)) return std::nullopt;
    if (i < t.size() && t[i] == u'.') {
      ++i;
      if (!skipSpecDigits(t, i)) return std::nullopt;
    }
    if (i >= t.size()) return std::nullopt;
    const std::u16string_view letters = kind == ConversionKind::Integer ? u"diouxX" : u"eEfgG";
    if (letters.find(t[i]) == std::u16string_view::npos) return std::nullopt;
    letterAt = i;
  }
  return letterAt;
}

template <typename Number>
std::optional<std::u16string> formatChecked(std::u16string_view t, ConversionKind kind,
                                            Number value) {
  const std::optional<std::size_t> letterAt = checkTemplate(t, kind);
  if (!letterAt) return std::nullopt;
  std::wstring wide;
  wide.reserve(t.size() + 2);
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (kind == ConversionKind::Integer && i == *letterAt) wide += L"ll";
    wide += static_cast<wchar_t>(t[i]);
  }
  // Width and precision have at most three digits, so the output fits this buffer.
  std::vector<wchar_t> buffer(t.size() + 4096);
  const int written = std::swprintf(buffer.data(), buffer.size(), wide.c_str(), value);
  if (written < 0) return std::nullopt;
  std::u16string out;
  const std::size_t length = std::min(static_cast<std::size_t>(written), kMaxFormatOutput);
  for (std::size_t i = 0; i < length; ++i) out += static_cast<char16_t>(buffer[i]);
  return out;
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
