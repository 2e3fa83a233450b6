#pragma once
// How the PDF library's calls wait for the medium, and when a call that missed its bytes is
// made again: the rule, in one place (MakePdfCall), with its invariant checked.
//
// The library serves one call at a time for every document of the process (one lock), so a call
// that waits on a slow medium would hold every other document. Calls therefore take their turn
// here first, in the order they asked (PdfLibraryTurn), and a call's reads wait for the medium
// (PdfCallWait) while no other call waits for its turn: the moment one does, or the owner is done,
// or the one who asked dropped the call, or the reader ends, the read gives up. A page's drawing
// also gives up a block that takes longer than kPdfPageWait to come (the medium has stopped), so
// that a page whose bytes the medium holds keeps no thread besides the one of its file's read; its
// opening waits as long as the medium takes. What a read that gave up lacks reads as kPdfFiller
// bytes and the try's result is thrown away (with the document, which may keep what it could not
// read): a read that failed would have the library ask again without end (it takes that as data
// not there yet), and zeros, which it takes as white space, have it scan the rest of the file for
// what follows, for seconds or minutes on a large document, while a delimiter that no object may
// begin with ends its parsing at once. The call is made again, as new work of its lane, once the
// medium gave the block it missed: nothing waits for the medium meanwhile.
//
// Every try gets further than the last: the blocks that a call's tries read, and the one it
// missed, stay in the cache until the call ends, whatever their number (PdfBlockCache::Keep), so
// a try is begun only with more of the call's blocks at hand than the last one began with. That
// is checked before every try (always in a build with assertions, and where a test turns it on),
// and it bounds a call's tries by its file's blocks.
//
// A try thrown away may still cost the library some work, so a call is made again no sooner than
// its last try's processor time times kPdfRetryShare - 1 after that try: the tries of a document
// take at most about 1/kPdfRetryShare of a processor. A library call may take long whatever it
// reads, so the reader's end does not wait for it (AbandonableCall).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "viewer/controls/pdf/PdfBlockCache.h"
#include "viewer/controls/reader/Reader.h"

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

// The wait of the reads of one try of a call.
class PdfCallWait {
 public:
  using Clock = PdfBlockCache::Clock;
  // The wait of a try of call `call` (the blocks it reads are kept for it; 0: for none), whose
  // reads give up a block that takes longer than `stall` to come (nothing: only when another call
  // wants the library), and any wait once `dropped` is set.
  explicit PdfCallWait(std::uint64_t call = 0, std::optional<std::chrono::milliseconds> stall = std::nullopt,
                       std::shared_ptr<const std::atomic<bool>> dropped = nullptr)
      : call_(call), stall_(stall), dropped_(std::move(dropped)) {}
  // Waits for block `block` of `cache` until it came, or gives up: whether it came. The first
  // block that did not come is the try's miss, and every later wait gives up at once.
  bool Await(PdfBlockCache& cache, qint64 block);
  // The block that the try missed.
  std::optional<qint64> Missed() const { return missed_; }
  std::uint64_t Call() const { return call_; }

 private:
  std::uint64_t call_;
  std::optional<std::chrono::milliseconds> stall_;
  std::shared_ptr<const std::atomic<bool>> dropped_;
  std::optional<qint64> missed_;
};

// Makes a call of the library on the document whose file `cache` holds, as work of `about` on the
// reader: each try runs `attempt` holding the library's turn, its reads waiting within the wait it
// is given (`stall` as PdfCallWait takes it); a try that missed is made again as told above, and
// once one missed nothing, or the file failed, `done` runs in the same lane. Nothing runs once the
// owner is done (the cache dropped) or `about` was dropped.
void MakePdfCall(std::shared_ptr<PdfBlockCache> cache, ReadFor about, std::optional<std::chrono::milliseconds> stall,
                 std::function<void(PdfCallWait&)> attempt, std::function<void()> done);

// Checks before every try that it begins with more of its call's blocks at hand than the last
// (see above), stopping the program when it does not; always in a build with assertions.
void CheckPdfTriesAlways(bool on);

}  // namespace catalogo
