#include "viewer/controls/media/MediaFeed.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "viewer/formats/FileAccess.h"

namespace catalogo {
namespace {

// The file is read in blocks; the thread reads this many blocks beyond those the back end
// waits for, and the cache keeps at most kKept of them.
constexpr std::uint64_t kBlock = 64 * 1024;
constexpr std::uint64_t kAhead = 8;
constexpr std::size_t kKept = 128;

constexpr const char* kUnreadable = "The file could not be read.";

}  // namespace

struct MediaFeed::State {
  mutable std::mutex mutex;
  // Bytes came, the file failed, or what the back end wants, an interruption or the
  // abandonment changed.
  std::condition_variable changed;
  Told told;
  std::optional<std::uint64_t> size;
  std::optional<std::string> problem;
  std::optional<std::string> backEndError;
  std::optional<FeedClock::time_point> firstBytes;
  std::optional<FeedClock::time_point> waitingSince;
  std::uint64_t blocksGiven = 0;
  std::map<std::uint64_t, std::string> blocks;  // by block number
  // The first and last blocks of each read that waits (the back end may read from several
  // threads at once), and of the latest read, after which the thread reads ahead.
  std::list<std::pair<std::uint64_t, std::uint64_t>> waiting;
  std::uint64_t wantedFirst = 0, wantedLast = 0;
  bool interrupted = false;
  bool abandoned = false;

  void Tell() {
    if (Told now = std::move(told)) now();
    told = nullptr;
  }

  std::optional<std::uint64_t> Missing(std::uint64_t first, std::uint64_t last) const {
    for (std::uint64_t b = first; b <= last; ++b) {
      if (!blocks.contains(b)) return b;
    }
    return std::nullopt;
  }

  // The first block to read: missing in a read that waits, else among the latest read's blocks
  // and the few after them.
  std::optional<std::uint64_t> NextBlock() const {
    if (!size || *size == 0) return std::nullopt;
    for (const auto& [first, last] : waiting) {
      if (const auto b = Missing(first, last)) return b;
    }
    return Missing(wantedFirst, std::min((*size - 1) / kBlock, wantedLast + kAhead));
  }

  bool Waited(std::uint64_t block) const {
    return std::any_of(waiting.begin(), waiting.end(), [block](const auto& r) { return r.first <= block && block <= r.second; });
  }

  // Drops the blocks farthest from the latest read (never one a read waits for) until the cache
  // holds kKept.
  void Evict() {
    while (blocks.size() > kKept) {
      auto first = blocks.begin();
      auto last = std::prev(blocks.end());
      while (first != last && Waited(first->first)) ++first;
      while (last != first && Waited(last->first)) --last;
      const std::uint64_t below = first->first < wantedFirst ? wantedFirst - first->first : 0;
      const std::uint64_t above = last->first > wantedLast ? last->first - wantedLast : 0;
      if (below == 0 && above == 0) return;
      blocks.erase(below >= above ? first : last);
    }
  }
};

namespace {

// Reads block `block` whole (fewer bytes at the file's end); nothing when a read failed.
std::optional<std::string> ReadBlock(int fd, std::uint64_t block) {
  std::string bytes(kBlock, '\0');
  const ReadResult read = ReadAt(fd, block * kBlock, bytes.data(), kBlock);
  if (read.failed) return std::nullopt;
  bytes.resize(read.got);
  return bytes;
}

}  // namespace

MediaFeed::MediaFeed(std::shared_ptr<State> state) : state_(std::move(state)) {}

MediaFeed::~MediaFeed() { Abandon(); }

std::shared_ptr<MediaFeed> MediaFeed::Start(const std::string& path, Told told, Open open) {
  auto state = std::make_shared<State>();
  state->told = std::move(told);
  std::shared_ptr<MediaFeed> feed(new MediaFeed(state));
  // The thread holds the state, not the feed: it may outlive the feed (and its owner) while the
  // medium sleeps. It touches nothing else.
  auto run = [state, path, open = std::move(open)] {
    OpenedFile opened = open ? open() : OpenedFile{OpenReadableFile(path, {}).fd, std::nullopt};
    std::optional<std::string> problem = std::move(opened.problem);
    std::uint64_t size = 0;
    int fd = opened.fd;
    if (const auto known = FileSize(fd)) {
      size = *known;
    } else {
      if (fd >= 0) ::close(fd);
      fd = -1;
      if (!problem) problem = kUnreadable;
    }
    std::unique_lock lock(state->mutex);
    if (problem) {
      state->problem = problem;
    } else {
      state->size = size;
    }
    state->Tell();
    state->changed.notify_all();
    while (fd >= 0 && !state->abandoned && !state->problem) {
      const std::optional<std::uint64_t> next = state->NextBlock();
      if (!next) {
        state->changed.wait(lock);
        continue;
      }
      lock.unlock();
      std::optional<std::string> bytes = ReadBlock(fd, *next);
      lock.lock();
      // An abandoned feed keeps no block: the thread drops the one it read.
      if (state->abandoned) break;
      if (!bytes) {
        state->problem = kUnreadable;
      } else {
        if (!state->firstBytes) state->firstBytes = FeedClock::now();
        ++state->blocksGiven;
        state->blocks[*next] = std::move(*bytes);
        state->Evict();
      }
      state->changed.notify_all();
    }
    lock.unlock();
    if (fd >= 0) ::close(fd);
  };
  try {
    std::thread(std::move(run)).detach();
  } catch (const std::system_error&) {
    const std::lock_guard lock(state->mutex);
    state->problem = kUnreadable;
    state->Tell();
  }
  return feed;
}

std::optional<std::uint64_t> MediaFeed::Size() const {
  const std::lock_guard lock(state_->mutex);
  return state_->size;
}

std::optional<std::string> MediaFeed::Problem() const {
  const std::lock_guard lock(state_->mutex);
  return state_->problem;
}

std::optional<FeedClock::time_point> MediaFeed::FirstBytes() const {
  const std::lock_guard lock(state_->mutex);
  return state_->firstBytes;
}

std::optional<FeedClock::time_point> MediaFeed::WaitingSince() const {
  const std::lock_guard lock(state_->mutex);
  return state_->waitingSince;
}

std::uint64_t MediaFeed::BlocksGiven() const {
  const std::lock_guard lock(state_->mutex);
  return state_->blocksGiven;
}

MediaFeed::Got MediaFeed::Read(std::uint64_t offset, std::byte* out, std::size_t size, std::size_t& got) {
  State& s = *state_;
  got = 0;
  std::unique_lock lock(s.mutex);
  if (!s.size || s.problem) return Got::Failed;
  if (size == 0 || offset >= *s.size) return Got::End;
  s.wantedFirst = offset / kBlock;
  s.wantedLast = (std::min(offset + size, *s.size) - 1) / kBlock;
  const auto mine = s.waiting.emplace(s.waiting.end(), s.wantedFirst, s.wantedLast);
  s.changed.notify_all();
  Got result = Got::Bytes;
  while (got < size && !s.abandoned) {
    if (s.interrupted) {
      result = Got::Interrupted;
      break;
    }
    if (s.problem) {
      result = Got::Failed;
      break;
    }
    const std::uint64_t at = offset + got;
    if (at >= *s.size) break;
    const auto block = s.blocks.find(at / kBlock);
    if (block == s.blocks.end()) {
      if (!s.waitingSince) s.waitingSince = FeedClock::now();
      s.changed.wait(lock);
      continue;
    }
    const std::size_t inBlock = static_cast<std::size_t>(at % kBlock);
    if (inBlock >= block->second.size()) break;  // the file is shorter than it was
    const std::size_t n = std::min(size - got, block->second.size() - inBlock);
    std::memcpy(out + got, block->second.data() + inBlock, n);
    got += n;
  }
  s.waiting.erase(mine);
  // An interrupted read (the back end flushes to seek) got nothing: the back end waits for the
  // medium until a read gets its bytes.
  if (s.waiting.empty() && result != Got::Interrupted) s.waitingSince.reset();
  if (result == Got::Bytes && got == 0) result = Got::End;
  return result;
}

void MediaFeed::TellBackEndError(const std::string& text) {
  const std::lock_guard lock(state_->mutex);
  if (!state_->backEndError) state_->backEndError = text;
}

std::optional<std::string> MediaFeed::BackEndError() const {
  const std::lock_guard lock(state_->mutex);
  return state_->backEndError;
}

void MediaFeed::Interrupt() {
  const std::lock_guard lock(state_->mutex);
  state_->interrupted = true;
  state_->changed.notify_all();
}

void MediaFeed::Resume() {
  const std::lock_guard lock(state_->mutex);
  state_->interrupted = false;
}

// The cache goes at once: a thread held by a stuck read keeps the state, and would keep it too.
void MediaFeed::Abandon() {
  std::map<std::uint64_t, std::string> cached;
  {
    const std::lock_guard lock(state_->mutex);
    state_->abandoned = true;
    state_->told = nullptr;
    cached.swap(state_->blocks);
    state_->changed.notify_all();
  }
  if (cached.empty()) return;
  cached.clear();
  // The blocks came from the heap of the feed's thread, which the allocator keeps for the
  // process (and which the block of a stuck read, on its top, keeps from shrinking): the pages
  // freed go back to the system.
  ::malloc_trim(0);
}

std::size_t MediaFeed::CachedBytes() const {
  const std::lock_guard lock(state_->mutex);
  std::size_t bytes = 0;
  for (const auto& [number, block] : state_->blocks) bytes += block.size();
  return bytes;
}

}  // namespace catalogo
