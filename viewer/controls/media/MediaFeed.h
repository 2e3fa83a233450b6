#pragma once
// The bytes of a local media file, read by the reader in the file's lane (see Reader.h): the
// file's checks, its opening and every read happen there, so a medium that stops answering (a
// sleeping disc, a network share gone away) holds one thread of the reader, the same one however
// often and by whatever control the file is asked for. The media back end takes its bytes from
// the feed's cache, waiting on the feed and never on the medium; the feed can be abandoned at
// any time, its file then closed in its lane once the read that runs there returns.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "viewer/formats/FileAccess.h"

namespace catalogo {

using FeedClock = std::chrono::steady_clock;

class MediaFeed {
 public:
  // Told on the reader, once, when the file is open (its size known) or has failed.
  using Told = std::function<void()>;

  // Opens the file for reading, under the rules of what may be opened: a descriptor, or why not;
  // run on the reader, inside a call to the medium.
  using Open = std::function<OpenedFile()>;

  // Starts opening and reading `path` on the reader: with `open`, else as a regular file. A
  // reader must exist.
  static std::shared_ptr<MediaFeed> Start(const std::string& path, Told told, Open open = {});
  ~MediaFeed();
  MediaFeed(const MediaFeed&) = delete;
  MediaFeed& operator=(const MediaFeed&) = delete;

  // The file's size once it is open.
  std::optional<std::uint64_t> Size() const;
  // Why the file cannot be read (its checks, its opening or a read failed); nothing while it
  // can.
  std::optional<std::string> Problem() const;
  // When the medium gave its first bytes (none yet: it has given none).
  std::optional<FeedClock::time_point> FirstBytes() const;
  // Since when the back end waits for bytes the medium has not given yet (nothing: it does not).
  // A read interrupted by the back end (to seek) does not end the wait; bytes do.
  std::optional<FeedClock::time_point> WaitingSince() const;
  // How many blocks the medium has given so far: a count that moves only when the medium answers
  // (bytes read earlier and kept serve a read without it).
  std::uint64_t BlocksGiven() const;

  enum class Got { Bytes, End, Interrupted, Failed };
  // Copies the bytes from `offset` into `out`, waiting until the medium gave them all (fewer
  // at the end of the file), the file failed or Interrupt is called. `got` is how many came.
  Got Read(std::uint64_t offset, std::byte* out, std::size_t size, std::size_t& got);
  // Ends the waits of Read at once and refuses new ones, until Resume.
  void Interrupt();
  void Resume();
  // An error that the media back end reading the feed reported (told from any of its threads):
  // the back end's own word that the file cannot be played.
  void TellBackEndError(const std::string& text);
  std::optional<std::string> BackEndError() const;

  // The owner is done: nothing more is told, the cache is freed, no more is read after the
  // current read, and reads end as at the end of the file from now on (so that the back end, at
  // the end of its data, stops without waiting for more).
  void Abandon();
  // The bytes of the file that the cache holds now.
  std::size_t CachedBytes() const;

 private:
  struct State;
  explicit MediaFeed(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace catalogo
