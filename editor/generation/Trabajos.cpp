/*
 * Runs queued tasks on helper threads that share one mutex, the queue and a count of running
 * tasks. encargar pushes a task and wakes one worker; each worker takes the front under the lock,
 * runs it unlocked, and records anything it throws as a Fallo. esperar polls every 25 ms until the
 * queue is empty and nothing runs, then hands over the failures. The destructor empties the queue
 * before asking the threads to stop, so a worker ends after its current task.
 */
#include "editor/generation/Trabajos.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <utility>

namespace editor {

Trabajos::Trabajos(unsigned hilos) {
  // At least one thread, even for zero, so queued tasks are run and esperar can return.
  for (unsigned i = 0; i < std::max(1u, hilos); ++i)
    hilos_.emplace_back([this](std::stop_token parar) { trabajar(parar); });
}

Trabajos::~Trabajos() {
  {
    std::lock_guard cerrojo(mutex_);
    // Emptied before the stop request: a stopped wait still returns its predicate, so a nonempty
    // queue would have a worker start another task.
    cola_.clear();
  }
  for (auto& h : hilos_) h.request_stop();
  hayTarea_.notify_all();
  hilos_.clear();
}

void Trabajos::encargar(std::function<void()> tarea, int etiqueta) {
  {
    std::lock_guard cerrojo(mutex_);
    cola_.push_back({std::move(tarea), etiqueta});
  }
  hayTarea_.notify_one();
}

std::vector<Trabajos::Fallo> Trabajos::esperar(const std::function<void()>& mientras) {
  std::unique_lock cerrojo(mutex_);
  const auto hechas = [this] { return cola_.empty() && enCurso_ == 0; };
  // A timed wait so that `mientras` runs about every 25 ms, with the lock released around it so
  // workers can finish meanwhile.
  while (!terminadas_.wait_for(cerrojo, std::chrono::milliseconds(25), hechas)) {
    if (!mientras) continue;
    cerrojo.unlock();
    mientras();
    cerrojo.lock();
  }
  std::vector<Fallo> fallos = std::exchange(fallos_, {});
  std::stable_sort(fallos.begin(), fallos.end(), [](const Fallo& a, const Fallo& b) { return a.etiqueta < b.etiqueta; });
  return fallos;
}

void Trabajos::trabajar(std::stop_token parar) {
  std::unique_lock cerrojo(mutex_);
  while (hayTarea_.wait(cerrojo, parar, [this] { return !cola_.empty(); })) {
    const Tarea tarea = std::move(cola_.front());
    cola_.pop_front();
    // Counted before unlocking, so esperar never sees an empty queue and no task running while
    // this one is still going.
    ++enCurso_;
    cerrojo.unlock();
    std::optional<Fallo> fallo;
    try {
      tarea.hacer();
    } catch (const std::exception& error) {
      fallo = Fallo{tarea.etiqueta, error.what(), std::current_exception()};
    } catch (...) {
      fallo = Fallo{tarea.etiqueta, "The work could not be done", std::current_exception()};
    }
    cerrojo.lock();
    --enCurso_;
    if (fallo) fallos_.push_back(std::move(*fallo));
    if (cola_.empty() && enCurso_ == 0) terminadas_.notify_all();
  }
}

}  // namespace editor
