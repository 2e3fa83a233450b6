#include "editor/medios/MediosEnEspera.h"

#include <QCoreApplication>
#include <QString>
#include <QTimer>
#include <deque>
#include <optional>
#include <thread>
#include <utility>

#include "editor/Avisos.h"
#include "editor/Estado.h"
#include "editor/Formularios.h"
#include "editor/medios/Medios.h"
#include "editor/generation/DiarioMedios.h"
#include "platform/ado/Conexion.h"
#include "platform/ado/Error.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

// How often waiting work tries the lock again: a look at the lock, nothing more while it is held.
constexpr std::chrono::milliseconds kIntervalo{250};

struct Encargo {
  std::deque<PasoMedios> pasos;
  std::uint64_t numero = 0;
};

struct Cola {
  std::deque<Encargo> encargos;
  std::uint64_t siguiente = 0;
  std::uint64_t generacion = 0;  // a retry of a state that started afresh does nothing
  bool programado = false;
  bool corriendo = false;
};

Cola& cola() {
  static Cola c;
  return c;
}

void programar();

// Runs the work in order until it is done or the lock holds it. The failure of the work numbered
// `propio` is returned; that of any other work is told.
std::exception_ptr avanzar(std::uint64_t propio) {
  Cola& c = cola();
  if (c.corriendo) return nullptr;  // a message box of a retry shows: its loop comes back here
  c.corriendo = true;
  std::exception_ptr suyo;
  std::vector<std::exception_ptr> otros;
  while (!c.encargos.empty()) {
    Encargo& e = c.encargos.front();
    bool espera = false;
    std::exception_ptr fallo;
    while (!e.pasos.empty()) {
      try {
        if (!e.pasos.front()()) {
          espera = true;
          break;
        }
      } catch (...) {
        fallo = std::current_exception();
      }
      if (fallo) break;
      e.pasos.pop_front();
    }
    if (espera) break;
    const std::uint64_t numero = e.numero;
    c.encargos.pop_front();
    if (!fallo) continue;
    if (numero == propio) suyo = fallo;
    else otros.push_back(fallo);
  }
  c.corriendo = false;
  programar();
  for (const std::exception_ptr& fallo : otros) informar_fallo(nullptr, fallo);
  return suyo;
}

void programar() {
  Cola& c = cola();
  if (c.encargos.empty() || c.programado || !QCoreApplication::instance()) return;
  c.programado = true;
  const std::uint64_t generacion = c.generacion;
  QTimer::singleShot(kIntervalo, QCoreApplication::instance(), [generacion] {
    Cola& ahora = cola();
    if (ahora.generacion != generacion) return;
    ahora.programado = false;
    avanzar(0);
  });
}

}  // namespace

bool bajo_bloqueo(const std::function<void()>& paso) {
  ado::Conexion& conexion = estado().conexion;
  // A change of this editor is under way (an import runs its one transaction, its window
  // answering meanwhile): the work waits for its end like for another's lock.
  if (conexion.enTransaccion()) return false;
  try {
    ado::Transaccion transaccion(conexion, ado::Transaccion::Modo::SinEsperar);
    paso();
    transaccion.confirmar();
  } catch (const ado::Error& error) {
    // Another connection holds the lock, or a reader keeps the commit back: nothing is stored,
    // and the work is tried again later.
    if (error.bloqueo()) return false;
    throw;
  }
  return true;
}

PasoMedios paso_colocar(fs::path carpeta, std::vector<MedioConfirmado> medios) {
  return [carpeta = std::move(carpeta), medios = std::move(medios)] {
    Colocados colocados;
    const bool hecho = bajo_bloqueo([&] { colocados = colocar_bajo_bloqueo(estado().conexion, carpeta, medios); });
    if (!hecho) return false;
    for (const QString& archivo : colocados.sinDiario) avisar_diario_fallido(archivo);
    if (colocados.fallo) throw *colocados.fallo;
    return true;
  };
}

PasoMedios paso_quitar(std::vector<fs::path> archivos) {
  return [archivos = std::move(archivos)] {
    std::exception_ptr fallo;
    const bool hecho = bajo_bloqueo([&] {
      fallo = nullptr;
      quitar_debidos(estado().conexion, archivos, fallo);
    });
    if (!hecho) return false;
    if (fallo) std::rethrow_exception(fallo);
    return true;
  };
}

PasoMedios callado(PasoMedios paso) {
  return [paso = std::move(paso)] {
    try {
      return paso();
    } catch (const std::exception&) {
      return true;
    }
  };
}

std::exception_ptr encargar_medios(std::vector<PasoMedios> pasos) {
  Cola& c = cola();
  Encargo encargo{{std::make_move_iterator(pasos.begin()), std::make_move_iterator(pasos.end())}, ++c.siguiente};
  const std::uint64_t numero = encargo.numero;
  c.encargos.push_back(std::move(encargo));
  return avanzar(numero);
}

bool medios_en_espera() { return !cola().encargos.empty(); }

void reintentar_medios_en_espera() { avanzar(0); }

bool terminar_medios_en_espera(std::chrono::milliseconds plazo) {
  const auto limite = std::chrono::steady_clock::now() + plazo;
  for (;;) {
    avanzar(0);
    if (!medios_en_espera()) return true;
    if (std::chrono::steady_clock::now() >= limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void avisar_medios_pendientes(QWidget* dueno) {
  if (terminar_medios_en_espera(std::chrono::milliseconds(0))) return;
  const Estado& e = estado();
  QString texto = texto_propio(TextoPropio::MediosPendientesAlCerrar);
  texto.replace(QStringLiteral("[BASE]"), texto_ruta(e.archivoBaseDatos()))
      .replace(QStringLiteral("[CARPETA]"), texto_ruta(carpeta_medios()));
  mensaje(dueno, texto, ui::Botones::Ok, ui::Icono::Informacion);
}

void descartar_medios_en_espera() {
  Cola& c = cola();
  c.encargos.clear();
  c.programado = false;
  ++c.generacion;
}

}  // namespace editor
