#include "viewer/controls/pdf/PdfRetry.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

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
  const std::optional<Clock::time_point> until = stall_ ? std::optional(Clock::now() + *stall_) : std::nullopt;
  for (;;) {
    const Clock::time_point look = Clock::now() + kLookEvery;
    if (cache.Await(block, until ? std::min(*until, look) : look)) return true;
    if (cache.Failed() || cache.Dropped()) return false;
    if (PdfLibraryTurn::Wanted() || ReaderEnding() || (dropped_ && *dropped_) || (until && Clock::now() >= *until)) break;
  }
  missed_ = block;
  return false;
}

namespace {

#ifdef NDEBUG
std::atomic<bool> checking{false};
#else
std::atomic<bool> checking{true};
#endif

std::atomic<std::uint64_t> calls{0};

// The processor time this thread has spent.
std::chrono::milliseconds ThreadProcessorTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::milliseconds(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// Runs `work` on the reader as work of `about` once `due` has come (the window's thread keeps
// the time; nothing waits meanwhile).
void RunOnReaderAt(std::chrono::steady_clock::time_point due, ReadFor about, std::function<void()> work) {
  const auto pause = std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
  if (pause.count() <= 0) return RunOnReader(std::move(about), std::move(work));
  OnWindowThread([pause, about = std::move(about), work = std::move(work)]() mutable {
    QTimer::singleShot(pause, QCoreApplication::instance(), [about = std::move(about), work = std::move(work)]() mutable {
      RunOnReader(std::move(about), std::move(work));
    });
  });
}

// One call from its first try to its end; what it keeps in the cache goes with it.
struct PdfCall {
  std::shared_ptr<PdfBlockCache> cache;
  ReadFor about;
  std::optional<std::chrono::milliseconds> stall;
  std::function<void(PdfCallWait&)> attempt;
  std::function<void()> done;
  std::uint64_t id = ++calls;
  int atHand = -1;  // the call's blocks at hand when its last try began

  ~PdfCall() {
    if (cache) cache->Release(id);
  }

  // Every try gets further than the last.
  void CheckFurther() {
    const int now = cache->AtHand(id);
    if (checking && now <= atHand) {
      std::fprintf(stderr, "catalogo: a PDF call was tried again with %d of its blocks at hand, its last try with %d\n", now, atHand);
      std::abort();
    }
    atHand = now;
  }
};

void Try(const std::shared_ptr<PdfCall>& call) {
  RunOnReader(call->about, [call] {
    if (call->cache->Dropped()) return;
    if (call->cache->Failed()) return call->done();
    call->CheckFurther();
    PdfCallWait wait(call->id, call->stall, call->about.dropped);
    std::chrono::milliseconds spent{0};
    AbandonableCall([&] {
      const std::chrono::milliseconds began = ThreadProcessorTime();
      const PdfLibraryTurn::Held turn;
      call->attempt(wait);
      spent = ThreadProcessorTime() - began;
    });
    if (call->cache->Dropped() || call->about.Dropped()) return;
    const std::optional<qint64> missed = wait.Missed();
    if (!missed || call->cache->Failed()) return call->done();
    call->cache->Keep(call->id, *missed);
    const auto due = std::chrono::steady_clock::now() + PdfRetryPause(spent);
    call->cache->WhenThere(*missed, [call, due] { RunOnReaderAt(due, call->about, [call] { Try(call); }); });
  });
}

}  // namespace

void MakePdfCall(std::shared_ptr<PdfBlockCache> cache, ReadFor about, std::optional<std::chrono::milliseconds> stall,
                 std::function<void(PdfCallWait&)> attempt, std::function<void()> done) {
  auto call = std::make_shared<PdfCall>();
  call->cache = std::move(cache);
  call->about = std::move(about);
  call->stall = stall;
  call->attempt = std::move(attempt);
  call->done = std::move(done);
  Try(call);
}

void CheckPdfTriesAlways(bool on) { checking = on; }

}  // namespace catalogo
