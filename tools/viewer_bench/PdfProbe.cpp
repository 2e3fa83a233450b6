// A large PDF document's first page, for the viewer's benchmark, in one of three ways:
//   tolvane_pdf_probe viewer <file>   the viewer's PDF control, its document read on demand
//   tolvane_pdf_probe path <file>     the toolkit's document loading the file from its path
//   tolvane_pdf_probe memory <file>   the toolkit's document given the whole file's bytes (as the
//                                     viewer's control once did)
// Each prints "shown <ms> <MB>": the milliseconds from asking for the document until its first
// page is drawn (the toolkit's: rendered) at 800 x 600, and the most memory the process held
// meanwhile beyond what it held before, in MB.
//   tolvane_pdf_probe make <file> <MB>  writes a document of about that size: pages of pictures
// that do not compress.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/Memoria.h"
#include "viewer/controls/PdfViewerControl.h"
#include "viewer/controls/pdf/PdfPages.h"
#include "viewer/controls/reader/Reader.h"

namespace {

int Make(const QString& file, int megabytes) {
  QPdfWriter writer(file);
  writer.setResolution(150);
  QPainter painter(&writer);
  QImage noise(1200, 900, QImage::Format_RGB32);
  for (int page = 0; QFileInfo(file).size() < qint64(megabytes) << 20; ++page) {
    if (page > 0) writer.newPage();
    for (int y = 0; y < noise.height(); ++y) {
      auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
      for (int x = 0; x < noise.width(); ++x) line[x] = QRandomGenerator::global()->generate() | 0xFF000000u;
    }
    painter.drawImage(QRect(0, 0, writer.width(), writer.width() * 3 / 4), noise);
    painter.drawText(40, writer.height() - 40, QStringLiteral("Page %1").arg(page + 1));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tolvane_pdf_probe viewer|path|memory <file> | make <file> <MB>\n");
    return 2;
  }
  const std::string how = argv[1];
  QApplication application(argc, argv);
  const QString file = QString::fromLocal8Bit(argv[2]);
  if (how == "make") return Make(file, argc > 3 ? std::atoi(argv[3]) : 200);

  catalogo::Reader reader;
  const QSize size(800, 600);
  const long long before = herramientas::kb_de("VmRSS:");
  herramientas::reiniciar_pico();
  QElapsedTimer timer;
  timer.start();
  bool shown = false;
  if (how == "viewer") {
    catalogo::PdfViewerControl control;
    auto* pages = dynamic_cast<catalogo::PdfPages*>(control.Widget());
    pages->resize(size);
    pages->show();
    control.loadfile(file);
    while (!(shown = pages->PageDrawn(0)) && timer.elapsed() < 60000) QTest::qWait(1);
  } else {
    QPdfDocument document;
    QFile whole(file);
    QBuffer bytes;
    if (how == "memory") {
      whole.open(QIODevice::ReadOnly);
      bytes.setData(whole.readAll());
      bytes.open(QIODevice::ReadOnly);
      document.load(&bytes);
    } else {
      document.load(file);
    }
    if (document.status() == QPdfDocument::Status::Ready) {
      const QSizeF points = document.pagePointSize(0);
      shown = !document.render(0, points.scaled(size, Qt::KeepAspectRatio).toSize()).isNull();
    }
  }
  const long long ms = timer.elapsed();
  const long long peak = herramientas::kb_de("VmHWM:");
  if (!shown) {
    std::fprintf(stderr, "the first page was not shown\n");
    return 1;
  }
  std::printf("shown %lld %.1f\n", ms, double(peak - before) / 1024.0);
  return 0;
}
