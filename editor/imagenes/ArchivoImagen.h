#pragma once
// A picture file opened once and checked by its header (a JPEG's as its decoder reads it,
// another's as the image-header reader does), and decoded by its format's decoder from its
// bytes read once.
#include <QByteArray>
#include <QImage>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "editor/imagenes/Imagenes.h"
#include "editor/imagenes/LecturaArchivo.h"
#include "fotoscan/CImageInfo.h"

namespace editor::imagenes {

// A picture file opened once: its header is read from it, and its bytes, read once, are what is
// checked, decoded and fitted (the toolkit decodes a GIF or BMP from the same open file).
class ArchivoImagen {
 public:
  // Opens and checks the file; a picture whose largest reading cannot fit in the budget is
  // refused before it is decoded.
  ArchivoImagen(const fs::path& archivo, const PresupuestoMemoria& presupuesto);

  const CabeceraImagen& cabecera() const { return cabecera_; }
  const fs::path& ruta() const { return ruta_; }

  // The whole file, read once. ImagenDanada when it is no longer the file that was checked: its
  // length or its header changed while it was read (a picture being written meanwhile).
  Datos datos() const;

  // The digest of the whole file, read through a piece at a time without keeping it.
  QByteArray huella() const;

  // The JPEG picture decoded at 1/escala of its size and turned upright. Throws ImagenDanada
  // unless the picture is whole (leer_pixeles_jpeg).
  QImage decodificarJpeg(const Datos& d, int escala) const;

  // The PNG picture brought to `destino` as it is decoded. Throws ImagenDanada as above.
  QImage decodificarPng(const Datos& d, Tamano destino) const;

  // A GIF or BMP read through once, in order (without holding it): ImagenDanada unless its
  // data is complete and sound; else the digest of the bytes read.
  QByteArray comprobarDatos() const;

  // The picture as the toolkit reads it from the open file, brought to `destino`.
  QImage leerConQt(Tamano destino) const;

 private:
  // A stream over the open file from its first byte; the file stays open when it is closed.
  Flujo flujo() const;

  fs::path ruta_;
  fotoscan::FileDescriptor fd_;
  CabeceraImagen cabecera_;
};

// The file opened and checked; nothing when it cannot be opened or holds no picture the
// editor reads. A picture beyond the limit or the budget is refused (ImagenDemasiadoGrande,
// ImagenFueraDePresupuesto).
std::unique_ptr<ArchivoImagen> abrirLegible(const fs::path& archivo, const PresupuestoMemoria& presupuesto);

}  // namespace editor::imagenes
