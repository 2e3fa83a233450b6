// Kept apart from the tests: the library's POSIX names clash with those of the test framework.
#include "ExactRegExpSupport.h"

#include <boost/cregex.hpp>

namespace script {

std::optional<ExactSpan> exactWholeMatch(std::u16string_view pattern, std::uint32_t flags,
                                         const WideText& text) {
  boost::regex_tW re{};
  const std::wstring wide = widenUnits(pattern);
  if (boost::regcompW(&re, wide.c_str(), regExpCreateOptions(flags)) != 0) return std::nullopt;
  boost::regmatch_t found[1];
  found[0].rm_so = 0;
  found[0].rm_eo = static_cast<boost::regoff_t>(text.endFrom(0));
  const int code = boost::regexecW(&re, text.wide().c_str(), 1, found, boost::REG_STARTEND);
  boost::regfreeW(&re);
  if (code == boost::REG_NOMATCH) return ExactSpan{};
  if (code != 0) return std::nullopt;
  return ExactSpan{static_cast<std::int32_t>(found[0].rm_so),
                   static_cast<std::int32_t>(found[0].rm_eo)};
}

}  // namespace script
