/*
 * Digests come two ways: huellaDe hashes bytes already in memory in kTrozo pieces, checking for
 * cancellation between pieces, while LecturaEnOrden wraps the descriptor in a stdio stream whose
 * read callback hashes each piece as the check pulls it.
 */
#include "editor/imagenes/HuellaImagen.h"

#include <vector>

#include "editor/imagenes/Cancelacion.h"

namespace editor::imagenes {

QByteArray huellaDe(const Datos& datos) {
  Huella h;
  const auto bytes = datos.bytes();
  for (std::size_t i = 0; i < bytes.size(); i += kTrozo) {
    mirar_cancelacion();
    h.anadir(bytes.subspan(i, std::min(kTrozo, bytes.size() - i)));
  }
  return h.resultado();
}

LecturaEnOrden::LecturaEnOrden(int fd, const fs::path& ruta) : fd_(fd), ruta_(ruta) {
  static const cookie_io_functions_t kFunciones{leer, nullptr, nullptr, nullptr};
  flujo_.reset(::fopencookie(this, "rb", kFunciones));
  if (!flujo_) throw std::bad_alloc();
}

QByteArray LecturaEnOrden::huella() {
  std::vector<char> trozo(kTrozo);
  // A short read means the end of the file or a failed callback; by then the callback has already
  // added every byte read to the digest.
  while (std::fread(trozo.data(), 1, trozo.size(), flujo_.get()) == trozo.size()) {
  }
  mirar_cancelacion();
  if (error_ != 0) noSeLee(ruta_, error_);
  return huella_.resultado();
}

ssize_t LecturaEnOrden::leer(void* yo, char* destino, std::size_t bytes) {
  auto& l = *static_cast<LecturaEnOrden*>(yo);
  // Returning -1 makes the stream report an error, so a cancelled reading stops its reader;
  // huella() then throws through mirar_cancelacion.
  if (lectura_cancelada()) return -1;
  try {
    const std::size_t n =
        leerEn(l.fd_, reinterpret_cast<std::uint8_t*>(destino), std::min(bytes, kTrozo), l.leidos_, l.ruta_);
    l.huella_.anadir({reinterpret_cast<const std::uint8_t*>(destino), n});
    l.leidos_ += static_cast<std::int64_t>(n);
    return static_cast<ssize_t>(n);
  } catch (const fs::filesystem_error& e) {
    l.error_ = e.code().value();
    return -1;
  }
}

Comprobadas& comprobadas() {
  static Comprobadas c;
  return c;
}

}  // namespace editor::imagenes
