#include "script/objects/RegExpExact.h"

#include <boost/cregex.hpp>
#include <boost/regex.hpp>
#include <boost/version.hpp>

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>

// The budget is set through members of the library's matcher that are not its interface (the
// specialisation of estimate_max_state_count below, which writes max_state_count and reads
// state_count), made for and tried on this version. Another version may keep those names and
// change what they mean: try the budget's tests (RegExpBounds) on it before adding it here.
static_assert(BOOST_VERSION == 107400,
              "the exact matcher's state budget was made for Boost 1.74's matcher");

namespace script {
namespace {

// The states one search may visit, and (once the matcher is made) its count of those visited.
struct StateBudget {
  std::ptrdiff_t limit = 0;
  const std::ptrdiff_t* visited = nullptr;
};

// The allocator of a search's results, carrying the search's budget to the matcher: a type of
// its own, so that the matcher specialised below is ours alone.
template <class T>
class BudgetCarrier : public std::allocator<T> {
public:
  template <class U>
  struct rebind {
    using other = BudgetCarrier<U>;
  };
  BudgetCarrier() = default;
  explicit BudgetCarrier(StateBudget* budget) : budget_(budget) {}
  template <class U>
  BudgetCarrier(const BudgetCarrier<U>& other) noexcept : budget_(other.budget()) {}  // NOLINT
  StateBudget* budget() const { return budget_; }
  // Memory is std::allocator's: any carrier frees what another took.
  template <class U>
  bool operator==(const BudgetCarrier<U>&) const noexcept {
    return true;
  }

private:
  StateBudget* budget_ = nullptr;
};

// The stop request that the library's work on this thread reads (see StoppableTraits), and
// the reads left before it looks at it again.
struct LibraryWatch {
  StopRequest stop = nullptr;
  std::uint32_t untilCheck = 1;
};
thread_local LibraryWatch libraryWatch;

// The library reads no stop request of its own; it translates every pattern unit it compiles
// and every text unit it compares with a unit or a set of the pattern, so those reads look at
// the stop request now and then (RegExpStopped, which the library unwinds as its own errors).
constexpr std::uint32_t kTranslationsBetweenStopChecks = 1u << 14;

inline void countTranslation() {
  LibraryWatch& watch = libraryWatch;
  if (--watch.untilCheck == 0) {
    watch.untilCheck = kTranslationsBetweenStopChecks;
    endMatchIfStopped(watch.stop);
  }
}

struct StoppableTraits : boost::c_regex_traits<wchar_t> {
  wchar_t translate(wchar_t c) const {
    countTranslation();
    return c;
  }
  wchar_t translate_nocase(wchar_t c) const {
    countTranslation();
    return boost::c_regex_traits<wchar_t>::translate_nocase(c);
  }
};

// The stop request the library reads while the scope lasts.
class LibraryWatchScope {
public:
  explicit LibraryWatchScope(StopRequest stop) : saved_(libraryWatch) {
    libraryWatch = {stop, kTranslationsBetweenStopChecks};
  }
  ~LibraryWatchScope() { libraryWatch = saved_; }
  LibraryWatchScope(const LibraryWatchScope&) = delete;
  LibraryWatchScope& operator=(const LibraryWatchScope&) = delete;

private:
  LibraryWatch saved_;
};

using Traits = StoppableTraits;
using LibraryRegex = boost::basic_regex<wchar_t, Traits>;
using Results = boost::match_results<const wchar_t*, BudgetCarrier<boost::sub_match<const wchar_t*>>>;
using Matcher = boost::BOOST_REGEX_DETAIL_NS::perl_matcher<
    const wchar_t*, BudgetCarrier<boost::sub_match<const wchar_t*>>, Traits>;

}  // namespace
}  // namespace script

namespace boost {
namespace BOOST_REGEX_DETAIL_NS {

// The matcher's budget is the search's own, in place of the library's estimate from the text's
// length; the count of states stays readable while the matcher lives. The library calls this
// when the matcher is made.
template <>
void script::Matcher::estimate_max_state_count(std::random_access_iterator_tag*) {
  script::StateBudget* budget = m_result.get_allocator().budget();
  max_state_count = budget->limit;
  budget->visited = &state_count;
}

}  // namespace BOOST_REGEX_DETAIL_NS
}  // namespace boost

namespace script {
namespace {

struct LibraryOptions {
  LibraryRegex::flag_type syntax;
  boost::match_flag_type match;
};

// The POSIX-style options as the library's POSIX interface turns them into its own.
LibraryOptions libraryOptions(int options) {
  namespace rc = boost::regex_constants;
  LibraryRegex::flag_type syntax = (options & boost::REG_EXTENDED) ? rc::extended : rc::basic;
  if (options & boost::REG_NOCOLLATE) syntax = (syntax | rc::nocollate) & ~rc::collate;
  if (options & boost::REG_ICASE) syntax |= rc::icase;
  if (options & boost::REG_ESCAPE_IN_LISTS) syntax &= ~rc::no_escape_in_lists;
  const boost::match_flag_type match =
      (options & boost::REG_NEWLINE) ? rc::match_not_dot_newline : rc::match_default;
  return {syntax, match};
}

std::ptrdiff_t asStateCount(std::uint64_t states) {
  constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max() - 2);
  return static_cast<std::ptrdiff_t>(std::min(states, most));
}

}  // namespace

struct ExactRegExp::Expression {
  LibraryRegex regex;
  boost::match_flag_type matchFlags = boost::regex_constants::match_default;
};

ExactRegExp::ExactRegExp() = default;
ExactRegExp::~ExactRegExp() = default;
ExactRegExp::ExactRegExp(ExactRegExp&&) noexcept = default;
ExactRegExp& ExactRegExp::operator=(ExactRegExp&&) noexcept = default;

int ExactRegExp::compile(std::u16string_view pattern, int options, StopRequest stop) {
  expression_.reset();
  const std::wstring wide = widenUnits(pattern);
  const LibraryOptions library = libraryOptions(options);
  auto fresh = std::make_unique<Expression>();
  try {
    const LibraryWatchScope watch(stop);
    fresh->regex.assign(wide.data(), wide.data() + wide.size(),
                        library.syntax | boost::regex_constants::no_except);
  } catch (const RegExpStopped&) {
    throw;
  } catch (const std::exception&) {
    return boost::REG_E_UNKNOWN;
  }
  if (const int code = fresh->regex.status(); code != 0) return code;
  fresh->matchFlags = library.match;
  expression_ = std::move(fresh);
  return 0;
}

std::size_t ExactRegExp::groups() const {
  return expression_ ? expression_->regex.mark_count() : 0;
}

std::size_t ExactRegExp::size() const { return expression_ ? expression_->regex.size() : 0; }

ExactSearch ExactRegExp::search(const wchar_t* text, std::size_t start, std::size_t end,
                                MatchTable& table, std::size_t pairs,
                                std::uint64_t stateBudget, StopRequest stop) const {
  if (!expression_) return {};
  StateBudget budget{asStateCount(stateBudget)};
  Results results{BudgetCarrier<boost::sub_match<const wchar_t*>>(&budget)};
  const wchar_t* first = text + start;
  Matcher matcher(first, text + end, results, expression_->regex, expression_->matchFlags, first);
  if (budget.visited == nullptr) {
    throw RegExpUnbounded("the exact matcher's state budget did not take hold");
  }
  auto visited = [&] { return static_cast<std::uint64_t>(*budget.visited); };
  bool found = false;
  try {
    const LibraryWatchScope watch(stop);
    found = matcher.find();
  } catch (const RegExpStopped&) {
    throw;
  } catch (const std::exception&) {
    // Past the budget, or out of the library's backtracking room.
    return {ExactSearch::Outcome::GaveUp, visited()};
  }
  if (!found) return {ExactSearch::Outcome::NoMatch, visited()};
  pairs = std::min(pairs, kMaxMatchPairs);
  const std::size_t groups = std::min(pairs, results.size());
  for (std::size_t g = 0; g < groups; ++g) {
    const auto& group = results[static_cast<int>(g)];
    table[g] = group.matched ? MatchPair{static_cast<std::int32_t>(group.first - text),
                                         static_cast<std::int32_t>(group.second - text)}
                             : MatchPair{};
  }
  for (std::size_t g = groups; g < pairs; ++g) table[g] = MatchPair{};
  return {ExactSearch::Outcome::Match, visited()};
}

}  // namespace script
