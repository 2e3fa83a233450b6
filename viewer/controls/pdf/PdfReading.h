#pragma once
// A PDF document read on demand: its file is opened once on the reader, and its bytes are read
// as the document asks for them, in blocks that the reader reads into a small cache. The
// document itself (the PDF library, which one lock guards for every document of the process)
// is used only on the reader, never on the window's thread.
//
// A read that the medium does not answer within a while gives the library zeros, and its call's
// result is thrown away, so that its lock is never held for a medium that stalls (a read that
// failed would have it ask again without end); the call is made again, on a fresh document (the
// library may keep what it could not read), once the medium gave those bytes. The wait grows with
// each try (1, 2, then 4 s), so a slow medium still gets there. Memory: the cache holds at most
// kPdfCacheBlocks blocks of kPdfBlock bytes, besides what the library keeps.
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

#include "viewer/controls/reader/Reader.h"
#include "viewer/formats/FileAccess.h"

namespace catalogo {

inline constexpr qint64 kPdfBlock = 64 << 10;
inline constexpr int kPdfCacheBlocks = 128;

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
  // Renders a page (from 0) at a size, unless `cancelled` is set before the reader comes to it;
  // `done` gets the image (null when it could not be made) on the window's thread, unless
  // `context` has gone.
  void Render(QObject* context, int page, QSize size, std::shared_ptr<std::atomic<bool>> cancelled,
              std::function<void(QImage)> done);

  // The bytes that the cache holds now (for tests and benchmarks).
  qint64 CachedBytes() const;

  struct State;  // shared with the reader's work

 private:
  PdfReading(QObject* context, std::shared_ptr<State> state);

  QPointer<QObject> context_;
  std::shared_ptr<State> state_;
};

}  // namespace catalogo
