#pragma once
// A PDF document read on demand: its file is opened on the reader in the file's lane (so a file
// that never answers holds one thread of the reader, however often it is loaded), and its bytes
// are read as the document asks for them, in blocks that the reader fetches in that lane into a
// small cache (PdfBlockCache). The document itself (the PDF library, which one lock guards for
// every document of the process) is used only on the reader, in a lane of the document's own,
// never on the window's thread.
//
// A library call waits for the medium only while no other document wants the library; a call
// that gave up its bytes is made again once they came (see PdfRetry.h), so that no document waits
// on another's medium. A file that fails, gives fewer bytes than it had (it was cut) or was written
// since it was opened (overwritten in place: its stamp changed) is told as unreadable. Memory: the
// cache holds at most kPdfCacheBlocks blocks of kPdfBlock bytes besides those that the calls under
// way keep (a page's drawing: the bytes it reads), and what the library keeps.
#include <QImage>
#include <QPdfDocument>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "viewer/controls/pdf/PdfBlockCache.h"
#include "viewer/controls/reader/Reader.h"
#include "viewer/formats/FileAccess.h"

namespace catalogo {

class PdfReading {
 public:
  // What opening a document found.
  struct Opened {
    std::optional<QString> problem;  // the file could not be opened or read: why
    QPdfDocument::Error error = QPdfDocument::Error::None;
    std::vector<QSizeF> pageSizes;  // in points, one for each page
  };

  // Opens the file that `open` opens and loads the document, on the reader; `done` runs on the
  // window's thread (unless `context` has gone). `about` names the file and who waits for it.
  static std::shared_ptr<PdfReading> Open(QObject* context, ReadFor about, std::function<OpenedFile()> open,
                                          std::function<void(Opened)> done);
  // The owner is done: what runs on the reader for it ends, and the document and its file go
  // there.
  ~PdfReading();
  PdfReading(const PdfReading&) = delete;
  PdfReading& operator=(const PdfReading&) = delete;

  // Loads the document again with a password.
  void Unlock(const QString& password, std::function<void(Opened)> done);
  // What rendering a page made: its image (null when the library could not make it), or why
  // the file could not be read.
  struct Rendered {
    QImage image;
    std::optional<QString> problem;
  };
  // Renders a page (from 0) at a size, unless `cancelled` is set before the reader comes to it;
  // `done` gets what was made on the window's thread, unless `context` has gone.
  void Render(QObject* context, int page, QSize size, std::shared_ptr<std::atomic<bool>> cancelled,
              std::function<void(Rendered)> done);

  // The bytes that the cache holds now (for tests and benchmarks).
  qint64 CachedBytes() const;

  struct State;  // shared with the reader's work

 private:
  PdfReading(QObject* context, std::shared_ptr<State> state);

  QPointer<QObject> context_;
  std::shared_ptr<State> state_;
};

}  // namespace catalogo
