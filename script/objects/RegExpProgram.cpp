/*
 * Compiles a UTF-16 pattern into a RegExpProgram, a flat list of instructions for a backtracking
 * fallback matcher, and supplies the per-unit tests that matcher calls. A Parser walks the pattern
 * once into a Node tree, recording bracket sets and the group count in the program as it goes.
 * positionsOf then bounds the tree's size, and an Emitter lowers the tree into Unit, Set, Assert,
 * Save, Split and Jump instructions ending in Match. Any construct the code does not model, and
 * any pattern beyond the size limits, raises RegExpLimit through tooComplex. Character classes,
 * case folding and word tests all go through boost's c_regex_traits for wchar_t.
 */
#include "script/objects/RegExpProgram.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "script/objects/RegExpMatcher.h"

namespace script {

namespace {

using Traits = boost::c_regex_traits<wchar_t>;

// Unsupported syntax and size limits both end here, so a caller sees a single exception type for
// every refusal.
[[noreturn]] void tooComplex() { throw RegExpLimit("pattern too complex to match"); }

// Yields the traits' class mask for a name such as "space" or "w"; an unknown name gives 0, which
// the bracket parser treats as a refusal.
std::uint32_t classNamed(std::wstring_view name) {
  return Traits::lookup_classname(name.data(), name.data() + name.size());
}

bool isAsciiAlnum(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// Returns -1 for any unit that is not an ASCII hex digit, which ends the digit loop in hexEscape.
int hexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// "\x" followed by one or two hex digits, or by hex digits in braces; `i` is after the x.
std::optional<char32_t> hexEscape(std::u16string_view p, std::size_t& i) {
  // The braced form takes up to eight digits and the plain form up to two, so "\x414" reads only
  // 0x41 and leaves the "4"; eight digits still fit in char32_t. Example: at "{1F600}", j starts
  // after the brace, value becomes 0x1F600 and i ends after "}". On any failure `i` is left where
  // it was.
  const bool braced = i < p.size() && p[i] == u'{';
  std::size_t j = braced ? i + 1 : i;
  const std::size_t most = braced ? 8 : 2;
  char32_t value = 0;
  std::size_t digits = 0;
  while (j < p.size() && digits < most && hexDigit(p[j]) >= 0) {
    value = value * 16 + static_cast<char32_t>(hexDigit(p[j++]));
    ++digits;
  }
  // No digits at all ("\xg") or a value beyond the Unicode range gives none.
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
  // A backslash at the very end of the pattern has nothing to escape.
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
    // "\cX" needs one following unit, and the control value is that unit modulo 32: "\cA" gives 65
    // % 32 = 1 and "\cj" gives 106 % 32 = 10.
    case u'c':
      if (i + 1 >= p.size()) return std::nullopt;
      i += 2;
      return static_cast<char32_t>(p[i - 1] % 32);
    default:
      // Other letters and digits ("\q", "\1") give none, so they never pass as literals; any other
      // unit, such as "." or "\\", stands for itself.
      if (isAsciiAlnum(c)) return std::nullopt;
      ++i;
      return c;
  }
}

// The syntax tree of a pattern.
struct Node {
  // Group and Repeat have exactly one child, while Concat and Alternation have any number; a
  // Concat with no children is what an empty branch, like the right side of "a|", parses to.
  enum class Kind : std::uint8_t { Empty, Unit, Set, Any, Assert, Group, Concat, Alternation, Repeat };
  Kind kind = Kind::Empty;
  std::uint32_t value = 0;  // Unit: the folded unit; Set: its index; Assert: the kind; Group: number
  std::size_t min = 0, max = 0;  // Repeat
  std::vector<Node> children;
};

Node nodeOf(Node::Kind kind) {
  Node node;
  node.kind = kind;
  return node;
}

// Marks an open upper bound for "*", "+" and "{m,}".
constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

// Recursive descent over the pattern with `i_` as the single cursor; each parse method starts at
// `i_` and leaves it after what it consumed. It writes into `program_` as a side effect: each
// bracket or class escape appends a set whose index goes into the Set node, and each "(" bumps the
// group count.
class Parser {
public:
  Parser(std::u16string_view pattern, bool escapesInLists, RegExpProgram& program)
      : p_(pattern), escapesInLists_(escapesInLists), program_(program) {}

  Node parsePattern() {
    Node node = parseAlternation();
    if (i_ != p_.size()) tooComplex();  // an unbalanced ")": the exact matcher refuses it
    return node;
  }

private:
  // A single branch is returned unwrapped, so the tree carries no one-child Alternation.
  Node parseAlternation() {
    Node alternation = nodeOf(Node::Kind::Alternation);
    alternation.children.push_back(parseBranch());
    while (i_ < p_.size() && p_[i_] == u'|') {
      ++i_;
      alternation.children.push_back(parseBranch());
    }
    if (alternation.children.size() == 1) return std::move(alternation.children.front());
    return alternation;
  }

  // Stops at "|" or ")" without consuming it, leaving those to the alternation and group levels.
  // Quantifiers stack: "a{2}{3}" becomes a Repeat of 3 around a Repeat of 2, and "a*?" becomes an
  // optional Repeat around "a*", not a lazy star.
  Node parseBranch() {
    Node branch = nodeOf(Node::Kind::Concat);
    while (i_ < p_.size() && p_[i_] != u'|' && p_[i_] != u')') {
      Node atom = parseAtom();
      std::size_t min = 0, max = 0;
      while (parseQuantifier(min, max)) {
        Node repeat = nodeOf(Node::Kind::Repeat);
        repeat.min = min;
        repeat.max = max;
        repeat.children.push_back(std::move(atom));
        atom = std::move(repeat);
      }
      branch.children.push_back(std::move(atom));
    }
    return branch;
  }

  Node leaf(Node::Kind kind, std::uint32_t value = 0) {
    Node node = nodeOf(kind);
    node.value = value;
    return node;
  }

  // The empty set made for a code point above 0xFFFF has no classes, no ranges and no negation, so
  // inRegExpSet rejects every unit against it.
  Node unit(char32_t c) {
    if (c > 0xFFFF) return leaf(Node::Kind::Set, addSet(RegExpUnitSet{}));  // no unit is one
    return leaf(Node::Kind::Unit, static_cast<std::uint32_t>(fold(static_cast<wchar_t>(c))));
  }

  // Reads program_.ignoreCase during parsing, so the flag must be set before the Parser runs, as
  // compileRegExpProgram does.
  wchar_t fold(wchar_t c) const { return program_.ignoreCase ? foldRegExpCase(c) : c; }

  // Set indices are positions in program_.sets, so they stay valid as later sets are appended.
  std::uint32_t addSet(RegExpUnitSet set) {
    program_.sets.push_back(std::move(set));
    return static_cast<std::uint32_t>(program_.sets.size() - 1);
  }

  Node parseAtom() {
    const char16_t c = p_[i_++];
    switch (c) {
      case u'(': {
        // Numbers are taken when "(" is read, before the inside is parsed, so in "((a)b)" the
        // outer group is 1 and the inner one is 2.
        const auto number = static_cast<std::uint32_t>(++program_.groups);
        Node group = nodeOf(Node::Kind::Group);
        group.value = number;
        group.children.push_back(parseAlternation());
        // A group left open at the end of the pattern is refused.
        if (i_ >= p_.size() || p_[i_] != u')') tooComplex();
        ++i_;
        return group;
      }
      case u'.': return leaf(Node::Kind::Any);
      case u'^': return leaf(Node::Kind::Assert, static_cast<std::uint32_t>(RegExpAssertion::LineStart));
      case u'$': return leaf(Node::Kind::Assert, static_cast<std::uint32_t>(RegExpAssertion::LineEnd));
      case u'[': return leaf(Node::Kind::Set, addSet(parseBracket()));
      case u'\\': return parseEscape();
      case u'*':
      case u'+':
      case u'?':
      case u'{':
      case u'}': tooComplex();  // a repetition of nothing: the exact matcher refuses it
      // Everything else, a lone "]" included, is a literal unit, folded under ignoreCase.
      default: return unit(c);
    }
  }

  Node parseEscape() {
    // A lone backslash at the end of the pattern is refused.
    if (i_ >= p_.size()) tooComplex();
    const char16_t d = p_[i_];
    const auto assertion = [&](RegExpAssertion kind) {
      ++i_;
      return leaf(Node::Kind::Assert, static_cast<std::uint32_t>(kind));
    };
    switch (d) {
      case u'b': return assertion(RegExpAssertion::WordBoundary);
      case u'B': return assertion(RegExpAssertion::InsideWord);
      case u'<': return assertion(RegExpAssertion::WordStart);
      case u'>': return assertion(RegExpAssertion::WordEnd);
      case u'`': return assertion(RegExpAssertion::TextStart);
      case u'\'': return assertion(RegExpAssertion::TextEnd);
      // The class is looked up by its lower-case letter: `d | 0x20` turns 'D' (0x44) into 'd'
      // (0x64). The upper-case forms only set `negated`.
      case u'd': case u's': case u'w': case u'D': case u'S': case u'W': {
        ++i_;
        RegExpUnitSet set;
        set.negated = d == u'D' || d == u'S' || d == u'W';
        const wchar_t name = static_cast<wchar_t>(d | 0x20);
        set.classes = classNamed(std::wstring_view(&name, 1));
        return leaf(Node::Kind::Set, addSet(std::move(set)));
      }
      default: break;
    }
    const std::optional<char32_t> literal = escapedCharacter(p_, i_);
    if (!literal) tooComplex();
    return unit(*literal);
  }

  // "*", "+", "?" or a "{m}", "{m,}", "{m,n}" with blanks allowed around the numbers.
  bool parseQuantifier(std::size_t& min, std::size_t& max) {
    // Returns false with `i_` unmoved when no quantifier follows. Examples: "{2,5}" gives min 2
    // and max 5, "{3,}" gives 3 and kUnbounded, and "{4}" gives 4 and 4. A missing first number
    // ("{,5}"), a missing "}" or a min above max ("{5,2}") is refused rather than read as literal
    // text.
    if (i_ >= p_.size()) return false;
    const char16_t c = p_[i_];
    if (c == u'*' || c == u'+' || c == u'?') {
      ++i_;
      min = c == u'+' ? 1 : 0;
      max = c == u'?' ? 1 : kUnbounded;
      return true;
    }
    if (c != u'{') return false;
    ++i_;
    std::optional<std::size_t> first = number();
    if (!first) tooComplex();
    min = max = *first;
    if (i_ < p_.size() && p_[i_] == u',') {
      ++i_;
      const std::optional<std::size_t> second = number();
      max = second ? *second : kUnbounded;
    }
    skipBlanks();
    if (i_ >= p_.size() || p_[i_] != u'}' || min > max) tooComplex();
    ++i_;
    return true;
  }

  // Blanks are whatever the traits class "space" accepts, so tabs and newlines count too.
  void skipBlanks() {
    while (i_ < p_.size() && Traits::isctype(static_cast<wchar_t>(p_[i_]), classNamed(L"space"))) ++i_;
  }

  // Blanks are skipped on both sides of the digits, so "{ 2 , 5 }" parses. Returns none when no
  // digit is present.
  std::optional<std::size_t> number() {
    skipBlanks();
    std::size_t value = 0, digits = 0;
    for (; i_ < p_.size() && p_[i_] >= u'0' && p_[i_] <= u'9'; ++i_, ++digits) {
      // Clamped at each digit to one past kMaxFallbackInstructions, so an oversized count stays
      // above that limit instead of wrapping.
      value = std::min<std::size_t>(value * 10 + static_cast<std::size_t>(p_[i_] - u'0'),
                                    kMaxFallbackInstructions + 1);
    }
    skipBlanks();
    if (digits == 0) return std::nullopt;
    return value;
  }

  // A bracket expression's items; `i_` is after the "[" and moves past the closing "]".
  RegExpUnitSet parseBracket() {
    // A "^" right after "[" negates the whole set, its classes included.
    RegExpUnitSet set;
    if (i_ < p_.size() && p_[i_] == u'^') {
      set.negated = true;
      ++i_;
    }
    // One end of a range: an escaped or a plain character.
    auto endpoint = [&]() -> char32_t {
      // Without escapesInLists a backslash is an ordinary endpoint, so "[\n]" holds "\" and "n".
      if (p_[i_] == u'\\' && escapesInLists_) {
        ++i_;
        const std::optional<char32_t> c = escapedCharacter(p_, i_);
        if (!c) tooComplex();
        return *c;
      }
      return p_[i_++];
    };
    // `first` lets a "]" right after "[" or "[^" count as a member, so "[]a]" holds "]" and "a".
    for (bool first = true;; first = false) {
      if (i_ >= p_.size()) tooComplex();
      const char16_t c = p_[i_];
      if (c == u']' && !first) {
        ++i_;
        return set;
      }
      const char16_t after = i_ + 1 < p_.size() ? p_[i_ + 1] : u'\0';
      // "[." and "[=" forms are refused. A "[:name:]" form is looked up by the text between the
      // colons, and an unknown name is refused.
      if (c == u'[' && (after == u':' || after == u'.' || after == u'=')) {
        if (after != u':') tooComplex();
        const std::size_t end = p_.find(u":]", i_ + 2);
        if (end == std::u16string_view::npos) tooComplex();
        const std::wstring name(p_.begin() + static_cast<std::ptrdiff_t>(i_ + 2),
                                p_.begin() + static_cast<std::ptrdiff_t>(end));
        const std::uint32_t mask = classNamed(name);
        if (mask == 0) tooComplex();
        set.classes |= mask;
        i_ = end + 2;
        continue;
      }
      // Only the lower-case class escapes are taken inside a list; "\D" reaches endpoint and is
      // refused there as an alphanumeric escape.
      if (c == u'\\' && escapesInLists_ && (after == u'd' || after == u's' || after == u'w')) {
        const wchar_t name = static_cast<wchar_t>(after);
        set.classes |= classNamed(std::wstring_view(&name, 1));
        i_ += 2;
        continue;
      }
      const char32_t lo = endpoint();
      // A "-" just before "]" is not a range operator, so "[a-]" holds "a" and then, on the next
      // pass, "-" as a literal.
      if (i_ + 1 < p_.size() && p_[i_] == u'-' && p_[i_ + 1] != u']') {
        ++i_;
        const char32_t hi = endpoint();
        addRange(set, lo, hi);
      } else {
        addRange(set, lo, lo);
      }
    }
  }

  // Ranges hold folded ends, as the exact matcher keeps them; a unit is folded before the test.
  void addRange(RegExpUnitSet& set, char32_t lo, char32_t hi) const {
    // A single U+0000 has a meaning of its own to the exact matcher.
    if (hi < lo || hi == 0) tooComplex();
    // Reversed ranges such as "[z-a]" are refused by the check above. Code points above 0xFFFF
    // keep their raw value, because folding works on 16-bit units only.
    const auto end = [&](char32_t c) {
      return c > 0xFFFF ? static_cast<wchar_t>(c) : fold(static_cast<wchar_t>(c));
    };
    set.ranges.emplace_back(end(lo), end(hi));
  }

  std::u16string_view p_;
  std::size_t i_ = 0;
  bool escapesInLists_;
  RegExpProgram& program_;
};

// Whether a node can match without consuming a unit (assertions taken as holding).
bool nullable(const Node& node) {
  // An empty Concat is nullable because all_of over nothing is true; an Alternation needs one
  // nullable branch, and a Repeat is nullable when its min is 0.
  switch (node.kind) {
    case Node::Kind::Unit:
    case Node::Kind::Set:
    case Node::Kind::Any: return false;
    case Node::Kind::Empty:
    case Node::Kind::Assert: return true;
    case Node::Kind::Group: return nullable(node.children.front());
    case Node::Kind::Repeat: return node.min == 0 || nullable(node.children.front());
    case Node::Kind::Concat:
      return std::all_of(node.children.begin(), node.children.end(), nullable);
    case Node::Kind::Alternation:
      return std::any_of(node.children.begin(), node.children.end(), nullable);
  }
  return true;
}

// How the exact matcher's look-ahead sees the start of a repetition's body: a way on that passes
// only assertions and groups (noting a "$"), one that stops at a unit, or one that meets an
// alternation, a repetition or "\'", which it takes as able to match nothing.
enum class Lead : std::uint8_t { Open, Unit, MayBeEmpty };

// Concat stops at the first child that is not Open, so "$a" gives Unit while "$" alone gives Open
// with lineEnd set. `lineEnd` is only ever raised, collecting any "$" met before the lead is
// decided.
Lead leadOf(const Node& node, bool& lineEnd) {
  switch (node.kind) {
    case Node::Kind::Unit:
    case Node::Kind::Set:
    case Node::Kind::Any: return Lead::Unit;
    case Node::Kind::Empty: return Lead::Open;
    case Node::Kind::Assert:
      if (node.value == static_cast<std::uint32_t>(RegExpAssertion::TextEnd)) {
        return Lead::MayBeEmpty;
      }
      lineEnd |= node.value == static_cast<std::uint32_t>(RegExpAssertion::LineEnd);
      return Lead::Open;
    case Node::Kind::Group: return leadOf(node.children.front(), lineEnd);
    case Node::Kind::Concat:
      for (const Node& child : node.children) {
        const Lead lead = leadOf(child, lineEnd);
        if (lead != Lead::Open) return lead;
      }
      return Lead::Open;
    case Node::Kind::Alternation:
    case Node::Kind::Repeat: return Lead::MayBeEmpty;
  }
  return Lead::MayBeEmpty;
}

// The exact matcher starts no iteration at the end of the text when the body's only way to
// match nothing there passes "$" before any alternation or repetition.
bool startsNoIterationAtTextEnd(const Node& body) {
  // Example: the body "$" gives Open with lineEnd set, so the result is true. The body "$a" stops
  // at a unit and "($|b)" meets an alternation, so both give false.
  bool lineEnd = false;
  return leadOf(body, lineEnd) == Lead::Open && lineEnd;
}

// Character positions, each copy of a bounded repetition counted; at most `limit`.
std::size_t positionsOf(const Node& node, std::size_t limit) {
  // The count is capped at `limit` at every step, so products and sums cannot overflow. An
  // unbounded repetition counts its required copies plus the one loop copy: "a{2,}" gives 3 and
  // "(ab){3}" gives 6.
  switch (node.kind) {
    case Node::Kind::Unit:
    case Node::Kind::Set:
    case Node::Kind::Any: return 1;
    case Node::Kind::Empty:
    case Node::Kind::Assert: return 0;
    case Node::Kind::Repeat: {
      const std::size_t copies = node.max != kUnbounded ? node.max : node.min + 1;
      const std::size_t one = positionsOf(node.children.front(), limit);
      // Dividing limit by `one` checks the product before it is formed; a body of assertions alone
      // gives 0.
      return one != 0 && copies > limit / one ? limit : std::min(one * copies, limit);
    }
    // Alternation branches are summed rather than maxed, since each branch is emitted as separate
    // code.
    default: {
      std::size_t total = 0;
      for (const Node& child : node.children) {
        total = std::min(total + positionsOf(child, limit), limit);
      }
      return total;
    }
  }
}

// Appends instructions to program_.code in tree order. Consumers (Unit, Set, Any) carry the next
// instruction's index in `b`; Split holds two targets in `a` and `b`, and Jump holds one in `a`.
// Forward targets start as placeholders and are patched once the code they point past has been
// emitted.
class Emitter {
public:
  Emitter(RegExpProgram& program, bool multiline) : program_(program), multiline_(multiline) {}

  void emit(const Node& node) {
    switch (node.kind) {
      case Node::Kind::Empty: break;
      case Node::Kind::Unit: consumer(RegExpOp::Unit, node.value); break;
      case Node::Kind::Set: consumer(RegExpOp::Set, node.value); break;
      // Under multiline "." becomes AnyInLine, otherwise Any.
      case Node::Kind::Any: consumer(multiline_ ? RegExpOp::AnyInLine : RegExpOp::Any, 0); break;
      case Node::Kind::Assert: add(RegExpOp::Assert, node.value); break;
      case Node::Kind::Group:
        // Group n saves into slots 2n and 2n+1 around its body; because groups number from 1,
        // slots 0 and 1 are never written here.
        add(RegExpOp::Save, 2 * node.value);
        emit(node.children.front());
        add(RegExpOp::Save, 2 * node.value + 1);
        break;
      case Node::Kind::Concat:
        for (const Node& child : node.children) emit(child);
        break;
      case Node::Kind::Alternation: emitAlternation(node.children); break;
      case Node::Kind::Repeat: emitRepeat(node.children.front(), node.min, node.max); break;
    }
  }

  std::size_t add(RegExpOp op, std::uint32_t a = 0, std::uint32_t b = 0) {
    // Every instruction passes this check, freshCopy's copies included, so the growth of
    // repetitions and alternations is bounded by kMaxFallbackInstructions.
    if (program_.code.size() >= kMaxFallbackInstructions) tooComplex();
    program_.code.push_back({op, a, b});
    return program_.code.size() - 1;
  }

private:
  std::uint32_t here() const { return static_cast<std::uint32_t>(program_.code.size()); }

  void consumer(RegExpOp op, std::uint32_t a) { add(op, a, here() + 1); }

  // Split(first, next); first; Jump(end); next: Split(second, ...) ... last.
  void emitAlternation(const std::vector<Node>& branches) {
    // Example "a|b|c": 0 Split(1,3), 1 Unit a, 2 Jump, 3 Split(4,6), 4 Unit b, 5 Jump, 6 Unit c.
    // Both jumps are then patched to 7, the first index after the alternation.
    std::vector<std::size_t> jumps;
    for (std::size_t k = 0; k < branches.size(); ++k) {
      const bool last = k + 1 == branches.size();
      const std::size_t split = last ? 0 : add(RegExpOp::Split, here() + 1);
      emit(branches[k]);
      // The last branch falls through to the end and needs neither a Split nor a Jump.
      if (last) break;
      jumps.push_back(add(RegExpOp::Jump));
      program_.code[split].b = here();
    }
    for (std::size_t jump : jumps) program_.code[jump].a = here();
  }

  // One iteration's code: where it is entered (a Split or Jump to be aimed at its fresh copy)
  // and its used copy.
  struct Iteration {
    // `entry` indexes the Split or Jump before the used copy, and `body` and `length` give that
    // copy's range in code.
    std::size_t entry;
    std::uint32_t body, length;
  };

  // The required copies, then a loop or optional copies. An iteration that consumes nothing
  // ends the repetition, as in the exact matcher, so a body that can match empty runs in two
  // copies: a fresh one until its first unit, whose units go on in the used one; the fresh
  // copy's end leaves the repetition, the used copy's end goes on to the next iteration.
  void emitRepeat(const Node& body, std::size_t min, std::size_t max) {
    // Computed once for the body and applied to every copy of it.
    const bool notAtEnd = startsNoIterationAtTextEnd(body);
    // A body that must consume a unit, or that runs at most once, needs no fresh copies.
    if (!nullable(body) || max <= 1) {
      emitPlainRepeat(body, min, max, notAtEnd);
      return;
    }
    // Example "(a?)*" with a body of L instructions: 0 Split, 1..L used copy, L+1 Jump(0), L+2
    // Jump(end), L+3..2L+2 fresh copy, 2L+3 Jump(end). The Split's `a` becomes L+3, and its `b`
    // and both jumps become 2L+4.
    std::vector<Iteration> iterations;
    std::vector<std::size_t> exits;
    auto iteration = [&](bool optional) {
      const std::size_t entry = add(optional ? RegExpOp::Split : RegExpOp::Jump);
      if (optional) exits.push_back(entry);
      const std::uint32_t start = here();
      emitIteration(body, notAtEnd);
      iterations.push_back({entry, start, here() - start});
    };
    // Required iterations are entered through a Jump, optional ones through a Split whose other
    // way leaves the repetition.
    for (std::size_t k = 0; k < min; ++k) iteration(false);
    if (max == kUnbounded) {
      iteration(true);
      // The used copy of the unbounded iteration ends by jumping back to its entry, which again
      // starts in a fresh copy.
      add(RegExpOp::Jump, static_cast<std::uint32_t>(iterations.back().entry));
    } else {
      for (std::size_t k = min; k < max; ++k) iteration(true);
    }
    // Placed right after the used copies, so falling off the last one leaves the repetition
    // without running into the fresh copies.
    std::vector<std::size_t> jumps{add(RegExpOp::Jump)};
    for (const Iteration& it : iterations) {
      // Each entry is aimed at its fresh copy, and a Jump out follows that copy, so an iteration
      // that reaches its end without consuming anything ends the repetition.
      program_.code[it.entry].a = freshCopy(it.body, it.length);
      jumps.push_back(add(RegExpOp::Jump));
    }
    for (std::size_t exit : exits) program_.code[exit].b = here();
    for (std::size_t jump : jumps) program_.code[jump].a = here();
  }

  // A copy of code[body, body + length) at the end, its own jumps moved with it, its units
  // going on in the original; returns where it starts.
  std::uint32_t freshCopy(std::uint32_t body, std::uint32_t length) {
    // Only Split and Jump targets inside the range, its end included, are moved, so a jump to the
    // body's end lands on the exit Jump after the copy. Consumers keep their `b`, which sends
    // matching on into the used copy after the first unit.
    const std::uint32_t copy = here();
    const auto moved = [&](std::uint32_t target) {
      return target >= body && target <= body + length ? target - body + copy : target;
    };
    for (std::uint32_t k = 0; k < length; ++k) {
      // Taken by value because add may grow program_.code and invalidate a reference into it.
      RegExpInstruction in = program_.code[body + k];
      if (in.op == RegExpOp::Split || in.op == RegExpOp::Jump) {
        in.a = moved(in.a);
        in.b = in.op == RegExpOp::Split ? moved(in.b) : in.b;
      }
      add(in.op, in.a, in.b);
    }
    return copy;
  }

  void emitIteration(const Node& body, bool notAtEnd) {
    // Every iteration, required ones included, gets this guard when the body's empty path passes
    // "$".
    if (notAtEnd) add(RegExpOp::Assert, static_cast<std::uint32_t>(RegExpAssertion::NotTextEnd));
    emit(body);
  }

  // Example "a{1,3}": Unit a, Split, Unit a, Split, Unit a. Both Splits' `b` is patched to the
  // index just after, so either one can skip all remaining copies.
  void emitPlainRepeat(const Node& body, std::size_t min, std::size_t max, bool notAtEnd) {
    for (std::size_t k = 0; k < min; ++k) emitIteration(body, notAtEnd);
    if (max == kUnbounded) {
      // Loop form: Split(body, exit), body, then a Jump back to the Split. The Split's `b` is
      // patched to the index after that Jump.
      const std::size_t split = add(RegExpOp::Split, here() + 1);
      emitIteration(body, notAtEnd);
      add(RegExpOp::Jump, static_cast<std::uint32_t>(split));
      program_.code[split].b = here();
      return;
    }
    std::vector<std::size_t> splits;
    for (std::size_t k = min; k < max; ++k) {
      splits.push_back(add(RegExpOp::Split, here() + 1));
      emitIteration(body, notAtEnd);
    }
    for (std::size_t split : splits) program_.code[split].b = here();
  }

  RegExpProgram& program_;
  bool multiline_;
};

// Looked up once and kept in a function-local static, since isRegExpWordUnit runs for each unit
// tested.
Traits::char_class_type wordClass() {
  static const Traits::char_class_type word = classNamed(L"w");
  return word;
}

}  // namespace

bool isRegExpLineBreak(wchar_t unit) {
  return unit == L'\n' || unit == L'\r' || unit == L'\f' || unit == 0x85 || unit == 0x2028 ||
         unit == 0x2029;
}

bool isRegExpWordUnit(wchar_t unit) { return Traits::isctype(unit, wordClass()); }

wchar_t foldRegExpCase(wchar_t unit) { return Traits().translate_nocase(unit); }

bool inRegExpSet(const RegExpUnitSet& set, wchar_t folded) {
  // Classes are tested first, and ranges only while nothing has matched. Negation is applied once
  // at the end by comparing with `negated`. A set with no classes and no ranges never matches, and
  // its negated form matches every unit.
  bool in = set.classes != 0 && Traits::isctype(folded, set.classes);
  for (std::size_t k = 0; !in && k < set.ranges.size(); ++k) {
    in = set.ranges[k].first <= folded && folded <= set.ranges[k].second;
  }
  return in != set.negated;
}

bool regExpAssertionHolds(RegExpAssertion kind, const wchar_t* text, std::size_t start,
                          std::size_t end, std::size_t position) {
  // Units outside [start, end) are never read: at `start` the unit before counts as none even if
  // the text has more before it. Example: in "a\r\nb" with start 0, position 2 lies between CR and
  // LF, so neither LineStart nor LineEnd holds there; LineEnd holds at 1 and LineStart at 3.
  const bool atStart = position == start;
  const bool atEnd = position == end;
  const wchar_t before = atStart ? L'\0' : text[position - 1];
  const wchar_t after = atEnd ? L'\0' : text[position];
  const bool crlf = !atStart && !atEnd && before == L'\r' && after == L'\n';
  switch (kind) {
    case RegExpAssertion::LineStart: return atStart || (isRegExpLineBreak(before) && !crlf);
    case RegExpAssertion::LineEnd: return atEnd || (isRegExpLineBreak(after) && !crlf);
    case RegExpAssertion::WordBoundary:
      return (!atEnd && isRegExpWordUnit(after)) != (!atStart && isRegExpWordUnit(before));
    case RegExpAssertion::InsideWord:
      // Also holds between two non-word units, since both sides then compare equal, but never at
      // either end of the range.
      return !atStart && !atEnd && isRegExpWordUnit(after) == isRegExpWordUnit(before);
    case RegExpAssertion::WordStart:
      return !atEnd && isRegExpWordUnit(after) && (atStart || !isRegExpWordUnit(before));
    case RegExpAssertion::WordEnd:
      return !atStart && isRegExpWordUnit(before) && (atEnd || !isRegExpWordUnit(after));
    case RegExpAssertion::TextStart: return atStart;
    case RegExpAssertion::TextEnd: return atEnd;
    case RegExpAssertion::NotTextEnd: return !atEnd;
  }
  return false;
}

RegExpProgram compileRegExpProgram(std::u16string_view pattern, bool ignoreCase, bool multiline,
                                   bool escapesInLists) {
  RegExpProgram program;
  program.ignoreCase = ignoreCase;
  // ignoreCase is stored before parsing because the parser folds units and range ends as it reads
  // them.
  const Node tree = Parser(pattern, escapesInLists, program).parsePattern();
  // Groups number from 1 and Save never uses pair 0, so the pairs needed are one more than the
  // group count.
  if (program.groups + 1 > kMaxMatchPairs) tooComplex();
  // A cap one above the limit is enough to tell whether the limit is exceeded without counting the
  // full size.
  program.positions = positionsOf(tree, kMaxFallbackPositions + 1);
  if (program.positions > kMaxFallbackPositions) tooComplex();
  Emitter emitter(program, multiline);
  emitter.emit(tree);
  emitter.add(RegExpOp::Match);
  // Under i a set's classes of case take every letter, as the exact matcher's do.
  if (ignoreCase) {
    const auto lower = classNamed(L"lower"), upper = classNamed(L"upper");
    for (RegExpUnitSet& set : program.sets) {
      // Whole-mask containment is tested, so a set holding only part of the lower or upper mask is
      // left as it is.
      if ((set.classes & lower) == lower || (set.classes & upper) == upper) {
        set.classes |= classNamed(L"alpha");
      }
    }
  }
  return program;
}

}  // namespace script
