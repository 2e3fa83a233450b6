/*
 * Decides whether a key press repeats a held key by watching every key event through one
 * application-wide event filter. Each press and release updates KeyHistory, and the answer for the
 * latest press is cached for IsRepeat.
 */
#include "platform/win/KeyRepeat.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

namespace win {

bool KeyHistory::Press(std::uint32_t key, std::uint64_t time, bool flagged) {
  const auto released = releasedAt_.find(key);
  // A release stamped with this press's exact time is the keyboard's repeat; a time of 0 proves
  // nothing.
  const bool sameMoment = time != 0 && released != releasedAt_.end() && released->second == time;
  const auto pressed = pressedAt_.find(key);
  // Example: a press at 1000 and another at 1030 with no release seen gives 30 < 2000, so the key
  // is held.
  const bool held = pressed != pressedAt_.end() && (time == 0 || time - pressed->second < kHeldMilliseconds);
  pressedAt_[key] = time;
  return flagged || held || sameMoment;
}

void KeyHistory::Release(std::uint32_t key, std::uint64_t time) {
  pressedAt_.erase(key);
  releasedAt_[key] = time;
}

namespace {

std::uint32_t KeyOf(const QKeyEvent& e) {
  // Scan codes get the top bit set to keep them apart from the toolkit's key codes: scan code 0x1E
  // becomes 0x8000001E.
  return e.nativeScanCode() != 0 ? 0x80000000u | e.nativeScanCode() : static_cast<std::uint32_t>(e.key());
}

}  // namespace

KeyRepeat& KeyRepeat::instance() {
  static QPointer<KeyRepeat> tracker;
  // If the tracker has been deleted along with the application, the next call makes a new one.
  if (!tracker) tracker = new KeyRepeat(QCoreApplication::instance());  // goes with the application
  return *tracker;
}

KeyRepeat::KeyRepeat(QObject* application) : QObject(application) {
  if (application != nullptr) application->installEventFilter(this);
}

bool KeyRepeat::IsRepeat(const QKeyEvent& press) const {
  if (&press == lastPress_ && press.timestamp() == lastPressTime_ && KeyOf(press) == lastPressKey_) {
    return lastPressRepeats_;
  }
  return press.isAutoRepeat();
}

bool KeyRepeat::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto& press = static_cast<const QKeyEvent&>(*event);
      // The same press reaching the filter again on its way to a parent widget is skipped;
      // otherwise its own first sighting would make it count as held.
      if (&press == lastPress_ && press.timestamp() == lastPressTime_ && KeyOf(press) == lastPressKey_) break;
      lastPress_ = &press;
      lastPressTime_ = press.timestamp();
      lastPressKey_ = KeyOf(press);
      lastPressRepeats_ = history_.Press(lastPressKey_, press.timestamp(), press.isAutoRepeat());
      break;
    }
    case QEvent::KeyRelease: {
      const auto& release = static_cast<const QKeyEvent&>(*event);
      history_.Release(KeyOf(release), release.timestamp());
      // Forgets the cached press, so a later event at the same address is not taken for it.
      lastPress_ = nullptr;
      break;
    }
    default:
      break;
  }
  return false;
}

}  // namespace win
