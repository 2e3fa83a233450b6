#pragma once
// The program-wide state that every window of the editor reads: the open catalogue, the word
// base of the language, the language component, the one database connection, the program
// title and help file, and the services the windows reach the platform through.
#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "idioma/Class1.h"
#include "platform/ado/Conexion.h"

namespace settings {
class Store;
}
namespace ui {
class Dialogos;
}
namespace shell {
class Shell;
}

namespace editor {

class FormInicio;

// Where the per-user values live: maker, file and section.
inline constexpr const char* kOrganizacionAjustes = "ZARPEL Software";
inline constexpr const char* kAplicacionAjustes = "Tolvane";
inline constexpr const char* kSeccionAjustes = "Tolvane2.0";

inline constexpr std::int16_t kBaseEspanol = 1000;
inline constexpr std::int16_t kBaseEuskera = 11000;

using Reloj = std::function<std::chrono::system_clock::time_point()>;

// The platform the editor runs on: real in the program, doubles in tests.
struct Servicios {
  settings::Store* ajustes = nullptr;
  ui::Dialogos* dialogos = nullptr;
  shell::Shell* shell = nullptr;
  std::filesystem::path carpetaPrograma;
  Reloj reloj;  // empty: the system clock
};

struct Estado {
  std::int32_t catalogoActivo = 0;
  std::int16_t baseIdioma = kBaseEspanol;
  std::unique_ptr<idioma::Class1> objIdioma;
  ado::Conexion conexion;
  QString tituloPrograma = QStringLiteral("Tolvane");
  QString archivoAyuda;
  QPointer<FormInicio> formInicio;
  Servicios servicios;

  std::chrono::system_clock::time_point ahora() const;
  settings::Store& ajustes() const;
  ui::Dialogos& dialogos() const;
  shell::Shell& shell() const;
  const std::filesystem::path& carpetaPrograma() const { return servicios.carpetaPrograma; }
  // "datos/datos.mdb" under the program folder.
  std::filesystem::path archivoBaseDatos() const { return carpetaPrograma() / "datos" / "datos.mdb"; }
};

// The one state of the process.
Estado& estado();

// Drops every window, the connection and the language object, and starts afresh with these
// services (start-up, and each test).
void reiniciarEstado(const Servicios& servicios);

// Word n of the editor's language: text number baseIdioma + (n - 1000) of the language
// component, created at the first request. Throws com::Error when the component is missing or
// has no such text; "Overflow" when the sum leaves the 16-bit range.
QString palabra(int n);

// The language component's object, created at the first request (com::Error when missing).
idioma::Class1& objetoIdioma();

}  // namespace editor
