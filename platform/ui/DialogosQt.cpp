#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QUrl>

#include "platform/ui/Dialogos.h"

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

Respuesta DialogosQt::mensaje(QWidget* dueno, const QString& texto, const QString& titulo, Botones botones,
                              Icono icono) {
  QMessageBox caja(iconoQt(icono), titulo, texto, botonesQt(botones), duenoVisible(dueno));
  switch (caja.exec()) {
    case QMessageBox::Ok: return Respuesta::Ok;
    case QMessageBox::Yes: return Respuesta::Si;
    case QMessageBox::No: return Respuesta::No;
    default: return botones == Botones::SiNo ? Respuesta::No : Respuesta::Cancelar;
  }
}

std::optional<QString> DialogosQt::abrirArchivo(QWidget* dueno, const QString& titulo, const QString& filtro) {
  const QString r = QFileDialog::getOpenFileName(duenoVisible(dueno), titulo, {}, filtro);
  if (r.isEmpty()) return std::nullopt;
  return r;
}

std::optional<QString> DialogosQt::guardarArchivo(QWidget* dueno, const QString& titulo, const QString& filtro) {
  const QString r = QFileDialog::getSaveFileName(duenoVisible(dueno), titulo, {}, filtro);
  if (r.isEmpty()) return std::nullopt;
  return r;
}

std::optional<QString> DialogosQt::elegirCarpeta(QWidget* dueno, const QString& titulo) {
  const QString r = QFileDialog::getExistingDirectory(duenoVisible(dueno), titulo);
  if (r.isEmpty()) return std::nullopt;
  return r;
}

void DialogosQt::ayuda(const QString& archivo, int /*tema*/) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(archivo));
}

}  // namespace ui
