#pragma once
// What a reading of a picture takes, weighed against the memory budget, and the sizes it
// reads at.
#include <QSize>
#include <algorithm>
#include <cstdint>
#include <limits>

#include "editor/imagenes/Imagenes.h"
#include "editor/imagenes/OrientacionExif.h"

namespace editor::imagenes {

inline constexpr std::int64_t kMiB = std::int64_t{1} << 20;
// The largest reading the editor makes: twice the largest box it fits a picture into, and more
// than any window shows.
inline constexpr Tamano kLecturaMayor{1024, 1024};

inline std::int64_t area(Tamano t) { return t.ancho * t.alto; }

inline Tamano recortado(Tamano t, Tamano maximo) {
  return {std::clamp<std::int64_t>(t.ancho, 1, maximo.ancho), std::clamp<std::int64_t>(t.alto, 1, maximo.alto)};
}

inline bool enRangoInt(std::int64_t v) { return v > 0 && v <= std::numeric_limits<int>::max(); }

// A size as the file stores it from the size it stands at, and back: a quarter turn swaps sides.
inline Tamano girado(Tamano t, int orientacion) { return orientacion_traspone(orientacion) ? Tamano{t.alto, t.ancho} : t; }
inline QSize qsize(Tamano t) { return {static_cast<int>(t.ancho), static_cast<int>(t.alto)}; }

// GIF and BMP pictures are read through beside the toolkit's decoding (DatosGifBmp.h).
bool esGifOBmp(const CabeceraImagen& c);

// What a reading of the picture takes (coste_lectura), a GIF or BMP's with its reading through
// beside the toolkit's decoding.
std::int64_t costeLeer(const CabeceraImagen& c, Tamano minimo, Tamano destino);

// `coste` bytes, or the reading of `minimo` brought to `destino`, reserved in the budget
// (waiting while other readings hold too much); ImagenFueraDePresupuesto when it never fits.
PresupuestoMemoria::Reserva reservarBytes(PresupuestoMemoria& presupuesto, const CabeceraImagen& c, std::int64_t coste);
PresupuestoMemoria::Reserva reservar(PresupuestoMemoria& presupuesto, const CabeceraImagen& c, Tamano minimo,
                                     Tamano destino);

}  // namespace editor::imagenes
