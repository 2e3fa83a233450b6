/*
 * Shows the program's message boxes and file dialogs with the toolkit's widgets, labelled with the
 * texts given to ponerTextosBotones. A message box first gets an owner that is on screen from
 * duenoVisible. cabeEnCaja then chooses between a standard QMessageBox and the scrolling dialog
 * that cajaDesplazable builds, and both give the same Respuesta. The three file dialogs share
 * elegir, which changes only the mode and the accept label.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QRegularExpression>
#include <QScreen>
#include <QUrl>
#include <algorithm>

#include "platform/ui/Dialogos.h"
#include "platform/ui/Traduccion.h"

namespace ui {
namespace {

QMessageBox::StandardButtons botonesQt(Botones b) {
  switch (b) {
    case Botones::Ok: return QMessageBox::Ok;
    case Botones::OkCancelar: return QMessageBox::Ok | QMessageBox::Cancel;
    case Botones::SiNo: return QMessageBox::Yes | QMessageBox::No;
    case Botones::SiNoCancelar: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  // Reached only for a value outside the enumeration; such a box gets a lone OK.
  return QMessageBox::Ok;
}

QMessageBox::Icon iconoQt(Icono i) {
  switch (i) {
    case Icono::Ninguno: return QMessageBox::NoIcon;
    case Icono::Critico: return QMessageBox::Critical;
    case Icono::Pregunta: return QMessageBox::Question;
    case Icono::Exclamacion: return QMessageBox::Warning;
    case Icono::Informacion: return QMessageBox::Information;
  }
  return QMessageBox::NoIcon;
}

void rotular(QMessageBox& caja, QMessageBox::StandardButton boton, const QString& texto) {
  // An empty text keeps the toolkit's label, and a button the box lacks is left alone.
  if (texto.isEmpty()) return;
  if (QAbstractButton* b = caja.button(boton)) b->setText(texto);
}

// The part of the screen a box over `padre` may take.
QRect zonaDe(QWidget* padre) {
  QScreen* pantalla = padre ? padre->screen() : QGuiApplication::primaryScreen();
  // With no screen at all, a 1024 by 768 area is assumed.
  return pantalla ? pantalla->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The width a box's text is wrapped to, and whether the text fits a plain message box there:
// not taller than most of the screen, and no word (a long file name) wider than its line.
constexpr int kAnchoTexto = 520;
bool cabeEnCaja(const QString& texto, const QFont& letra, const QRect& zona) {
  const QFontMetrics medida(letra);
  // The wrap width is 520 pixels or two thirds of the screen, whichever is less: on a screen 600
  // pixels wide, 400.
  const int ancho = std::min(kAnchoTexto, zona.width() * 2 / 3);
  for (const QString& palabra : texto.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
    if (medida.horizontalAdvance(palabra) > ancho) return false;
  // The 2^20-pixel height lets the wrapped text take all the height it needs, so this measures the
  // whole text; it fits when it is no taller than half the screen.
  const QRect alto = medida.boundingRect(QRect(0, 0, ancho, 1 << 20), Qt::TextWordWrap, texto);
  return alto.height() <= zona.height() / 2;
}

// A message too long for the screen: the same icon, text and buttons in a box that fits the
// screen, the text scrolling inside it, long names wrapped wherever they must be.
Respuesta cajaDesplazable(QWidget* padre, const QString& texto, const QString& titulo, Botones botones, Icono icono,
                          const TextosBotones& textos) {
  QDialog caja(padre);
  caja.setWindowTitle(titulo);
  auto* rejilla = new QGridLayout(&caja);
  int izquierda = 0;
  // With an icon, the text starts one icon width plus the grid spacing further right, and
  // izquierda keeps that for the sizing below.
  if (icono != Icono::Ninguno) {
    auto* imagen = new QLabel(&caja);
    const QStyle::StandardPixmap cual = icono == Icono::Critico      ? QStyle::SP_MessageBoxCritical
                                        : icono == Icono::Pregunta     ? QStyle::SP_MessageBoxQuestion
                                        : icono == Icono::Exclamacion  ? QStyle::SP_MessageBoxWarning
                                                                       : QStyle::SP_MessageBoxInformation;
    const int lado = caja.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &caja);
    imagen->setPixmap(caja.style()->standardIcon(cual, nullptr, &caja).pixmap(lado, lado));
    imagen->setAlignment(Qt::AlignTop);
    rejilla->addWidget(imagen, 0, 0);
    izquierda = imagen->sizeHint().width() + rejilla->horizontalSpacing();
  }
  auto* cuerpo = new QPlainTextEdit(&caja);
  cuerpo->setObjectName(QStringLiteral("textoMensaje"));
  cuerpo->setReadOnly(true);
  cuerpo->setPlainText(texto);
  // Read-only plain text in the window's colours, with no frame and no horizontal bar, looks like
  // a message box's label but scrolls, and breaks a word anywhere when the word has no room.
  cuerpo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  cuerpo->setFrameShape(QFrame::NoFrame);
  cuerpo->setBackgroundRole(QPalette::Window);
  cuerpo->viewport()->setBackgroundRole(QPalette::Window);
  cuerpo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rejilla->addWidget(cuerpo, 0, 1);
  // The toolkit gives a box's standard buttons and a button row's the same values.
  auto* pie = new QDialogButtonBox(QDialogButtonBox::StandardButtons(botonesQt(botones).toInt()), &caja);
  const auto rotularCaja = [&](QDialogButtonBox::StandardButton b, const QString& t) {
    if (QAbstractButton* boton = pie->button(b); boton && !t.isEmpty()) boton->setText(t);
  };
  rotularCaja(QDialogButtonBox::Ok, textos.aceptar);
  rotularCaja(QDialogButtonBox::Cancel, textos.cancelar);
  rotularCaja(QDialogButtonBox::Yes, textos.si);
  rotularCaja(QDialogButtonBox::No, textos.no);
  rejilla->addWidget(pie, 1, 0, 1, 2);
  // Stays NoButton when the box is closed without a button, and the switch below treats that as a
  // refusal.
  QDialogButtonBox::StandardButton elegido = QDialogButtonBox::NoButton;
  QObject::connect(pie, &QDialogButtonBox::clicked, &caja, [&](QAbstractButton* b) {
    elegido = pie->standardButton(b);
    caja.accept();
  });
  // As wide as a message box's text, as tall as the text needs, within the screen (its frame
  // and title bar counted).
  const QRect zona = zonaDe(padre);
  const QMargins margenes = rejilla->contentsMargins();
  // Example: with no icon and margins of 11, the box is min(520 + 22 + 40, screen width - 40)
  // wide, which is 582 on a 1920-pixel screen, and the text gets 582 - 22 - 30 = 530 of that.
  const int ancho = std::min(kAnchoTexto + izquierda + margenes.left() + margenes.right() + 40, zona.width() - 40);
  const int anchoTexto = ancho - izquierda - margenes.left() - margenes.right() - 30;
  const QFontMetrics medida(cuerpo->font());
  // The text is measured at least 100 pixels wide, wrapping anywhere as the editor does, with two
  // extra lines of room.
  const int altoTexto =
      medida.boundingRect(QRect(0, 0, std::max(anchoTexto, 100), 1 << 20), Qt::TextWordWrap | Qt::TextWrapAnywhere, texto)
          .height() +
      medida.height() * 2;
  const int resto = pie->sizeHint().height() + rejilla->verticalSpacing() + margenes.top() + margenes.bottom();
  // The height is capped at 85% of the screen less 40, which is 810 on a screen 1000 pixels tall;
  // past that, the text scrolls.
  const int alto = std::min(altoTexto + resto, zona.height() * 85 / 100 - 40);
  caja.resize(ancho, alto);
  caja.move(zona.center() - QPoint(ancho / 2, alto / 2 + 15));
  // Every button set holds OK or Yes, so one of the two always exists to take the focus.
  pie->button(pie->standardButtons() & QDialogButtonBox::Ok ? QDialogButtonBox::Ok : QDialogButtonBox::Yes)->setFocus();
  caja.exec();
  switch (elegido) {
    case QDialogButtonBox::Ok: return Respuesta::Ok;
    case QDialogButtonBox::Yes: return Respuesta::Si;
    case QDialogButtonBox::No: return Respuesta::No;
    // Closed without a button: No for a yes/no box, which has no Cancel, and Cancelar for every
    // other set, even a lone OK.
    default: return botones == Botones::SiNo ? Respuesta::No : Respuesta::Cancelar;
  }
}

}  // namespace

QWidget* duenoVisible(QWidget* pedido) {
  // The requested owner is used only while its window is shown. Otherwise the active window is
  // used, then the first visible, unminimized main window among the top-level widgets, then the
  // first such top-level widget of any kind, and otherwise none.
  if (pedido && pedido->window()->isVisible()) return pedido;
  if (QWidget* activa = QApplication::activeWindow()) return activa;
  QWidget* visible = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || w->isMinimized()) continue;
    if (qobject_cast<QMainWindow*>(w)) return w;
    if (!visible) visible = w;
  }
  return visible;
}

void DialogosQt::ponerTextosBotones(const TextosBotones& textos) {
  // Kept for the boxes and file dialogs built here, and also installed as a translation so the
  // texts the toolkit builds itself use them too.
  textos_ = textos;
  traducirBotones(textos);
}

Respuesta DialogosQt::mensaje(QWidget* dueno, const QString& texto, const QString& titulo, Botones botones,
                              Icono icono) {
  QWidget* padre = duenoVisible(dueno);
  // The text is measured in the owner's font, or the application's font when there is no owner,
  // against the owner's screen. A word that is too wide or a text that is too tall gets the
  // scrolling box.
  if (!cabeEnCaja(texto, padre ? padre->font() : QApplication::font(), zonaDe(padre)))
    return cajaDesplazable(padre, texto, titulo, botones, icono, textos_);
  QMessageBox caja(iconoQt(icono), titulo, texto, botonesQt(botones), duenoVisible(dueno));
  // Names typed by the user may hold "<" or "&": they are shown as typed.
  caja.setTextFormat(Qt::PlainText);
  rotular(caja, QMessageBox::Ok, textos_.aceptar);
  rotular(caja, QMessageBox::Cancel, textos_.cancelar);
  rotular(caja, QMessageBox::Yes, textos_.si);
  rotular(caja, QMessageBox::No, textos_.no);
  switch (caja.exec()) {
    case QMessageBox::Ok: return Respuesta::Ok;
    case QMessageBox::Yes: return Respuesta::Si;
    case QMessageBox::No: return Respuesta::No;
    // Any other result, such as Cancel, maps to No for a yes/no box and to Cancelar otherwise.
    default: return botones == Botones::SiNo ? Respuesta::No : Respuesta::Cancelar;
  }
}

std::optional<QString> DialogosQt::elegir(QWidget* dueno, const QString& titulo, const QString& filtro, bool guardar,
                                          bool carpeta) {
  QFileDialog dialogo(duenoVisible(dueno), titulo, {}, filtro);
  // A folder dialog takes only directories and opening needs an existing file. Saving keeps the
  // dialog's default mode, so a new name can be typed.
  dialogo.setAcceptMode(guardar ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (carpeta) {
    dialogo.setFileMode(QFileDialog::Directory);
    dialogo.setOption(QFileDialog::ShowDirsOnly);
  } else if (!guardar) {
    dialogo.setFileMode(QFileDialog::ExistingFile);
  }
  // The accept label follows the kind of dialog: aceptar for a folder, guardar for saving, abrir
  // for opening.
  const QString aceptar = carpeta ? textos_.aceptar : guardar ? textos_.guardar : textos_.abrir;
  if (!aceptar.isEmpty()) dialogo.setLabelText(QFileDialog::Accept, aceptar);
  // Untitled file dialogs are named after what they do, in the program's language too.
  if (titulo.isEmpty() && !carpeta && !aceptar.isEmpty()) dialogo.setWindowTitle(aceptar);
  if (!textos_.cancelar.isEmpty()) dialogo.setLabelText(QFileDialog::Reject, textos_.cancelar);
  if (dialogo.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList elegidos = dialogo.selectedFiles();
  // A cancelled dialog, or one accepted with nothing or an empty name chosen, gives no path;
  // otherwise only the first selected file is returned.
  if (elegidos.isEmpty() || elegidos.front().isEmpty()) return std::nullopt;
  return elegidos.front();
}

std::optional<QString> DialogosQt::abrirArchivo(QWidget* dueno, const QString& titulo, const QString& filtro) {
  return elegir(dueno, titulo, filtro, false, false);
}

std::optional<QString> DialogosQt::guardarArchivo(QWidget* dueno, const QString& titulo, const QString& filtro) {
  return elegir(dueno, titulo, filtro, true, false);
}

std::optional<QString> DialogosQt::elegirCarpeta(QWidget* dueno, const QString& titulo) {
  return elegir(dueno, titulo, {}, false, true);
}

void DialogosQt::ayuda(const QString& archivo, int /*tema*/) {
  // The topic number is unused; the file opens in the desktop's default program for it.
  QDesktopServices::openUrl(QUrl::fromLocalFile(archivo));
}

}  // namespace ui
