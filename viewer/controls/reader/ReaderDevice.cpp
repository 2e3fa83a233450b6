#include "viewer/controls/reader/ReaderDevice.h"

#include <unistd.h>

#include <mutex>
#include <utility>

#include "viewer/formats/FileAccess.h"

namespace catalogo {
namespace {

// The reader keeps up to this many bytes read ahead of the device, in blocks of this size.
constexpr qint64 kAhead = 2 << 20;
constexpr qint64 kBlock = 256 << 10;

}  // namespace

struct ReaderDevice::Shared {
  std::mutex lock;
  int fd = -1;
  QByteArray bytes;     // read ahead, from `at` of the file
  qint64 at = 0;
  qint64 generation = 0;  // a seek elsewhere starts a new one: reads of the old one are dropped
  bool reading = false;   // a read ahead runs
  bool failed = false;
  bool ended = false;     // the file ended before its size
  bool abandoned = false;
  QPointer<QObject> device;  // looked at on the window's thread only
};

void CloseOnReader(int fd, const ReaderCalls& reader, ReadFor about) {
  if (fd < 0) return;
  reader.run(ForClosing(std::move(about)), [fd, onMedium = reader.onMedium] { onMedium([fd] { ::close(fd); }); });
}

ReaderDevice::ReaderDevice(int fd, qint64 size, QByteArray firstBytes, const ReaderCalls& reader, ReadFor about,
                           QObject* parent)
    : QIODevice(parent),
      shared_(std::make_shared<Shared>()),
      size_(size),
      reader_(&reader),
      about_(std::move(about)),
      gone_(std::make_shared<std::atomic<bool>>(false)) {
  about_.dropped = gone_;
  shared_->fd = fd;
  shared_->bytes = std::move(firstBytes);
  shared_->device = this;
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  ReadAhead();
}

// Reads ahead not begun are dropped; the file is closed after the one that runs, in the file's
// lane.
ReaderDevice::~ReaderDevice() {
  *gone_ = true;
  {
    const std::lock_guard<std::mutex> held(shared_->lock);
    shared_->abandoned = true;
  }
  reader_->run(ForClosing(about_), [shared = shared_, onMedium = reader_->onMedium] {
    int fd = -1;
    {
      const std::lock_guard<std::mutex> held(shared->lock);
      fd = std::exchange(shared->fd, -1);
    }
    if (fd >= 0) onMedium([fd] { ::close(fd); });
  });
}

void ReaderDevice::close() {
  *gone_ = true;
  QIODevice::close();
}

bool ReaderDevice::seek(qint64 pos) {
  if (pos < 0 || pos > size_ || !QIODevice::seek(pos)) return false;
  {
    const std::lock_guard<std::mutex> held(shared_->lock);
    Shared& s = *shared_;
    if (pos >= s.at && pos <= s.at + s.bytes.size()) {
      s.bytes.remove(0, pos - s.at);
    } else {
      s.bytes.clear();
      ++s.generation;
    }
    s.at = pos;
    s.ended = false;
    s.failed = false;
  }
  ReadAhead();
  return true;
}

bool ReaderDevice::atEnd() const { return pos() >= size_; }

qint64 ReaderDevice::bytesAvailable() const {
  const std::lock_guard<std::mutex> held(shared_->lock);
  return shared_->bytes.size();
}

qint64 ReaderDevice::readData(char* data, qint64 maxSize) {
  qint64 n = 0;
  {
    const std::lock_guard<std::mutex> held(shared_->lock);
    Shared& s = *shared_;
    n = std::min<qint64>(maxSize, s.bytes.size());
    if (n == 0 && (s.failed || s.ended)) return -1;
    std::copy_n(s.bytes.constData(), n, data);
    s.bytes.remove(0, n);
    s.at += n;
  }
  ReadAhead();
  return n;
}

void ReaderDevice::ReadAhead() {
  {
    const std::lock_guard<std::mutex> held(shared_->lock);
    const Shared& s = *shared_;
    if (s.reading || s.failed || s.ended || s.fd < 0 || s.at + s.bytes.size() >= size_ || s.bytes.size() >= kAhead / 2)
      return;
    shared_->reading = true;
  }
  reader_->run(about_, [shared = shared_, size = size_, onMedium = reader_->onMedium] {
    std::unique_lock<std::mutex> held(shared->lock);
    for (;;) {
      const qint64 from = shared->at + shared->bytes.size();
      const qint64 generation = shared->generation;
      if (shared->abandoned || shared->bytes.size() >= kAhead || from >= size) break;
      const int fd = shared->fd;
      held.unlock();
      QByteArray block(static_cast<int>(std::min(kBlock, size - from)), Qt::Uninitialized);
      ReadResult read;
      onMedium([&] { read = ReadAt(fd, static_cast<std::uint64_t>(from), block.data(), static_cast<std::size_t>(block.size())); });
      held.lock();
      if (generation != shared->generation) continue;  // read for a position left since
      shared->bytes.append(block.constData(), static_cast<qsizetype>(read.got));
      if (read.failed) shared->failed = true;
      else if (read.got < static_cast<std::size_t>(block.size())) shared->ended = true;
      OnWindowThread([device = shared->device] {
        if (auto* d = qobject_cast<QIODevice*>(device.data())) emit d->readyRead();
      });
      if (shared->failed || shared->ended) break;
    }
    shared->reading = false;
  });
}

}  // namespace catalogo
