#pragma once
// The viewer's reader: the threads on which the controls check, open and read the catalogue's
// files, so that the window's thread never waits on a medium (a disc spinning up, a sleeping
// share, a medium that never answers).
//
// Who calls what:
// - The window's thread makes the one Reader of the process once the application object exists,
//   gives it work (RunOnReader, ReadThenDeliver), gets results back through its event loop
//   (OnWindowThread), asks what waits long on the medium (LongWait), and ends the Reader
//   (Shutdown) before the application object and the process's static objects go.
// - A reader thread runs one piece of work at a time. Every call that may wait on the medium
//   (opening, looking at or reading a file, closing it, waiting for another reader's bytes) is
//   made inside OnMedium, and such a call touches only the system and the work's own memory: no
//   object of the toolkit, no global. Outside OnMedium the work may use the toolkit (a type
//   guess, a PDF page) but never waits on the medium there.
// - The web engine reads a page's file (ReaderDevice) on a thread of its own; the web engine
//   module reaches the reader only through ReaderCalls.
//
// Threads and queues: work names the file it is about; the work of one file runs one piece at a
// time in the order given (its lane), so a file that never answers holds one thread and never the
// work of another file, whatever control asks for it. Each lane with work gets a thread of its
// own (an idle one or one still starting, else a new one) while fewer than kMostReaderThreads
// exist; a thread idle for 20 s ends. Only when that many files are stuck at once does new work
// wait for a thread. Memory: each thread holds the work it runs and its stack; work waiting in a
// lane holds what it captured. The pool's invariants are written down in Reader.cpp; every
// thread the viewer starts is listed in Threads.md beside this file.
//
// How the process ends: Shutdown drops the work not begun, waits for work running outside the
// medium (it never waits on the medium, so this is short), and joins the threads that are idle.
// A thread inside OnMedium is abandoned: when its call returns it stays there for good and
// touches nothing more, whatever of the process has gone by then; a reader made later starts with
// no lanes, so its work for the same file runs on a thread of its own. The exit watchdog ends the
// process within 3 s of the exit request whatever such a thread does.
#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace catalogo {

inline constexpr int kMostReaderThreads = 256;

// Whose wait a piece of work is, for LongWait: a control (its address), or the pages of every
// browser, whose files the web engine asks for on its own.
using Waiter = std::uintptr_t;
inline constexpr Waiter kPagesWaiter = 1;
inline Waiter WaiterOf(const void* control) { return reinterpret_cast<Waiter>(control); }

// What a piece of work reads: the file (its lane, whatever spelling of its path names it: see
// PathAsOpened; empty: a lane of its own), the name the
// customer knows it by, who waits for it, and whether the one who asked has dropped it since
// (then it is not begun, nor told as waited for; nothing: never dropped).
struct ReadFor {
  std::string file;
  std::string name;
  Waiter waiter = 0;
  std::shared_ptr<const std::atomic<bool>> dropped;

  bool Dropped() const { return dropped && dropped->load(); }
};

// The same lane, for work that must run whoever has gone (closing a file or a document): never
// dropped, and waited for by nobody.
inline ReadFor ForClosing(ReadFor about) {
  about.dropped.reset();
  about.waiter = 0;
  return about;
}

// The reader of the process; work given before one exists is a fault (the program stops
// saying so), work given after its end is dropped.
class Reader {
 public:
  Reader();
  ~Reader();  // Shutdown
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  // Ends the reader (see above); on the window's thread, once.
  void Shutdown();
};

// Runs `work` on a thread of the reader, after the earlier work of the same file.
void RunOnReader(ReadFor about, std::function<void()> work);

// Makes a call that may wait on the medium, inside reader work (elsewhere it is simply made).
// Once the reader has ended, a thread whose call returns stays here for good.
void OnMedium(const std::function<void()>& call);

// Makes a call that may take long (a library's work of its own, which may wait on the medium
// through reads of the work's own objects), inside reader work, as OnMedium does: the reader's end
// does not wait for it, and once the reader has ended its thread stays here for good when it
// returns. It is not told as a wait on the medium (LongWait).
void AbandonableCall(const std::function<void()>& call);

// Whether the reader is ending: work that waits outside the medium for a while (for bytes
// another piece of work reads) stops waiting, so that the end is not held by it.
bool ReaderEnding();

// The name of the file that the work of `waiter` has waited on for at least a second, longest
// of all (work queued behind a file whose read waits counts as waiting too); nothing when none.
std::optional<std::string> LongWait(Waiter waiter);

// The reader's threads that have not ended (for tests and benchmarks).
int ReaderThreads();
// Checks the pool's invariants after every change and stops the program at the first that does
// not hold: always in a build with assertions, and where a test turns it on.
void CheckReaderAlways(bool on);

// Runs `done` on the window's thread, through its event loop (never at once); callable from any
// thread. Nothing runs once the application is gone.
void OnWindowThread(std::function<void()> done);

// The reader as the web engine module, which has its own copy of this code, reaches it.
struct ReaderCalls {
  void (*run)(ReadFor about, std::function<void()> work);
  void (*onMedium)(const std::function<void()>& call);
};
// The reader of this program.
const ReaderCalls& TheReader();

// Runs `done` with `result` on the window's thread (from any thread), unless `context` is gone
// by then.
template <typename Result>
void DeliverTo(QPointer<QObject> context, std::function<void(Result)> done, Result result) {
  // The guard is looked at on the window's thread only.
  OnWindowThread([context, result = std::make_shared<Result>(std::move(result)), done = std::move(done)]() mutable {
    if (context) done(std::move(*result));
  });
}

// Runs `work` on the reader, then `done` with its result on the window's thread, unless
// `context` is gone by then.
template <typename Result>
void ReadThenDeliver(QObject* context, ReadFor about, std::function<Result()> work, std::function<void(Result)> done) {
  RunOnReader(std::move(about), [guard = QPointer<QObject>(context), work = std::move(work), done = std::move(done)]() mutable {
    DeliverTo(guard, std::move(done), work());
  });
}

}  // namespace catalogo
