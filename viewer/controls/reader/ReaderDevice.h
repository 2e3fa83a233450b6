#pragma once
// A file opened by the reader, handed out as a device whose reads never wait on the medium: the
// reader reads ahead of the device's position (from a new position after a seek), and the device
// gives the bytes already read, none while the reader waits for the medium (readyRead says when
// more came). The device is used on the window's thread; the descriptor is closed by the reader.
#include <QByteArray>
#include <QIODevice>
#include <memory>

#include "viewer/controls/reader/Reader.h"

namespace catalogo {

class ReaderDevice final : public QIODevice {
 public:
  // The open file `fd` (taken) of `size` bytes, whose first bytes the reader already read; its
  // further reads run through `run`.
  ReaderDevice(int fd, qint64 size, QByteArray firstBytes, RunOnReaderFunction run, QObject* parent = nullptr);
  ~ReaderDevice() override;

  bool isSequential() const override { return false; }
  qint64 size() const override { return size_; }
  bool seek(qint64 pos) override;
  bool atEnd() const override;
  qint64 bytesAvailable() const override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  struct Shared;
  // Starts a read ahead on the reader unless one runs or enough is read ahead.
  void ReadAhead();

  std::shared_ptr<Shared> shared_;
  qint64 size_;
  RunOnReaderFunction run_;
};

// Closes a descriptor on the reader (closing a file can wait on its medium).
void CloseOnReader(int fd, RunOnReaderFunction run);

}  // namespace catalogo
