#pragma once
// A file opened by the reader, handed to the web engine as a device whose reads never wait on
// the medium: the reader reads ahead of the device's position (from a new position after a
// seek), and the device gives the bytes already read, none while the reader waits for the
// medium (readyRead says when more came).
//
// Threads: the device is made and destroyed on the window's thread (it belongs to the engine's
// request there); the engine reads it (read, seek, atEnd, bytesAvailable) on a thread of its own;
// readyRead is emitted on the window's thread. What the reader read is shared under a lock; the
// descriptor is closed on the reader, after the read ahead that runs when the device goes.
#include <QByteArray>
#include <QIODevice>
#include <atomic>
#include <memory>

#include "viewer/controls/reader/Reader.h"

namespace catalogo {

class ReaderDevice final : public QIODevice {
 public:
  // The open file `fd` (taken) of `size` bytes, whose first bytes the reader already read; its
  // further reads run on `reader`, in the lane of `about`.
  ReaderDevice(int fd, qint64 size, QByteArray firstBytes, const ReaderCalls& reader, ReadFor about,
               QObject* parent = nullptr);
  ~ReaderDevice() override;

  bool isSequential() const override { return false; }
  qint64 size() const override { return size_; }
  bool seek(qint64 pos) override;
  bool atEnd() const override;
  // The bytes read ahead of the position: what a read gives now without waiting.
  qint64 bytesAvailable() const override;
  // The engine is done with it (the page has its bytes, or dropped them): no more is read ahead.
  void close() override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  struct Shared;
  // Starts a read ahead on the reader unless one runs or enough is read ahead.
  void ReadAhead();

  std::shared_ptr<Shared> shared_;
  qint64 size_;
  const ReaderCalls* reader_;
  ReadFor about_;  // of its reads ahead, dropped once the device has gone
  std::shared_ptr<std::atomic<bool>> gone_;
};

// Closes a descriptor on the reader, in the lane of its file (closing a file can wait on its
// medium).
void CloseOnReader(int fd, const ReaderCalls& reader, ReadFor about);

}  // namespace catalogo
