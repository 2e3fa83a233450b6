#pragma once
// What every benchmark does with "--help" (or "-h"): prints its usage and ends without
// starting a run.
#include <cstdio>
#include <cstring>

namespace herramientas {

// True (after printing `uso`) when the arguments ask for the usage.
inline bool pide_uso(int argc, char** argv, const char* uso) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(uso, stdout);
      return true;
    }
  }
  return false;
}

}  // namespace herramientas
