#pragma once
// Work done by helper threads while the caller goes on: tasks are taken in the order queued,
// each under the caller's tag; a task that throws is a failure told under its tag.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace editor {

class Trabajos {
 public:
  struct Fallo {
    int etiqueta;             // the caller's tag of the task
    std::string descripcion;  // what the task threw
    std::exception_ptr error = nullptr;  // the same, to be told in the editor's language
  };

  explicit Trabajos(unsigned hilos);
  // Drops the tasks not yet started and waits for those running.
  ~Trabajos();
  Trabajos(const Trabajos&) = delete;
  Trabajos& operator=(const Trabajos&) = delete;

  void encargar(std::function<void()> tarea, int etiqueta);
  // Waits for every task queued, running `mientras` (when given) now and then on the calling
  // thread: the failures since the last call, in the order of their tags.
  std::vector<Fallo> esperar(const std::function<void()>& mientras = {});

 private:
  struct Tarea {
    std::function<void()> hacer;
    int etiqueta;
  };
  void trabajar(std::stop_token parar);

  std::mutex mutex_;
  std::condition_variable_any hayTarea_;
  std::condition_variable terminadas_;
  std::deque<Tarea> cola_;
  int enCurso_ = 0;
  std::vector<Fallo> fallos_;
  std::vector<std::jthread> hilos_;  // last: they start once everything above exists
};

}  // namespace editor
