#include "viewer/controls/media/MediaFeed.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>

#include "viewer/controls/reader/ReaderDevice.h"
#include "viewer/formats/FileAccess.h"

namespace catalogo {
namespace {

// The file is read in blocks; the reader reads this many blocks beyond those the back end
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
  // threads at once), and of the latest read, after which the reader reads ahead.
  std::list<std::pair<std::uint64_t, std::uint64_t>> waiting;
  std::uint64_t wantedFirst = 0, wantedLast = 0;
  bool interrupted = false;
  bool abandoned = false;
  // The open file (-1 before it is open and once it is closed), read on the reader in its lane;
  // whether a read of its blocks runs there.
  int fd = -1;
  bool reading = false;
  ReadFor about;
  std::shared_ptr<std::atomic<bool>> gone = std::make_shared<std::atomic<bool>>(false);  // abandoned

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

  // Under the lock: starts reading on the reader when a block is wanted and no read runs there.
  void ReadWhenWanted(std::unique_lock<std::mutex>& lock, const std::shared_ptr<State>& self) {
    if (reading || fd < 0 || abandoned || problem || !NextBlock()) return;
    reading = true;
    lock.unlock();
    RunOnReader(about, [self] { self->ReadBlocks(); });
    lock.lock();
  }

  // On the reader, in the file's lane: reads the blocks wanted, one after another, until none is.
  void ReadBlocks();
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

void MediaFeed::State::ReadBlocks() {
  std::unique_lock lock(mutex);
  while (!abandoned && !problem) {
    const std::optional<std::uint64_t> next = NextBlock();
    if (!next) break;
    const int file = fd;
    lock.unlock();
    std::optional<std::string> bytes;
    OnMedium([&] { bytes = ReadBlock(file, *next); });
    lock.lock();
    // An abandoned feed keeps no block: the one read is dropped.
    if (abandoned) break;
    if (!bytes) {
      problem = kUnreadable;
    } else {
      if (!firstBytes) firstBytes = FeedClock::now();
      ++blocksGiven;
      blocks[*next] = std::move(*bytes);
      Evict();
    }
    changed.notify_all();
  }
  reading = false;
}

MediaFeed::MediaFeed(std::shared_ptr<State> state) : state_(std::move(state)) {}

MediaFeed::~MediaFeed() { Abandon(); }

std::shared_ptr<MediaFeed> MediaFeed::Start(const std::string& path, Told told, Open open) {
  auto state = std::make_shared<State>();
  state->told = std::move(told);
  state->about = ReadFor{path, std::filesystem::path(path).filename().string(), 0, state->gone};
  std::shared_ptr<MediaFeed> feed(new MediaFeed(state));
  // The reader's work holds the state, not the feed: it may outlive the feed (and its owner)
  // while the medium sleeps. It touches nothing else.
  RunOnReader(state->about, [state, path, open = std::move(open)] {
    OpenedFile opened;
    std::optional<std::uint64_t> size;
    OnMedium([&] {
      opened = open ? open() : OpenedFile{OpenReadableFile(path, {}).fd, std::nullopt};
      if (opened.fd >= 0) size = FileSize(opened.fd);
    });
    std::unique_lock lock(state->mutex);
    if (opened.fd >= 0 && (!size || state->abandoned)) {
      lock.unlock();
      CloseOnReader(opened.fd, TheReader(), state->about);
      lock.lock();
      opened.fd = -1;
    }
    if (state->abandoned) return;
    if (opened.fd < 0) {
      state->problem = opened.problem.value_or(kUnreadable);
    } else {
      state->fd = opened.fd;
      state->size = *size;
    }
    state->Tell();
    state->changed.notify_all();
    state->ReadWhenWanted(lock, state);
  });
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
  s.ReadWhenWanted(lock, state_);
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

// The cache goes at once: work held by a stuck read keeps the state, and would keep it too.
void MediaFeed::Abandon() {
  std::map<std::uint64_t, std::string> cached;
  bool first = false;
  {
    const std::lock_guard lock(state_->mutex);
    first = !state_->abandoned;
    state_->abandoned = true;
    *state_->gone = true;
    state_->told = nullptr;
    cached.swap(state_->blocks);
    state_->changed.notify_all();
  }
  // The file is closed in its lane, after the work that runs there now (an opening still waiting
  // on the medium closes what it opened itself).
  if (first) {
    RunOnReader(ForClosing(state_->about), [state = state_] {
      int fd = -1;
      {
        const std::lock_guard held(state->mutex);
        fd = std::exchange(state->fd, -1);
      }
      CloseOnReader(fd, TheReader(), state->about);
    });
  }
  if (cached.empty()) return;
  cached.clear();
  // The blocks came from the heap of a reader thread, which the allocator keeps for the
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
