/*
 * Holds a PDF file's fetched blocks in one map under one mutex. TakeToFetch marks blocks as on
 * their way and Fetched stores them, or marks the whole file failed. Fetched then wakes the
 * threads blocked in Await through the condition variable and runs the callbacks queued by
 * WhenThere. Copy and Keep record, per call, which blocks that call keeps. Trim evicts only blocks
 * that no call keeps, and Drop empties everything for good.
 */
#include "viewer/controls/pdf/PdfBlockCache.h"

#include <algorithm>

namespace catalogo {

void PdfBlockCache::SetSize(qint64 size) {
  const std::lock_guard<std::mutex> held(lock_);
  size_ = size;
}

qint64 PdfBlockCache::Size() const {
  const std::lock_guard<std::mutex> held(lock_);
  return size_;
}

std::vector<qint64> PdfBlockCache::TakeToFetch(qint64 first, qint64 last) {
  const std::lock_guard<std::mutex> held(lock_);
  std::vector<qint64> taken;
  if (failed_ || dropped_) return taken;
  // The size test stops at the file's end, so nothing is taken before SetSize. With a size of
  // 200000, blocks 0 to 3 qualify, since 3 * 65536 = 196608 is still below it.
  for (qint64 block = std::max<qint64>(first, 0); block <= last && block * kPdfBlock < size_; ++block) {
    // A block already stored, or one whose insert into fetching_ fails because it is already on
    // its way, is skipped, so each block is fetched once.
    if (blocks_.contains(block) || !fetching_.insert(block).second) continue;
    taken.push_back(block);
  }
  return taken;
}

void PdfBlockCache::Fetched(qint64 block, std::optional<QByteArray> bytes) {
  std::vector<std::function<void()>> settled;
  {
    const std::lock_guard<std::mutex> held(lock_);
    fetching_.erase(block);
    // Only the last block may be short. For block 3 of a 200000-byte file, 3392 bytes are
    // expected. The clamp gives 0 for a block past the end.
    const qint64 expected = std::clamp<qint64>(size_ - block * kPdfBlock, 0, kPdfBlock);
    if (!bytes || bytes->size() < expected) {
      failed_ = true;
    } else if (!dropped_) {
      blocks_[block] = Block{std::move(*bytes), ++uses_};
      Trim();
    }
    // Callbacks are gathered under the lock but run after it is released, so they can call back
    // into this non-recursive mutex.
    settled = TakeSettled();
    came_.notify_all();
  }
  for (auto& then : settled) then();
}

bool PdfBlockCache::IsKept(qint64 block) const {
  return std::any_of(kept_.begin(), kept_.end(), [block](const auto& call) { return call.second.contains(block); });
}

void PdfBlockCache::Trim() {
  std::vector<std::map<qint64, Block>::iterator> loose;
  for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
    if (!IsKept(it->first)) loose.push_back(it);
  }
  if (loose.size() <= static_cast<std::size_t>(kPdfCacheBlocks)) return;
  const auto beyond = loose.begin() + (static_cast<std::ptrdiff_t>(loose.size()) - kPdfCacheBlocks);
  // The smallest use stamps are moved to the front. With 130 loose blocks, the two least recently
  // used are erased.
  std::nth_element(loose.begin(), beyond, loose.end(), [](auto a, auto b) { return a->second.used < b->second.used; });
  // Erasing one map element leaves the iterators to the other elements valid.
  for (auto it = loose.begin(); it != beyond; ++it) blocks_.erase(*it);
}

void PdfBlockCache::Keep(std::uint64_t call, qint64 block) {
  const std::lock_guard<std::mutex> held(lock_);
  if (!dropped_) kept_[call].insert(block);
}

void PdfBlockCache::Release(std::uint64_t call) {
  const std::lock_guard<std::mutex> held(lock_);
  if (kept_.erase(call) > 0) Trim();
}

int PdfBlockCache::AtHand(std::uint64_t call) const {
  const std::lock_guard<std::mutex> held(lock_);
  const auto found = kept_.find(call);
  if (found == kept_.end()) return 0;
  return static_cast<int>(std::count_if(found->second.begin(), found->second.end(), [this](qint64 b) { return blocks_.contains(b); }));
}

std::optional<qint64> PdfBlockCache::Copy(qint64 at, char* into, qint64 count, std::uint64_t call) {
  const std::lock_guard<std::mutex> held(lock_);
  const auto found = blocks_.find(at / kPdfBlock);
  if (failed_ || dropped_ || found == blocks_.end()) return std::nullopt;
  if (call != 0) kept_[call].insert(found->first);
  const qint64 inBlock = at % kPdfBlock;
  // The clamp limits the copy to what the block holds, which matters for a short last block.
  const qint64 n = std::clamp<qint64>(qint64(found->second.bytes.size()) - inBlock, 0, count);
  std::copy_n(found->second.bytes.constData() + inBlock, n, into);
  found->second.used = ++uses_;
  return n;
}

bool PdfBlockCache::Await(qint64 block, Clock::time_point until) {
  std::unique_lock<std::mutex> held(lock_);
  came_.wait_until(held, until, [&] { return Settled(block); });
  // Returns false on timeout, failure or drop, even when the block itself is stored.
  return blocks_.contains(block) && !failed_ && !dropped_;
}

void PdfBlockCache::WhenThere(qint64 block, std::function<void()> then) {
  {
    const std::lock_guard<std::mutex> held(lock_);
    if (dropped_) return;
    if (!Settled(block)) {
      whenThere_.emplace(block, std::move(then));
      return;
    }
  }
  // The block is already settled, so the callback runs at once on the caller's thread, outside the
  // lock.
  then();
}

std::vector<std::function<void()>> PdfBlockCache::TakeSettled() {
  std::vector<std::function<void()>> settled;
  // After Drop, pending callbacks are discarded without being run.
  if (dropped_) {
    whenThere_.clear();
    return settled;
  }
  for (auto it = whenThere_.begin(); it != whenThere_.end();) {
    if (!Settled(it->first)) {
      ++it;
      continue;
    }
    settled.push_back(std::move(it->second));
    it = whenThere_.erase(it);
  }
  return settled;
}

bool PdfBlockCache::Failed() const {
  const std::lock_guard<std::mutex> held(lock_);
  return failed_;
}

bool PdfBlockCache::Dropped() const {
  const std::lock_guard<std::mutex> held(lock_);
  return dropped_;
}

void PdfBlockCache::Drop() {
  std::map<qint64, Block> blocks;
  std::multimap<qint64, std::function<void()>> waiting;
  {
    const std::lock_guard<std::mutex> held(lock_);
    dropped_ = true;
    kept_.clear();
    // Swapping into locals frees the blocks and callbacks when this function returns, after the
    // lock is released.
    blocks.swap(blocks_);
    waiting.swap(whenThere_);
    came_.notify_all();
  }
  // What they held goes outside the lock.
}

qint64 PdfBlockCache::Bytes() const {
  const std::lock_guard<std::mutex> held(lock_);
  qint64 bytes = 0;
  for (const auto& [number, block] : blocks_) bytes += block.bytes.size();
  return bytes;
}

}  // namespace catalogo
