/*
 * Grants byte reservations from a fixed total in strict ticket order. reservar draws a turn under
 * the mutex and waits until its turn is the attended one and its bytes fit beside enUso_. It then
 * returns a Reserva that gives the bytes back through devolver when it is destroyed or assigned
 * over. A request cancelled while waiting passes the turn on at once if it holds it; otherwise it
 * records its turn in dejados_, and siguiente skips that turn later. Each change wakes every
 * waiter, since only the attended turn may go on.
 */
#include "editor/imagenes/PresupuestoMemoria.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "editor/imagenes/Cancelacion.h"

namespace editor {

FueraDePresupuesto::FueraDePresupuesto(std::int64_t p, std::int64_t total)
    : std::length_error("The work needs " + std::to_string(p) + " bytes; the budget holds " + std::to_string(total)),
      pedido(p) {}

PresupuestoMemoria::PresupuestoMemoria(std::int64_t total) : total_(total) {}

PresupuestoMemoria::Reserva PresupuestoMemoria::reservar(std::int64_t bytes) {
  // A negative request reserves nothing.
  bytes = std::max<std::int64_t>(bytes, 0);
  // Checked before taking the lock, since no amount of waiting could make such a request fit.
  if (bytes > total_) throw FueraDePresupuesto(bytes, total_);
  std::unique_lock bloqueo(mutex_);
  const std::uint64_t turno = siguienteTurno_++;
  // A cancelled reading is noticed within this while it waits.
  constexpr auto kMirar = std::chrono::milliseconds(20);
  // A small request behind a large one waits even when it would fit, which keeps the large one
  // from being passed over.
  while (turno != turnoAtendido_ || enUso_ + bytes > total_) {
    if (lectura_cancelada()) {
      // If the attended turn does not pass on now, every later request would wait for ever.
      if (turno == turnoAtendido_) siguiente();
      else dejados_.insert(turno);
      bloqueo.unlock();
      cambio_.notify_all();
      throw LecturaCancelada();
    }
    cambio_.wait_for(bloqueo, kMirar);
  }
  siguiente();
  enUso_ += bytes;
  maximo_ = std::max(maximo_, enUso_);
  bloqueo.unlock();
  // The next in line may fit beside this one.
  cambio_.notify_all();
  return Reserva(this, bytes);
}

void PresupuestoMemoria::siguiente() {
  ++turnoAtendido_;
  while (dejados_.erase(turnoAtendido_) != 0) ++turnoAtendido_;
}

void PresupuestoMemoria::devolver(std::int64_t bytes) noexcept {
  {
    const std::lock_guard bloqueo(mutex_);
    enUso_ -= bytes;
  }
  cambio_.notify_all();
}

std::int64_t PresupuestoMemoria::en_uso() const {
  const std::lock_guard bloqueo(mutex_);
  return enUso_;
}

std::int64_t PresupuestoMemoria::maximo_en_uso() const {
  const std::lock_guard bloqueo(mutex_);
  return maximo_;
}

std::uint64_t PresupuestoMemoria::en_espera() const {
  const std::lock_guard bloqueo(mutex_);
  // Example: turns 0 to 4 handed out, turn 2 attended, turn 4 left: 5 - 2 - 1 = 2 waiting (turns 2
  // and 3).
  return siguienteTurno_ - turnoAtendido_ - dejados_.size();
}

PresupuestoMemoria::Reserva::Reserva(Reserva&& otra) noexcept
    : presupuesto_(std::exchange(otra.presupuesto_, nullptr)), bytes_(std::exchange(otra.bytes_, 0)) {}

PresupuestoMemoria::Reserva& PresupuestoMemoria::Reserva::operator=(Reserva&& otra) noexcept {
  if (this != &otra) {
    devolver();
    presupuesto_ = std::exchange(otra.presupuesto_, nullptr);
    bytes_ = std::exchange(otra.bytes_, 0);
  }
  return *this;
}

PresupuestoMemoria::Reserva::~Reserva() { devolver(); }

void PresupuestoMemoria::Reserva::devolver() noexcept {
  if (presupuesto_) presupuesto_->devolver(bytes_);
  presupuesto_ = nullptr;
  bytes_ = 0;
}

}  // namespace editor
