#include "viewer/controls/pdf/PdfReading.h"

#include <QIODevice>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "viewer/controls/reader/ReaderDevice.h"

namespace catalogo {
namespace {

using Clock = std::chrono::steady_clock;

// How long a read of the library waits for the medium, by the number of tries of its call.
std::chrono::milliseconds ReadWait(int attempt) { return std::chrono::milliseconds(1000 << std::min(attempt, 2)); }

// Blocks fetched ahead of the one a read of the library waits for.
constexpr qint64 kFetchAhead = 3;
constexpr auto kWaitSlice = std::chrono::milliseconds(50);

}  // namespace

struct PdfReading::State {
  ReadFor file;      // the file's lane: its reads and its closing
  ReadFor calls;     // the document's lane: the opening and the library's calls
  std::shared_ptr<std::atomic<bool>> gone = std::make_shared<std::atomic<bool>>(false);  // the owner
  int fd = -1;       // set on the document's lane before any read
  qint64 size = 0;

  // The cache, under `lock`.
  mutable std::mutex lock;
  std::condition_variable came;  // a block came, a read failed or the owner is done
  struct Block {
    QByteArray bytes;
    std::uint64_t used = 0;
  };
  std::map<qint64, Block> blocks;
  std::set<qint64> fetching;
  std::uint64_t uses = 0;
  bool readFailed = false;
  bool dropped = false;

  // The library's call that runs now on the document's lane: how long its reads wait, and the
  // block that one of them did not get in time (-1: none).
  std::chrono::milliseconds wait{0};
  qint64 missed = -1;

  // On the document's lane only.
  std::unique_ptr<QIODevice> device;
  std::unique_ptr<QPdfDocument> document;
  std::optional<QString> password;

  // What was not closed on the reader is left to the process's end: destroying a document takes
  // the library's lock, which a thread abandoned in a read may hold.
  ~State() {
    (void)document.release();
    (void)device.release();
  }

  // Under the lock: reads block `block` on the reader unless it is there or on its way.
  void Fetch(qint64 block, const std::shared_ptr<State>& self) {
    if (block * kPdfBlock >= size || blocks.contains(block) || fetching.contains(block)) return;
    fetching.insert(block);
    RunOnReader(file, [self, block] { self->Fetched(block); });
  }

  // On the reader, in the file's lane.
  void Fetched(qint64 block) {
    const qint64 from = block * kPdfBlock;
    QByteArray bytes(static_cast<qsizetype>(std::min(kPdfBlock, size - from)), Qt::Uninitialized);
    ReadResult read;
    OnMedium([&] { read = ReadAt(fd, static_cast<std::uint64_t>(from), bytes.data(), static_cast<std::size_t>(bytes.size())); });
    const std::lock_guard<std::mutex> held(lock);
    fetching.erase(block);
    // A file that gives fewer bytes than its size has changed under the document.
    if (read.failed || read.got < static_cast<std::size_t>(bytes.size())) {
      readFailed = true;
    } else if (!dropped) {
      blocks[block] = Block{std::move(bytes), ++uses};
      while (blocks.size() > static_cast<std::size_t>(kPdfCacheBlocks)) {
        blocks.erase(std::min_element(blocks.begin(), blocks.end(),
                                      [](const auto& a, const auto& b) { return a.second.used < b.second.used; }));
      }
    }
    came.notify_all();
  }

  // A read of the library, on the document's lane: the bytes, fetched and waited for within the
  // call's wait. Bytes that did not come in time (or cannot come) read as zeros, and the call's
  // result is then thrown away: a read that fails would leave the library asking again without
  // end while it holds its lock (it takes a failed read as data not there yet).
  void ReadInto(qint64 offset, char* into, qint64 count, const std::shared_ptr<State>& self) {
    std::unique_lock<std::mutex> held(lock);
    qint64 done = 0;
    while (done < count) {
      if (missed >= 0 || readFailed || dropped) {
        std::fill(into + done, into + count, '\0');
        return;
      }
      const qint64 at = offset + done;
      const qint64 block = at / kPdfBlock;
      const qint64 last = std::min((offset + count - 1) / kPdfBlock, block + kFetchAhead);
      for (qint64 b = block; b <= last; ++b) Fetch(b, self);
      const auto found = blocks.find(block);
      if (found == blocks.end()) {
        // Waited for in slices: the reader's end does not wait for this.
        const auto deadline = Clock::now() + wait;
        bool came = false;
        while (!came && Clock::now() < deadline && !ReaderEnding()) {
          came = this->came.wait_until(held, std::min(deadline, Clock::now() + kWaitSlice),
                                       [&] { return blocks.contains(block) || readFailed || dropped; });
        }
        if (!came) missed = block;
        continue;
      }
      const qint64 inBlock = at - block * kPdfBlock;
      const qint64 n = std::min(count - done, qint64(found->second.bytes.size()) - inBlock);
      if (n <= 0) {  // the file is shorter than it was
        readFailed = true;
        continue;
      }
      std::copy_n(found->second.bytes.constData() + inBlock, n, into + done);
      found->second.used = ++uses;
      done += n;
    }
  }

  // After a call that missed its bytes: waits on the medium until they came. False when the file
  // failed or the owner is done.
  bool AwaitMissed() {
    const qint64 block = missed;
    bool ready = false;
    OnMedium([&] {
      std::unique_lock<std::mutex> held(lock);
      came.wait(held, [&] { return blocks.contains(block) || readFailed || dropped; });
      ready = !readFailed && !dropped;
    });
    return ready;
  }

  bool Dropped() const {
    const std::lock_guard<std::mutex> held(lock);
    return dropped;
  }
  bool Failed() const {
    const std::lock_guard<std::mutex> held(lock);
    return readFailed;
  }
};

namespace {

// The file as the library reads it: any range at any time, through the cache.
class CachedFile final : public QIODevice {
 public:
  CachedFile(PdfReading::State& state, std::weak_ptr<PdfReading::State> self) : state_(state), self_(std::move(self)) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return false; }
  qint64 size() const override { return state_.size; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 n = std::min(maxSize, size() - pos());
    if (n <= 0) return 0;
    const std::shared_ptr<PdfReading::State> self = self_.lock();
    if (!self) return -1;
    state_.ReadInto(pos(), data, n, self);
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  PdfReading::State& state_;
  std::weak_ptr<PdfReading::State> self_;
};

// Made on a thread of the reader and used on others: the objects belong to no thread.
template <typename T, typename... Args>
std::unique_ptr<T> MadeForAnyThread(Args&&... args) {
  auto made = std::make_unique<T>(std::forward<Args>(args)...);
  made->moveToThread(nullptr);
  return made;
}

std::atomic<unsigned> documents{0};

}  // namespace

// Makes `use` of the loaded document (loading it first when there is none), and again on a fresh
// document once the medium gave what a read did not get in time. Nothing when the file failed
// (`failed` then set) or the owner is done.
template <typename Use>
static auto Attempt(const std::shared_ptr<PdfReading::State>& s, bool& failed, Use use)
    -> std::optional<decltype(use(std::declval<QPdfDocument&>()))> {
  failed = false;
  for (int attempt = 0;; ++attempt) {
    if (s->Dropped()) return std::nullopt;
    s->wait = ReadWait(attempt);
    s->missed = -1;
    if (!s->document) {
      s->document = MadeForAnyThread<QPdfDocument>();
      if (s->password) s->document->setPassword(*s->password);
      s->document->load(s->device.get());
    }
    auto result = use(*s->document);
    if (s->missed < 0) {
      failed = s->Failed();
      if (!failed && !s->Dropped()) return result;
      return std::nullopt;
    }
    s->document.reset();  // it may keep what it could not read
    if (!s->AwaitMissed()) {
      failed = !s->Dropped();
      return std::nullopt;
    }
  }
}

// The document's error and page sizes; the document is kept only when it opened.
static PdfReading::Opened Measured(const std::shared_ptr<PdfReading::State>& s) {
  bool failed = false;
  auto opened = Attempt(s, failed, [](QPdfDocument& document) {
    PdfReading::Opened measured;
    measured.error = document.error();
    if (measured.error != QPdfDocument::Error::None) return measured;
    const int pages = document.pageCount();
    measured.pageSizes.reserve(static_cast<std::size_t>(std::max(pages, 0)));
    for (int page = 0; page < pages; ++page) measured.pageSizes.push_back(document.pagePointSize(page));
    return measured;
  });
  if (failed) return {QStringLiteral("The document could not be read: %1").arg(QString::fromStdString(s->file.name)), {}, {}};
  if (!opened) return {};
  if (opened->error != QPdfDocument::Error::None) s->document.reset();
  return *opened;
}

PdfReading::PdfReading(QObject* context, std::shared_ptr<State> state) : context_(context), state_(std::move(state)) {}

std::shared_ptr<PdfReading> PdfReading::Open(QObject* context, ReadFor about, std::function<OpenedFile()> open,
                                             std::function<void(Opened)> done) {
  auto state = std::make_shared<State>();
  state->file = about;
  state->file.dropped = state->gone;
  state->calls = ReadFor{"pdf:" + std::to_string(++documents), about.name, about.waiter, state->gone};
  ReadThenDeliver<Opened>(
      context, state->calls,
      [state, open = std::move(open)]() -> Opened {
        OpenedFile opened;
        std::optional<std::uint64_t> size;
        OnMedium([&] {
          opened = open();
          if (opened.fd >= 0) size = FileSize(opened.fd);
        });
        if (opened.fd < 0) return {QString::fromStdString(opened.problem.value_or(std::string())), {}, {}};
        state->fd = opened.fd;
        if (!size) return {QStringLiteral("The document could not be read: %1").arg(QString::fromStdString(state->file.name)), {}, {}};
        state->size = static_cast<qint64>(*size);
        state->device = MadeForAnyThread<CachedFile>(*state, state);
        return Measured(state);
      },
      std::move(done));
  return std::shared_ptr<PdfReading>(new PdfReading(context, std::move(state)));
}

PdfReading::~PdfReading() {
  *state_->gone = true;
  {
    const std::lock_guard<std::mutex> held(state_->lock);
    state_->dropped = true;
    state_->came.notify_all();
  }
  RunOnReader(ForClosing(state_->calls), [state = state_] {
    state->document.reset();
    state->device.reset();
    CloseOnReader(std::exchange(state->fd, -1), TheReader(), state->file);
  });
}

void PdfReading::Unlock(const QString& password, std::function<void(Opened)> done) {
  ReadThenDeliver<Opened>(
      context_, state_->calls,
      [state = state_, password]() -> Opened {
        if (!state->device) return {};
        state->document.reset();
        state->password = password;
        return Measured(state);
      },
      std::move(done));
}

void PdfReading::Render(QObject* context, int page, QSize size, std::shared_ptr<std::atomic<bool>> cancelled,
                        std::function<void(QImage)> done) {
  ReadThenDeliver<QImage>(
      context, state_->calls,
      [state = state_, page, size, cancelled]() -> QImage {
        if (*cancelled || !state->device) return {};
        bool failed = false;
        return Attempt(state, failed, [&](QPdfDocument& document) { return document.render(page, size); }).value_or(QImage());
      },
      std::move(done));
}

qint64 PdfReading::CachedBytes() const {
  const std::lock_guard<std::mutex> held(state_->lock);
  qint64 bytes = 0;
  for (const auto& [number, block] : state_->blocks) bytes += block.bytes.size();
  return bytes;
}

}  // namespace catalogo
