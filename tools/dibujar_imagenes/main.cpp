// Draws the editor's toolbar pictures into a folder and, when asked, the picture a generated
// catalogue shows for an article without one:
//   tolvane_dibujar_imagenes <folder> [<working folder>]
// writes normal/, desactivado/ and resaltado/ with imgNuevo, imgAbrir, imgEliminar, imgGenerar
// and imgActualizar as 24 by 24 PNG files, and "nofoto.jpg" and "files/nofoto.jpg" into the
// working folder.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Side in pixels of every toolbar picture and of its highlighted frame.
constexpr int kLado = 24;

void pagina(QPainter& p) {
  QPainterPath hoja;
  hoja.moveTo(5, 2);
  hoja.lineTo(14, 2);
  hoja.lineTo(19, 7);
  hoja.lineTo(19, 22);
  hoja.lineTo(5, 22);
  hoja.closeSubpath();
  // The sheet with its top-right corner cut off, then the fold drawn as a polyline from the cut.
  p.setPen(QPen(QColor(60, 60, 60), 1));
  p.setBrush(Qt::white);
  p.drawPath(hoja);
  p.drawPolyline(QPolygonF({QPointF(14, 2), QPointF(14, 7), QPointF(19, 7)}));
  p.setPen(QPen(QColor(120, 150, 200), 1));
  // Three text lines, at y 11, 14 and 17.
  for (int y = 11; y <= 18; y += 3) p.drawLine(8, y, 16, y);
}

void carpeta(QPainter& p) {
  p.setPen(QPen(QColor(140, 100, 20), 1));
  p.setBrush(QColor(240, 200, 80));
  // The folder's back and its tab come first; the lighter slanted polygon then covers them as the
  // open front.
  p.drawRect(2, 7, 19, 13);
  p.drawRect(2, 4, 8, 3);
  p.setBrush(QColor(250, 220, 120));
  p.drawPolygon(QPolygonF({QPointF(5, 11), QPointF(22, 11), QPointF(19, 20), QPointF(2, 20)}));
}

void aspa(QPainter& p) {
  // Round caps keep the ends of the thick 4 px strokes soft.
  p.setPen(QPen(QColor(200, 30, 30), 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(6, 6, 18, 18);
  p.drawLine(18, 6, 6, 18);
}

void generar(QPainter& p) {
  p.setPen(QPen(QColor(20, 110, 40), 1));
  p.setBrush(QColor(60, 180, 80));
  p.drawPolygon(QPolygonF({QPointF(6, 4), QPointF(20, 12), QPointF(6, 20)}));
}

void actualizar(QPainter& p) {
  p.setPen(QPen(QColor(30, 80, 180), 3, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // Qt angles are in sixteenths of a degree: the arc starts at 30° and sweeps 280°, leaving a gap
  // where the arrowhead goes.
  p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 280 * 16);
  p.setBrush(QColor(30, 80, 180));
  p.setPen(Qt::NoPen);
  p.drawPolygon(QPolygonF({QPointF(15, 2), QPointF(21, 7), QPointF(14, 9)}));
}

QImage dibujo(const std::function<void(QPainter&)>& figura) {
  // A transparent ARGB canvas, so only the figure is opaque in the saved PNG.
  QImage imagen(kLado, kLado, QImage::Format_ARGB32);
  imagen.fill(Qt::transparent);
  QPainter p(&imagen);
  p.setRenderHint(QPainter::Antialiasing);
  figura(p);
  return imagen;
}

QImage desactivada(const QImage& normal) {
  QImage r = normal;
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x) {
      const QColor c = r.pixelColor(x, y);
      // Grey is 128 + luminance/3, which ranges from 128 (black) to 213 (white), and alpha is
      // halved. An opaque black pixel becomes (128,128,128,127); fully transparent pixels stay
      // transparent.
      const int gris = 128 + qGray(c.rgb()) / 3;
      r.setPixelColor(x, y, QColor(gris, gris, gris, c.alpha() / 2));
    }
  return r;
}

QImage resaltada(const QImage& normal) {
  QImage r(kLado, kLado, QImage::Format_ARGB32);
  r.fill(Qt::transparent);
  QPainter p(&r);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(80, 130, 220), 1));
  p.setBrush(QColor(200, 220, 255));
  // The half-pixel offset puts the 1 px border on pixel centres, so it stays sharp inside the 24
  // by 24 square. The icon is drawn over the frame afterwards.
  p.drawRoundedRect(QRectF(0.5, 0.5, kLado - 1, kLado - 1), 3, 3);
  p.drawImage(0, 0, normal);
  return r;
}

// An article without a picture: a grey camera crossed out on a light ground, 360 by 270.
QImage sinFoto() {
  QImage imagen(360, 270, QImage::Format_RGB32);
  imagen.fill(QColor(240, 240, 240));
  QPainter p(&imagen);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(150, 150, 150), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  // Camera body, then the viewfinder on top of it, then the lens circle centred in the body.
  p.drawRoundedRect(QRectF(110, 95, 140, 95), 12, 12);
  p.drawRect(QRectF(150, 78, 44, 17));
  p.drawEllipse(QPointF(180, 142), 30, 30);
  p.setPen(QPen(QColor(190, 60, 60), 8, Qt::SolidLine, Qt::RoundCap));
  // The red slash is drawn last, so it crosses over the camera.
  p.drawLine(100, 210, 260, 70);
  return imagen;
}

bool escribirSinFoto(const QDir& salida) {
  // mkpath creates the working folder itself as well as its "files" subfolder.
  if (!salida.mkpath(QStringLiteral("files"))) return false;
  const QImage imagen = sinFoto();
  return imagen.save(salida.filePath(QStringLiteral("nofoto.jpg")), "JPG", 90) &&
         imagen.save(salida.filePath(QStringLiteral("files/nofoto.jpg")), "JPG", 90);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <folder> [<working folder>]\n", argv[0]);
    return 2;
  }
  // Set before QGuiApplication is built, so painting works without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QDir destino(QString::fromLocal8Bit(argv[1]));
  const std::vector<std::pair<const char*, std::function<void(QPainter&)>>> figuras = {
      {"imgNuevo", pagina}, {"imgAbrir", carpeta}, {"imgEliminar", aspa},
      {"imgGenerar", generar}, {"imgActualizar", actualizar}};
  // All three output folders must exist before any picture is saved.
  for (const char* sub : {"normal", "desactivado", "resaltado"})
    if (!destino.mkpath(sub)) return 1;
  for (const auto& [nombre, figura] : figuras) {
    const QImage normal = dibujo(figura);
    const QString archivo = QString::fromLatin1(nombre) + ".png";
    // Each figure is saved in three versions: normal, then greyed, then framed. The first failed
    // save stops the program.
    if (!normal.save(destino.filePath("normal/" + archivo)) ||
        !desactivada(normal).save(destino.filePath("desactivado/" + archivo)) ||
        !resaltada(normal).save(destino.filePath("resaltado/" + archivo))) {
      std::fprintf(stderr, "Cannot write %s\n", nombre);
      return 1;
    }
  }
  // The picture for articles without one is written only when a working folder is given.
  if (argc == 3 && !escribirSinFoto(QDir(QString::fromLocal8Bit(argv[2])))) {
    std::fprintf(stderr, "Cannot write nofoto.jpg\n");
    return 1;
  }
  return 0;
}
