#pragma once
// A picture file as the readings read it: opened without blocking, read a piece at a time (a
// cancelled reading stops between two), and its bytes held in memory once: what is checked,
// decoded and stored is these.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <span>

namespace editor::imagenes {

namespace fs = std::filesystem;

// A file is read a piece of this size at a time: a cancelled reading stops between two.
inline constexpr std::size_t kTrozo = std::size_t{1} << 20;

// The file opened for reading; filesystem_error when it cannot be.
int abrir(const fs::path& archivo);
// filesystem_error for a file that cannot be read (`codigo`: errno).
[[noreturn]] void noSeLee(const fs::path& archivo, int codigo);
// Up to `bytes` bytes of an open file from `desde`; fewer only at its end.
std::size_t leerEn(int fd, std::uint8_t* destino, std::size_t bytes, std::int64_t desde, const fs::path& archivo);

struct CerrarFlujo {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using Flujo = std::unique_ptr<std::FILE, CerrarFlujo>;

// The bytes of a whole picture file in memory: what is checked, decoded and stored is these.
class Datos {
 public:
  explicit Datos(std::size_t bytes) : bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(bytes)), tamano_(bytes) {}
  std::span<std::uint8_t> escribibles() { return {bytes_.get(), tamano_}; }
  std::span<const std::uint8_t> bytes() const { return {bytes_.get(), tamano_}; }
  // A stream over them, for the decoders that read one.
  Flujo flujo() const {
    Flujo f(::fmemopen(bytes_.get(), tamano_, "rb"));
    if (!f) throw std::bad_alloc();
    return f;
  }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t tamano_;
};

}  // namespace editor::imagenes
