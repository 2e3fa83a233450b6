/*
 * Creates objects by ProgID. A process-wide map of registered factories is consulted first.
 * Otherwise the library part of the ProgID names a shared library, which is opened with dlopen and
 * asked for the class through its exported entry point. One mutex guards both the factory map and
 * the cache of opened handles. createObject holds it for the whole creation, and loadLibrary
 * depends on being called under that lock. Every failure is raised as com::Error carrying the
 * ProgID.
 */
#include "platform/com/Creacion.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "platform/com/Componente.h"

namespace com {
namespace {

struct Registro {
  std::mutex mutex;
  std::map<std::string, Factory, std::less<>> classes;
  // Loaded component libraries stay loaded for the life of the process, as in-process
  // servers do while objects of theirs may exist.
  std::map<std::filesystem::path, void*> libraries;
};

Registro& registro() {
  static Registro r;
  return r;
}

// Splits at the first dot, so "Lib.Class.1" gives "Lib" and "Class". A ProgID with no dot, a
// leading dot or a trailing dot raises CO_E_CLASSSTRING.
std::pair<std::string_view, std::string_view> splitProgId(std::string_view progId) {
  const auto dot = progId.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == progId.size())
    throw Error(CO_E_CLASSSTRING, "Invalid class string " + std::string(progId), std::string(progId));
  auto clase = progId.substr(dot + 1);
  // "Library.Class.1": a version suffix names the same class.
  if (const auto next = clase.find('.'); next != std::string_view::npos) clase = clase.substr(0, next);
  return {progId.substr(0, dot), clase};
}

// Takes no lock of its own; the caller must hold registro().mutex. Handles are cached by path, so
// a second creation reuses the open library. A failed dlopen is not cached, so a later call tries
// the file again.
void* loadLibrary(const std::filesystem::path& file) {
  auto& r = registro();
  if (auto it = r.libraries.find(file); it != r.libraries.end()) return it->second;
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  r.libraries.emplace(file, handle);
  return handle;
}

}  // namespace

void registerClass(const std::string& progId, Factory factory) {
  auto& r = registro();
  std::lock_guard lock(r.mutex);
  r.classes[progId] = std::move(factory);
}

std::filesystem::path programFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Falls back to the current directory when /proc/self/exe cannot be read.
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

std::string libraryFileName(std::string_view progId) {
  return "lib" + std::string(splitProgId(progId).first) + ".so";
}

std::unique_ptr<Object> createObject(std::string_view progId, const std::filesystem::path& folder) {
  auto& r = registro();
  std::lock_guard lock(r.mutex);
  // A registered factory takes precedence over any library. The ProgID must match exactly, so
  // "Lib.Class" and "Lib.Class.1" are registered separately.
  if (auto it = r.classes.find(progId); it != r.classes.end()) return it->second();

  const auto [library, clase] = splitProgId(progId);
  const auto file = folder / libraryFileName(progId);
  void* handle = loadLibrary(file);
  if (!handle)
    throw Error(REGDB_E_CLASSNOTREG, "Component " + std::string(progId) + " not found: " + file.string(),
                std::string(progId));
  auto entry = reinterpret_cast<CreateInstanceFunction>(dlsym(handle, kCreateInstanceSymbol));
  if (!entry)
    throw Error(REGDB_E_CLASSNOTREG, file.string() + " is not a component library", std::string(progId));
  std::unique_ptr<Object> object;
  const std::string name(clase);
  // The entry point receives only the class part, so "Lib.Class.1" and "Lib.Class" reach the same
  // class. A success code with no object is also reported as not registered.
  if (entry(name.c_str(), &object) != S_OK || !object)
    throw Error(REGDB_E_CLASSNOTREG, "Class " + std::string(progId) + " not registered", std::string(progId));
  return object;
}

}  // namespace com
