// The editor Tolvane.
#include <QApplication>
#include <QGuiApplication>

#include "editor/Arranque.h"
#include "editor/Ventanas.h"
#include "editor/medios/MediosEnEspera.h"
#include "platform/com/Creacion.h"
#include "platform/settings/Ajustes.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Dialogos.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const auto ajustes = settings::openUserStore(editor::kOrganizacionAjustes, editor::kAplicacionAjustes);
  ui::DialogosQt dialogos;
  shell::ShellEscritorio shell;
  editor::Servicios servicios;
  servicios.ajustes = ajustes.get();
  servicios.dialogos = &dialogos;
  servicios.shell = &shell;
  servicios.carpetaPrograma = com::programFolder();
  editor::registrarVentanasEditor();
  if (!editor::Main(servicios)) return 1;
  const int r = app.exec();
  // Media work another program's lock still holds back is tried once more, without waiting: it is
  // recorded with its commit, and the next start does what is left.
  editor::terminar_medios_en_espera(std::chrono::milliseconds(0));
  editor::estado().conexion.cerrar();
  editor::estado().objIdioma.reset();
  return r;
}
