#pragma once
// Long work over a script's texts (a search, a text or array being built, a compile) looks at
// the host's stop request as it goes: the caller's check, which ends the work by throwing, runs
// once every kWorkBetweenStopChecks units of work. The rules that do the work stay free of the
// engine; the engine's check is endIfStopped (see ObjectSupport's stopCheck).
#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace script {

// Units of work (text units read or written, mostly) between two looks at the stop request:
// well under a millisecond of work.
inline constexpr std::size_t kWorkBetweenStopChecks = std::size_t{1} << 16;

// Objects made by the thousand in fresh memory (a compile's nodes and instructions) charge a unit
// for every this many bytes they take: the first touch of memory is far slower than a unit read,
// so that the stop is read at least once every megabyte made.
inline constexpr std::size_t kBytesPerWorkUnit = 16;
template <class T>
inline constexpr std::size_t kWorkToMake = (sizeof(T) + kBytesPerWorkUnit - 1) / kBytesPerWorkUnit;

class WorkCheck {
 public:
  WorkCheck() = default;  // a check that never ends the work
  explicit WorkCheck(std::function<void()> check) : check_(std::move(check)) {}

  // Counts units of work done; the check runs once enough were done since it last ran.
  void charge(std::size_t units) {
    spent_ += units;
    if (spent_ >= kWorkBetweenStopChecks) now();
  }
  // Runs the check at once (before a step that cannot be interrupted, and after it).
  void now() {
    spent_ = 0;
    if (check_) check_();
  }

 private:
  std::function<void()> check_;
  std::size_t spent_ = 0;
};

// Appends text to out piece by piece, charging each piece: a long copy is no longer than one
// piece past the stop.
inline void appendChecked(std::u16string& out, std::u16string_view text, WorkCheck& check) {
  for (std::size_t at = 0; at < text.size(); at += kWorkBetweenStopChecks) {
    const std::size_t n = std::min(kWorkBetweenStopChecks, text.size() - at);
    out.append(text.substr(at, n));
    check.charge(n);
  }
}

}  // namespace script
