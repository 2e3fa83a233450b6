#pragma once
// How the PDF library's calls wait for the medium, and when a call that missed its bytes is
// made again.
//
// The library serves one call at a time for every document of the process (one lock), so a call
// that waits on a slow medium would hold every other document. Calls therefore take their turn
// here first, in the order they asked (PdfLibraryTurn), and a call's reads share one wait for the
// medium (PdfCallWait): kPdfCallWait in all, cut short the moment another call waits for its
// turn, the owner is done or the reader ends. A read that gave up gives the library zeros and the
// call's result is thrown away (a read that failed would have the library ask again without end,
// which it takes as data not there yet). The document is then loaded afresh (it may keep what it
// could not read) and the call made again once the medium gave the block it missed, as new work
// of the document's lane: nothing waits for the medium meanwhile and no work is done before new
// bytes came, and what was fetched stays in the cache.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "viewer/controls/pdf/PdfBlockCache.h"

namespace catalogo {

inline constexpr std::chrono::milliseconds kPdfCallWait{1000};

// The library's turn: one call at a time, in the order of asking.
class PdfLibraryTurn {
 public:
  // Holds the turn for as long as it lives.
  class Held {
   public:
    Held();
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
  };
  // Whether a call waits for its turn now (read by the call that has it).
  static bool Wanted();
};

// The wait that the reads of one call share.
class PdfCallWait {
 public:
  using Clock = std::chrono::steady_clock;
  explicit PdfCallWait(std::chrono::milliseconds wait = kPdfCallWait) : until_(Clock::now() + wait) {}

  // Waits for block `block` of `cache` within what is left of the wait: whether it came. The
  // first block that did not come is the call's miss, and every later wait gives up at once.
  bool Await(PdfBlockCache& cache, qint64 block);
  // The block that the call missed.
  std::optional<qint64> Missed() const { return missed_; }

 private:
  Clock::time_point until_;
  std::optional<qint64> missed_;
};

}  // namespace catalogo
