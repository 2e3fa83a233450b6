#pragma once
// Cancelling a reading that runs on another thread: the thread that reads a picture holds a
// Cancelacion for as long as it reads; the decoders ask lectura_cancelada() as they go and stop,
// throwing LecturaCancelada, once another thread has set its flag.
#include <atomic>
#include <memory>
#include <stdexcept>

namespace editor {

class LecturaCancelada : public std::runtime_error {
 public:
  LecturaCancelada() : std::runtime_error("The picture's reading was cancelled") {}
};

// While it lives, the readings of the thread that made it stop once `bandera` is set.
class Cancelacion {
 public:
  explicit Cancelacion(std::shared_ptr<const std::atomic<bool>> bandera);
  ~Cancelacion();
  Cancelacion(const Cancelacion&) = delete;
  Cancelacion& operator=(const Cancelacion&) = delete;

 private:
  std::shared_ptr<const std::atomic<bool>> anterior_;
};

// Whether the reading of this thread was cancelled.
bool lectura_cancelada();
// Throws LecturaCancelada when it was.
void mirar_cancelacion();

// The flag that cancels this thread's reading (null when none does): for a helper thread that
// does part of the reading, so that it stops with it.
std::shared_ptr<const std::atomic<bool>> bandera_de_lectura();

}  // namespace editor
