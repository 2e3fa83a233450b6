/*
 * Converts a value held as null, integer, real or text into text, an integer or a real, throwing
 * an Error on null or on text that is not a number. It also compares two values for find(). Text
 * becomes a number only through real(), which entero() also uses.
 */
#include "platform/ado/Valor.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/ado/Error.h"

namespace ado {
namespace {

std::string textoReal(double v) {
  char buf[32];
  // Fifteen significant digits: 0.1 gives "0.1" and 1e20 gives "1e+20".
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

}  // namespace

std::string Valor::texto() const {
  if (esNulo()) throw Error("Invalid use of Null");
  if (esEntero()) return std::to_string(std::get<std::int64_t>(dato_));
  if (esReal()) return textoReal(std::get<double>(dato_));
  return std::get<std::string>(dato_);
}

std::string Valor::textoO(const std::string& siNulo) const { return esNulo() ? siNulo : texto(); }

std::int64_t Valor::entero() const {
  if (esNulo()) throw Error("Invalid use of Null");
  if (esEntero()) return std::get<std::int64_t>(dato_);
  const double r = real();
  // The bound lies just inside the int64 range; NaN fails both comparisons and is reported as
  // overflow.
  if (!(r >= -9.2e18 && r <= 9.2e18)) throw Error("Overflow");
  // Rounds to nearest in the default rounding mode, ties to even: 2.5 gives 2, 3.5 gives 4.
  return static_cast<std::int64_t>(std::nearbyint(r));
}

double Valor::real() const {
  if (esNulo()) throw Error("Invalid use of Null");
  if (esEntero()) return static_cast<double>(std::get<std::int64_t>(dato_));
  if (esReal()) return std::get<double>(dato_);
  const std::string& t = std::get<std::string>(dato_);
  // Only spaces are trimmed, and the whole trimmed text must parse: " +3.5 " gives 3.5, while
  // "3.5x" or an all-space text throws Type mismatch.
  const auto inicio = t.find_first_not_of(' ');
  const auto fin = t.find_last_not_of(' ');
  double r = 0;
  if (inicio != std::string::npos) {
    const char* a = t.data() + inicio;
    const char* b = t.data() + fin + 1;
    // from_chars does not take a leading plus, so it is skipped here.
    if (*a == '+') ++a;
    const auto [p, ec] = std::from_chars(a, b, r);
    if (ec == std::errc() && p == b) return r;
  }
  throw Error("Type mismatch");
}

bool igualesParaBuscar(const Valor& a, const Valor& b) {
  // Null equals only null.
  if (a.esNulo() || b.esNulo()) return a.esNulo() && b.esNulo();
  if (a.esTexto() && b.esTexto()) return a.texto() == b.texto();
  if (!a.esTexto() && !b.esTexto()) return a.real() == b.real();
  const Valor& numero = a.esTexto() ? b : a;
  const Valor& texto = a.esTexto() ? a : b;
  // Text against a number compares as numbers: "12" equals 12, and text that is not a number
  // equals no number.
  try {
    return numero.real() == texto.real();
  } catch (const Error&) {
    return false;
  }
}

}  // namespace ado
