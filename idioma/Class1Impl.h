/*
 * Declares the concrete language component, whose four list properties are variants read and
 * written whole by inline accessors.
 */
#pragma once
#include "idioma/Class1.h"

namespace idioma {

class Class1Impl final : public Class1 {
 public:
  Class1Impl();

  com::Variant idiomasDefinidos() const override { return idiomasDefinidos_; }
  void setIdiomasDefinidos(const com::Variant& v) override { idiomasDefinidos_ = v; }
  com::Variant idiomasDefinidosEus() const override { return idiomasDefinidosEus_; }
  void setIdiomasDefinidosEus(const com::Variant& v) override { idiomasDefinidosEus_ = v; }
  com::Variant idiomasClave() const override { return idiomasClave_; }
  void setIdiomasClave(const com::Variant& v) override { idiomasClave_ = v; }
  com::Variant palabrasEntrar() const override { return palabrasEntrar_; }
  void setPalabrasEntrar(const com::Variant& v) override { palabrasEntrar_ = v; }

  com::Variant leerArchivoRecursos(const com::Variant& valor) const override;
  std::u16string palabra(const std::u16string& idioma) const override;

 private:
  // The constructor fills these with arrays; a setter replaces them with any variant, without
  // checking its form.
  com::Variant idiomasDefinidos_;
  com::Variant idiomasDefinidosEus_;
  com::Variant idiomasClave_;
  com::Variant palabrasEntrar_;
};

}  // namespace idioma
