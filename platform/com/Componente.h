/*
 * Lets a component library publish its classes so that com::createObject can find them. The macro
 * turns a list of name and factory pairs into a static table and defines the C entry point that
 * createObject looks up by kCreateInstanceSymbol. That entry point matches the requested class
 * name against each entry in order.
 */
#pragma once
// What a component library exports so that com::createObject can create its classes:
//
//   TOLVANE_COMPONENT_CLASSES({"Class1", [] { return std::make_unique<Class1Impl>(); }})
//
// expands to the library's entry point "ComCreateInstance".
#include <memory>
#include <string_view>
#include <utility>

#include "platform/com/Error.h"
#include "platform/com/Objeto.h"

namespace com {

// One class of a library: the name compared with the class part of the ProgID, and a function that
// returns a fresh instance.
struct ComponentClass {
  std::string_view name;
  std::unique_ptr<Object> (*create)();
};

using CreateInstanceFunction = HRESULT (*)(const char* className, std::unique_ptr<Object>* out);
// Must be the exact name that the macro defines, because createObject looks the entry point up
// with dlsym by this text; extern "C" keeps the symbol unmangled.
inline constexpr const char* kCreateInstanceSymbol = "ComCreateInstance";

}  // namespace com

// The table is built on the first call. Names are compared exactly, so letter case counts, and the
// first matching entry wins. An unknown name returns REGDB_E_CLASSNOTREG and leaves *out
// untouched.
#define TOLVANE_COMPONENT_CLASSES(...)                                                         \
  extern "C" __attribute__((visibility("default"))) com::HRESULT ComCreateInstance(          \
      const char* className, std::unique_ptr<com::Object>* out) {                             \
    static const com::ComponentClass classes[] = {__VA_ARGS__};                              \
    for (const auto& c : classes) {                                                           \
      if (c.name == className) {                                                              \
        *out = c.create();                                                                    \
        return com::S_OK;                                                                     \
      }                                                                                       \
    }                                                                                         \
    return com::REGDB_E_CLASSNOTREG;                                                          \
  }
