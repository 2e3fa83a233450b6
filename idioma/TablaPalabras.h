#pragma once
// The word table of the language component, kept as data inside the library.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace idioma {

struct Palabra {
  std::int32_t numero;  // the Spanish number; the Basque text is number + 10000
  const char* espanol;
  const char* euskera;
};

inline constexpr std::size_t kNumeroPalabras = 266;
inline constexpr std::int32_t kDesplazamientoEuskera = 10000;

extern const std::array<Palabra, kNumeroPalabras> kTablaPalabras;

// The text of word n (UTF-8), or nothing when the table has no such number.
std::optional<std::string_view> textoPalabra(std::int32_t n);

}  // namespace idioma
