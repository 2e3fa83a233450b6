// The PDF viewer reads a document as it needs it: its pages laid out from their sizes, a large
// file shown without reading it whole, a file that is no document refused without reading it.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/qt/QObjectDispatch.h"
#include "tests/viewer/PdfFiles.h"
#include "tests/viewer/QtWaiting.h"
#include "viewer/controls/PdfViewerControl.h"
#include "viewer/controls/pdf/PdfPages.h"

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

// A one-page document whose page shows a picture of 600 by 600 black pixels, its bytes a hole of
// the file: opening the document reads the picture's description, drawing the page its bytes.
void WriteDocumentWithPicture(const std::string& path) {
  test::PdfFileWriter pdf(path);
  const std::string drawing = "q 160 0 0 160 20 20 cm /Im1 Do Q";
  constexpr long long kPictureBytes = 600 * 600 * 3;
  pdf.Object("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im1 5 0 R >> >> /Contents 4 0 R >>");
  pdf.Object("<< /Length " + std::to_string(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream");
  pdf.StreamWithHole("<< /Type /XObject /Subtype /Image /Width 600 /Height 600 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " +
                         std::to_string(kPictureBytes) + " >>",
                     kPictureBytes);
  pdf.Finish();
}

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

}  // namespace
}  // namespace catalogo
