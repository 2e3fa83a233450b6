#pragma once
// The blocks of a PDF document's file that the reader fetched: the blocks that a library call under
// way keeps (those it read, and the one it missed), whatever their number, until that call ends;
// besides them at most kPdfCacheBlocks blocks of kPdfBlock bytes, the least recently used going
// first. A call thus never loses what it fetched to what it fetches later, and each of its tries
// finds at hand all that the tries before it read (see PdfRetry.h). The library's reads (on the document's
// lane) take their bytes here and wait here for the blocks they miss; the fetches (on the file's
// lane) put them here. A wait ends when its block came, when the file failed (a read failed or
// came short: the file changed under the document) or when the owner is done (Drop).
//
// Threads: any, under the cache's own lock; the callbacks of WhenThere run outside it, on the
// thread that made the block come (or on the caller's, when it is already here).
#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace catalogo {

inline constexpr qint64 kPdfBlock = 64 << 10;
inline constexpr int kPdfCacheBlocks = 128;

class PdfBlockCache {
 public:
  using Clock = std::chrono::steady_clock;

  // The file's size, known once it is open; no block past it is fetched.
  void SetSize(qint64 size);
  qint64 Size() const;

  // The blocks from `first` to `last` (within the file) that are neither here nor on their way:
  // from now on they are on their way, and the caller fetches them.
  std::vector<qint64> TakeToFetch(qint64 first, qint64 last);
  // The end of a fetch: the block's bytes, or nothing when the read failed. Bytes fewer than the
  // block holds within the file's size fail the file.
  void Fetched(qint64 block, std::optional<QByteArray> bytes);

  // Copies the bytes from `at` on, at most `count` and within its block, into `into`: how many;
  // nothing when the block is not here (or the file failed, or the owner is done). A block copied
  // for a call (`call` not 0) is kept for it.
  std::optional<qint64> Copy(qint64 at, char* into, qint64 count, std::uint64_t call = 0);
  // Keeps block `block` for call `call` (not 0) from now on, also before it came, until Release.
  void Keep(std::uint64_t call, qint64 block);
  // The call has ended: what it kept is kept no more.
  void Release(std::uint64_t call);
  // How many of the blocks kept for `call` are here.
  int AtHand(std::uint64_t call) const;
  // Waits until block `block` is here, the file failed, the owner is done or `until` has come:
  // whether the block is here.
  bool Await(qint64 block, Clock::time_point until);
  // Runs `then` once block `block` is here, the file failed or the owner is done (at once when
  // one of them holds already); never once the owner is done.
  void WhenThere(qint64 block, std::function<void()> then);

  bool Failed() const;
  bool Dropped() const;
  // The owner is done: every wait ends, what waits for a block is forgotten, and nothing more is
  // kept.
  void Drop();
  // The bytes held now.
  qint64 Bytes() const;

 private:
  struct Block {
    QByteArray bytes;
    std::uint64_t used = 0;
  };
  // Under the lock: whether a wait for `block` is over.
  bool Settled(qint64 block) const { return blocks_.contains(block) || failed_ || dropped_; }
  // Under the lock: the callbacks whose wait is over, taken out.
  std::vector<std::function<void()>> TakeSettled();
  // Under the lock: whether a call under way keeps the block.
  bool IsKept(qint64 block) const;
  // Under the lock: drops the least recently used blocks that no call keeps, beyond
  // kPdfCacheBlocks of them.
  void Trim();

  mutable std::mutex lock_;
  std::condition_variable came_;
  qint64 size_ = 0;
  std::map<qint64, Block> blocks_;
  std::set<qint64> fetching_;
  std::multimap<qint64, std::function<void()>> whenThere_;
  std::map<std::uint64_t, std::set<qint64>> kept_;  // by call
  std::uint64_t uses_ = 0;
  bool failed_ = false;
  bool dropped_ = false;
};

}  // namespace catalogo
