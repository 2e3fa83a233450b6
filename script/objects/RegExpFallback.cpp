#include "script/objects/RegExpFallback.h"

#include <tre/tre.h>

#include <algorithm>
#include <array>
#include <vector>

namespace script {

namespace {

constexpr std::wstring_view kSpecials = L".[]()*+?{}|^$\\";
constexpr std::array<std::wstring_view, 12> kClassNames = {
    L"alnum", L"alpha", L"blank", L"cntrl", L"digit", L"graph",
    L"lower", L"print", L"punct", L"space", L"upper", L"xdigit"};

bool isAsciiAlnum(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

int hexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// "\x" followed by one or two hex digits, or by hex digits in braces; `i` is after the x.
std::optional<char32_t> hexEscape(std::u16string_view p, std::size_t& i) {
  const bool braced = i < p.size() && p[i] == u'{';
  std::size_t j = braced ? i + 1 : i;
  const std::size_t most = braced ? 8 : 2;
  char32_t value = 0;
  std::size_t digits = 0;
  while (j < p.size() && digits < most && hexDigit(p[j]) >= 0) {
    value = value * 16 + static_cast<char32_t>(hexDigit(p[j++]));
    ++digits;
  }
  if (digits == 0 || value > 0x10FFFF) return std::nullopt;
  if (braced) {
    if (j >= p.size() || p[j] != u'}') return std::nullopt;
    ++j;
  }
  i = j;
  return value;
}

// The one character an escape stands for ("\n", "\x41", "\cA", "\."); `i` is the position
// after the backslash and moves past the escape. None for escapes of other meanings.
std::optional<char32_t> escapedCharacter(std::u16string_view p, std::size_t& i) {
  if (i >= p.size()) return std::nullopt;
  const char16_t c = p[i];
  switch (c) {
    case u'n': ++i; return U'\n';
    case u't': ++i; return U'\t';
    case u'r': ++i; return U'\r';
    case u'f': ++i; return U'\f';
    case u'v': ++i; return U'\v';
    case u'a': ++i; return U'\a';
    case u'e': ++i; return U'\x1b';
    case u'x': ++i; return hexEscape(p, i);
    case u'c':
      if (i + 1 >= p.size()) return std::nullopt;
      i += 2;
      return static_cast<char32_t>(p[i - 1] % 32);
    default:
      if (isAsciiAlnum(c)) return std::nullopt;
      ++i;
      return c;
  }
}

void appendLiteral(std::wstring& out, char32_t c) {
  if (c < 0x80 && kSpecials.find(static_cast<wchar_t>(c)) != std::wstring_view::npos) out += L'\\';
  out += static_cast<wchar_t>(c);
}

struct Bracket {
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;  // single characters as ranges of one
  std::vector<std::wstring_view> classes;
};

// A bracket expression's items; `i` is after the "[" and moves past the closing "]".
std::optional<Bracket> readBracket(std::u16string_view p, std::size_t& i, bool escapesInLists) {
  Bracket b;
  if (i < p.size() && p[i] == u'^') {
    b.negated = true;
    ++i;
  }
  bool first = true;
  // One end of a range: an escaped or a plain character.
  auto endpoint = [&]() -> std::optional<char32_t> {
    if (p[i] == u'\\' && escapesInLists) {
      ++i;
      return escapedCharacter(p, i);
    }
    return p[i++];
  };
  for (;;) {
    if (i >= p.size()) return std::nullopt;
    const char16_t c = p[i];
    if (c == u']' && !first) {
      ++i;
      return b;
    }
    first = false;
    const char16_t after = i + 1 < p.size() ? p[i + 1] : u'\0';
    if (c == u'[' && (after == u':' || after == u'.' || after == u'=')) {
      if (p[i + 1] != u':') return std::nullopt;
      const std::size_t end = p.find(u":]", i + 2);
      if (end == std::u16string_view::npos) return std::nullopt;
      const std::u16string_view name = p.substr(i + 2, end - i - 2);
      const auto known =
          std::find_if(kClassNames.begin(), kClassNames.end(), [&](std::wstring_view n) {
            return std::equal(n.begin(), n.end(), name.begin(), name.end());
          });
      if (known == kClassNames.end()) return std::nullopt;
      b.classes.push_back(*known);
      i = end + 2;
      continue;
    }
    if (c == u'\\' && escapesInLists && i + 1 < p.size()) {
      const char16_t d = p[i + 1];
      if (d == u'd' || d == u's' || d == u'w') {
        b.classes.push_back(d == u'd' ? L"digit" : d == u's' ? L"space" : L"alnum");
        if (d == u'w') b.ranges.emplace_back(U'_', U'_');
        i += 2;
        continue;
      }
    }
    const std::optional<char32_t> lo = endpoint();
    if (!lo) return std::nullopt;
    if (i + 1 < p.size() && p[i] == u'-' && p[i + 1] != u']') {
      ++i;
      const std::optional<char32_t> hi = endpoint();
      if (!hi || *hi < *lo) return std::nullopt;
      b.ranges.emplace_back(*lo, *hi);
    } else {
      b.ranges.emplace_back(*lo, *lo);
    }
  }
}

bool isBracketSpecial(char32_t c) { return c == U']' || c == U'-' || c == U'^' || c == U'['; }

// The items again in an order where every character means itself: "]" first, "[" and "^"
// late, "-" last.
std::optional<std::wstring> writeBracket(const Bracket& b) {
  bool close = false, dash = false, caret = false, open = false;
  std::wstring middle;
  for (const auto& [lo, hi] : b.ranges) {
    if (lo == hi && isBracketSpecial(lo)) {
      close |= lo == U']';
      dash |= lo == U'-';
      caret |= lo == U'^';
      open |= lo == U'[';
      continue;
    }
    if (isBracketSpecial(lo) || isBracketSpecial(hi)) return std::nullopt;
    middle += static_cast<wchar_t>(lo);
    if (hi != lo) {
      middle += L'-';
      middle += static_cast<wchar_t>(hi);
    }
  }
  for (std::wstring_view name : b.classes) {
    middle += L"[:";
    middle += name;
    middle += L":]";
  }
  if (!b.negated && caret && !close && !dash && !open && middle.empty()) {
    return std::wstring(L"\\^");  // a bracket of "^" alone
  }
  std::wstring out = b.negated ? L"[^" : L"[";
  if (close) out += L']';
  out += middle;
  if (open) out += L'[';
  if (caret) {
    // Never first, where it would negate.
    if (out.size() == (b.negated ? 2u : 1u)) {
      out += L'-';
      dash = false;
    }
    out += L'^';
  }
  if (dash) out += L'-';
  out += L']';
  return out;
}

// Any character but the one that ends the text (line breaks included).
const std::wstring kAnyCharacter = std::wstring(L"[^") + L'\0' + L"]";

}  // namespace

std::optional<std::wstring> fallbackPattern(std::u16string_view pattern, bool multiline,
                                            bool escapesInLists) {
  std::wstring out;
  std::size_t open = 0;  // parentheses not yet closed: the fallback matcher takes none unbalanced
  for (std::size_t i = 0; i < pattern.size();) {
    const char16_t c = pattern[i];
    if (c == u'(' || c == u')') {
      if (c == u')' && open-- == 0) return std::nullopt;
      if (c == u'(') ++open;
      out += static_cast<wchar_t>(c);
      ++i;
    } else if (c == u'.') {
      out += multiline ? std::wstring(L".") : kAnyCharacter;
      ++i;
    } else if (c == u'[') {
      ++i;
      const std::optional<Bracket> bracket = readBracket(pattern, i, escapesInLists);
      if (!bracket) return std::nullopt;
      const std::optional<std::wstring> text = writeBracket(*bracket);
      if (!text) return std::nullopt;
      out += *text;
    } else if (c == u'\\') {
      ++i;
      if (i >= pattern.size()) return std::nullopt;
      const char16_t d = pattern[i];
      if (std::u16string_view(u"dswDSWbB<>").find(d) != std::u16string_view::npos) {
        out += L'\\';
        out += static_cast<wchar_t>(d);
        ++i;
        continue;
      }
      const std::optional<char32_t> literal = escapedCharacter(pattern, i);
      if (!literal) return std::nullopt;
      appendLiteral(out, *literal);
    } else {
      out += static_cast<wchar_t>(c);
      ++i;
    }
  }
  if (open != 0) return std::nullopt;
  return out;
}

namespace {

// The end of a bracket expression that starts at `i` (its "]" included).
std::size_t bracketEnd(std::wstring_view p, std::size_t i) {
  std::size_t j = i + 1;
  if (j < p.size() && p[j] == L'^') ++j;
  if (j < p.size() && p[j] == L']') ++j;
  while (j < p.size() && p[j] != L']') {
    if (p[j] == L'[' && j + 1 < p.size() && p[j + 1] == L':') {
      const std::size_t close = p.find(L":]", j + 2);
      j = close == std::wstring_view::npos ? p.size() : close + 2;
    } else {
      ++j;
    }
  }
  return std::min(j + 1, p.size());
}

// A repetition's largest count: "{m,n}" gives n, "{m,}" m + 1, "{m}" m; `i` is after the "{"
// and moves past the "}".
std::size_t repetitionCount(std::wstring_view p, std::size_t& i) {
  std::size_t first = 0, second = 0;
  bool comma = false, secondDigits = false;
  for (; i < p.size() && p[i] != L'}'; ++i) {
    if (p[i] == L',') {
      comma = true;
    } else if (p[i] >= L'0' && p[i] <= L'9') {
      std::size_t& n = comma ? second : first;
      n = std::min<std::size_t>(n * 10 + static_cast<std::size_t>(p[i] - L'0'), 1u << 20);
      secondDigits |= comma;
    }
  }
  ++i;
  if (!comma) return std::max<std::size_t>(first, 1);
  return std::max<std::size_t>(secondDigits ? second : first + 1, 1);
}

}  // namespace

std::size_t fallbackPatternSize(std::wstring_view p, std::size_t limit) {
  struct Level {
    std::size_t total = 0;
    std::size_t last = 0;  // the size of the last atom, which a repetition copies
  };
  std::vector<Level> levels(1);
  auto add = [&](std::size_t n) {
    levels.back().total = std::min(levels.back().total + n, limit);
  };
  auto atom = [&](std::size_t n) {
    add(n);
    levels.back().last = n;
  };
  auto repeat = [&](std::size_t count) {
    Level& level = levels.back();
    add(std::min(level.last * (count - 1), limit));
    level.last = std::min(level.last * count, limit);
  };
  for (std::size_t i = 0; i < p.size();) {
    const wchar_t c = p[i];
    if (c == L'\\') {
      atom(1);
      i += 2;
    } else if (c == L'[') {
      atom(1);
      i = bracketEnd(p, i);
    } else if (c == L'(') {
      levels.emplace_back();
      ++i;
    } else if (c == L')' && levels.size() > 1) {
      const std::size_t inner = levels.back().total;
      levels.pop_back();
      atom(inner);
      ++i;
    } else if (c == L'|') {
      levels.back().last = 0;
      ++i;
    } else if (c == L'*' || c == L'?') {
      ++i;
    } else if (c == L'+') {
      repeat(2);
      ++i;
    } else if (c == L'{') {
      ++i;
      repeat(repetitionCount(p, i));
    } else {
      atom(1);
      ++i;
    }
  }
  std::size_t total = 0;
  for (const Level& level : levels) total = std::min(total + level.total, limit);
  return total;
}

struct FallbackRegExp::Compiled {
  regex_t expression{};
};

FallbackRegExp::FallbackRegExp(std::u16string_view pattern, bool ignoreCase, bool multiline,
                               bool escapesInLists) {
  const std::optional<std::wstring> translated =
      fallbackPattern(pattern, multiline, escapesInLists);
  if (!translated || fallbackPatternSize(*translated, kMaxFallbackPositions + 1) >
                         kMaxFallbackPositions) {
    throw RegExpLimit("pattern too complex to match");
  }
  auto fresh = std::make_unique<Compiled>();
  // Line breaks end lines for "^" and "$" in every mode; "." was written out above.
  const int flags = REG_EXTENDED | REG_NEWLINE | (ignoreCase ? REG_ICASE : 0);
  if (tre_regwncomp(&fresh->expression, translated->data(), translated->size(), flags) != REG_OK) {
    throw RegExpLimit("pattern too complex to match");
  }
  compiled_ = std::move(fresh);
}

FallbackRegExp::~FallbackRegExp() {
  if (compiled_) tre_regfree(&compiled_->expression);
}

bool FallbackRegExp::match(const wchar_t* text, std::size_t start, std::size_t end,
                           MatchTable& table, std::size_t pairs) const {
  pairs = std::min(pairs, kMaxMatchPairs);
  const std::size_t groups = std::min(pairs, compiled_->expression.re_nsub + 1);
  regmatch_t found[kMaxMatchPairs];
  const int code =
      tre_regwnexec(&compiled_->expression, text + start, end - start, groups, found, 0);
  if (code == REG_NOMATCH) return false;
  if (code != REG_OK) throw RegExpLimit("out of memory");
  fillMatchTable(table, found, groups, pairs, static_cast<std::ptrdiff_t>(start));
  return true;
}

}  // namespace script
