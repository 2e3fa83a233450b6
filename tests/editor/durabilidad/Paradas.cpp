/*
 * Counts every rename, flush and unlink call this process makes and, when armed, kills the process
 * with SIGKILL on the chosen one. The exported C functions at the end stand in for the C library's
 * own: each passes through parada() first, then calls the real function. armar resets the shared
 * atomic counter and sets the target stop. en_hijo forks through bifurcar, arms the child and runs
 * the action there, then reads the outcome from the exit status: the stops passed (at most 200),
 * 255 for an exception, or death by SIGKILL.
 */
#include "Paradas.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace prueba::paradas {
namespace {

std::atomic<bool> armado{false};
std::atomic<long> cuenta{0};
std::atomic<long> matar{0};

void parada() {
  if (!armado.load()) return;
  // The pre-increment makes the first stop 1, so a target of 0 is never reached.
  const long n = ++cuenta;
  if (n == matar.load()) ::raise(SIGKILL);
}

// The C library's own function of that name.
template <class F>
F real(const char* nombre) {
  // RTLD_NEXT skips this object and finds the library's definition, so a wrapper does not call
  // itself.
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, nombre));
}

// The threads of this process, as the system counts them (a thread that Qt has already told
// finished may still be running its exit).
int hilos() {
  std::ifstream estado("/proc/self/status");
  std::string linea;
  while (std::getline(estado, linea))
    if (linea.starts_with("Threads:")) return std::stoi(linea.substr(8));
  throw std::runtime_error("no thread count in /proc/self/status");
}

}  // namespace

pid_t bifurcar() {
  QThreadPool::globalInstance()->waitForDone();
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (hilos() > 1) {
    if (std::chrono::steady_clock::now() > limite) throw std::runtime_error("threads still run: no fork");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Pending stdio buffers are written out before the fork, so the child does not write them a
  // second time.
  std::fflush(nullptr);
  return ::fork();
}

void armar(long matarEn) {
  cuenta = 0;
  matar = matarEn;
  armado = true;
}

long contadas() { return cuenta.load(); }

Fin en_hijo(long matarEn, const std::function<void()>& accion) {
  const pid_t hijo = bifurcar();
  if (hijo == 0) {
    armar(matarEn);
    int salida = 0;
    try {
      accion();
      // The cap keeps a count apart from 255; the parent reads anything above 200 as a failure.
      salida = static_cast<int>(std::min(contadas(), 200L));
    } catch (...) {
      salida = 255;
    }
    armado = false;
    ::_exit(salida);
  }
  Fin fin;
  int estado = 0;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (::waitpid(hijo, &estado, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limite) {
      ::kill(hijo, SIGKILL);
      ::waitpid(hijo, &estado, 0);
      fin.fallo = true;
      return fin;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFSIGNALED(estado)) {
    // A SIGKILL means the chosen stop was reached; any other signal counts as a failure.
    fin.matado = WTERMSIG(estado) == SIGKILL;
    fin.fallo = !fin.matado;
  } else {
    fin.paradas = WEXITSTATUS(estado);
    fin.fallo = fin.paradas > 200;
  }
  return fin;
}

}  // namespace prueba::paradas

using prueba::paradas::parada;
using prueba::paradas::real;

extern "C" {

int rename(const char* de, const char* a) {
  parada();
  // The function-local static looks up the real function once, on the first call.
  static const auto f = real<int (*)(const char*, const char*)>("rename");
  return f(de, a);
}

int renameat(int dde, const char* de, int da, const char* a) {
  parada();
  static const auto f = real<int (*)(int, const char*, int, const char*)>("renameat");
  return f(dde, de, da, a);
}

int renameat2(int dde, const char* de, int da, const char* a, unsigned int opciones) {
  parada();
  static const auto f = real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  return f(dde, de, da, a, opciones);
}

int fsync(int fd) {
  parada();
  static const auto f = real<int (*)(int)>("fsync");
  return f(fd);
}

int fdatasync(int fd) {
  parada();
  static const auto f = real<int (*)(int)>("fdatasync");
  return f(fd);
}

int syncfs(int fd) {
  parada();
  static const auto f = real<int (*)(int)>("syncfs");
  return f(fd);
}

int unlink(const char* ruta) {
  parada();
  static const auto f = real<int (*)(const char*)>("unlink");
  return f(ruta);
}

}  // extern "C"
