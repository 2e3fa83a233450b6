/*
 * Builds the About box in code: a painted picture, labels filled with words, the build's version,
 * and the product's web and support addresses. The addresses come from the program folder's INI
 * file, with built-in defaults. The constructor lays out and connects the widgets, then runs
 * Form_Load and shows any failure to the user instead of throwing. Form_Load keeps the web address
 * in web_, which a click on the link label hands to the shell to open.
 */
#include "editor/FormAbout.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "editor/Estado.h"
#include "editor/Formularios.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"
#include "platform/shell/Shell.h"

namespace editor {
namespace {

constexpr const char* kWebProducto = "https://www.tolvane.example/";
constexpr const char* kSoporteProducto = "soporte@tolvane.example";

// Each label is created word-wrapped and named, so it can be found by its object name.
QLabel* etiqueta(QWidget* padre, const char* nombre) {
  auto* l = new QLabel(padre);
  l->setObjectName(QString::fromLatin1(nombre));
  l->setWordWrap(true);
  return l;
}

QFrame* linea(QWidget* padre, const char* nombre) {
  auto* l = new QFrame(padre);
  l->setObjectName(QString::fromLatin1(nombre));
  l->setFrameShape(QFrame::HLine);
  l->setFrameShadow(QFrame::Sunken);
  return l;
}

// The product's picture: the program's mark on a plate.
QPixmap imagenProducto() {
  // The pixmap is cleared to transparent first, so the corners outside the rounded plate stay
  // see-through.
  QPixmap p(64, 64);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(Qt::NoPen);
  g.setBrush(QColor(30, 90, 160));
  g.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  g.setPen(Qt::white);
  QFont f = g.font();
  f.setBold(true);
  f.setPixelSize(34);
  g.setFont(f);
  g.drawText(QRectF(2, 2, 60, 60), Qt::AlignCenter, QStringLiteral("T!"));
  return p;
}

}  // namespace

QString texto_version(int mayor, int menor, int revision) {
  // Plain decimals without padding: 2, 10, 3 gives "2.10.3".
  return QStringLiteral("%1.%2.%3").arg(mayor).arg(menor).arg(revision);
}

QString version_programa() {
  return texto_version(TOLVANE_VERSION_MAYOR, TOLVANE_VERSION_MENOR, TOLVANE_VERSION_REVISION);
}

DatosProducto datos_producto(const std::filesystem::path& carpetaPrograma) {
  // A missing file or key makes QSettings return the default passed to value, so the built-in
  // addresses apply.
  const QSettings configuracion(QString::fromStdString((carpetaPrograma / "Tolvane.ini").string()),
                                QSettings::IniFormat);
  return {configuracion.value(QStringLiteral("producto/web"), QString::fromLatin1(kWebProducto)).toString(),
          configuracion.value(QStringLiteral("producto/soporte"), QString::fromLatin1(kSoporteProducto)).toString()};
}

FormAbout::FormAbout() {
  setProperty(kPropiedadMarco, kMarcoDialogo);
  auto* capa = new QGridLayout(this);
  Image1 = etiqueta(this, "Image1");
  Image1->setPixmap(imagenProducto());
  Image1->setAlignment(Qt::AlignTop);
  lblDescription = etiqueta(this, "lblDescription");
  version = etiqueta(this, "version");
  Label2 = etiqueta(this, "Label2");
  lblDisclaimer = etiqueta(this, "lblDisclaimer");
  Label1 = etiqueta(this, "Label1");
  Label3 = etiqueta(this, "Label3");
  Label3->setTextFormat(Qt::RichText);
  Label3->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  botonAceptar = new QPushButton(this);
  botonAceptar->setObjectName(QStringLiteral("botonAceptar"));
  // The picture spans rows 0 and 1 beside the description and the version. Row 8 takes the spare
  // height, which keeps the button at the bottom, and column 1 takes the spare width.
  capa->addWidget(Image1, 0, 0, 2, 1);
  capa->addWidget(lblDescription, 0, 1);
  capa->addWidget(version, 1, 1);
  capa->addWidget(linea(this, "Line1"), 2, 0, 1, 2);
  capa->addWidget(Label2, 3, 0, 1, 2);
  capa->addWidget(lblDisclaimer, 4, 0, 1, 2);
  capa->addWidget(linea(this, "Line2"), 5, 0, 1, 2);
  capa->addWidget(Label1, 6, 0, 1, 2);
  capa->addWidget(Label3, 7, 0, 1, 2);
  capa->setRowStretch(8, 1);
  capa->addWidget(botonAceptar, 9, 0, 1, 2, Qt::AlignRight);
  capa->setColumnStretch(1, 1);
  // The link's own target is ignored; the click opens web_.
  connect(Label3, &QLabel::linkActivated, this, [this]() { Label3_Click(); });
  connect(botonAceptar, &QPushButton::clicked, this, [this]() { botonAceptar_Click(); });
  try {
    Form_Load();
  } catch (const std::exception& error) {
    informar_fallo(this, error);
  }
}

void FormAbout::Form_Load() {
  colocar_formulario(600, 600, 6045, 3795, *this);
  setWindowTitle(palabra(3001));
  lblDescription->setText(palabra(3002));
  version->setText(version_programa());
  Label2->setText(palabra(3004));
  Label1->setText(palabra(3005));
  botonAceptar->setText(palabra(4014));
  const DatosProducto producto = datos_producto(estado().carpetaPrograma());
  web_ = producto.web;
  lblDisclaimer->setText(producto.soporte);
  // The address is escaped, so characters such as "&" or "<" show as text. The href is only "#",
  // and the real address stays in web_.
  Label3->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(web_.toHtmlEscaped()));
}

void FormAbout::Label3_Click() {
  try {
    estado().shell().abrirDireccion(web_);
  } catch (const std::exception&) {
    // The browser is outside the editor: whatever it does, the About box stays as it was.
  }
}

void FormAbout::botonAceptar_Click() { cerrar_formulario(this); }

}  // namespace editor
