// Benchmark of reading a movie's header from its file: the background colour is set after the
// whole movie's worth of two-byte tags, the worst case for the scan of the tags.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/UsoBenchmark.h"
#include "viewer/formats/MovieHeader.h"

namespace {

using catalogo::Bytes;

// Appends the low 16 bits of v, least significant byte first: 0x1234 gives 0x34 then 0x12.
void put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Four bytes, least significant first, built from two calls to put16: 0x00100008 gives 08 00 10
// 00.
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// A 550 x 400 movie of about `size` bytes: ShowFrame tags, then the background and the end.
Bytes Movie(std::size_t size, bool compressed) {
  Bytes body = {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x0C};
  put16(body, 1);
  while (body.size() + 8 + 7 < size) put16(body, 1 << 6);
  // A two-byte tag header whose low six bits give a length of 3, followed by the three colour
  // bytes that ReadHeader checks for as 0x336699.
  put16(body, (9 << 6) | 3);
  body.insert(body.end(), {0x33, 0x66, 0x99});
  put16(body, 0);
  Bytes movie = {static_cast<std::uint8_t>(compressed ? 'C' : 'F'), 'W', 'S', 6};
  // The length field is 8 plus the uncompressed body, in compressed movies too.
  put32(movie, static_cast<std::uint32_t>(8 + body.size()));
  if (!compressed) {
    movie.insert(movie.end(), body.begin(), body.end());
    return movie;
  }
  // compressBound gives the largest size compress could need, and compress lowers `packed` to the
  // size it actually wrote, so only that many bytes are copied after the header.
  uLongf packed = compressBound(static_cast<uLong>(body.size()));
  Bytes z(packed);
  compress(z.data(), &packed, body.data(), static_cast<uLong>(body.size()));
  movie.insert(movie.end(), z.begin(), z.begin() + static_cast<std::ptrdiff_t>(packed));
  return movie;
}

// The process id and size in the name keep separate runs and the two sizes from writing to the
// same file.
std::filesystem::path WriteMovie(std::size_t size, bool compressed) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("tolvane-movie-bench-" + std::to_string(getpid()) + "-" + std::to_string(size) +
                     (compressed ? ".cws.swf" : ".swf"));
  const Bytes movie = Movie(size, compressed);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(movie.data()),
                                              static_cast<std::streamsize>(movie.size()));
  return path;
}

void ReadHeader(benchmark::State& state, bool compressed) {
  // range(0) is in MiB: Arg(16) shifts to 16 << 20 = 16777216 bytes.
  const auto path = WriteMovie(static_cast<std::size_t>(state.range(0)) << 20, compressed);
  // Each iteration reopens the file and scans it again. A missing background marks the benchmark
  // as errored instead of timing a wrong result.
  for (auto _ : state) {
    catalogo::MovieHeader h;
    catalogo::GetMovieInfo(path, h);
    if (h.background != 0x336699) state.SkipWithError("background not found");
    benchmark::DoNotOptimize(h);
  }
  // Runs once the timing loop ends, so the file exists for every iteration.
  std::filesystem::remove(path);
}

void PlainMovie(benchmark::State& state) { ReadHeader(state, false); }
void CompressedMovie(benchmark::State& state) { ReadHeader(state, true); }

BENCHMARK(PlainMovie)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(CompressedMovie)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

constexpr const char* kUso =
    "usage: tolvane_movie_bench [options]\n"
    "Times reading a movie's header from its file when the background colour comes after the\n"
    "whole movie's worth of two-byte tags (the worst case of the tag scan), for plain and\n"
    "compressed movies of 1 and 16 MB (PlainMovie/N, CompressedMovie/N).\n"
    TOLVANE_OPCIONES_BENCHMARK;

}  // namespace

int main(int argc, char** argv) { return herramientas::correr_benchmarks(argc, argv, kUso); }
