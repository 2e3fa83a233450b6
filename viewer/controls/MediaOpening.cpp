#include "viewer/controls/MediaOpening.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>

namespace catalogo {

using namespace std::chrono_literals;

bool OpeningGivesUp(const OpeningTimes& times, OpeningClock::time_point now) {
  if (times.address || !times.mediumAnswered) return now - times.lastProgress >= 30s;
  return now - std::max(*times.mediumAnswered, times.lastProgress) >= 5s;
}

struct MediumProbe::State {
  mutable std::mutex mutex;
  std::optional<OpeningClock::time_point> answered;
  void Answer() {
    const std::lock_guard lock(mutex);
    answered = OpeningClock::now();
  }
};

MediumProbe::MediumProbe(const std::string& path) : state_(std::make_shared<State>()) {
  // The thread holds the state, not the probe: it may outlive the probe (and the player) while
  // the medium sleeps. It touches nothing else.
  try {
    std::thread([state = state_, path] {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
      if (fd >= 0) {
        char bytes[4096];
        [[maybe_unused]] const ssize_t n = ::read(fd, bytes, sizeof bytes);
        ::close(fd);
      }
      state->Answer();
    }).detach();
  } catch (const std::system_error&) {
    state_->Answer();  // no thread to wait on: the back end alone decides
  }
}

std::optional<OpeningClock::time_point> MediumProbe::Answered() const {
  const std::lock_guard lock(state_->mutex);
  return state_->answered;
}

}  // namespace catalogo
