/*
 * Reads the camera's orientation from an APP1 segment and applies it to a picture.
 * orientacion_exif checks the "Exif\0\0" signature, wraps the rest in a Tiff reader that follows
 * the declared byte order, and walks the first IFD for the orientation tag. Every read is
 * bounds-checked with cabe first, and any malformed step yields 1. imagen_orientada mirrors first,
 * then rotates.
 */
#include "editor/imagenes/OrientacionExif.h"

#include <QTransform>
#include <algorithm>
#include <array>

namespace editor {
namespace {

constexpr std::uint16_t kEtiquetaOrientacion = 0x0112;
constexpr std::uint16_t kTipoCorto = 3;
constexpr std::uint16_t kTipoLargo = 4;
constexpr std::array<std::uint8_t, 6> kFirma{'E', 'x', 'i', 'f', 0, 0};

// The TIFF block after "Exif\0\0", read in the byte order its header declares.
class Tiff {
 public:
  explicit Tiff(std::span<const std::uint8_t> b) : b_(b) {}
  bool valido() const {
    // Requiring 8 bytes guarantees that the byte-order mark, the 42 and the 4-byte first-IFD
    // offset are all readable before any check of cabe.
    return b_.size() >= 8 && ((b_[0] == 'I' && b_[1] == 'I') || (b_[0] == 'M' && b_[1] == 'M')) && u16(2) == 42;
  }
  // Works in 64 bits, so a 32-bit offset near its maximum plus n cannot wrap around.
  bool cabe(std::uint64_t desde, std::uint64_t n) const { return desde + n <= b_.size(); }
  std::uint16_t u16(std::size_t i) const {
    return intel() ? static_cast<std::uint16_t>(b_[i] | b_[i + 1] << 8)
                   : static_cast<std::uint16_t>(b_[i] << 8 | b_[i + 1]);
  }
  std::uint32_t u32(std::size_t i) const {
    return intel() ? (std::uint32_t{u16(i + 2)} << 16 | u16(i)) : (std::uint32_t{u16(i)} << 16 | u16(i + 2));
  }

 private:
  bool intel() const { return b_[0] == 'I'; }
  std::span<const std::uint8_t> b_;
};

}  // namespace

bool es_bloque_exif(std::span<const std::uint8_t> app1) {
  return app1.size() >= kFirma.size() && std::equal(kFirma.begin(), kFirma.end(), app1.begin());
}

int orientacion_exif(std::span<const std::uint8_t> app1) {
  if (!es_bloque_exif(app1)) return 1;
  const Tiff tiff(app1.subspan(kFirma.size()));
  if (!tiff.valido()) return 1;
  // The offset counts from the TIFF header, just past the signature, as every later offset does.
  const std::uint64_t ifd = tiff.u32(4);
  if (!tiff.cabe(ifd, 2)) return 1;
  const std::uint16_t entradas = tiff.u16(ifd);
  for (std::uint64_t e = 0; e < entradas; ++e) {
    // Entries are 12 bytes each, after the 2-byte count: entry 2 starts at ifd + 26.
    const std::uint64_t entrada = ifd + 2 + 12 * e;
    if (!tiff.cabe(entrada, 12)) return 1;
    if (tiff.u16(entrada) != kEtiquetaOrientacion) continue;
    // A SHORT as the standard has it, or a LONG as some writers store it: one value either way,
    // held in the entry's value field.
    const std::uint16_t tipo = tiff.u16(entrada + 2);
    // The value must be a single one, so it sits inline in the 4-byte field at entry + 8.
    if ((tipo != kTipoCorto && tipo != kTipoLargo) || tiff.u32(entrada + 4) != 1) return 1;
    const std::uint32_t valor = tipo == kTipoCorto ? tiff.u16(entrada + 8) : tiff.u32(entrada + 8);
    return valor >= 1 && valor <= 8 ? static_cast<int>(valor) : 1;
  }
  return 1;
}

bool orientacion_traspone(int orientacion) { return orientacion >= 5 && orientacion <= 8; }

QImage imagen_orientada(QImage imagen, int orientacion) {
  // Mirrored first (2, 4, 5, 7), then turned clockwise (3, 5 to 8).
  const bool espejoH = orientacion == 2 || orientacion == 7;
  const bool espejoV = orientacion == 4 || orientacion == 5;
  int giro = 0;
  if (orientacion == 3) giro = 180;
  if (orientacion == 5 || orientacion == 6 || orientacion == 7) giro = 90;
  if (orientacion == 8) giro = 270;
  // For orientation 7, the picture is mirrored left to right, then turned 90 degrees.
  if (espejoH || espejoV) imagen = std::move(imagen).mirrored(espejoH, espejoV);
  if (giro != 0) imagen = imagen.transformed(QTransform().rotate(giro));
  return imagen;
}

}  // namespace editor
