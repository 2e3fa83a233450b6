#include "viewer/controls/pdf/PdfReading.h"

#include <algorithm>
#include <string>
#include <utility>

#include "viewer/controls/pdf/PdfDevice.h"
#include "viewer/controls/pdf/PdfRetry.h"
#include "viewer/controls/reader/ReaderDevice.h"

namespace catalogo {

struct PdfReading::State {
  ReadFor file;   // the file's lane: its opening, its reads and its closing
  ReadFor calls;  // the document's lane: the library's calls
  std::shared_ptr<std::atomic<bool>> gone = std::make_shared<std::atomic<bool>>(false);  // the owner
  PdfBlockCache cache;
  int fd = -1;  // in the file's lane only
  std::optional<FileStamp> stamp;  // the file's when it was opened; in the file's lane only
  std::atomic<bool> calling{false};  // the document's lane was given work (the file opened)

  // In the document's lane only.
  std::unique_ptr<PdfDevice> device;
  std::unique_ptr<QPdfDocument> document;
  std::optional<QString> password;

  // What was not closed on the reader is left to the process's end: destroying a document takes
  // the library's lock, which a call of another thread may hold.
  ~State() {
    (void)document.release();
    (void)device.release();
  }

  // Drops the document, in the document's lane. Destroying it takes the library's turn, which a
  // long call of another document may hold: the reader's end does not wait for that.
  void DropDocument() {
    AbandonableCall([this] {
      const PdfLibraryTurn::Held turn;
      document.reset();
    });
  }

  QString Unreadable() const {
    return QStringLiteral("The document could not be read: %1").arg(QString::fromStdString(file.name));
  }

  // Has the reader read block `block` into the cache, in the file's lane.
  static void Fetch(const std::shared_ptr<State>& self, qint64 block) {
    RunOnReader(self->file, [self, block] {
      const qint64 from = block * kPdfBlock;
      QByteArray bytes(static_cast<qsizetype>(std::min(kPdfBlock, self->cache.Size() - from)), Qt::Uninitialized);
      ReadResult read;
      OnMedium([&] {
        read = ReadAt(self->fd, static_cast<std::uint64_t>(from), bytes.data(), static_cast<std::size_t>(bytes.size()));
        // A file written since it was opened (overwritten in place, cut, grown) is no longer the
        // document whose bytes the cache holds.
        if (!read.failed && StampOf(self->fd) != self->stamp) read.failed = true;
      });
      if (read.failed) return self->cache.Fetched(block, std::nullopt);
      bytes.truncate(static_cast<qsizetype>(read.got));
      self->cache.Fetched(block, std::move(bytes));
    });
  }
};

namespace {

using State = PdfReading::State;

std::atomic<unsigned> documents{0};

// Makes `use` of the loaded document (loading it first when there is none) on the document's
// lane, as work of `about`, and gives `then` its result there: nothing when the file could not be
// read. The tries and their waits are MakePdfCall's (a page's reads give up a stalled block, the
// opening's do not); a try that missed throws its result and the document away.
template <typename Result>
void Call(std::shared_ptr<State> s, ReadFor about, std::optional<std::chrono::milliseconds> stall,
          std::function<Result(QPdfDocument&)> use, std::function<void(std::optional<Result>)> then) {
  auto result = std::make_shared<std::optional<Result>>();
  auto attempt = [s, use = std::move(use), result](PdfCallWait& wait) {
    s->device->Calling(&wait);
    if (!s->document) {
      s->document = std::make_unique<QPdfDocument>();
      s->document->moveToThread(nullptr);  // made here, used on other threads of the reader
      if (s->password) s->document->setPassword(*s->password);
      s->document->load(s->device.get());
    }
    Result made = use(*s->document);
    s->device->Calling(nullptr);
    if (!wait.Missed()) *result = std::move(made);
    else s->document.reset();  // it may keep what it could not read
  };
  MakePdfCall(std::shared_ptr<PdfBlockCache>(s, &s->cache), std::move(about), stall, std::move(attempt),
              [s, result, then = std::move(then)] { then(s->cache.Failed() ? std::nullopt : std::move(*result)); });
}

// Measures the document (its error and page sizes) and gives `done` what opening found; the
// document is kept only when it opened.
void Measure(const std::shared_ptr<State>& s, QPointer<QObject> context, std::function<void(PdfReading::Opened)> done) {
  auto measure = [](QPdfDocument& document) {
    PdfReading::Opened measured;
    measured.error = document.error();
    if (measured.error != QPdfDocument::Error::None) return measured;
    const int pages = document.pageCount();
    measured.pageSizes.reserve(static_cast<std::size_t>(std::max(pages, 0)));
    for (int page = 0; page < pages; ++page) measured.pageSizes.push_back(document.pagePointSize(page));
    return measured;
  };
  Call<PdfReading::Opened>(s, s->calls, std::nullopt, measure, [s, context, done](std::optional<PdfReading::Opened> opened) {
    if (!opened) opened = PdfReading::Opened{s->Unreadable(), {}, {}};
    if (opened->error != QPdfDocument::Error::None) s->DropDocument();
    DeliverTo(context, done, std::move(*opened));
  });
}

}  // namespace

PdfReading::PdfReading(QObject* context, std::shared_ptr<State> state) : context_(context), state_(std::move(state)) {}

std::shared_ptr<PdfReading> PdfReading::Open(QObject* context, ReadFor about, std::function<OpenedFile()> open,
                                             std::function<void(Opened)> done) {
  auto state = std::make_shared<State>();
  state->file = about;
  state->file.dropped = state->gone;
  state->calls = ReadFor{"pdf:" + std::to_string(++documents), about.name, about.waiter, state->gone};
  const std::weak_ptr<State> weak = state;
  state->device = std::make_unique<PdfDevice>(state->cache, [weak](qint64 block) {
    if (const std::shared_ptr<State> s = weak.lock()) State::Fetch(s, block);
  });
  RunOnReader(state->file, [state, open = std::move(open), context = QPointer<QObject>(context), done = std::move(done)] {
    OpenedFile opened;
    OnMedium([&] {
      opened = open();
      if (opened.fd >= 0) state->stamp = StampOf(opened.fd);
    });
    state->fd = opened.fd;  // closed in this lane when the owner is done, whenever that is
    if (opened.fd < 0) return DeliverTo(context, done, Opened{QString::fromStdString(opened.problem.value_or(std::string())), {}, {}});
    if (!state->stamp) return DeliverTo(context, done, Opened{state->Unreadable(), {}, {}});
    state->cache.SetSize(static_cast<qint64>(state->stamp->size));
    state->calling = true;
    Measure(state, context, done);
  });
  return std::shared_ptr<PdfReading>(new PdfReading(context, std::move(state)));
}

// The file is closed in its lane after its opening, whether that has run yet or not; the
// document and its device go first in the document's lane, when that lane was given work. So a
// file whose opening never returns holds no thread but the one of that opening, however often it
// is loaded and dropped.
PdfReading::~PdfReading() {
  *state_->gone = true;
  state_->cache.Drop();
  auto closeFile = [state = state_] {
    RunOnReader(ForClosing(state->file), [state] {
      state->device.reset();  // already gone when the document's lane had work
      CloseOnReader(std::exchange(state->fd, -1), TheReader(), state->file);
    });
  };
  // Work given to the document's lane from now on is not begun: without any before, nothing of
  // the document was made there.
  if (!state_->calling) {
    closeFile();
    return;
  }
  RunOnReader(ForClosing(state_->calls), [state = state_, closeFile] {
    state->DropDocument();
    state->device.reset();
    closeFile();
  });
}

void PdfReading::Unlock(const QString& password, std::function<void(Opened)> done) {
  RunOnReader(state_->calls, [state = state_, password] {
    state->DropDocument();
    state->password = password;
  });
  Measure(state_, context_, std::move(done));
}

void PdfReading::Render(QObject* context, int page, QSize size, std::shared_ptr<std::atomic<bool>> cancelled,
                        std::function<void(Rendered)> done) {
  const ReadFor about{state_->calls.file, state_->calls.name, state_->calls.waiter, cancelled};
  Call<QImage>(state_, about, kPdfPageWait, [page, size](QPdfDocument& document) { return document.render(page, size); },
               [state = state_, context = QPointer<QObject>(context), done = std::move(done)](std::optional<QImage> image) {
                 DeliverTo(context, done, image ? Rendered{std::move(*image), std::nullopt} : Rendered{{}, state->Unreadable()});
               });
}

qint64 PdfReading::CachedBytes() const { return state_->cache.Bytes(); }

}  // namespace catalogo
