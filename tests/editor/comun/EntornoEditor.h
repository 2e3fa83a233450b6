#pragma once
// The editor under test: a temporary program folder (the language component linked in, a
// configuration with a database password, a database made from the schema), the settings in
// memory and recording doubles for dialogs and the shell. Nothing touches the user's settings.
#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <filesystem>
#include <string>

#include "editor/Estado.h"
#include "platform/settings/Ajustes.h"
#include "platform/shell/Shell.h"
#include "platform/ui/DialogosGrabados.h"

namespace prueba {

// The one application object of the test program (offscreen).
QApplication& aplicacion();

struct OpcionesPrograma {
  bool componente = true;
  bool base = true;
  std::string claveConfigurada = "clave-de-prueba";
  std::string claveBase = "clave-de-prueba";
};

class ProgramaTemporal {
 public:
  explicit ProgramaTemporal(const OpcionesPrograma& opciones = {});
  std::filesystem::path carpeta() const { return carpeta_; }

 private:
  QTemporaryDir dir_;
  std::filesystem::path carpeta_;
};

struct Entorno {
  explicit Entorno(const OpcionesPrograma& opciones = {});
  ~Entorno();
  editor::Servicios servicios();

  ProgramaTemporal programa;
  settings::MemoryStore ajustes;
  ui::DialogosGrabados dialogos;
  shell::ShellGrabado shell;
};

// A plain window for tests of the opening pattern, with a line edit and three named buttons.
QWidget* ventanaDePrueba();

}  // namespace prueba
