#include "editor/imagenes/PresupuestoLectura.h"

namespace editor {
namespace imagenes {

bool esGifOBmp(const CabeceraImagen& c) { return c.formato == FormatoImagen::Gif || c.formato == FormatoImagen::Bmp; }

// What reading a GIF or BMP through a piece at a time takes (DatosGifBmp.h).
constexpr std::int64_t kCosteLeerEnOrden = 2 * kMiB;

std::int64_t costeLeer(const CabeceraImagen& c, Tamano minimo, Tamano destino) {
  return coste_lectura(c, minimo, destino) + (esGifOBmp(c) ? kCosteLeerEnOrden : 0);
}

PresupuestoMemoria::Reserva reservarBytes(PresupuestoMemoria& presupuesto, const CabeceraImagen& c,
                                          std::int64_t coste) {
  try {
    return presupuesto.reservar(coste);
  } catch (const FueraDePresupuesto&) {
    throw ImagenFueraDePresupuesto(c.tamano, coste);
  }
}

PresupuestoMemoria::Reserva reservar(PresupuestoMemoria& presupuesto, const CabeceraImagen& c, Tamano minimo,
                                     Tamano destino) {
  return reservarBytes(presupuesto, c, costeLeer(c, minimo, destino));
}

}  // namespace imagenes

using namespace imagenes;

PresupuestoMemoria& presupuesto_imagenes() {
  static PresupuestoMemoria presupuesto(kPresupuestoImagenes);
  return presupuesto;
}

std::int64_t megas_imagen(std::int64_t bytes) { return (bytes + kMiB - 1) / kMiB; }

Tamano tamano_visto(const CabeceraImagen& c) { return girado(c.tamano, c.orientacion); }

int escala_jpeg(Tamano original, Tamano minimo) {
  minimo = recortado(minimo, original);
  for (const int d : {8, 4, 2})
    if (d * minimo.ancho <= original.ancho && d * minimo.alto <= original.alto) return d;
  return 1;
}

std::int64_t coste_lectura(const CabeceraImagen& c, Tamano minimo, Tamano destino) {
  const Tamano t = c.tamano;
  const std::int64_t final = area(recortado(destino, t));
  if (c.formato == FormatoImagen::Png) {
    // The file's bytes, decoded a row at a time at 8 bits a channel and averaged into the result
    // as it goes: the decoder's rows (8 bytes a pixel at most) and ours, the sums (32 bytes a
    // result's pixel in a row), the result and its showing copy; an interlaced picture is held
    // whole.
    const std::int64_t filas = 3 * 8 * t.ancho + 32 * recortado(destino, t).ancho;
    const std::int64_t entera = c.entrelazada ? area(t) * 4 + t.alto * 8 : 0;
    return kMiB + c.bytesArchivo + filas + entera + 8 * final;
  }
  if (c.formato != FormatoImagen::Jpeg) {
    // Decoded whole from the file, then converted for scaling: 4 bytes a pixel each; a GIF
    // keeps one more full frame for its disposal.
    const std::int64_t porPixel = c.formato == FormatoImagen::Gif ? 12 : 8;
    return kMiB + area(t) * porPixel + 8 * final;
  }
  const int d = escala_jpeg(t, minimo);
  const std::int64_t decodificado = ((t.ancho + d - 1) / d) * ((t.alto + d - 1) / d);
  // The decoder's rows and tables; the decoded pixels, turned upright, and their scaling (3
  // bytes a pixel each, at most two at once, and 4 while scaled); the result and its encoding or
  // showing copy; the file's bytes, and the marker segments the decoders keep of them, at most
  // the whole file, once read and once written back.
  const std::int64_t trabajo = kMiB + 64 * t.ancho * std::max(c.componentes, 3);
  return c.coeficientes + trabajo + 8 * decodificado + 8 * final + 3 * c.bytesArchivo;
}

std::int64_t coste_mayor(const CabeceraImagen& c) {
  return costeLeer(c, kLecturaMayor, kLecturaMayor);
}

}  // namespace editor
