/*
 * Turns a window's single spontaneous moves and resizes into runs. The event filter passes each
 * one to note, which calls onEnter on the first of a run and restarts a single-shot timer. When
 * the timer runs out, finish calls onExit; setSuppressed makes note ignore events.
 */
#include "platform/win/MoveSizeWatcher.h"

#include <QEvent>
#include <QWidget>

namespace win {

MoveSizeWatcher::MoveSizeWatcher(QWidget& window, std::function<void()> onEnter, std::function<void()> onExit)
    : QObject(&window), onEnter_(std::move(onEnter)), onExit_(std::move(onExit)) {
  quiet_.setSingleShot(true);
  quiet_.setInterval(kQuietMilliseconds);
  connect(&quiet_, &QTimer::timeout, this, [this] { finish(); });
  window.installEventFilter(this);
}

void MoveSizeWatcher::finish() {
  quiet_.stop();
  // A timeout after a run has already ended does nothing, so onExit runs once per run.
  if (!inProgress_) return;
  inProgress_ = false;
  onExit_();
}

void MoveSizeWatcher::note() {
  if (suppressed_) return;
  if (!inProgress_) {
    inProgress_ = true;
    onEnter_();
  }
  quiet_.start();
}

bool MoveSizeWatcher::eventFilter(QObject* watched, QEvent* event) {
  const bool moveOrSize = event->type() == QEvent::Move || event->type() == QEvent::Resize;
  // Only what the window system reports (the user's dragging) counts.
  if (moveOrSize && event->spontaneous() && static_cast<QWidget*>(watched)->isVisible()) note();
  // The event is never swallowed; the window still handles it.
  return false;
}

}  // namespace win
