#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QUrl>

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
  if (texto.isEmpty()) return;
  if (QAbstractButton* b = caja.button(boton)) b->setText(texto);
}

}  // namespace

QWidget* duenoVisible(QWidget* pedido) {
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
  textos_ = textos;
  traducirBotones(textos);
}

Respuesta DialogosQt::mensaje(QWidget* dueno, const QString& texto, const QString& titulo, Botones botones,
                              Icono icono) {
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
    default: return botones == Botones::SiNo ? Respuesta::No : Respuesta::Cancelar;
  }
}

std::optional<QString> DialogosQt::elegir(QWidget* dueno, const QString& titulo, const QString& filtro, bool guardar,
                                          bool carpeta) {
  QFileDialog dialogo(duenoVisible(dueno), titulo, {}, filtro);
  dialogo.setAcceptMode(guardar ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (carpeta) {
    dialogo.setFileMode(QFileDialog::Directory);
    dialogo.setOption(QFileDialog::ShowDirsOnly);
  } else if (!guardar) {
    dialogo.setFileMode(QFileDialog::ExistingFile);
  }
  const QString aceptar = carpeta ? textos_.aceptar : guardar ? textos_.guardar : textos_.abrir;
  if (!aceptar.isEmpty()) dialogo.setLabelText(QFileDialog::Accept, aceptar);
  // Untitled file dialogs are named after what they do, in the program's language too.
  if (titulo.isEmpty() && !carpeta && !aceptar.isEmpty()) dialogo.setWindowTitle(aceptar);
  if (!textos_.cancelar.isEmpty()) dialogo.setLabelText(QFileDialog::Reject, textos_.cancelar);
  if (dialogo.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList elegidos = dialogo.selectedFiles();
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
  QDesktopServices::openUrl(QUrl::fromLocalFile(archivo));
}

}  // namespace ui
