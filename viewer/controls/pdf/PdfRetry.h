#pragma once
// How the PDF library's calls wait for the medium, and when a call that missed its bytes is
// made again.
//
// The library serves one call at a time for every document of the process (one lock), so a call
// that waits on a slow medium would hold every other document. Calls therefore take their turn
// here first, in the order they asked (PdfLibraryTurn), and a call's reads wait for the medium
// (PdfCallWait) only while no other call waits for its turn: the moment one does, or the owner is
// done, or the reader ends, the read gives up. What a read that gave up lacks reads as kPdfFiller
// bytes and the call's result is thrown away: a read that failed would have the library ask again
// without end (it takes that as data not there yet), and zeros, which it takes as white space,
// have it scan the rest of the file for what follows, for seconds or minutes on a large document,
// while a delimiter that no object may begin with ends its parsing at once. The document is then
// loaded afresh (it may keep what it could not read) and the call made again once the medium gave
// the block it missed, as new work of the document's lane: nothing waits for the medium meanwhile,
// and what was fetched stays in the cache. A document alone on a slow medium is thus opened
// without a try thrown away. A page's drawing also gives up its wait after kPdfPageWait, so that a
// page whose bytes the medium holds keeps no thread besides the one of its file's read.
//
// A try thrown away may still cost the library some work, so a call is made again no sooner than
// its last try's processor time times kPdfRetryShare - 1 after that try: the tries of a document
// take at most about 1/kPdfRetryShare of a processor. A library call may take long whatever it
// reads, so the reader's end does not wait for it (AbandonableCall).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "viewer/controls/pdf/PdfBlockCache.h"

namespace catalogo {

inline constexpr int kPdfRetryShare = 20;
inline constexpr char kPdfFiller = ')';
inline constexpr std::chrono::milliseconds kPdfPageWait{1000};

// How long after a try that missed its bytes, and took `processor` of processor time, the call is
// made again at the soonest.
constexpr std::chrono::milliseconds PdfRetryPause(std::chrono::milliseconds processor) {
  return processor * (kPdfRetryShare - 1);
}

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

// The wait of the reads of one call.
class PdfCallWait {
 public:
  using Clock = PdfBlockCache::Clock;
  // From now on, waits give up once `limit` has passed.
  void LimitTo(std::chrono::milliseconds limit) { until_ = Clock::now() + limit; }
  // Waits for block `block` of `cache` until it came, or gives up: whether it came. The first
  // block that did not come is the call's miss, and every later wait gives up at once.
  bool Await(PdfBlockCache& cache, qint64 block);
  // The block that the call missed.
  std::optional<qint64> Missed() const { return missed_; }

 private:
  std::optional<Clock::time_point> until_;
  std::optional<qint64> missed_;
};

}  // namespace catalogo
