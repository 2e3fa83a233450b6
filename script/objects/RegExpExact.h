#pragma once
// The exact matcher: the library's compiled expression (as its wide-character POSIX interface
// compiles it), searched under a budget of matcher states. The library's own budget grows with
// the square of the text's length (up to 10^8 states, seconds of work); here each search gets
// the budget its caller gives, and giving up is an answer of its own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "script/objects/RegExpMatcher.h"

namespace script {

struct ExactSearch {
  enum class Outcome : std::uint8_t { Match, NoMatch, GaveUp };
  Outcome outcome = Outcome::NoMatch;
  std::uint64_t states = 0;  // matcher states visited
};

class ExactRegExp {
public:
  ExactRegExp();
  ~ExactRegExp();
  ExactRegExp(ExactRegExp&&) noexcept;
  ExactRegExp& operator=(ExactRegExp&&) noexcept;
  ExactRegExp(const ExactRegExp&) = delete;
  ExactRegExp& operator=(const ExactRegExp&) = delete;

  // Compiles the pattern for the POSIX-style options (REG_EXTENDED, REG_ICASE, REG_NEWLINE,
  // REG_NOCOLLATE, REG_ESCAPE_IN_LISTS) with their meaning in the library's POSIX interface;
  // 0 on success, else the library's error code (and no expression). The library reads the
  // stop request as it goes (RegExpStopped), as the search does.
  int compile(std::u16string_view pattern, int options, StopRequest stop = nullptr);
  bool compiled() const { return expression_ != nullptr; }
  // The groups of the expression, group 0 not counted.
  std::size_t groups() const;
  // The pattern's length, the size the library measures an expression by.
  std::size_t size() const;

  // Searches text[start, end) as a text of its own, filling up to `pairs` pairs with absolute
  // positions after a match. Gives up (the table untouched) past `stateBudget` states, or
  // when the library gives up for its own reasons (its backtracking stack). RegExpUnbounded,
  // before searching, when the budget did not take hold in the library's matcher.
  ExactSearch search(const wchar_t* text, std::size_t start, std::size_t end, MatchTable& table,
                     std::size_t pairs, std::uint64_t stateBudget,
                     StopRequest stop = nullptr) const;

private:
  struct Expression;
  std::unique_ptr<Expression> expression_;
};

}  // namespace script
