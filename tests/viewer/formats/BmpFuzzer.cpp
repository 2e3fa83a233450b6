// Feeds arbitrary bytes to the bitmap reader as a file in a private folder made for the run.
// The pixel cap is lowered so that run-length headers claiming huge pictures stay quick.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "viewer/formats/BmpReader.h"

namespace {

const std::filesystem::path& file() {
  static const std::filesystem::path path = [] {
    const auto folder = std::filesystem::temp_directory_path() / ("bmp-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::atexit([] {
      std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("bmp-fuzz-" + std::to_string(getpid())));
    });
    return folder / "input.bmp";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(file(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  catalogo::ReadBmpFile(file(), 1u << 20);
  return 0;
}
