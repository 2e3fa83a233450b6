/*
 * Builds what each editor test runs in: one shared application object, a throw-away program folder
 * holding the language component, a configuration file and a database, and the set of services the
 * editor reads. An Entorno creates the folder, makes sure the application exists and resets the
 * editor's state to its own doubles; its destructor forgets the known windows and clears the state
 * again, so each test starts from nothing.
 */
#include "EntornoEditor.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <fstream>

#include "editor/Ventanas.h"
#include "platform/com/Creacion.h"
#include "tools/crear_base/CreadorBase.h"

namespace prueba {

QApplication& aplicacion() {
  // Static because the application keeps a reference to argc and argv for its whole life.
  static int argc = 1;
  static char nombre[] = "prueba";
  static char* argv[] = {nombre, nullptr};
  // Made once, on the first call; the platform is chosen before construction because it is fixed
  // from then on.
  static QApplication* app = [] {
    // Offscreen unless the test asks for a real X server (stacking and focus under a window
    // manager) and one is there; the tests that need one skip themselves without it.
    const bool xServidor = qgetenv("QT_QPA_PLATFORM") == "xcb" && qEnvironmentVariableIsSet("DISPLAY");
    if (!xServidor) qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* a = new QApplication(argc, argv);
    // Otherwise closing a test window could end the event loop shared by later tests.
    a->setQuitOnLastWindowClosed(false);
    return a;
  }();
  return *app;
}

// dir_ is declared before carpeta_, so the temporary folder exists when its path is read here.
ProgramaTemporal::ProgramaTemporal(const OpcionesPrograma& opciones) : carpeta_(dir_.path().toStdString()) {
  if (opciones.componente)
    std::filesystem::create_symlink(com::programFolder() / "libTolvaneIdioma.so", carpeta_ / "libTolvaneIdioma.so");
  std::ofstream(carpeta_ / "Tolvane.ini") << "[baseDatos]\nclave=" << opciones.claveConfigurada << "\n";
  if (opciones.base)
    herramientas::crearBase(TOLVANE_ESQUEMA, carpeta_ / "datos" / "datos.mdb", opciones.claveBase);
}

Entorno::Entorno(const OpcionesPrograma& opciones) : programa(opciones) {
  aplicacion();
  editor::reiniciarEstado(servicios());
}

Entorno::~Entorno() {
  for (const char* v : {"formDatos", "formAbrirCatalogo", "formGenerar", "formAyudaInicio", "formEmpresa",
                        "formIdioma", "formAbout", "formSeccion", "formContenido"})
    editor::anularVentana(QString::fromLatin1(v));
  editor::reiniciarEstado({});
}

// The pointers lead into this Entorno, so the services are good only while it lives.
editor::Servicios Entorno::servicios() {
  editor::Servicios s;
  s.ajustes = &ajustes;
  s.dialogos = &dialogos;
  s.shell = &shell;
  s.carpetaPrograma = programa.carpeta();
  return s;
}

// Every child is parented to the window, so deleting the returned window, which the caller owns,
// frees them all.
QWidget* ventanaDePrueba() {
  auto* w = new QWidget;
  auto* capa = new QVBoxLayout(w);
  auto* texto = new QLineEdit(w);
  texto->setObjectName(QStringLiteral("texto"));
  capa->addWidget(texto);
  for (const char* b : {"botonGenerar", "botonPrevisualizar", "botonExportar"}) {
    auto* boton = new QPushButton(QString::fromLatin1(b), w);
    boton->setObjectName(QString::fromLatin1(b));
    capa->addWidget(boton);
  }
  return w;
}

}  // namespace prueba
