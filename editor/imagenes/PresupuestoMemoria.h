#pragma once
// A memory budget shared by threads: each piece of work reserves what it will take before it
// starts, waits while the others leave too little, and gives it back when it ends. Reservations
// are granted in the order they were asked for, so a large one is not passed over for ever; one
// whose reading is cancelled while it waits leaves its turn to the next.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>

namespace editor {

// A reservation larger than the whole budget: it could never be granted.
class FueraDePresupuesto : public std::length_error {
 public:
  FueraDePresupuesto(std::int64_t pedido, std::int64_t total);
  std::int64_t pedido;
};

class PresupuestoMemoria {
 public:
  explicit PresupuestoMemoria(std::int64_t total);
  PresupuestoMemoria(const PresupuestoMemoria&) = delete;
  PresupuestoMemoria& operator=(const PresupuestoMemoria&) = delete;

  // Bytes held while it lives; given back when it goes.
  class Reserva {
   public:
    Reserva() = default;
    Reserva(Reserva&& otra) noexcept;
    Reserva& operator=(Reserva&& otra) noexcept;
    ~Reserva();
    std::int64_t bytes() const { return bytes_; }

   private:
    friend class PresupuestoMemoria;
    Reserva(PresupuestoMemoria* presupuesto, std::int64_t bytes) : presupuesto_(presupuesto), bytes_(bytes) {}
    void devolver() noexcept;
    PresupuestoMemoria* presupuesto_ = nullptr;
    std::int64_t bytes_ = 0;
  };

  // Waits until `bytes` fit beside what is held and every earlier request has been granted or
  // has left. Throws FueraDePresupuesto at once when `bytes` is more than the whole budget, and
  // LecturaCancelada (Cancelacion.h), leaving its turn, once the thread's reading is cancelled.
  Reserva reservar(std::int64_t bytes);

  std::int64_t total() const { return total_; }
  // What is held now, and the most ever held at once.
  std::int64_t en_uso() const;
  std::int64_t maximo_en_uso() const;
  // How many requests are waiting for their turn or for room.
  std::uint64_t en_espera() const;

 private:
  void devolver(std::int64_t bytes) noexcept;
  // The turn after the one attended, past those that left.
  void siguiente();

  const std::int64_t total_;
  mutable std::mutex mutex_;
  std::condition_variable cambio_;
  std::int64_t enUso_ = 0;
  std::int64_t maximo_ = 0;
  std::uint64_t siguienteTurno_ = 0;  // handed to the next request
  std::uint64_t turnoAtendido_ = 0;   // the request that may be granted now
  std::set<std::uint64_t> dejados_;   // later turns whose requests left before their turn
};

}  // namespace editor
