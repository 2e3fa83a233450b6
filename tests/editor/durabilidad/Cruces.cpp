#include "Cruces.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace prueba::cruces {
namespace {

sqlite3* conexion = nullptr;
std::function<bool()> condicion;
std::function<void()> accion;
bool corrio = false;
bool mirando = false;
std::atomic<std::thread::id> hiloArmado;

// A step of this editor outside a transaction, on the thread that armed the crossing (the
// condition reads through that thread's connection; a helper thread's steps cross nothing): the
// other runs when the condition holds (the condition's own steps cross nothing).
void paso() {
  if (std::this_thread::get_id() != hiloArmado) return;
  if (mirando || !conexion || !accion || !sqlite3_get_autocommit(conexion)) return;
  mirando = true;
  const bool listo = condicion();
  mirando = false;
  if (!listo) return;
  const auto otro = std::move(accion);
  accion = nullptr;
  corrio = true;
  otro();
}

int alRastrear(unsigned int, void*, void*, void*) {
  paso();
  return 0;
}

template <class F>
F real(const char* nombre) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, nombre));
}

}  // namespace

void armar(sqlite3* db, std::function<bool()> listo, std::function<void()> otro) {
  conexion = db;
  condicion = std::move(listo);
  accion = std::move(otro);
  corrio = false;
  hiloArmado = std::this_thread::get_id();
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, alRastrear, nullptr);
}

bool desarmar() {
  if (conexion) sqlite3_trace_v2(conexion, 0, nullptr, nullptr);
  conexion = nullptr;
  accion = nullptr;
  condicion = nullptr;
  return corrio;
}

}  // namespace prueba::cruces

extern "C" {

int remove(const char* ruta) {
  prueba::cruces::paso();
  static const auto f = prueba::cruces::real<int (*)(const char*)>("remove");
  return f(ruta);
}

DIR* fdopendir(int fd) {
  prueba::cruces::paso();
  static const auto f = prueba::cruces::real<DIR* (*)(int)>("fdopendir");
  return f(fd);
}

DIR* opendir(const char* ruta) {
  prueba::cruces::paso();
  static const auto f = prueba::cruces::real<DIR* (*)(const char*)>("opendir");
  return f(ruta);
}

}  // extern "C"
