/*
 * Each thread holds its own flag; a Cancelacion swaps its flag in and puts the previous one back
 * when destroyed, so nested readings each keep theirs.
 */
#include "editor/imagenes/Cancelacion.h"

#include <utility>

namespace editor {
namespace {

thread_local std::shared_ptr<const std::atomic<bool>> bandera_del_hilo;

}  // namespace

Cancelacion::Cancelacion(std::shared_ptr<const std::atomic<bool>> bandera)
    : anterior_(std::exchange(bandera_del_hilo, std::move(bandera))) {}

Cancelacion::~Cancelacion() { bandera_del_hilo = std::move(anterior_); }

// No flag means never cancelled.
bool lectura_cancelada() { return bandera_del_hilo && bandera_del_hilo->load(std::memory_order_relaxed); }

void mirar_cancelacion() {
  if (lectura_cancelada()) throw LecturaCancelada();
}

std::shared_ptr<const std::atomic<bool>> bandera_de_lectura() { return bandera_del_hilo; }

}  // namespace editor
