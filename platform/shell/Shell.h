#pragma once
// Opening a file with the desktop's program and starting a program, never through a shell
// command line. ShellEscritorio does it; ShellGrabado records it for tests.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QUrl;

namespace shell {

class Shell {
 public:
  virtual ~Shell() = default;
  // The "Open" verb for a stored file: the desktop's program for its type shows it. The file
  // itself is never started, whatever its permission bits. False when nothing could be opened
  // (the editor does not look at it).
  virtual bool abrir(const QString& ruta) = 0;
  // Runs a program: the one explicit way of starting one (the editor's preview of the viewer).
  // Its arguments go as a list, its working folder is `carpeta`; it is not waited for.
  virtual bool iniciar(const QString& programa, const QStringList& argumentos, const QString& carpeta) = 0;
  // Opens a web address (http, https or mailto) in the desktop's browser or mail program, in a
  // window of its own. False for any other address or when nothing could be started.
  virtual bool abrirDireccion(const QString& direccion) = 0;
};

class ShellEscritorio final : public Shell {
 public:
  // How a file is handed to the desktop; QDesktopServices::openUrl unless one is given.
  using Abridor = std::function<bool(const QUrl&)>;
  explicit ShellEscritorio(Abridor abridor = {});

  bool abrir(const QString& ruta) override;
  bool iniciar(const QString& programa, const QStringList& argumentos, const QString& carpeta) override;
  bool abrirDireccion(const QString& direccion) override;

 private:
  Abridor abridor_;
};

class ShellGrabado final : public Shell {
 public:
  struct Inicio {
    QString programa;
    QStringList argumentos;
    QString carpeta;
  };
  std::vector<QString> abiertos;
  std::vector<Inicio> iniciados;
  std::vector<QString> direcciones;
  bool resultado = true;

  bool abrir(const QString& ruta) override {
    abiertos.push_back(ruta);
    return resultado;
  }
  bool iniciar(const QString& programa, const QStringList& argumentos, const QString& carpeta) override {
    iniciados.push_back({programa, argumentos, carpeta});
    return resultado;
  }
  bool abrirDireccion(const QString& direccion) override {
    direcciones.push_back(direccion);
    return resultado;
  }
};

}  // namespace shell
