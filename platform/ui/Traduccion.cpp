#include "platform/ui/Traduccion.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace ui {

QString traducirToolkit(const QStringList& idiomas) {
  // The one translation of the toolkit's texts; it belongs to the application object.
  static QPointer<QTranslator> instalada;
  if (instalada) {
    QCoreApplication::removeTranslator(instalada);
    delete instalada.data();
  }
  const QString carpeta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  for (const QString& idioma : idiomas) {
    auto* traduccion = new QTranslator(QCoreApplication::instance());
    if (traduccion->load(QStringLiteral("qt_") + idioma, carpeta)) {
      QCoreApplication::installTranslator(traduccion);
      instalada = traduccion;
      return idioma;
    }
    delete traduccion;
  }
  return {};
}

}  // namespace ui
