#pragma once
// The language component's class, created by ProgID "TolvaneIdioma.Class1":
// words of the editor by number, and the word for "Enter" by catalogue language code.
#include <string>

#include "platform/com/Objeto.h"
#include "platform/com/Variant.h"

namespace idioma {

inline constexpr const char* kProgId = "TolvaneIdioma.Class1";

class Class1 : public com::Object {
 public:
  // The nine catalogue languages: names in Spanish and in Basque, codes, and the word for
  // "Enter"; each an array of nine strings, indices 0 to 8. Writable; a written list is used
  // from then on by this instance.
  virtual com::Variant idiomasDefinidos() const = 0;
  virtual void setIdiomasDefinidos(const com::Variant& value) = 0;
  virtual com::Variant idiomasDefinidosEus() const = 0;
  virtual void setIdiomasDefinidosEus(const com::Variant& value) = 0;
  virtual com::Variant idiomasClave() const = 0;
  virtual void setIdiomasClave(const com::Variant& value) = 0;
  virtual com::Variant palabrasEntrar() const = 0;
  virtual void setPalabrasEntrar(const com::Variant& value) = 0;

  // The text of word number `valor` (any number or numeric text) as a string variant.
  // Throws com::Error: RESOURCE_NOT_FOUND for a number without text, DISP_E_TYPEMISMATCH
  // for a value that is not a number, DISP_E_OVERFLOW beyond the 32-bit range.
  virtual com::Variant leerArchivoRecursos(const com::Variant& valor) const = 0;

  // The word for "Enter" of a language code (exact, case-sensitive), or "" when unknown;
  // when several codes are equal the last one wins.
  virtual std::u16string palabra(const std::u16string& idioma) const = 0;
};

}  // namespace idioma
