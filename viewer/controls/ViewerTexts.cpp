#include "viewer/controls/ViewerTexts.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <memory>

// The compiled translations, registered once among the resources (the call names them, so the
// linker keeps them; it cannot stand in a namespace).
static void RegisterTranslations() { Q_INIT_RESOURCE(viewer_translations); }

namespace catalogo {
namespace {

// Where the build puts the compiled translations among the program's resources.
constexpr const char* kFolder = ":/catalogo/translations";

QPointer<QTranslator>& installed() {
  static QPointer<QTranslator> t;
  return t;
}

}  // namespace

QString TranslateViewer(const QStringList& languages) {
  [[maybe_unused]] static const bool registered = (RegisterTranslations(), true);
  if (QPointer<QTranslator> old = installed()) {
    QCoreApplication::removeTranslator(old);
    delete old.data();
  }
  for (QString language : languages) {
    language.replace(QLatin1Char('-'), QLatin1Char('_'));
    auto translation = std::make_unique<QTranslator>();
    // "catalogo_es_ES" is also found as "catalogo_es".
    if (!language.isEmpty() && translation->load(QStringLiteral("catalogo_") + language, QString::fromLatin1(kFolder))) {
      translation->setParent(QCoreApplication::instance());  // the application's from now on
      QCoreApplication::installTranslator(translation.get());
      installed() = translation.release();
      return installed()->language();
    }
  }
  return {};
}

QString TranslateViewerToTheSystem() { return TranslateViewer(QLocale::system().uiLanguages()); }

QString ViewerText(const char* english) { return QCoreApplication::translate(kViewerTexts, english); }

QString ShownText(const QString& message) {
  const QByteArray whole = message.toUtf8();
  if (const QString translated = ViewerText(whole.constData()); translated != message) return translated;
  const qsizetype colon = message.indexOf(QLatin1String(": "));
  if (colon <= 0) return message;
  const QByteArray words = message.left(colon).toUtf8() + ": %1";
  const QString translated = ViewerText(words.constData());
  return translated == QString::fromUtf8(words) ? message : translated.arg(message.mid(colon + 2));
}

}  // namespace catalogo
