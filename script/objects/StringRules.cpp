/*
 * Engine-free String rules working on views of UTF-16 units. findText and findLastText carry the
 * literal searches through one Knuth-Morris-Pratt routine, the last place being found by reading
 * text and needle backward; stringIndexOf, stringLastIndexOf, TextSplitter and replaceFirstText
 * are built on them. The range functions turn the arguments of slice, substr and substring into
 * clamped [start, end) ranges. The rest builds new strings for case mapping, fromCharCode units
 * and the HTML wrappers. Long loops charge their work to the WorkCheck they are given, in pieces
 * of kWorkBetweenStopChecks units.
 */
#include "script/objects/StringRules.h"

#include <array>
#include <cmath>
#include <memory>

namespace script {

namespace {

// Signed, so a test such as from + len(s) > len(text) cannot wrap the way size_t arithmetic would.
std::int64_t len(std::u16string_view text) { return static_cast<std::int64_t>(text.size()); }

// Clamps into [0, length]: clampTo(-3, 5) is 0 and clampTo(9, 5) is 5.
std::size_t clampTo(std::int64_t value, std::size_t length) {
  if (value < 0) return 0;
  return static_cast<std::size_t>(std::min<std::int64_t>(value, static_cast<std::int64_t>(length)));
}

// Widens each byte as it is; used only for the ASCII tag literals below.
std::u16string ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

constexpr std::size_t kNone = std::u16string_view::npos;

// The first i with needle(0..m) equal to text(i..i+m) and i + m <= n, or kNone (m >= 1), by
// Knuth, Morris and Pratt: each text unit is read once and the needle's borders are never
// undone more often than units were matched, so the time is linear in n + m. The accessors
// give the units in search order (forward, or backward for the last place).
template <class Text, class Needle>
std::size_t firstPlace(Text text, std::size_t n, Needle needle, std::size_t m, WorkCheck& check) {
  // The borders of a needle of up to 32 units live on the stack; a longer needle gets a heap table
  // of m entries.
  constexpr std::size_t kLocal = 32;
  std::uint32_t local[kLocal];
  std::unique_ptr<std::uint32_t[]> held;
  std::uint32_t* border = local;  // border[k]: the longest proper border of needle(0..k]
  if (m > kLocal) {
    held = std::make_unique<std::uint32_t[]>(m);
    border = held.get();
  }
  // The table is built with the same fallback as the scan: for "abab" border is {0, 0, 1, 2}, and
  // each step is charged one unit.
  border[0] = 0;
  for (std::size_t k = 1, b = 0; k < m; ++k) {
    while (b > 0 && needle(k) != needle(b)) b = border[b - 1];
    if (needle(k) == needle(b)) ++b;
    border[k] = static_cast<std::uint32_t>(b);
    check.charge(1);
  }
  const char16_t first = needle(0);
  std::size_t matched = 0;
  // The text in pieces, the check charged after each piece; outside a partial match the scan
  // only looks for the needle's first unit.
  for (std::size_t piece = 0; piece < n; piece += kWorkBetweenStopChecks) {
    const std::size_t end = std::min(n, piece + kWorkBetweenStopChecks);
    for (std::size_t i = piece; i < end; ++i) {
      // With no partial match the scan skips to the next unit equal to the needle's first;
      // reaching the piece's end leaves the loop so the piece is still charged. matched carries
      // over, so a match may span two pieces.
      if (matched == 0) {
        while (i < end && text(i) != first) ++i;
        if (i == end) break;
      }
      const char16_t c = text(i);
      while (matched > 0 && c != needle(matched)) matched = border[matched - 1];
      if (c == needle(matched) && ++matched == m) return i + 1 - m;
    }
    // The whole piece is charged even when the skip broke off early.
    check.charge(end - piece);
  }
  return kNone;
}

struct HtmlForm {
  std::string_view method;
  std::string_view open;     // before the attribute, or the whole opening tag
  std::string_view between;  // after the attribute; empty for a form without one
  std::string_view close;
};

// Looked up by name, so the order does not matter here; open, between and close are plain ASCII.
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
  // find gives npos when there is no U+0000, and min then keeps the whole text.
  return text.substr(0, std::min(text.size(), text.find(u'\0')));
}

std::size_t findText(std::u16string_view text, std::u16string_view s, std::size_t from,
                     WorkCheck& check) {
  // Tested before the empty case, so "" in "abc" is found at 3 from 3 but not from 4; a place
  // found in rest is shifted back by from.
  if (from > text.size() || s.size() > text.size() - from) return kNone;
  if (s.empty()) return from;
  const std::u16string_view rest = text.substr(from);
  const std::size_t found = firstPlace([rest](std::size_t i) { return rest[i]; }, rest.size(),
                                       [s](std::size_t i) { return s[i]; }, s.size(), check);
  return found == kNone ? kNone : from + found;
}

std::size_t findLastText(std::u16string_view text, std::u16string_view s, std::size_t from,
                         WorkCheck& check) {
  if (s.size() > text.size()) return kNone;
  // start is the last place s can begin at or before from. Reading the text before start + |s|
  // backward, a hit at reversed index f starts at start - f: "bc" in "abcabc" from 3 reads
  // "bacba", finds "cb" at 2 and gives 1.
  const std::size_t start = std::min(from, text.size() - s.size());
  if (s.empty()) return start;
  // The first place of the reversed s in the text before start + |s| read backward.
  const std::u16string_view before = text.substr(0, start + s.size());
  const std::size_t last = before.size() - 1;
  const std::size_t found =
      firstPlace([before, last](std::size_t i) { return before[last - i]; }, before.size(),
                 [s](std::size_t i) { return s[s.size() - 1 - i]; }, s.size(), check);
  return found == kNone ? kNone : start - found;
}

std::int64_t stringIndexOf(std::u16string_view text, std::u16string_view s, std::int64_t from,
                           WorkCheck check) {
  // -1 for a negative from or an s that no longer fits: "abc".indexOf("", 3) is 3, and from 4 it
  // is -1.
  if (from < 0 || from + len(s) > len(text)) return -1;
  const std::size_t found = findText(text, s, static_cast<std::size_t>(from), check);
  return found == kNone ? -1 : static_cast<std::int64_t>(found);
}

std::int64_t stringLastIndexOf(std::u16string_view text, std::u16string_view s,
                               std::optional<std::int64_t> from, WorkCheck check) {
  // highest is negative when s is longer than the text, and a negative from also ends below 0, so
  // both give -1 rather than a search from 0.
  const std::int64_t highest = len(text) - len(s);
  const std::int64_t start = std::min(from.value_or(highest), highest);
  if (start < 0) return -1;
  const std::size_t found = findLastText(text, s, static_cast<std::size_t>(start), check);
  return found == kNone ? -1 : static_cast<std::int64_t>(found);
}

UnitRange sliceRange(std::size_t length, std::int64_t start, std::optional<std::int64_t> end) {
  // Negative positions count from the end, and a reversed range is empty at s. With length 5,
  // slice(-3, -1) is [2, 4) and slice(3, 1) is [3, 3).
  const auto fromEnd = [&](std::int64_t p) { return p < 0 ? p + static_cast<std::int64_t>(length) : p; };
  const std::size_t s = clampTo(fromEnd(start), length);
  const std::size_t e = clampTo(end ? fromEnd(*end) : static_cast<std::int64_t>(length), length);
  return e < s ? UnitRange{s, s} : UnitRange{s, e};
}

UnitRange substrRange(std::size_t length, std::int64_t start, std::optional<std::int64_t> count) {
  // A negative start counts from the end, a negative count is 0, and the count is cut to what
  // remains: with length 5, substr(-2, 10) is [3, 5).
  const std::size_t s = clampTo(start < 0 ? start + static_cast<std::int64_t>(length) : start, length);
  const std::int64_t n = std::max<std::int64_t>(0, count.value_or(static_cast<std::int64_t>(length)));
  return {s, s + std::min<std::size_t>(static_cast<std::size_t>(n), length - s)};
}

UnitRange substringRange(std::size_t length, std::int64_t start, std::optional<std::int64_t> end) {
  // Unlike slice, a negative start is 0, a negative end makes the range empty, and start and end
  // are not swapped: with length 5, substring(3, 1) and substring(7) are empty and substring(1, 3)
  // is [1, 3).
  const std::int64_t s = std::max<std::int64_t>(0, start);
  const std::int64_t e = std::min<std::int64_t>(end.value_or(static_cast<std::int64_t>(length)),
                                                static_cast<std::int64_t>(length));
  if (s >= e) return {};
  return {static_cast<std::size_t>(s), static_cast<std::size_t>(e)};
}

TextSplitter::TextSplitter(std::u16string_view text, std::u16string_view separator,
                           std::int64_t limit, WorkCheck check)
    : text_(text),
      separator_(separator),
      left_(limit <= 0 ? 0 : static_cast<std::uint64_t>(limit)),
      check_(std::move(check)) {}

std::optional<UnitRange> TextSplitter::next() {
  if (left_ == 0) return std::nullopt;
  const std::size_t start = pieceStart_;
  // The empty separator gives one-unit pieces up to the end and no empty piece after them: "abc"
  // with limit 2 gives "a" and "b".
  if (separator_.empty()) {
    if (start >= text_.size()) return std::nullopt;
    --left_;
    check_.charge(1);
    pieceStart_ = start + 1;
    return UnitRange{start, start + 1};
  }
  // Otherwise each piece runs from pieceStart_ to the next separator: "a,b," with "," gives [0,1),
  // [2,3) and the empty [4,4), and the empty text gives one empty piece.
  const std::size_t found = findText(text_, separator_, start, check_);
  --left_;
  if (found == kNone) {
    left_ = 0;  // the rest of the text is the last piece
    return UnitRange{start, text_.size()};
  }
  pieceStart_ = found + separator_.size();
  return UnitRange{start, found};
}

std::vector<UnitRange> splitByText(std::u16string_view text, std::u16string_view separator,
                                   std::int64_t limit) {
  std::vector<UnitRange> pieces;
  // No WorkCheck is passed, so the default one is charged.
  TextSplitter splitter(text, separator, limit);
  while (const auto piece = splitter.next()) pieces.push_back(*piece);
  return pieces;
}

std::u16string replaceFirstText(std::u16string_view text, std::u16string_view pattern,
                                std::u16string_view replacement, WorkCheck check) {
  // The empty pattern is found at 0, so the replacement goes before the text; without a hit the
  // text is copied unchanged.
  const std::size_t found = findText(text, pattern, 0, check);
  if (found == kNone) {
    std::u16string out;
    out.reserve(text.size());
    appendChecked(out, text, check);
    return out;
  }
  std::u16string out;
  // A hit means the pattern fits in the text, so text.size() - pattern.size() cannot wrap.
  out.reserve(text.size() - pattern.size() + replacement.size());
  appendChecked(out, text.substr(0, found), check);
  appendChecked(out, replacement, check);
  appendChecked(out, text.substr(found + pattern.size()), check);
  return out;
}

namespace {

// The text with each unit from `low` to `high` moved by `shift`, made piece by piece.
std::u16string shiftCaseRange(std::u16string_view text, char16_t low, char16_t high, int shift,
                              WorkCheck& check) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); at += kWorkBetweenStopChecks) {
    const std::size_t n = std::min(kWorkBetweenStopChecks, text.size() - at);
    // Each piece is appended first and then shifted in place in out, whose indices match the
    // text's because it is built in order.
    out.append(text.substr(at, n));
    for (std::size_t i = at; i < at + n; ++i)
      if (out[i] >= low && out[i] <= high) out[i] = static_cast<char16_t>(out[i] + shift);
    check.charge(n);
  }
  return out;
}

}  // namespace

std::u16string asciiLowerCase(std::u16string_view text, WorkCheck check) {
  // A to Z move up by 32 to a to z ('A', 65, becomes 'a', 97); every other unit stays as it is.
  return shiftCaseRange(text, u'A', u'Z', 32, check);
}

std::u16string asciiUpperCase(std::u16string_view text, WorkCheck check) {
  return shiftCaseRange(text, u'a', u'z', -32, check);
}

char16_t charCodeOfDouble(double value) {
  // NaN and the infinities give 0. fmod keeps the sign, so -1.5 gives -1 and then 65535, while
  // 65601.9 gives 65, "A".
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
                                         std::u16string_view attribute, WorkCheck check) {
  // A linear search by name; text and attribute are both cut at their first U+0000, and the
  // attribute is used only by forms with a between part: link of "t" with "u" gives <A
  // HREF="u">t</A>.
  for (const HtmlForm& form : kHtmlForms) {
    if (form.method != method) continue;
    const std::u16string_view inner = untilNul(text);
    const std::u16string_view value = form.between.empty() ? u"" : untilNul(attribute);
    std::u16string out;
    out.reserve(form.open.size() + value.size() + form.between.size() + inner.size() +
                form.close.size());
    out += ascii(form.open);
    if (!form.between.empty()) {
      appendChecked(out, value, check);
      out += ascii(form.between);
    }
    appendChecked(out, inner, check);
    out += ascii(form.close);
    return out;
  }
  return std::nullopt;
}

}  // namespace script
