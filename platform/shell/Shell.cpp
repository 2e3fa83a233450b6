#include "platform/shell/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace shell {

bool ShellEscritorio::abrir(const QString& ruta) {
  const QFileInfo info(ruta);
  if (!info.exists()) return false;
  if (info.isFile() && info.isExecutable()) return QProcess::startDetached(info.absoluteFilePath(), {}, info.absolutePath());
  return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool ShellEscritorio::iniciar(const QString& programa, const QStringList& argumentos, const QString& carpeta) {
  return QProcess::startDetached(programa, argumentos, carpeta);
}

}  // namespace shell
