#pragma once
// Whether a key press repeats a key that is already held down (the previous key state that a
// key-down message carries). The keyboard repeats a held key as a release and a press at the
// same moment; the toolkit flags such a press only when both reach it together, and not at all
// when the release went to a window that has gone meanwhile (a message box closed by the key).
// So every key press and release of the application is followed.
#include <QObject>
#include <cstdint>
#include <map>

class QKeyEvent;

namespace win {

// What the application has seen of its keys. Keys are the toolkit's codes (or the keyboard's
// scan codes where known); times the window system's, in milliseconds, 0 when unknown.
class KeyHistory {
 public:
  // A held key repeats well within this; a key pressed longer ago and never released here was
  // released where the application did not see it.
  static constexpr std::uint64_t kHeldMilliseconds = 2000;
  // A press: true when it repeats a key held down: flagged so by the toolkit, pressed shortly
  // before and not released since, or released at the very moment of this press.
  bool Press(std::uint32_t key, std::uint64_t time, bool flagged);
  void Release(std::uint32_t key, std::uint64_t time);

 private:
  std::map<std::uint32_t, std::uint64_t> pressedAt_;  // keys down, with their last press
  std::map<std::uint32_t, std::uint64_t> releasedAt_;
};

class KeyRepeat final : public QObject {
 public:
  // The application's one tracker, following its keys from the first call on.
  static KeyRepeat& instance();
  // For a press the application is delivering: whether it repeats a held key.
  bool IsRepeat(const QKeyEvent& press) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit KeyRepeat(QObject* application);
  KeyHistory history_;
  // The press last seen, and what it was: a press travels up to several widgets, each of
  // which the application's filter sees.
  const QKeyEvent* lastPress_ = nullptr;
  std::uint64_t lastPressTime_ = 0;
  std::uint32_t lastPressKey_ = 0;
  bool lastPressRepeats_ = false;
};

}  // namespace win
