// Assembles the records of a delimited text file of n lines of about 12 characters (the size of
// an article line), and fits the growth of the time, which must stay linear:
//   WrongSeparator: the file is read with a separator that none of its lines holds, so every
//     line joins one record that the end of the file leaves short (the import then fails);
//   OnePerLine: every line is a record of its own.
//   tolvane_registros_bench [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <QString>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/generation/ImportarCsv.h"
#include "tools/UsoBenchmark.h"

namespace {

std::vector<std::string> lines(std::int64_t n) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(n));
  char line[32];
  for (std::int64_t i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "R-%03d;art;9,5", static_cast<int>(i % 1000));
    out.emplace_back(line);
  }
  return out;
}

void assemble(benchmark::State& state, const char* separator, bool fails) {
  const std::vector<std::string> file = lines(state.range(0));
  const editor::Separador sep(QString::fromLatin1(separator));
  for (auto _ : state) {
    std::int64_t records = 0;
    try {
      editor::ArmadorRegistros assembler(sep, 3);
      for (const std::string& l : file) assembler.linea(std::string(l), [&](editor::Registro&&) { ++records; });
      assembler.terminar();
      if (fails) state.SkipWithError("the short record was not refused");
    } catch (const editor::RegistroIncompleto&) {
      if (!fails) state.SkipWithError("the records were refused");
    }
    benchmark::DoNotOptimize(records);
  }
  state.SetComplexityN(state.range(0));
}

void wrongSeparator(benchmark::State& state) { assemble(state, "|", true); }
void onePerLine(benchmark::State& state) { assemble(state, ";", false); }

constexpr const char* kUso =
    "usage: tolvane_registros_bench [options]\n"
    "Times how the delimited-text import gathers the lines of a file into records, for files of\n"
    "5,000 to 320,000 lines, and fits the growth (it must stay linear):\n"
    "  WrongSeparator  every line joins one record that the end of the file leaves short\n"
    "  OnePerLine      every line is a record of its own\n"
    TOLVANE_OPCIONES_BENCHMARK;

}  // namespace

BENCHMARK(wrongSeparator)
    ->Name("WrongSeparator")
    ->RangeMultiplier(4)
    ->Range(5000, 320000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(onePerLine)
    ->Name("OnePerLine")
    ->RangeMultiplier(4)
    ->Range(5000, 320000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return herramientas::correr_benchmarks(argc, argv, kUso); }
