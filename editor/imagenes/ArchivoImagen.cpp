#include "editor/imagenes/ArchivoImagen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QImageReader>
#include <cerrno>
#include <functional>
#include <system_error>
#include <vector>

#include "editor/imagenes/Cancelacion.h"
#include "editor/imagenes/DatosGifBmp.h"
#include "editor/imagenes/HuellaImagen.h"
#include "editor/imagenes/LecturaJpeg.h"
#include "editor/imagenes/LecturaPng.h"
#include "editor/imagenes/OrientacionExif.h"
#include "editor/imagenes/PresupuestoLectura.h"

namespace editor {
namespace imagenes {
namespace {

// The size a picture's header declares, checked: none is no picture, one beyond the limit is too
// large.
Tamano tamanoComprobado(Tamano t, const fs::path& ruta) {
  if (t.ancho <= 0 || t.alto <= 0) throw ImagenNoReconocida(ruta);
  if (!tamano_admisible(t)) throw ImagenDemasiadoGrande(t);
  return t;
}

// The fields the image-header reader reads from the first bytes of a file.
fotoscan::ImageFields camposDe(std::span<const std::uint8_t> ventana, const fs::path& ruta) {
  fotoscan::ImageFields campos;
  try {
    fotoscan::decodeHeader(ventana, campos);
  } catch (const com::Error&) {
    // A field out of its format's range: no picture any decoder reads.
    throw ImagenNoReconocida(ruta);
  }
  return campos;
}

// A JPEG's header as the decoder reads it, checked: the size and the cost the decoder will see,
// which a crafted file can make differ from what a header walk finds.
CabeceraImagen conCabeceraJpeg(CabeceraImagen c, const CabeceraJpeg& cabecera, const fs::path& ruta) {
  c.formato = FormatoImagen::Jpeg;
  c.tamano = tamanoComprobado({cabecera.ancho, cabecera.alto}, ruta);
  c.componentes = cabecera.componentes;
  c.coeficientes = cabecera.coeficientes;
  c.orientacion = cabecera.orientacion;
  return c;
}

// A JPEG whose header the decoder cannot read is no picture, but one whose frame, where the
// header walk finds it, declares a size beyond the limit (the decoder reads none beyond 65,500
// pixels a side) is told as too large.
[[noreturn]] void jpegIlegible(std::span<const std::uint8_t> ventana, const fs::path& ruta) {
  const fotoscan::ImageFields campos = camposDe(ventana, ruta);
  if (campos.imageType == fotoscan::kJpeg) tamanoComprobado({campos.width, campos.height}, ruta);
  throw ImagenNoReconocida(ruta);
}

// Whether a file starts as a JPEG: the decoder reads nothing else first.
bool empiezaComoJpeg(std::span<const std::uint8_t> ventana) {
  return ventana.size() >= 2 && ventana[0] == 0xFF && ventana[1] == 0xD8;
}

// The header of a picture from the first bytes of its file (`ventana`, as the image-header
// reader reads them) and, for a JPEG, from the JPEG decoder (`jpeg`): a JPEG's size is the
// decoder's word, wherever its frame header lies (metadata before it can pass the window the
// image-header reader reads). Throws as comprobar_imagen.
CabeceraImagen cabeceraDe(std::span<const std::uint8_t> ventana, std::int64_t bytesArchivo, const fs::path& ruta,
                          const std::function<std::optional<CabeceraJpeg>()>& jpeg) {
  CabeceraImagen c;
  c.bytesArchivo = bytesArchivo;
  if (empiezaComoJpeg(ventana)) {
    const auto cabecera = jpeg();
    if (!cabecera) jpegIlegible(ventana, ruta);
    return conCabeceraJpeg(c, *cabecera, ruta);
  }
  const fotoscan::ImageFields campos = camposDe(ventana, ruta);
  switch (campos.imageType) {
    case fotoscan::kGif: c.formato = FormatoImagen::Gif; break;
    case fotoscan::kPng: c.formato = FormatoImagen::Png; break;
    case fotoscan::kBmp: c.formato = FormatoImagen::Bmp; break;
    default: throw ImagenNoReconocida(ruta);
  }
  c.tamano = tamanoComprobado({campos.width, campos.height}, ruta);
  if (c.formato == FormatoImagen::Png) {
    c.bitsPorCanal = ventana[24];
    // A file too short to say is read as the dearer kind.
    c.entrelazada = ventana.size() <= 28 || ventana[28] != 0;
  }
  return c;
}
// A file the toolkit's decoders read, that stops giving bytes once the thread's reading is
// cancelled: the decoder then stops, where it would have gone on to the picture's end.
class ArchivoCancelable : public QFile {
 protected:
  qint64 readData(char* datos, qint64 maximo) override {
    if (lectura_cancelada()) return -1;
    return QFile::readData(datos, maximo);
  }
};

// A picture decoded whole by the toolkit, brought to `destino` a row at a time (each pixel the
// mean of those that fall on it): a cancelled reading stops between two rows.
QImage reducida(QImage imagen, Tamano destino) {
  if (imagen.isNull() || imagen.size() == qsize(destino)) return imagen;
  mirar_cancelacion();
  // Rows of B, G, R, A bytes: 32-bit pixels as they are, a palette's looked up row by row.
  const bool paleta = imagen.format() == QImage::Format_Indexed8;
  if (!paleta && imagen.format() != QImage::Format_RGB32 && imagen.format() != QImage::Format_ARGB32)
    imagen = imagen.convertToFormat(imagen.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (imagen.isNull()) throw std::bad_alloc();
  const int ancho = imagen.width();
  const QList<QRgb> colores = imagen.colorTable();
  std::vector<std::uint8_t> fila(paleta ? std::size_t{4} * static_cast<std::size_t>(ancho) : 0);
  Reduccion reduccion(ancho, imagen.height(), qsize(destino));
  for (int y = 0; y < imagen.height(); ++y) {
    mirar_cancelacion();
    const uchar* linea = imagen.constScanLine(y);
    if (!paleta) {
      reduccion.fila({linea, std::size_t{4} * static_cast<std::size_t>(ancho)});
      continue;
    }
    for (int x = 0; x < ancho; ++x) {
      const QRgb c = linea[x] < colores.size() ? colores[linea[x]] : qRgba(0, 0, 0, 0);
      std::uint8_t* p = &fila[std::size_t{4} * static_cast<std::size_t>(x)];
      p[0] = static_cast<std::uint8_t>(qBlue(c)), p[1] = static_cast<std::uint8_t>(qGreen(c));
      p[2] = static_cast<std::uint8_t>(qRed(c)), p[3] = static_cast<std::uint8_t>(qAlpha(c));
    }
    reduccion.fila(fila);
  }
  return std::move(reduccion).resultado();
}

}  // namespace

ArchivoImagen::ArchivoImagen(const fs::path& archivo, const PresupuestoMemoria& presupuesto)
    : ruta_(archivo), fd_(abrir(archivo)) {
  struct stat estado {};
  if (::fstat(fd_.get(), &estado) != 0 || !S_ISREG(estado.st_mode)) throw ImagenNoReconocida(ruta_);
  std::vector<std::uint8_t> ventana;
  try {
    if (::lseek(fd_.get(), 0, SEEK_SET) != 0) throw com::Error(fotoscan::CTL_E_DEVICEIOERROR, "seek");
    ventana = fotoscan::readHeaderBytes(fd_.get(), ruta_);
  } catch (const com::Error&) {
    throw fs::filesystem_error("The picture cannot be read", ruta_, std::make_error_code(std::errc::io_error));
  }
  cabecera_ = cabeceraDe(ventana, estado.st_size, ruta_, [this] { return leer_cabecera_jpeg(flujo().get()); });
  const std::int64_t coste = coste_mayor(cabecera_);
  if (coste > presupuesto.total()) throw ImagenFueraDePresupuesto(cabecera_.tamano, coste);
}

Datos ArchivoImagen::datos() const {
  const auto largo = static_cast<std::size_t>(cabecera_.bytesArchivo);
  Datos d(largo);
  const auto bytes = d.escribibles();
  for (std::size_t i = 0; i < largo; i += kTrozo) {
    mirar_cancelacion();
    const std::size_t pedidos = std::min(kTrozo, largo - i);
    if (leerEn(fd_.get(), bytes.data() + i, pedidos, static_cast<std::int64_t>(i), ruta_) != pedidos)
      throw ImagenDanada(ruta_);
  }
  std::uint8_t mas = 0;
  if (leerEn(fd_.get(), &mas, 1, cabecera_.bytesArchivo, ruta_) != 0) throw ImagenDanada(ruta_);
  const auto leidos = d.bytes();
  const CabeceraImagen releida = cabeceraDe(leidos.first(std::min(leidos.size(), fotoscan::kHeaderWindow)),
                                            cabecera_.bytesArchivo, ruta_, [&] { return leer_cabecera_jpeg(leidos); });
  if (!(releida == cabecera_)) throw ImagenDanada(ruta_);
  return d;
}

QByteArray ArchivoImagen::huella() const {
  Huella h;
  std::vector<std::uint8_t> trozo(kTrozo);
  for (std::int64_t desde = 0;; desde += static_cast<std::int64_t>(kTrozo)) {
    mirar_cancelacion();
    const std::size_t n = leerEn(fd_.get(), trozo.data(), trozo.size(), desde, ruta_);
    h.anadir({trozo.data(), n});
    if (n < trozo.size()) return h.resultado();
  }
}

QImage ArchivoImagen::decodificarJpeg(const Datos& d, int escala) const {
  PixelesJpeg p = leer_pixeles_jpeg(d.bytes(), escala);
  if (p.danada) throw ImagenDanada(ruta_);
  return imagen_orientada(std::move(p.imagen), cabecera_.orientacion);
}

QImage ArchivoImagen::decodificarPng(const Datos& d, Tamano destino) const {
  PixelesPng p = leer_png(d.flujo().get(), qsize(destino));
  if (p.danada) throw ImagenDanada(ruta_);
  return std::move(p.imagen);
}

QByteArray ArchivoImagen::comprobarDatos() const {
  LecturaEnOrden lectura(fd_.get(), ruta_);
  const bool completo = cabecera_.formato == FormatoImagen::Gif
                            ? gif_completo(lectura.flujo())
                            : bmp_completo(lectura.flujo(), cabecera_.bytesArchivo);
  const QByteArray huella = lectura.huella();
  if (!completo) throw ImagenDanada(ruta_);
  return huella;
}

QImage ArchivoImagen::leerConQt(Tamano destino) const {
  ArchivoCancelable archivo;
  if (::lseek(fd_.get(), 0, SEEK_SET) != 0 ||
      !archivo.open(fd_.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
    return {};
  QImageReader lector(&archivo);
  QImage leida = lector.read();
  mirar_cancelacion();
  return reducida(std::move(leida), destino);
}

Flujo ArchivoImagen::flujo() const {
  const int copia = ::dup(fd_.get());
  if (copia < 0) throw std::system_error(errno, std::system_category(), "The picture cannot be read");
  Flujo f(::fdopen(copia, "rb"));
  if (!f) {
    ::close(copia);
    throw std::system_error(errno, std::system_category(), "The picture cannot be read");
  }
  if (std::fseek(f.get(), 0, SEEK_SET) != 0) throw std::system_error(errno, std::system_category(), "seek");
  return f;
}

std::unique_ptr<ArchivoImagen> abrirLegible(const fs::path& archivo, const PresupuestoMemoria& presupuesto) {
  try {
    return std::make_unique<ArchivoImagen>(archivo, presupuesto);
  } catch (const ImagenDemasiadoGrande&) {
    throw;
  } catch (const ImagenFueraDePresupuesto&) {
    throw;
  } catch (const LecturaCancelada&) {
    throw;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace imagenes

using namespace imagenes;

std::optional<Tamano> tamano_jpeg(const fs::path& archivo) {
  const Flujo flujo(std::fopen(archivo.c_str(), "rbe"));
  if (!flujo) return std::nullopt;
  std::uint8_t inicio[2] = {};
  if (std::fread(inicio, 1, 2, flujo.get()) != 2 || !empiezaComoJpeg(inicio) || std::fseek(flujo.get(), 0, SEEK_SET) != 0)
    return std::nullopt;
  const std::optional<CabeceraJpeg> cabecera = leer_cabecera_jpeg(flujo.get());
  if (!cabecera) return std::nullopt;
  return Tamano{cabecera->ancho, cabecera->alto};
}

CabeceraImagen comprobar_imagen(const fs::path& archivo) {
  return ArchivoImagen(archivo, presupuesto_imagenes()).cabecera();
}

}  // namespace editor
