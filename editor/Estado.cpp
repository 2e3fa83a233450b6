/*
 * Holds the one process-wide Estado in a function-local static, with accessors that throw
 * std::logic_error for a service that was never set, a reset used at start-up and in tests, and
 * the word lookup that creates the language component on first use.
 */
#include "editor/Estado.h"

#include <stdexcept>

#include "editor/FormInicio.h"
#include "editor/medios/MediosEnEspera.h"
#include "platform/com/Creacion.h"
#include "platform/com/Error.h"
#include "platform/text/Texto.h"

namespace editor {

std::chrono::system_clock::time_point Estado::ahora() const {
  // An empty clock function falls back to the system clock, so tests can fix the time.
  return servicios.reloj ? servicios.reloj() : std::chrono::system_clock::now();
}

settings::Store& Estado::ajustes() const {
  if (!servicios.ajustes) throw std::logic_error("no settings store");
  return *servicios.ajustes;
}

ui::Dialogos& Estado::dialogos() const {
  if (!servicios.dialogos) throw std::logic_error("no dialogs");
  return *servicios.dialogos;
}

shell::Shell& Estado::shell() const {
  if (!servicios.shell) throw std::logic_error("no shell");
  return *servicios.shell;
}

Estado& estado() {
  static Estado e;
  return e;
}

// The start window is deleted and the waiting media removals are dropped before the connection
// closes.
void reiniciarEstado(const Servicios& servicios) {
  Estado& e = estado();
  delete e.formInicio.data();
  e.formInicio = nullptr;
  descartar_medios_en_espera();
  e.conexion.cerrar();
  e.objIdioma.reset();
  e.catalogoActivo = 0;
  e.baseIdioma = kBaseEspanol;
  e.tituloPrograma = QStringLiteral("Tolvane");
  e.archivoAyuda.clear();
  e.servicios = servicios;
}

QString palabra(int n) {
  Estado& e = estado();
  // Example: with the Basque base 11000, word 5043 is text 15043. A result outside the 16-bit
  // range throws before the component is reached.
  const int numero = e.baseIdioma + (n - 1000);
  if (numero < -32768 || numero > 32767) throw com::Error(com::DISP_E_OVERFLOW, "Overflow");
  const std::u16string texto =
      objetoIdioma().leerArchivoRecursos(com::Variant(static_cast<std::int16_t>(numero))).toString();
  return QString::fromStdU16String(texto);
}

idioma::Class1& objetoIdioma() {
  Estado& e = estado();
  // Created once with the program folder; reiniciarEstado resets it, so the next request creates
  // it anew.
  if (!e.objIdioma) e.objIdioma = com::createObjectAs<idioma::Class1>(idioma::kProgId, e.carpetaPrograma());
  return *e.objIdioma;
}

}  // namespace editor
