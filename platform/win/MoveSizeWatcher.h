#pragma once
// The start and end of a user's move or resize of a window. The toolkit reports only single
// moves and resizes, so the first of a run starts it and the end comes once no further one has
// arrived for a short quiet time.
#include <QObject>
#include <QTimer>
#include <functional>

namespace win {

class MoveSizeWatcher : public QObject {
 public:
  static constexpr int kQuietMilliseconds = 250;
  MoveSizeWatcher(QWidget& window, std::function<void()> onEnter, std::function<void()> onExit);
  // While suppressed (the program moves the window itself), moves and resizes are not reported.
  void setSuppressed(bool suppressed) { suppressed_ = suppressed; }
  bool inProgress() const { return inProgress_; }
  // One move or resize of the user: starts a run or extends it by the quiet time.
  void note();
  // Ends a run at once.
  void finish();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> onEnter_, onExit_;
  QTimer quiet_;
  bool inProgress_ = false;
  bool suppressed_ = false;
};

}  // namespace win
