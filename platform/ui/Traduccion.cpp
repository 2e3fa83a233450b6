#include "platform/ui/Traduccion.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include "platform/ui/Dialogos.h"

namespace ui {
namespace {

// Answers the toolkit's texts that the program gives itself; everything else falls through to
// the translations installed before it.
class TraduccionBotones final : public QTranslator {
 public:
  explicit TraduccionBotones(const TextosBotones& t) : QTranslator(QCoreApplication::instance()) {
    poner("QPlatformTheme", "OK", t.aceptar);
    poner("QPlatformTheme", "Cancel", t.cancelar);
    poner("QPlatformTheme", "&Yes", atajo(t.si));
    poner("QPlatformTheme", "&No", atajo(t.no));
    poner("QPlatformTheme", "Open", t.abrir);
    poner("QPlatformTheme", "Save", t.guardar);
    poner("QFileDialog", "Delete", t.borrar);
    poner("QFileDialog", "&Delete", atajo(t.borrar));
    poner("QFileDialog", "&Open", atajo(t.abrir));
    poner("QFileDialog", "&Save", atajo(t.guardar));
    poner("QFileDialog", "Are you sure you want to delete '%1'?", t.preguntaBorrar);
    poner("QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?", t.preguntaProtegido);
  }

  bool isEmpty() const override { return textos_.isEmpty(); }

  QString translate(const char* contexto, const char* fuente, const char* /*desambiguacion*/,
                    int /*n*/) const override {
    return textos_.value(clave(contexto, fuente));
  }

 private:
  static QString clave(const char* contexto, const char* fuente) {
    return QString::fromLatin1(contexto) + QChar(0) + QString::fromUtf8(fuente);
  }
  // The first letter of a button or menu entry is its shortcut, as in the toolkit's own texts.
  static QString atajo(const QString& texto) { return texto.isEmpty() ? texto : QLatin1Char('&') + texto; }
  void poner(const char* contexto, const char* fuente, const QString& texto) {
    if (!texto.isEmpty()) textos_.insert(clave(contexto, fuente), texto);
  }

  QHash<QString, QString> textos_;
};

// The one translation of each kind; both belong to the application object.
QPointer<QTranslator>& toolkit() {
  static QPointer<QTranslator> t;
  return t;
}

QPointer<QTranslator>& botones() {
  static QPointer<QTranslator> t;
  return t;
}

void quitar(QPointer<QTranslator>& t) {
  if (!t) return;
  QCoreApplication::removeTranslator(t);
  delete t.data();
}

}  // namespace

QString traducirToolkit(const QStringList& idiomas) {
  quitar(toolkit());
  const QString carpeta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  QString elegido;
  for (const QString& idioma : idiomas) {
    auto* traduccion = new QTranslator(QCoreApplication::instance());
    if (traduccion->load(QStringLiteral("qt_") + idioma, carpeta)) {
      QCoreApplication::installTranslator(traduccion);
      toolkit() = traduccion;
      elegido = idioma;
      break;
    }
    delete traduccion;
  }
  // The program's own texts stay in front of the toolkit's.
  if (QPointer<QTranslator> propia = botones()) {
    QCoreApplication::removeTranslator(propia);
    QCoreApplication::installTranslator(propia);
  }
  return elegido;
}

QString traducirToolkitAlSistema() {
  QStringList idiomas;
  for (QString idioma : QLocale::system().uiLanguages()) idiomas << idioma.replace(QLatin1Char('-'), QLatin1Char('_'));
  return traducirToolkit(idiomas);
}

void traducirBotones(const TextosBotones& textos) {
  quitar(botones());
  auto* traduccion = new TraduccionBotones(textos);
  QCoreApplication::installTranslator(traduccion);
  botones() = traduccion;
}

}  // namespace ui
