/*
 * Hands files and web addresses to the desktop through a replaceable opener, and starts programs
 * detached with a list of arguments. abrir only passes on a file that exists, as an absolute path.
 * abrirDireccion passes on only well-formed http, https or mailto addresses.
 */
#include "platform/shell/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace shell {

ShellEscritorio::ShellEscritorio(Abridor abridor) : abridor_(std::move(abridor)) {
  // An empty opener falls back to the desktop services one.
  if (!abridor_) abridor_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

bool ShellEscritorio::abrir(const QString& ruta) {
  const QFileInfo info(ruta);
  if (!info.exists()) return false;
  return abridor_(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool ShellEscritorio::iniciar(const QString& programa, const QStringList& argumentos, const QString& carpeta) {
  return QProcess::startDetached(programa, argumentos, carpeta);
}

bool ShellEscritorio::abrirDireccion(const QString& direccion) {
  const QUrl url(direccion, QUrl::StrictMode);
  // Lowered so that "HTTPS:" passes too.
  const QString esquema = url.scheme().toLower();
  if (!url.isValid() || (esquema != QLatin1String("http") && esquema != QLatin1String("https") &&
                         esquema != QLatin1String("mailto")))
    return false;
  return abridor_(url);
}

}  // namespace shell
