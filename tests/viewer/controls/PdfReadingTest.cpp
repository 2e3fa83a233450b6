// The PDF viewer reads a document as it needs it: its pages laid out from their sizes, a large
// file shown without reading it whole, a file that is no document refused without reading it.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <QElapsedTimer>
#include <future>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/qt/QObjectDispatch.h"
#include "tests/viewer/PdfFiles.h"
#include "tests/viewer/QtWaiting.h"
#include "tests/viewer/controls/TestReader.h"
#include "viewer/controls/PdfViewerControl.h"
#include "viewer/controls/pdf/PdfPages.h"
#include "viewer/controls/pdf/PdfRetry.h"

namespace catalogo {
namespace {

TEST(PdfPages, LaysOutPagesByTheirSizeTheZoomAndTheMode) {
  const std::vector<QSizeF> sizes{{200, 100}, {100, 100}, {400, 100}};
  const std::vector<QSizeF> none;
  const struct {
    const char* name;
    const std::vector<QSizeF>* points;
    bool onePage;
    int current;
    PdfZoom zoom;
    double factor;
    QSize viewport;
    std::vector<QRect> pages;
    QSize size;
  } rows[] = {
      // Each page as wide as the view less the margins, centred, 3 pixels apart.
      {"fit width", &sizes, false, 0, PdfZoom::FitWidth, 1, {212, 300},
       {{6, 6, 200, 100}, {6, 109, 200, 200}, {6, 312, 200, 50}}, {212, 371}},
      // At a zoom, pages keep their proportions to one another, the narrower centred.
      {"zoom", &sizes, false, 0, PdfZoom::Custom, 0.5, {100, 100},
       {{56, 6, 100, 50}, {81, 59, 50, 50}, {6, 112, 200, 50}}, {212, 171}},
      // Fitted into the view, whole.
      {"fit view", &sizes, false, 0, PdfZoom::FitView, 1, {112, 103},
       {{6, 6, 100, 50}, {6, 59, 100, 100}, {6, 162, 100, 25}}, {112, 196}},
      // One page at a time: only the current one.
      {"one page", &sizes, true, 1, PdfZoom::FitWidth, 1, {112, 100}, {{}, {6, 6, 100, 100}, {}}, {112, 115}},
      {"one page kept within the document", &sizes, true, 9, PdfZoom::Custom, 1, {500, 100},
       {{}, {}, {50, 6, 400, 100}}, {412, 115}},
      {"no pages", &none, false, 0, PdfZoom::FitWidth, 1, {100, 100}, {}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PdfLayoutAsked asked;
    asked.points = row.points;
    asked.onePage = row.onePage;
    asked.current = row.current;
    asked.zoom = row.zoom;
    asked.factor = row.factor;
    asked.viewport = row.viewport;
    const PdfLayout layout = LayOutPages(asked);
    EXPECT_EQ(layout.pages, row.pages);
    EXPECT_EQ(layout.size, row.size);
  }
}

// Bytes this process has read from files so far.
long long BytesRead() {
  std::ifstream io("/proc/self/io");
  for (std::string line; std::getline(io, line);) {
    if (line.rfind("rchar:", 0) == 0) return std::stoll(line.substr(6));
  }
  return -1;
}

// A one-page document (a blue square on white) followed by an object that nothing shows, whose
// `padding` bytes are a hole of the file (written in no time, read as zeros).
void WriteLargeDocument(const std::string& path, long long padding) {
  test::PdfFileWriter pdf(path);
  const std::string drawing = "0 0 1 rg 20 20 160 160 re f";
  pdf.Object("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
  pdf.Object("<< /Length " + std::to_string(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream");
  pdf.StreamWithHole("<< /Length " + std::to_string(padding) + " >>", padding);
  pdf.Finish();
}

using test::WriteDocumentWithPicture;

struct Viewer {
  std::shared_ptr<com::Dispatch> control = com::createDispatch("PDF.PdfCtrl.5");
  PdfViewerControl* pdf = dynamic_cast<PdfViewerControl*>(com::objectOf(*control));
  PdfPages* pages = dynamic_cast<PdfPages*>(pdf->Widget());
  QLabel* message = pages->findChild<QLabel*>();

  Viewer() {
    pages->resize(300, 400);
    pages->show();
  }
};

TEST(PdfViewer, ShowsALargeDocumentWithoutReadingItWhole) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("large.pdf").toStdString();
  WriteLargeDocument(path, 200LL << 20);
  Viewer viewer;
  const long long before = BytesRead();
  ASSERT_TRUE(viewer.pdf->loadfile(QString::fromStdString(path)));
  ASSERT_TRUE(test::WaitFor([&] { return viewer.pages->PageDrawn(0); }, 10000)) << viewer.message->text().toStdString();
  EXPECT_EQ(viewer.pdf->pageCount(), 1);
  EXPECT_FALSE(viewer.message->isVisible());
  EXPECT_LT(BytesRead() - before, 20LL << 20);
  // The page is drawn as the document says: blue in its middle.
  const QImage shown = viewer.pages->viewport()->grab().toImage();
  const QRect page = viewer.pages->viewport()->rect();
  EXPECT_EQ(shown.pixelColor(page.center().x(), 6 + (page.width() - 12) / 2), QColor(Qt::blue));
}

// A file named .pdf that is a hole of 2 GB is no document: told, without reading it whole; the
// document shown stays.
TEST(PdfViewer, RefusesALargeFileThatIsNoDocumentWithoutReadingIt) {
  QTemporaryDir dir;
  const std::string shown = dir.filePath("shown.pdf").toStdString();
  WriteLargeDocument(shown, 10);
  const std::string hole = dir.filePath("hole.pdf").toStdString();
  std::ofstream(hole, std::ios::binary).seekp((2LL << 30) - 1) << '\0';
  Viewer viewer;
  ASSERT_TRUE(viewer.pdf->loadfile(QString::fromStdString(shown)));
  ASSERT_TRUE(test::WaitFor([&] { return viewer.pdf->pageCount() == 1; }, 10000));
  const long long before = BytesRead();
  ASSERT_TRUE(viewer.pdf->loadfile(QString::fromStdString(hole)));
  ASSERT_TRUE(test::WaitFor([&] { return viewer.message->isVisible(); }, 10000));
  EXPECT_EQ(viewer.message->text(), "This is not a PDF document, or it is damaged.\nhole.pdf");
  EXPECT_LT(BytesRead() - before, 20LL << 20);
  EXPECT_EQ(viewer.pdf->pageCount(), 1);
  EXPECT_EQ(viewer.pdf->src(), QString::fromStdString(shown));
}

// A page drawn while its file's medium holds its bytes back keeps nothing of a document that the
// view has replaced: the document goes (its cache, its file, its waits) once its owners have
// dropped it, however long the medium then takes.
TEST(PdfPages, ADocumentReplacedWhileItsPageIsDrawnGoes) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("picture.pdf").toStdString();
  WriteDocumentWithPicture(path);
  const ReadFor about{"pdf-pages-test: " + path, "picture.pdf", 0, nullptr};
  std::optional<PdfReading::Opened> opened;
  QObject context;
  auto document = PdfReading::Open(&context, about, [path] { return OpenedFile{OpenReadableFile(path, {}).fd, std::nullopt}; },
                                   [&](PdfReading::Opened o) { opened = std::move(o); });
  ASSERT_TRUE(test::WaitFor([&] { return opened.has_value(); }, 10000));
  ASSERT_EQ(opened->pageSizes.size(), 1u);

  // The medium gives nothing more of the file: the picture's bytes wait.
  std::promise<void> answer;
  RunOnReader(about, [medium = answer.get_future().share()] { OnMedium([&] { medium.wait(); }); });
  PdfPages pages;
  pages.resize(300, 400);
  pages.SetDocument(document, opened->pageSizes);
  pages.show();
  const std::weak_ptr<PdfReading> watched = document;
  QTest::qWait(1500);  // the page asked for; its picture's bytes did not come in time
  EXPECT_FALSE(pages.PageDrawn(0));

  pages.SetDocument(nullptr, {});
  document.reset();
  EXPECT_TRUE(test::WaitFor([&] { return watched.expired(); }, 1000));
  answer.set_value();
}

// The file cut, or overwritten in place at the same size, after the document was opened: a page
// read afterwards tells that the document could not be read, in the viewer's area.
TEST(PdfViewer, TellsADocumentCutOrOverwrittenWhileShownAsUnreadable) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> change;
  } rows[] = {
      {"cut", [](const std::string& path) { std::filesystem::resize_file(path, 0); }},
      {"overwritten in place",
       [](const std::string& path) {
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(static_cast<std::streamoff>(std::filesystem::file_size(path) / 2));
         file << "new bytes";
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QTemporaryDir dir;
    const std::string path = dir.filePath("changed.pdf").toStdString();
    test::WriteDocumentOfEightPages(path);
    const auto size = std::filesystem::file_size(path);
    Viewer viewer;
    viewer.pdf->setPageMode("single");
    ASSERT_TRUE(viewer.pdf->loadfile(QString::fromStdString(path)));
    ASSERT_TRUE(test::WaitFor([&] { return viewer.pages->PageDrawn(0); }, 10000));
    QTest::qWait(20);  // the file's times tell a later change
    row.change(path);
    ASSERT_TRUE(std::string(row.name) == "cut" || std::filesystem::file_size(path) == size);
    viewer.pdf->gotoLastPage();
    ASSERT_TRUE(test::WaitFor([&] { return viewer.message->isVisible(); }, 10000));
    EXPECT_EQ(viewer.message->text(), "The document could not be read: changed.pdf");
    EXPECT_EQ(viewer.pdf->pageCount(), 8);
  }
}

// The cache's rules: what is fetched, what a wait is told, what is kept.
TEST(PdfBlockCache, FetchesWhatIsMissingToldOnceHereAndKeepsTheLatest) {
  PdfBlockCache cache;
  cache.SetSize(3 * kPdfBlock + 10);  // 4 blocks, the last of 10 bytes
  EXPECT_EQ(cache.TakeToFetch(2, 9), (std::vector<qint64>{2, 3})) << "blocks past the file are never fetched";
  EXPECT_EQ(cache.TakeToFetch(0, 3), (std::vector<qint64>{0, 1})) << "blocks on their way are not fetched again";
  int told = 0;
  cache.WhenThere(3, [&] { ++told; });
  cache.Fetched(2, QByteArray(kPdfBlock, 'b'));
  EXPECT_EQ(told, 0);
  cache.Fetched(3, QByteArray(10, 'd'));
  EXPECT_EQ(told, 1);
  cache.WhenThere(3, [&] { ++told; });
  EXPECT_EQ(told, 2) << "a block already here is told at once";
  char bytes[20] = {};
  EXPECT_EQ(cache.Copy(3 * kPdfBlock + 4, bytes, 20), 6) << "a copy ends with its block";
  EXPECT_EQ(cache.Copy(0, bytes, 20), std::nullopt);

  // Only the blocks used last are kept.
  PdfBlockCache many;
  many.SetSize(1000 * kPdfBlock);
  for (qint64 b = 0; b < kPdfCacheBlocks + 5; ++b) {
    many.TakeToFetch(b, b);
    many.Fetched(b, QByteArray(kPdfBlock, 'x'));
    if (b == 10) EXPECT_TRUE(many.Copy(0, bytes, 1));  // block 0 used again
  }
  EXPECT_EQ(many.Bytes(), kPdfCacheBlocks * kPdfBlock);
  EXPECT_TRUE(many.Copy(0, bytes, 1));
  EXPECT_FALSE(many.Copy(1 * kPdfBlock, bytes, 1));
  EXPECT_TRUE(many.Copy((kPdfCacheBlocks + 4) * kPdfBlock, bytes, 1));
}

// The blocks a call under way read, and the one it missed before it came, stay until the call
// ends, however many: only the others make room for the latest.
TEST(PdfBlockCache, KeepsWhatACallUnderWayReadUntilItEnds) {
  PdfBlockCache cache;
  cache.SetSize(1000 * kPdfBlock);
  constexpr std::uint64_t kCall = 7;
  char byte = 0;
  const qint64 read = 2 * kPdfCacheBlocks;  // the call's blocks: twice what the cache holds besides
  for (qint64 b = 0; b < read; ++b) {
    cache.TakeToFetch(b, b);
    cache.Fetched(b, QByteArray(kPdfBlock, 'x'));
    ASSERT_TRUE(cache.Copy(b * kPdfBlock, &byte, 1, kCall));
  }
  cache.Keep(kCall, read);  // missed, not here yet
  EXPECT_EQ(cache.AtHand(kCall), read);
  for (qint64 b = read; b < read + kPdfCacheBlocks + 10; ++b) {
    cache.TakeToFetch(b, b);
    cache.Fetched(b, QByteArray(kPdfBlock, 'y'));
  }
  EXPECT_EQ(cache.AtHand(kCall), read + 1) << "every block the call read, and the one it missed, stayed";
  EXPECT_EQ(cache.Bytes(), (read + 1 + kPdfCacheBlocks) * kPdfBlock);
  EXPECT_FALSE(cache.Copy((read + 1) * kPdfBlock, &byte, 1)) << "the others make room";
  cache.Release(kCall);
  EXPECT_EQ(cache.AtHand(kCall), 0);
  EXPECT_EQ(cache.Bytes(), kPdfCacheBlocks * kPdfBlock) << "once the call ended, its blocks are like any other";
  EXPECT_TRUE(cache.Copy((read + kPdfCacheBlocks + 9) * kPdfBlock, &byte, 1));
  EXPECT_FALSE(cache.Copy(0, &byte, 1));
}

TEST(PdfBlockCache, AShortReadFailsTheFileAndTheOwnersEndForgetsTheWaits) {
  PdfBlockCache cut;
  cut.SetSize(2 * kPdfBlock);
  int told = 0;
  cut.WhenThere(1, [&] { ++told; });
  cut.TakeToFetch(0, 1);
  cut.Fetched(0, QByteArray(100, 'x'));  // the file is shorter than it was
  EXPECT_TRUE(cut.Failed());
  EXPECT_EQ(told, 1) << "a wait ends when the file failed";
  EXPECT_FALSE(cut.Await(1, PdfBlockCache::Clock::now() + std::chrono::seconds(5)));
  EXPECT_TRUE(cut.TakeToFetch(0, 1).empty());

  PdfBlockCache dropped;
  dropped.SetSize(kPdfBlock);
  auto held = std::make_shared<int>(0);
  dropped.WhenThere(0, [held, &told] { ++told; });
  dropped.Drop();
  EXPECT_EQ(held.use_count(), 1) << "what waited was forgotten";
  dropped.Fetched(0, QByteArray(kPdfBlock, 'x'));
  EXPECT_EQ(told, 1);
  EXPECT_EQ(dropped.Bytes(), 0);
}

// A call's reads wait for the medium as long as it takes (a page's drawing for a while), unless
// another call wants the library or the file failed: then the call has missed, and gives up every
// later wait at once.
TEST(PdfCallWait, WaitsForItsBlockUntilAnotherCallWantsTheLibrary) {
  using Clock = PdfBlockCache::Clock;
  PdfBlockCache cache;
  cache.SetSize(4 * kPdfBlock);
  cache.TakeToFetch(0, 3);
  {
    std::thread medium([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      cache.Fetched(3, QByteArray(kPdfBlock, 'x'));
    });
    PdfCallWait wait;
    EXPECT_TRUE(wait.Await(cache, 3)) << "a slow block is waited for";
    EXPECT_EQ(wait.Missed(), std::nullopt);
    medium.join();
  }
  std::promise<void> asked;
  std::thread other;
  {
    const PdfLibraryTurn::Held turn;
    PdfCallWait wait;
    other = std::thread([&] {
      asked.set_value();
      const PdfLibraryTurn::Held mine;
    });
    asked.get_future().wait();
    const auto began = Clock::now();
    EXPECT_FALSE(wait.Await(cache, 0));
    EXPECT_LT(Clock::now() - began, std::chrono::milliseconds(300));
    EXPECT_EQ(wait.Missed(), 0);
    cache.Fetched(1, QByteArray(kPdfBlock, 'x'));
    EXPECT_FALSE(wait.Await(cache, 1)) << "once missed, every wait gives up at once";
    EXPECT_EQ(wait.Missed(), 0);
  }
  other.join();
  PdfCallWait limited(0, std::chrono::milliseconds(300));  // a page's drawing: a stalled block
  const auto began = Clock::now();
  EXPECT_FALSE(limited.Await(cache, 2));
  EXPECT_GE(Clock::now() - began, std::chrono::milliseconds(290));
  EXPECT_EQ(limited.Missed(), 2);
  auto dropped = std::make_shared<std::atomic<bool>>(false);
  PdfCallWait cancelled(0, std::nullopt, dropped);  // a page that left the view
  std::thread leaves([dropped] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    *dropped = true;
  });
  EXPECT_FALSE(cancelled.Await(cache, 2));
  leaves.join();
  EXPECT_EQ(cancelled.Missed(), 2);
  cache.Fetched(2, QByteArray(10, 'x'));  // the file is shorter than it was
  PdfCallWait failed;
  EXPECT_FALSE(failed.Await(cache, 0));
  EXPECT_EQ(failed.Missed(), std::nullopt) << "a failed file is no miss: its call is not made again";
}

// A document whose bytes wait on its medium never holds another document: the library is given
// up to the other at once, and the call that waited is made again once its bytes came.
TEST(PdfReading, ADocumentWaitingOnItsMediumNeverHoldsAnother) {
  QTemporaryDir dir;
  const std::string slow = dir.filePath("slow.pdf").toStdString(), healthy = dir.filePath("healthy.pdf").toStdString();
  WriteDocumentWithPicture(slow);
  WriteLargeDocument(healthy, 10);
  auto opener = [](std::string path) { return [path] { return OpenedFile{OpenReadableFile(path, {}).fd, std::nullopt}; }; };
  QObject context;
  const ReadFor slowFile{"pdf-reading-test: " + slow, "slow.pdf", 0, nullptr};
  std::optional<PdfReading::Opened> opened;
  auto waiting = PdfReading::Open(&context, slowFile, opener(slow), [&](PdfReading::Opened o) { opened = std::move(o); });
  ASSERT_TRUE(test::WaitFor([&] { return opened.has_value(); }, 10000));
  ASSERT_EQ(opened->pageSizes.size(), 1u);

  // The medium gives nothing more of the slow file: its page's picture waits.
  std::promise<void> answer;
  RunOnReader(slowFile, [medium = answer.get_future().share()] { OnMedium([&] { medium.wait(); }); });
  std::optional<PdfReading::Rendered> drawn;
  waiting->Render(&context, 0, QSize(200, 200), std::make_shared<std::atomic<bool>>(false),
                  [&](PdfReading::Rendered r) { drawn = std::move(r); });
  QTest::qWait(300);  // the call reads, and waits for the picture's bytes

  std::optional<PdfReading::Opened> other;
  QElapsedTimer timer;
  timer.start();
  auto document = PdfReading::Open(&context, {"pdf-reading-test: " + healthy, "healthy.pdf", 0, nullptr}, opener(healthy),
                                   [&](PdfReading::Opened o) { other = std::move(o); });
  ASSERT_TRUE(test::WaitFor([&] { return other.has_value(); }, 10000));
  EXPECT_LT(timer.elapsed(), 300) << "the other document waited for the slow one's medium";
  EXPECT_EQ(other->pageSizes.size(), 1u);
  EXPECT_FALSE(drawn.has_value());

  answer.set_value();
  ASSERT_TRUE(test::WaitFor([&] { return drawn.has_value(); }, 10000));
  EXPECT_FALSE(drawn->image.isNull());
  EXPECT_EQ(drawn->problem, std::nullopt);
}

// A page whose picture is larger than the cache, read from a medium that gives about 5 MB a
// second while another document asks for the library now and then (so that its drawing gives up
// its wait): every try gets further than the last (checked), and the page is drawn.
TEST(PdfReading, APageLargerThanTheCacheIsDrawnFromASlowMedium) {
  CheckPdfTriesAlways(true);
  QTemporaryDir dir;
  const std::string path = dir.filePath("large-picture.pdf").toStdString();
  WriteDocumentWithPicture(path, 2000);  // 12 MB
  QObject context;
  const ReadFor file{"pdf-slow-medium-test: " + path, "large-picture.pdf", 0, nullptr};
  std::optional<PdfReading::Opened> opened;
  auto document = PdfReading::Open(&context, file, [path] { return OpenedFile{OpenReadableFile(path, {}).fd, std::nullopt}; },
                                   [&](PdfReading::Opened o) { opened = std::move(o); });
  ASSERT_TRUE(test::WaitFor([&] { return opened.has_value(); }, 10000));
  ASSERT_EQ(opened->pageSizes.size(), 1u);

  // The medium: every few fetches of the file's lane wait 40 ms behind it.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto slow = std::make_shared<std::function<void()>>();
  *slow = [file, stop, again = std::weak_ptr<std::function<void()>>(slow)] {
    OnMedium([] { std::this_thread::sleep_for(std::chrono::milliseconds(40)); });
    if (const auto next = again.lock(); next && !*stop) RunOnReader(file, *next);
  };
  RunOnReader(file, *slow);
  // Another document asks for the library twice while the page is drawn.
  std::thread other([] {
    for (const int ms : {400, 600}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      const PdfLibraryTurn::Held turn;
    }
  });
  std::optional<PdfReading::Rendered> drawn;
  QElapsedTimer timer;
  timer.start();
  document->Render(&context, 0, QSize(200, 200), std::make_shared<std::atomic<bool>>(false),
                   [&](PdfReading::Rendered r) { drawn = std::move(r); });
  const bool done = test::WaitFor([&] { return drawn.has_value(); }, 40000);
  std::printf("[pdf] a page of 12 MB from a slow medium: drawn %s in %lld ms\n", done ? "" : "never", timer.elapsed());
  *stop = true;
  other.join();
  ASSERT_TRUE(done);
  EXPECT_FALSE(drawn->image.isNull());
  EXPECT_EQ(drawn->problem, std::nullopt);
  EXPECT_EQ(drawn->image.pixelColor(100, 100), QColor(Qt::black));
  EXPECT_LE(document->CachedBytes(), kPdfCacheBlocks * kPdfBlock) << "the call's blocks are kept no more once it ended";
}

// The reader's end never waits for the library: a document's work that waits for its turn while
// another document's long call has it (its closing, its unlocking) is left to its thread.
TEST(PdfReading, TheReadersEndNeverWaitsForTheLibrary) {
  struct Row {
    const char* name;
    std::function<void(std::shared_ptr<PdfReading>&)> act;
  };
  const Row rows[] = {
      {"closing", [](std::shared_ptr<PdfReading>& document) { document.reset(); }},
      {"unlocking", [](std::shared_ptr<PdfReading>& document) { document->Unlock("secret", [](PdfReading::Opened) {}); }},
  };
  QTemporaryDir dir;
  const std::string path = dir.filePath("shown.pdf").toStdString();
  WriteLargeDocument(path, 10);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QObject context;
    std::optional<PdfReading::Opened> opened;
    auto document = PdfReading::Open(
        &context, {"pdf-reading-end-test: " + path, "shown.pdf", 0, nullptr},
        [path] { return OpenedFile{OpenReadableFile(path, {}).fd, std::nullopt}; },
        [&](PdfReading::Opened o) { opened = std::move(o); });
    ASSERT_TRUE(test::WaitFor([&] { return opened.has_value(); }, 10000));
    auto longCall = std::make_unique<PdfLibraryTurn::Held>();  // of another document
    row.act(document);
    ASSERT_TRUE(test::WaitFor(PdfLibraryTurn::Wanted, 5000));
    auto ended = std::async(std::launch::async, test::EndTheReader);
    const bool endedSoon = ended.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    longCall.reset();
    ended.wait();
    test::StartAnotherReader();
    EXPECT_TRUE(endedSoon) << "the reader's end waited for the library";
  }
}

}  // namespace
}  // namespace catalogo
