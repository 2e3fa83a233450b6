#pragma once
// The main function of the Google Benchmark programs: "--help" prints the program's own usage,
// its options and the library's usual ones, instead of starting a run.
#include <benchmark/benchmark.h>

#include "tools/Uso.h"

namespace herramientas {

// The library's usual options, for the end of a usage text.
#define TOLVANE_OPCIONES_BENCHMARK \
  "Google Benchmark options: --benchmark_filter=<regex>, --benchmark_repetitions=<n>,\n" \
  "--benchmark_min_time=<seconds>, --benchmark_list_tests=true, --benchmark_format=<console|json|csv>.\n"

inline int correr_benchmarks(int argc, char** argv, const char* uso) {
  if (pide_uso(argc, argv, uso)) return 0;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace herramientas
