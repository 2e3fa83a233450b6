#pragma once
// One field value of a row: NULL, a whole number, a real number or a text (UTF-8).
// NULL and the empty text are different values.
#include <cstdint>
#include <string>
#include <variant>

namespace ado {

class Valor {
 public:
  Valor() = default;  // NULL
  Valor(std::int64_t v) : dato_(v) {}
  Valor(int v) : dato_(std::int64_t{v}) {}
  Valor(double v) : dato_(v) {}
  Valor(std::string v) : dato_(std::move(v)) {}
  Valor(const char* v) : dato_(std::string(v)) {}

  static Valor nulo() { return Valor(); }

  bool esNulo() const { return std::holds_alternative<std::monostate>(dato_); }
  bool esEntero() const { return std::holds_alternative<std::int64_t>(dato_); }
  bool esReal() const { return std::holds_alternative<double>(dato_); }
  bool esTexto() const { return std::holds_alternative<std::string>(dato_); }

  // The value as text: numbers in their plain form; Error for NULL.
  std::string texto() const;
  // The text of a text value without a copy; null for any other value.
  const std::string* textoPropio() const { return std::get_if<std::string>(&dato_); }
  // The value as text, or `siNulo` for NULL.
  std::string textoO(const std::string& siNulo = "") const;
  // The value as a whole number: a real is rounded half to even, a text must be a number;
  // Error for NULL and for text that is not a number.
  std::int64_t entero() const;
  double real() const;

  friend bool operator==(const Valor& a, const Valor& b) = default;

 private:
  std::variant<std::monostate, std::int64_t, double, std::string> dato_;
};

// Values equal for a search: numbers by value, texts exactly, a number and a text by the
// number's text; NULL matches only NULL.
bool igualesParaBuscar(const Valor& a, const Valor& b);

}  // namespace ado
