#pragma once
// The file of a PDF document as the library reads it: any range at any time, through the block
// cache. A read takes what the cache holds, has the reader fetch what it lacks (and a few blocks
// beyond) in the file's lane, and waits for it as the library's call that reads may (see
// PdfRetry.h); what did not come reads as filler (kPdfFiller), and the call then knows its miss.
//
// Threads: made on the document's lane and used only there, inside a library call that set its
// wait (Calling); the object belongs to no thread.
#include <QIODevice>
#include <functional>

#include "viewer/controls/pdf/PdfBlockCache.h"
#include "viewer/controls/pdf/PdfRetry.h"

namespace catalogo {

class PdfDevice final : public QIODevice {
 public:
  // Reads through `cache`; `fetch` has the reader read a block into it.
  PdfDevice(PdfBlockCache& cache, std::function<void(qint64 block)> fetch);

  bool isSequential() const override { return false; }
  qint64 size() const override { return cache_.Size(); }

  // The reads of the library call that runs now wait within `wait` (none: they do not wait).
  void Calling(PdfCallWait* wait) { wait_ = wait; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  PdfBlockCache& cache_;
  std::function<void(qint64)> fetch_;
  PdfCallWait* wait_ = nullptr;
};

}  // namespace catalogo
