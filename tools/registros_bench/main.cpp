// Assembles the records of a delimited text file of n lines of about 12 characters (the size of
// an article line), and fits the growth of the time, which must stay linear:
//   WrongSeparator: the file is read with a separator that none of its lines holds, so every
//     line joins one record that the end of the file leaves short (the import then fails);
//   OnePerLine: every line is a record of its own.
#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>
#include <stdexcept>

#include "editor/generation/ImportarCsv.h"

namespace {

QStringList lines(std::int64_t n) {
  QStringList out;
  out.reserve(n);
  for (std::int64_t i = 0; i < n; ++i) out << QStringLiteral("R-%1;art;9,5").arg(i % 1000, 3, 10, QLatin1Char('0'));
  return out;
}

void assemble(benchmark::State& state, const char* separator, bool fails) {
  const QStringList file = lines(state.range(0));
  const QString sep = QString::fromLatin1(separator);
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(editor::leer_registros(file, sep, 3));
      if (fails) state.SkipWithError("the short record was not refused");
    } catch (const std::runtime_error&) {
      if (!fails) state.SkipWithError("the records were refused");
    }
  }
  state.SetComplexityN(state.range(0));
}

void wrongSeparator(benchmark::State& state) { assemble(state, "|", true); }
void onePerLine(benchmark::State& state) { assemble(state, ";", false); }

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

BENCHMARK_MAIN();
