#pragma once
// Creation of a component's class by its ProgID "Library.Class".
//
// A class registered in this process is created directly. Otherwise the component's shared
// library "libLibrary.so" is loaded from the given folder (the running program's folder by
// default) and asked for the class through its exported entry point. A missing library or
// class raises com::Error with REGDB_E_CLASSNOTREG, so that the caller can report a missing
// component instead of failing to start.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/com/Error.h"
#include "platform/com/Objeto.h"

namespace com {

using Factory = std::function<std::unique_ptr<Object>()>;

// Registers an in-process class under a ProgID (replacing an earlier one).
void registerClass(const std::string& progId, Factory factory);

// The folder holding the running program.
std::filesystem::path programFolder();

// The library file that serves a ProgID: "TolvaneIdioma.Class1" -> "libTolvaneIdioma.so".
std::string libraryFileName(std::string_view progId);

std::unique_ptr<Object> createObject(std::string_view progId,
                                     const std::filesystem::path& folder = programFolder());

// Creates the class and checks that it offers interface T (E_NOINTERFACE-like failure otherwise).
template <class T>
std::unique_ptr<T> createObjectAs(std::string_view progId,
                                  const std::filesystem::path& folder = programFolder()) {
  std::unique_ptr<Object> object = createObject(progId, folder);
  if (auto* typed = dynamic_cast<T*>(object.get())) {
    object.release();
    return std::unique_ptr<T>(typed);
  }
  throw Error(REGDB_E_CLASSNOTREG, "The class " + std::string(progId) + " does not offer the interface asked for");
}

}  // namespace com
