/*
 * Fits a decoded picture with FreeImage and encodes it as a JPEG in memory, returning its bytes.
 * The pixels are handed to FreeImage and the QImage released, the picture is rescaled bicubically
 * only when its size differs from the target, then saved into a memory stream whose buffer is
 * copied out. It also says which pictures are fitted (JPEGs only) and scales a picture for a
 * window with Qt.
 */
#include "editor/imagenes/AjusteImagen.h"

#include <FreeImage.h>

#include <memory>
#include <utility>

#include "editor/imagenes/PresupuestoLectura.h"

namespace editor::imagenes {
namespace {

struct LiberarImagen {
  void operator()(FIBITMAP* imagen) const { FreeImage_Unload(imagen); }
};
using Imagen = std::unique_ptr<FIBITMAP, LiberarImagen>;

}  // namespace

std::optional<std::string> ajustarYCodificar(QImage decodificada, Tamano original, Tamano t) {
  const std::int64_t w = decodificada.width();
  const std::int64_t h = decodificada.height();
  // A decoded picture empty or larger than the original's declared size yields nothing.
  if (w <= 0 || h <= 0 || w > original.ancho || h > original.alto) return std::nullopt;
  // The pixels move to the library that fits and encodes them; the toolkit's copy goes.
  Imagen imagen(FreeImage_ConvertFromRawBits(decodificada.bits(), static_cast<int>(w), static_cast<int>(h),
                                             static_cast<int>(decodificada.bytesPerLine()), 24, FI_RGBA_RED_MASK,
                                             FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, TRUE));
  decodificada = QImage();
  if (!imagen) return std::nullopt;
  // Rescaled only when the size differs: 800×600 to 400×300 rescales, 400×300 to 400×300 does not.
  if (t.ancho != w || t.alto != h) {
    Imagen escalada(
        FreeImage_Rescale(imagen.get(), static_cast<int>(t.ancho), static_cast<int>(t.alto), FILTER_BICUBIC));
    if (!escalada) return std::nullopt;
    imagen = std::move(escalada);
  }
  const std::unique_ptr<FIMEMORY, void (*)(FIMEMORY*)> memoria(FreeImage_OpenMemory(nullptr, 0),
                                                               FreeImage_CloseMemory);
  if (!memoria || !FreeImage_SaveToMemory(FIF_JPEG, imagen.get(), memoria.get(), JPEG_QUALITYSUPERB))
    return std::nullopt;
  BYTE* datos = nullptr;
  DWORD tamano = 0;
  // The acquired buffer belongs to `memoria`, which is closed on return, so its bytes are copied
  // into the string first.
  if (!FreeImage_AcquireMemory(memoria.get(), &datos, &tamano) || !datos || tamano == 0) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(datos), tamano);
}

bool seAjusta(const CabeceraImagen& c) { return c.formato == FormatoImagen::Jpeg; }

QImage llevado(QImage imagen, Tamano destino) {
  // Already at the size: returned as it is, without resampling.
  if (imagen.size() == qsize(destino)) return imagen;
  return imagen.scaled(qsize(destino), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace editor::imagenes
