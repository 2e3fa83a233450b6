/*
 * Runs a message queue for registered windows over a backend. The backend either pumps the queue
 * from the toolkit's event loop or, when headless, runs timers only when a test fires them. Posted
 * messages wait in the queue until the backend calls pump, while sent messages go straight to
 * deliver, which offers each message to the window's filters before its windowProc. Window timers
 * live in the backend and post WM_TIMER when they fire.
 */
#include "platform/win/MessageLoop.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

namespace win {

QtBackend::~QtBackend() = default;

void QtBackend::wake() {
  // Several wakes before the next turn of the event loop collapse into a single pump.
  if (woken_) return;
  woken_ = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [this] {
    woken_ = false;
    pump_();
  });
}

int QtBackend::startTimer(unsigned milliseconds, std::function<void()> callback) {
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(static_cast<int>(milliseconds));
  // The timer is the connection's context, so deleting the timer disconnects the callback.
  QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(callback));
  timer->start();
  const int id = next_++;
  timers_.emplace(id, std::move(timer));
  return id;
}

void QtBackend::stopTimer(int id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  // A timer may be stopped from its own callback: it is deleted once that call has returned.
  static_cast<QTimer*>(it->second.get())->stop();
  it->second.release()->deleteLater();
  timers_.erase(it);
}

int HeadlessBackend::startTimer(unsigned milliseconds, std::function<void()> callback) {
  const int id = next_++;
  timers.emplace(id, Timer{milliseconds, std::move(callback)});
  return id;
}

bool HeadlessBackend::fire(int id) {
  auto it = timers.find(id);
  if (it == timers.end()) return false;
  // The callback is copied so it stays alive even if the call removes its own entry.
  auto callback = it->second.callback;
  callback();
  return true;
}

MessageLoop::MessageLoop() : backend_(std::make_unique<QtBackend>([this] { pump(); })) {}

MessageLoop& MessageLoop::instance() {
  static MessageLoop loop;
  return loop;
}

void MessageLoop::useBackend(std::unique_ptr<Backend> backend) {
  // Queued messages and timer records are dropped along with the old backend; registered windows
  // and filters stay.
  queue_.clear();
  timers_.clear();
  backend_ = std::move(backend);
}

Handle MessageLoop::registerWindow(MessageTarget* target, QWidget* widget) {
  const Handle handle = next_++;
  windows_.emplace(handle, Registered{target, widget});
  return handle;
}

void MessageLoop::unregisterWindow(Handle handle) {
  windows_.erase(handle);
  filters_.erase(handle);
  // Each of the window's timers is stopped in the backend, so none of them posts to the removed
  // handle.
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->first.first == handle) {
      backend_->stopTimer(it->second);
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
}

MessageTarget* MessageLoop::target(Handle handle) const {
  auto it = windows_.find(handle);
  return it == windows_.end() ? nullptr : it->second.target;
}

QWidget* MessageLoop::widget(Handle handle) const {
  auto it = windows_.find(handle);
  return it == windows_.end() ? nullptr : it->second.widget.data();
}

Handle MessageLoop::handleOf(const QWidget* widget) const {
  if (widget == nullptr) return 0;
  for (const auto& [handle, registered] : windows_) {
    if (registered.widget == widget) return handle;
  }
  return 0;
}

void MessageLoop::addFilter(Handle handle, MessageFilter* filter) {
  // Filters are kept only for registered windows.
  if (target(handle) != nullptr) filters_[handle].push_back(filter);
}

void MessageLoop::removeFilter(Handle handle, MessageFilter* filter) {
  auto it = filters_.find(handle);
  if (it == filters_.end()) return;
  std::erase(it->second, filter);
  if (it->second.empty()) filters_.erase(it);
}

std::vector<Handle> MessageLoop::handles() const {
  std::vector<Handle> list;
  for (const auto& entry : windows_) list.push_back(entry.first);
  return list;
}

std::intptr_t MessageLoop::deliver(Handle handle, const Message& message) {
  if (auto it = filters_.find(handle); it != filters_.end()) {
    const std::vector<MessageFilter*> chain = it->second;  // a filter may remove itself
    // The last filter added is asked first. A filter removed during this delivery is skipped, and
    // the first filter that claims the message supplies the result.
    for (auto f = chain.rbegin(); f != chain.rend(); ++f) {
      auto now = filters_.find(handle);
      if (now == filters_.end() || std::find(now->second.begin(), now->second.end(), *f) == now->second.end()) continue;
      std::intptr_t result = 0;
      if ((*f)->filterMessage(handle, message, result)) return result;
    }
  }
  MessageTarget* t = target(handle);
  // An unclaimed message goes to the window's procedure, or gives 0 once the window is
  // unregistered.
  return t == nullptr ? 0 : t->windowProc(message);
}

bool MessageLoop::post(Handle handle, std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam) {
  if (target(handle) == nullptr) return false;
  queue_.push_back({handle, Message{id, wParam, lParam}});
  backend_->wake();
  return true;
}

std::intptr_t MessageLoop::send(Handle handle, std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam) {
  return deliver(handle, Message{id, wParam, lParam});
}

bool MessageLoop::setTimer(Handle handle, std::uintptr_t timerId, unsigned milliseconds) {
  if (target(handle) == nullptr) return false;
  // Setting the same timer id again restarts it with the new period instead of adding a second
  // timer.
  killTimer(handle, timerId);
  timers_[{handle, timerId}] =
      backend_->startTimer(milliseconds, [this, handle, timerId] { post(handle, WM_TIMER, timerId); });
  return true;
}

bool MessageLoop::killTimer(Handle handle, std::uintptr_t timerId) {
  auto it = timers_.find({handle, timerId});
  if (it == timers_.end()) return false;
  backend_->stopTimer(it->second);
  timers_.erase(it);
  return true;
}

void MessageLoop::pump() {
  // Only the messages queued when the pump starts are delivered. Those posted meanwhile wait for
  // the wake below, so each round returns to the event loop.
  std::size_t count = queue_.size();
  if (count > 0) idleCount_ = 0;
  while (count-- > 0 && !queue_.empty()) {
    const Posted next = queue_.front();
    queue_.pop_front();
    deliver(next.handle, next.message);
  }
  if (!queue_.empty()) {
    backend_->wake();
    return;
  }
  // With the queue empty, the idle hook gets the number of idle pumps since messages last arrived,
  // starting at 0, and returns true to ask for another pump.
  if (idle_ && idle_(idleCount_++)) backend_->wake();
}

}  // namespace win
