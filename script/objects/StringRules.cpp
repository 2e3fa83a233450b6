#include "script/objects/StringRules.h"

#include <array>
#include <cmath>

namespace script {

namespace {

std::int64_t len(std::u16string_view text) { return static_cast<std::int64_t>(text.size()); }

std::size_t clampTo(std::int64_t value, std::size_t length) {
  if (value < 0) return 0;
  return static_cast<std::size_t>(std::min<std::int64_t>(value, static_cast<std::int64_t>(length)));
}

std::u16string ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

struct HtmlForm {
  std::string_view method;
  std::string_view open;     // before the attribute, or the whole opening tag
  std::string_view between;  // after the attribute; empty for a form without one
  std::string_view close;
};

constexpr std::array<HtmlForm, 13> kHtmlForms{{
    {"anchor", "<A NAME=\"", "\">", "</A>"},
    {"big", "<BIG>", "", "</BIG>"},
    {"blink", "<BLINK>", "", "</BLINK>"},
    {"bold", "<B>", "", "</B>"},
    {"fixed", "<TT>", "", "</TT>"},
    {"fontColor", "<FONT COLOR=\"", "\">", "</FONT>"},
    {"fontSize", "<FONT SIZE=\"", "\">", "</FONT>"},
    {"italics", "<I>", "", "</I>"},
    {"link", "<A HREF=\"", "\">", "</A>"},
    {"small", "<SMALL>", "", "</SMALL>"},
    {"strike", "<STRIKE>", "", "</STRIKE>"},
    {"sub", "<SUB>", "", "</SUB>"},
    {"sup", "<SUP>", "", "</SUP>"},
}};

}  // namespace

std::u16string_view untilNul(std::u16string_view text) {
  return text.substr(0, std::min(text.size(), text.find(u'\0')));
}

std::int64_t stringIndexOf(std::u16string_view text, std::u16string_view s, std::int64_t from) {
  if (from < 0 || from + len(s) > len(text)) return -1;
  const std::size_t found = text.find(s, static_cast<std::size_t>(from));
  return found == std::u16string_view::npos ? -1 : static_cast<std::int64_t>(found);
}

std::int64_t stringLastIndexOf(std::u16string_view text, std::u16string_view s,
                               std::optional<std::int64_t> from) {
  const std::int64_t highest = len(text) - len(s);
  const std::int64_t start = std::min(from.value_or(highest), highest);
  if (start < 0) return -1;
  const std::size_t found = text.rfind(s, static_cast<std::size_t>(start));
  return found == std::u16string_view::npos ? -1 : static_cast<std::int64_t>(found);
}

UnitRange sliceRange(std::size_t length, std::int64_t start, std::optional<std::int64_t> end) {
  const auto fromEnd = [&](std::int64_t p) { return p < 0 ? p + static_cast<std::int64_t>(length) : p; };
  const std::size_t s = clampTo(fromEnd(start), length);
  const std::size_t e = clampTo(end ? fromEnd(*end) : static_cast<std::int64_t>(length), length);
  return e < s ? UnitRange{s, s} : UnitRange{s, e};
}

UnitRange substrRange(std::size_t length, std::int64_t start, std::optional<std::int64_t> count) {
  const std::size_t s = clampTo(start < 0 ? start + static_cast<std::int64_t>(length) : start, length);
  const std::int64_t n = std::max<std::int64_t>(0, count.value_or(static_cast<std::int64_t>(length)));
  return {s, s + std::min<std::size_t>(static_cast<std::size_t>(n), length - s)};
}

UnitRange substringRange(std::size_t length, std::int64_t start, std::optional<std::int64_t> end) {
  const std::int64_t s = std::max<std::int64_t>(0, start);
  const std::int64_t e = std::min<std::int64_t>(end.value_or(static_cast<std::int64_t>(length)),
                                                static_cast<std::int64_t>(length));
  if (s >= e) return {};
  return {static_cast<std::size_t>(s), static_cast<std::size_t>(e)};
}

std::vector<UnitRange> splitByText(std::u16string_view text, std::u16string_view separator,
                                   std::int64_t limit) {
  std::vector<UnitRange> pieces;
  if (limit <= 0) return pieces;
  const auto wanted = static_cast<std::uint64_t>(limit);
  if (separator.empty()) {
    for (std::size_t i = 0; i < text.size() && pieces.size() < wanted; ++i) pieces.push_back({i, i + 1});
    return pieces;
  }
  std::size_t pieceStart = 0;
  for (std::size_t found; pieces.size() < wanted &&
                          (found = text.find(separator, pieceStart)) != std::u16string_view::npos;) {
    pieces.push_back({pieceStart, found});
    pieceStart = found + separator.size();
  }
  if (pieces.size() < wanted) pieces.push_back({pieceStart, text.size()});
  return pieces;
}

std::u16string replaceFirstText(std::u16string_view text, std::u16string_view pattern,
                                std::u16string_view replacement) {
  const std::size_t found = text.find(pattern);
  std::u16string out(text);
  if (found != std::u16string_view::npos) out.replace(found, pattern.size(), replacement);
  return out;
}

std::u16string asciiLowerCase(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}

std::u16string asciiUpperCase(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return out;
}

char16_t charCodeOfDouble(double value) {
  if (!std::isfinite(value)) return 0;
  const double truncated = std::fmod(std::trunc(value), 65536.0);
  return static_cast<char16_t>(static_cast<std::int32_t>(truncated) & 0xFFFF);
}

char16_t charCodeOfText(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= 0x09 && text[i] <= 0x0D))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  std::uint32_t value = 0;  // only the low 16 bits matter, so wrapping is harmless
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) value = value * 10 + (text[i] - u'0');
  return static_cast<char16_t>((negative ? 0u - value : value) & 0xFFFF);
}

std::optional<std::u16string> wrapInHtml(std::string_view method, std::u16string_view text,
                                         std::u16string_view attribute) {
  for (const HtmlForm& form : kHtmlForms) {
    if (form.method != method) continue;
    std::u16string out = ascii(form.open);
    if (!form.between.empty()) {
      out += untilNul(attribute);
      out += ascii(form.between);
    }
    out += untilNul(text);
    out += ascii(form.close);
    return out;
  }
  return std::nullopt;
}

}  // namespace script
