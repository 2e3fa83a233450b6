#pragma once
// The viewer's reader: the threads on which the controls check, open and read the catalogue's
// files, so that the window's thread never waits on a medium (a disc spinning up, a sleeping
// share). A read that never returns holds only the thread it runs on: the reader starts another
// for the next work, nobody joins a reader thread, and the process may end while one is stuck.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace catalogo {

// Runs `work` on a thread of the reader, at once when one is free (a new one is started while
// fewer than a few dozen run), else as soon as one is.
void RunOnReader(std::function<void()> work);
using RunOnReaderFunction = void (*)(std::function<void()> work);

// Runs `done` on the window's thread, through its event loop (never at once); callable from any
// thread. Nothing runs once the application is gone.
void OnWindowThread(std::function<void()> done);

// Runs `work` on the reader, then `done` with its result on the window's thread, unless
// `context` is gone by then.
template <typename Result>
void ReadThenDeliver(QObject* context, std::function<Result()> work, std::function<void(Result)> done) {
  RunOnReader([guard = QPointer<QObject>(context), work = std::move(work), done = std::move(done)]() mutable {
    auto result = std::make_shared<Result>(work());
    // The guard is looked at on the window's thread only.
    OnWindowThread([guard, result, done = std::move(done)]() mutable {
      if (guard) done(std::move(*result));
    });
  });
}

}  // namespace catalogo
