#pragma once
// The message services of the viewer's one user-interface thread: windows registered under
// handles, messages posted (queued and delivered in order) or sent (handled at once), the idle
// pass that runs after the posted messages, and timers that post WM_TIMER.
//
// The loop sits on a Backend: QtBackend drives it from Qt's event loop; HeadlessBackend leaves
// every delivery and timer to the caller, so that tests decide when things happen.
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/win/Messages.h"

namespace win {

class MessageTarget {
 public:
  virtual ~MessageTarget() = default;
  virtual std::intptr_t windowProc(const Message& message) = 0;
};

// Sees a window's messages before its target does (script window events): true swallows the
// message, with the answer in result.
class MessageFilter {
 public:
  virtual ~MessageFilter() = default;
  virtual bool filterMessage(Handle handle, const Message& message, std::intptr_t& result) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Asks for MessageLoop::pump to run soon.
  virtual void wake() = 0;
  // A repeating timer; its callback runs on the loop's thread.
  virtual int startTimer(unsigned milliseconds, std::function<void()> callback) = 0;
  virtual void stopTimer(int id) = 0;
};

class QtBackend final : public Backend {
 public:
  explicit QtBackend(std::function<void()> pump) : pump_(std::move(pump)) {}
  ~QtBackend() override;
  void wake() override;
  int startTimer(unsigned milliseconds, std::function<void()> callback) override;
  void stopTimer(int id) override;

 private:
  std::function<void()> pump_;
  bool woken_ = false;
  std::map<int, std::unique_ptr<QObject>> timers_;
  int next_ = 1;
};

class HeadlessBackend final : public Backend {
 public:
  void wake() override { ++wakes; }
  int startTimer(unsigned milliseconds, std::function<void()> callback) override;
  void stopTimer(int id) override { timers.erase(id); }
  // Runs a timer's callback as if it had elapsed.
  bool fire(int id);
  struct Timer {
    unsigned milliseconds;
    std::function<void()> callback;
  };
  std::map<int, Timer> timers;
  int wakes = 0;

 private:
  int next_ = 1;
};

class MessageLoop {
 public:
  // The process's loop; on first use it runs on QtBackend.
  static MessageLoop& instance();
  // Replaces the backend (tests: HeadlessBackend); pending messages and timers are dropped.
  void useBackend(std::unique_ptr<Backend> backend);
  Backend& backend() { return *backend_; }

  // Windows get handles counting up from 1; a handle is never given out twice.
  Handle registerWindow(MessageTarget* target, QWidget* widget = nullptr);
  void unregisterWindow(Handle handle);
  MessageTarget* target(Handle handle) const;
  QWidget* widget(Handle handle) const;
  Handle handleOf(const QWidget* widget) const;

  // Filters see a window's messages, the newest first, until the window or the filter goes.
  void addFilter(Handle handle, MessageFilter* filter);
  void removeFilter(Handle handle, MessageFilter* filter);
  // The registered windows, in the order of their handles.
  std::vector<Handle> handles() const;

  // False when there is no such window.
  bool post(Handle handle, std::uint32_t id, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
  // The handler's answer; 0 when there is no such window.
  std::intptr_t send(Handle handle, std::uint32_t id, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
  std::size_t pendingCount() const { return queue_.size(); }

  // The idle handler gets a count of passes since the last message and returns true while it
  // has more work, which asks for another pass.
  void setIdleHandler(std::function<bool(int idleCount)> handler) { idle_ = std::move(handler); }
  // Asks for an idle pass soon (work was queued for the idle handler).
  void requestIdle() { backend_->wake(); }

  // Timers post WM_TIMER with the timer id to their window; setting an id again restarts it.
  bool setTimer(Handle handle, std::uintptr_t timerId, unsigned milliseconds);
  bool killTimer(Handle handle, std::uintptr_t timerId);

  // Delivers every message queued before the call, in order, then runs one idle pass when
  // nothing more is queued.
  void pump();

 private:
  MessageLoop();
  struct Posted {
    Handle handle;
    Message message;
  };
  struct Registered {
    MessageTarget* target;
    QPointer<QWidget> widget;
  };
  std::unique_ptr<Backend> backend_;
  std::intptr_t deliver(Handle handle, const Message& message);
  std::map<Handle, Registered> windows_;
  std::map<Handle, std::vector<MessageFilter*>> filters_;
  std::deque<Posted> queue_;
  std::map<std::pair<Handle, std::uintptr_t>, int> timers_;
  std::function<bool(int)> idle_;
  Handle next_ = 1;
  int idleCount_ = 0;
};

}  // namespace win
