#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <vector>

#include "platform/shell/Shell.h"

namespace {

// A program that leaves a mark in its working folder when it runs.
QString programaQueMarca(const QTemporaryDir& dir) {
  const QString ruta = dir.filePath(QStringLiteral("documento.pdf"));
  QFile f(ruta);
  f.open(QIODevice::WriteOnly);
  f.write("#!/bin/sh\ntouch marca\n");
  f.close();
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
  return ruta;
}

bool aparece(const QString& ruta, int milisegundos) {
  QDeadlineTimer plazo(milisegundos);
  while (!plazo.hasExpired()) {
    if (QFile::exists(ruta)) return true;
    QThread::msleep(20);
  }
  return QFile::exists(ruta);
}

// Opening a stored file hands it to the desktop's opener, even an executable one: the file is
// never run by opening it. Running a program is its own call.
TEST(Shell, OpeningNeverRunsAFile) {
  QTemporaryDir dir;
  const QString programa = programaQueMarca(dir);
  std::vector<QUrl> abiertos;
  shell::ShellEscritorio escritorio([&](const QUrl& url) {
    abiertos.push_back(url);
    return true;
  });

  EXPECT_TRUE(escritorio.abrir(programa));
  ASSERT_EQ(abiertos.size(), 1u);
  EXPECT_EQ(abiertos[0], QUrl::fromLocalFile(programa));
  EXPECT_FALSE(escritorio.abrir(dir.filePath(QStringLiteral("no-existe.pdf"))));
  EXPECT_EQ(abiertos.size(), 1u);
  EXPECT_FALSE(aparece(dir.filePath(QStringLiteral("marca")), 300));

  EXPECT_TRUE(escritorio.iniciar(programa, {}, dir.path()));
  EXPECT_TRUE(aparece(dir.filePath(QStringLiteral("marca")), 5000));
}

// Only web and mail addresses reach the desktop; anything else is refused before it.
TEST(Shell, OpensOnlyWebAndMailAddresses) {
  std::vector<QUrl> abiertos;
  shell::ShellEscritorio escritorio([&](const QUrl& url) {
    abiertos.push_back(url);
    return true;
  });
  for (const char* d : {"https://www.tolvane.example/", "HTTP://pagina.example/a?b=c", "mailto:ayuda@tolvane.example"})
    EXPECT_TRUE(escritorio.abrirDireccion(QString::fromLatin1(d))) << d;
  for (const char* d : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "", "smb://servidor/x",
                        "http://exa mple.com/"})
    EXPECT_FALSE(escritorio.abrirDireccion(QString::fromLatin1(d))) << d;
  ASSERT_EQ(abiertos.size(), 3u);
  EXPECT_EQ(abiertos[2], QUrl(QStringLiteral("mailto:ayuda@tolvane.example")));
}

}  // namespace
