#pragma once
// Waiting in tests for what the toolkit does later (loads, playback, the web engine).
#include <QElapsedTimer>
#include <QTest>
#include <functional>

namespace catalogo::test {

// Processes events until the condition holds or the time runs out.
inline bool WaitFor(const std::function<bool()>& condition, int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > milliseconds) return false;
    QTest::qWait(20);
  }
  return true;
}

}  // namespace catalogo::test
