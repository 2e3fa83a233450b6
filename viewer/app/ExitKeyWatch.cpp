/*
 * Runs a detached thread with its own X connection that also receives the watched main window's
 * key events, and feeds Escape presses and releases into BusyWindowEscape. When a release goes
 * unclaimed by the window's thread, it asks the exit watchdog to end for the window. The window's
 * thread reports through WindowEvents, an application-wide event filter. On every event, that
 * filter stores in atomics whether Escape would close and the X time of the last key it delivered.
 * The watch thread reads those atomics on each pass. BusyWindowEscape holds at most one waiting
 * release and decides it after kTakeWait.
 */
#include "viewer/app/ExitKeyWatch.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "viewer/app/ExitWatchdog.h"
#include "viewer/formats/ThreadSignals.h"

namespace catalogo {

namespace {

constexpr std::uint32_t kEscapeKey = 0x1B;       // in the key history
constexpr std::uint32_t kEscapeKeysym = 0xFF1B;  // the X server's Escape
// How often the watch looks whether the window it follows was replaced.
constexpr int kLookMilliseconds = 100;

using Clock = BusyWindowEscape::Clock;

// What the window's thread last said (see FollowWindowEvents).
std::atomic<bool> escapeCloses{false};
// The flag tells "no key yet" apart from a key whose time is zero.
std::atomic<bool> windowTookAKey{false};
std::atomic<std::uint32_t> windowTookKey{0};

class WindowEvents final : public QObject {
 public:
  explicit WindowEvents(std::function<bool()> closes) : closes_(std::move(closes)) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~WindowEvents() override {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // This is refreshed on every event of any type, not just key events.
    escapeCloses.store(closes_(), std::memory_order_relaxed);
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride) {
      // This is stored as the X server time that Decide compares against the release time.
      windowTookKey = static_cast<std::uint32_t>(static_cast<const QKeyEvent*>(event)->timestamp());
      windowTookAKey = true;
    }
    return false;
  }

 private:
  std::function<bool()> closes_;
};

// The key codes that give Escape.
std::vector<xcb_keycode_t> EscapeKeycodes(xcb_connection_t* connection) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  // Keycodes run from min_keycode to max_keycode inclusive; for example, 8 to 255 gives 248
  // entries, each with keysyms_per_keycode keysyms.
  const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  std::vector<xcb_keycode_t> found;
  xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
      connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr);
  if (mapping == nullptr) return found;
  const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
  const int perKey = mapping->keysyms_per_keycode;
  // perKey > 0 guards an empty mapping, and the break counts a keycode once even if Escape appears
  // in several of its columns.
  for (int key = 0; perKey > 0 && key < count; ++key) {
    for (int i = 0; i < perKey; ++i) {
      if (keysyms[key * perKey + i] == kEscapeKeysym) {
        found.push_back(static_cast<xcb_keycode_t>(setup->min_keycode + key));
        break;
      }
    }
  }
  std::free(mapping);
  return found;
}

void Run() {
  const SignalStack stack;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const std::vector<xcb_keycode_t> escapes =
      xcb_connection_has_error(connection) == 0 ? EscapeKeycodes(connection) : std::vector<xcb_keycode_t>{};
  const int fd = xcb_get_file_descriptor(connection);
  std::uint32_t followed = 0;
  BusyWindowEscape rule;
  while (!escapes.empty() && xcb_connection_has_error(connection) == 0 && !ExitAsked()) {
    // Selection is redone only when the watched window's id changes; 0 means no window yet.
    if (const std::uint32_t window = WatchedXWindow(); window != 0 && window != followed) {
      // The window's key events to this connection too (each client selects its own).
      const std::uint32_t keys = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
      xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &keys);
      xcb_flush(connection);
      followed = window;
    }
    int timeout = kLookMilliseconds;
    if (const auto due = rule.Due()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - Clock::now()).count();
      // Poll wakes no later than the waiting release's due time, clamped to 0..100 ms: due in 40
      // ms gives 40, and overdue gives 0.
      timeout = static_cast<int>(std::clamp<long long>(left, 0, kLookMilliseconds));
    }
    pollfd ready{fd, POLLIN, 0};
    poll(&ready, 1, timeout);
    // Every queued event is drained, since xcb may have buffered several behind one readable
    // descriptor.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      const std::uint8_t type = event->response_type & 0x7F;
      if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (key->event == followed && std::find(escapes.begin(), escapes.end(), key->detail) != escapes.end()) {
          if (type == XCB_KEY_PRESS) {
            rule.Press(key->time, escapeCloses);
          } else {
            rule.Release(key->time, Clock::now());
          }
        }
      }
      std::free(event);
    }
    const std::optional<std::uint32_t> took = windowTookAKey ? std::optional(windowTookKey.load()) : std::nullopt;
    // Decide runs on every pass, even with no events, so a release is settled at its due time.
    if (rule.Decide(Clock::now(), took)) AskExitForTheWindow();
  }
  xcb_disconnect(connection);
}

}  // namespace

void BusyWindowEscape::Press(std::uint32_t time, bool closes) {
  // X reports an auto-repeat as a release and a press with one time; a matching time cancels the
  // waiting release, so the held key stays one stroke.
  if (release_ && release_->time == time) {
    release_.reset();  // the press alone
  } else if (release_) {
    Released();  // a release already followed by another key stroke is no longer waited on
    release_.reset();
  }
  const bool repeats = history_.Press(kEscapeKey, time, false);
  if (!closes) {
    // A press while Escape would not close clears down_; a repeat leaves it as it was.
    down_ = false;
  } else if (!repeats) {
    down_ = true;
  }
}

void BusyWindowEscape::Release(std::uint32_t time, Clock::time_point now) {
  if (release_) Released();
  // Only the last release waits: an earlier one still waiting is settled first, and its result is
  // dropped.
  release_ = WaitingRelease{time, now};
}

bool BusyWindowEscape::Released() {
  history_.Release(kEscapeKey, release_->time);
  const bool closes = down_;
  // Clearing down_ means one stroke yields at most one close.
  down_ = false;
  return closes;
}

std::optional<BusyWindowEscape::Clock::time_point> BusyWindowEscape::Due() const {
  if (!release_) return std::nullopt;
  return release_->seen + kTakeWait;
}

bool BusyWindowEscape::Decide(Clock::time_point now, std::optional<std::uint32_t> windowTookKey) {
  if (!release_ || now < release_->seen + kTakeWait) return false;
  // X times wrap around: a key event at or after the release lies less than half the range on.
  const bool taken = windowTookKey && static_cast<std::int32_t>(*windowTookKey - release_->time) >= 0;
  const bool closes = Released();
  release_.reset();
  return closes && !taken;
}

std::unique_ptr<QObject> FollowWindowEvents(std::function<bool()> closes) {
  return std::make_unique<WindowEvents>(std::move(closes));
}

void StartExitKeyWatch() {
  static std::once_flag started;
  // Repeated calls start one thread, which ends once the exit is asked or the connection fails.
  std::call_once(started, [] { std::thread(Run).detach(); });
}

}  // namespace catalogo
