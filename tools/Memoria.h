#pragma once
// The memory a benchmark measures: the process's own resident set, read from /proc.
#include <malloc.h>
#include <fstream>
#include <string>

namespace herramientas {

// kB of a line of /proc/self/status ("VmRSS:" now, "VmHWM:" the peak since the last reset); 0 when absent.
inline long kb_de(const char* campo) {
  std::ifstream estado("/proc/self/status");
  for (std::string linea; std::getline(estado, linea);) {
    if (linea.rfind(campo, 0) == 0) return std::stol(linea.substr(std::string(campo).size()));
  }
  return 0;
}

// The freed memory handed back, and the peak of the resident set started again from now.
inline void reiniciar_pico() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace herramientas
