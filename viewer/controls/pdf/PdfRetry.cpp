#include "viewer/controls/pdf/PdfRetry.h"

#include <algorithm>
#include <atomic>

#include "viewer/controls/reader/Reader.h"

namespace catalogo {
namespace {

// A wait looks this often whether another call wants the library or the reader ends.
constexpr auto kLookEvery = std::chrono::milliseconds(20);

struct Turns {
  std::mutex lock;
  std::condition_variable next;
  std::uint64_t asked = 0;   // tickets handed out
  std::uint64_t served = 0;  // the ticket whose turn it is
  std::atomic<int> waiting{0};
};

// Never destroyed: a thread abandoned in a call may still hold the turn while the process ends.
Turns& TheTurns() {
  static Turns* turns = new Turns;
  return *turns;
}

}  // namespace

PdfLibraryTurn::Held::Held() {
  Turns& t = TheTurns();
  std::unique_lock<std::mutex> held(t.lock);
  const std::uint64_t mine = t.asked++;
  if (mine == t.served) return;
  ++t.waiting;
  t.next.wait(held, [&] { return mine == t.served; });
  --t.waiting;
}

PdfLibraryTurn::Held::~Held() {
  Turns& t = TheTurns();
  const std::lock_guard<std::mutex> held(t.lock);
  ++t.served;
  t.next.notify_all();
}

bool PdfLibraryTurn::Wanted() { return TheTurns().waiting > 0; }

bool PdfCallWait::Await(PdfBlockCache& cache, qint64 block) {
  if (missed_) return false;
  for (;;) {
    const Clock::time_point look = Clock::now() + kLookEvery;
    if (cache.Await(block, until_ ? std::min(*until_, look) : look)) return true;
    if (cache.Failed() || cache.Dropped()) return false;
    if (PdfLibraryTurn::Wanted() || ReaderEnding() || (until_ && Clock::now() >= *until_)) break;
  }
  missed_ = block;
  return false;
}

}  // namespace catalogo
