#include "editor/imagenes/Imagenes.h"

#include <FreeImage.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <vector>

#include "editor/imagenes/Cancelacion.h"
#include "editor/imagenes/DatosGifBmp.h"
#include "editor/imagenes/LecturaJpeg.h"
#include "editor/imagenes/LecturaPng.h"
#include "editor/imagenes/OrientacionExif.h"
#include "fotoscan/CImageInfo.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kMiB = std::int64_t{1} << 20;
// The largest reading the editor makes: twice the largest box it fits a picture into, and more
// than any window shows.
constexpr Tamano kLecturaMayor{1024, 1024};

std::int64_t area(Tamano t) { return t.ancho * t.alto; }

Tamano recortado(Tamano t, Tamano maximo) {
  return {std::clamp<std::int64_t>(t.ancho, 1, maximo.ancho), std::clamp<std::int64_t>(t.alto, 1, maximo.alto)};
}

bool enRangoInt(std::int64_t v) { return v > 0 && v <= std::numeric_limits<int>::max(); }

// A size as the file stores it from the size it stands at, and back: a quarter turn swaps sides.
Tamano girado(Tamano t, int orientacion) { return orientacion_traspone(orientacion) ? Tamano{t.alto, t.ancho} : t; }
QSize qsize(Tamano t) { return {static_cast<int>(t.ancho), static_cast<int>(t.alto)}; }

int abrir(const fs::path& archivo) {
  // Not blocking: a named pipe in place of a picture must not stop the editor.
  const int fd = ::open(archivo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    throw fs::filesystem_error("The picture cannot be opened", archivo, std::error_code(errno, std::system_category()));
  return fd;
}

struct CerrarFlujo {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using Flujo = std::unique_ptr<std::FILE, CerrarFlujo>;

struct LiberarImagen {
  void operator()(FIBITMAP* imagen) const { FreeImage_Unload(imagen); }
};
using Imagen = std::unique_ptr<FIBITMAP, LiberarImagen>;

// What tells one state of a file from another: any write changes its change time.
struct Identidad {
  dev_t dispositivo = 0;
  ino_t nodo = 0;
  off_t bytes = 0;
  std::int64_t modificado = 0, modificadoNs = 0, cambiado = 0, cambiadoNs = 0;
  friend bool operator==(const Identidad&, const Identidad&) = default;
};

// The fitted pictures a window's reading made for its save, so that the save does not decode
// the picture again: the last few, each for one state of its file and one box.
class AjustesHechos {
 public:
  void guardar(const Identidad& identidad, Caja caja, std::string bytes) {
    const std::lock_guard cerrojo(mutex_);
    std::erase_if(entradas_, [&](const Entrada& e) { return e.identidad == identidad && igual(e.caja, caja); });
    entradas_.push_back({identidad, caja, std::move(bytes)});
    if (entradas_.size() > kEntradas) entradas_.erase(entradas_.begin());
  }
  std::optional<std::string> buscar(const Identidad& identidad, Caja caja) const {
    const std::lock_guard cerrojo(mutex_);
    for (const Entrada& e : entradas_)
      if (e.identidad == identidad && igual(e.caja, caja)) return e.bytes;
    return std::nullopt;
  }

 private:
  static constexpr std::size_t kEntradas = 8;
  static bool igual(Caja a, Caja b) { return a.ancho == b.ancho && a.alto == b.alto; }
  struct Entrada {
    Identidad identidad;
    Caja caja;
    std::string bytes;
  };
  mutable std::mutex mutex_;
  std::vector<Entrada> entradas_;
};

AjustesHechos& ajustes_hechos() {
  static AjustesHechos hechos;
  return hechos;
}

// A picture file opened once: its header is read from it and its pixels are decoded from the
// same open file, so that what was checked is what is decoded.
class ArchivoImagen {
 public:
  // Opens and checks the file; a picture whose largest reading cannot fit in the budget is
  // refused before it is decoded.
  ArchivoImagen(const fs::path& archivo, const PresupuestoMemoria& presupuesto)
      : ruta_(archivo), fd_(abrir(archivo)) {
    struct stat estado {};
    if (::fstat(fd_.get(), &estado) != 0 || !S_ISREG(estado.st_mode)) throw ImagenNoReconocida(ruta_);
    cabecera_.bytesArchivo = estado.st_size;
    identidad_ = {estado.st_dev, estado.st_ino, estado.st_size, estado.st_mtim.tv_sec, estado.st_mtim.tv_nsec,
                  estado.st_ctim.tv_sec, estado.st_ctim.tv_nsec};
    leerCabecera();
    const std::int64_t coste = coste_mayor(cabecera_);
    if (coste > presupuesto.total()) throw ImagenFueraDePresupuesto(cabecera_.tamano, coste);
  }

  const CabeceraImagen& cabecera() const { return cabecera_; }
  const Identidad& identidad() const { return identidad_; }

  // A stream over the open file from its first byte; the file stays open when it is closed.
  Flujo flujo() const {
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

  // The JPEG picture decoded at 1/escala of its size and turned upright. Throws ImagenDanada
  // when its data ends early or is corrupt.
  QImage decodificarJpeg(int escala) const {
    PixelesJpeg p = leer_pixeles_jpeg(flujo().get(), escala);
    if (p.danada) throw ImagenDanada(ruta_);
    return imagen_orientada(std::move(p.imagen), cabecera_.orientacion);
  }

  // The PNG picture brought to `destino` as it is decoded. Throws ImagenDanada as above.
  QImage decodificarPng(Tamano destino) const {
    PixelesPng p = leer_png(flujo().get(), qsize(destino));
    if (p.danada) throw ImagenDanada(ruta_);
    return std::move(p.imagen);
  }

  // A GIF or BMP read through: ImagenDanada unless its data is complete and sound.
  void comprobarDatos() const {
    const bool completo = cabecera_.formato == FormatoImagen::Gif
                              ? gif_completo(flujo().get())
                              : bmp_completo(flujo().get(), cabecera_.bytesArchivo);
    if (!completo) throw ImagenDanada(ruta_);
  }

  // The picture as the toolkit reads it (a GIF or BMP once its data is known sound), brought to
  // `destino`.
  QImage leerConQt(Tamano destino) const {
    comprobarDatos();
    QFile archivo;
    if (::lseek(fd_.get(), 0, SEEK_SET) != 0 ||
        !archivo.open(fd_.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
      return {};
    QImageReader lector(&archivo);
    if (destino != cabecera_.tamano)
      lector.setScaledSize(QSize(static_cast<int>(destino.ancho), static_cast<int>(destino.alto)));
    return lector.read();
  }

 private:
  void leerCabecera() {
    std::vector<std::uint8_t> bytes;
    try {
      if (::lseek(fd_.get(), 0, SEEK_SET) != 0) throw com::Error(fotoscan::CTL_E_DEVICEIOERROR, "seek");
      bytes = fotoscan::readHeaderBytes(fd_.get(), ruta_);
    } catch (const com::Error&) {
      throw fs::filesystem_error("The picture cannot be read", ruta_, std::make_error_code(std::errc::io_error));
    }
    fotoscan::ImageFields campos;
    try {
      fotoscan::decodeHeader(bytes, campos);
    } catch (const com::Error&) {
      // A field out of its format's range: no picture any decoder reads.
      throw ImagenNoReconocida(ruta_);
    }
    switch (campos.imageType) {
      case fotoscan::kGif: cabecera_.formato = FormatoImagen::Gif; break;
      case fotoscan::kJpeg: cabecera_.formato = FormatoImagen::Jpeg; break;
      case fotoscan::kPng: cabecera_.formato = FormatoImagen::Png; break;
      case fotoscan::kBmp: cabecera_.formato = FormatoImagen::Bmp; break;
      default: throw ImagenNoReconocida(ruta_);
    }
    cabecera_.tamano = {campos.width, campos.height};
    if (cabecera_.tamano.ancho <= 0 || cabecera_.tamano.alto <= 0) throw ImagenNoReconocida(ruta_);
    if (!tamano_admisible(cabecera_.tamano)) throw ImagenDemasiadoGrande(cabecera_.tamano);
    if (cabecera_.formato == FormatoImagen::Png) {
      cabecera_.bitsPorCanal = bytes[24];
      // A file too short to say is read as the dearer kind.
      cabecera_.entrelazada = bytes.size() <= 28 || bytes[28] != 0;
    }
    if (cabecera_.formato == FormatoImagen::Jpeg) leerCabeceraJpeg();
  }

  // The size and the cost as the decoder sees them, which a crafted file can make differ from
  // what the header walk found.
  void leerCabeceraJpeg() {
    const auto jpeg = leer_cabecera_jpeg(flujo().get());
    if (!jpeg) throw ImagenNoReconocida(ruta_);
    cabecera_.tamano = {jpeg->ancho, jpeg->alto};
    if (cabecera_.tamano.ancho <= 0 || cabecera_.tamano.alto <= 0) throw ImagenNoReconocida(ruta_);
    if (!tamano_admisible(cabecera_.tamano)) throw ImagenDemasiadoGrande(cabecera_.tamano);
    cabecera_.componentes = jpeg->componentes;
    cabecera_.coeficientes = jpeg->coeficientes;
    cabecera_.orientacion = jpeg->orientacion;
  }

  fs::path ruta_;
  fotoscan::FileDescriptor fd_;
  CabeceraImagen cabecera_;
  Identidad identidad_;
};

// The file opened and checked; nothing when it cannot be opened or holds no picture the
// editor reads. A picture beyond the limit or the budget is refused (ImagenDemasiadoGrande,
// ImagenFueraDePresupuesto).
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

PresupuestoMemoria::Reserva reservar(PresupuestoMemoria& presupuesto, const CabeceraImagen& c, Tamano minimo,
                                     Tamano destino) {
  const std::int64_t coste = coste_lectura(c, minimo, destino);
  try {
    return presupuesto.reservar(coste);
  } catch (const FueraDePresupuesto&) {
    throw ImagenFueraDePresupuesto(c.tamano, coste);
  }
}

// The decoded picture fitted to `t` and encoded in memory: the file is written by the one save
// function, whose every write is checked (the library's own save to a path can report success
// after a short write).
std::optional<std::string> ajustarYCodificar(QImage decodificada, Tamano original, Tamano t) {
  const std::int64_t w = decodificada.width();
  const std::int64_t h = decodificada.height();
  if (w <= 0 || h <= 0 || w > original.ancho || h > original.alto) return std::nullopt;
  // The pixels move to the library that fits and encodes them; the toolkit's copy goes.
  Imagen imagen(FreeImage_ConvertFromRawBits(decodificada.bits(), static_cast<int>(w), static_cast<int>(h),
                                             static_cast<int>(decodificada.bytesPerLine()), 24, FI_RGBA_RED_MASK,
                                             FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, TRUE));
  decodificada = QImage();
  if (!imagen) return std::nullopt;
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
  if (!FreeImage_AcquireMemory(memoria.get(), &datos, &tamano) || !datos || tamano == 0) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(datos), tamano);
}

}  // namespace

PresupuestoMemoria& presupuesto_imagenes() {
  static PresupuestoMemoria presupuesto(kPresupuestoImagenes);
  return presupuesto;
}

ImagenNoReconocida::ImagenNoReconocida(const fs::path& archivo)
    : std::runtime_error("The file holds no picture: " + archivo.string()) {}

ImagenDanada::ImagenDanada(const fs::path& archivo)
    : std::runtime_error("The picture's data ends early or is corrupt: " + archivo.string()) {}

ImagenFueraDePresupuesto::ImagenFueraDePresupuesto(Tamano t, std::int64_t b)
    : std::runtime_error("Reading the picture would take " + std::to_string(b) + " bytes, more than the budget"),
      tamano(t), bytes(b) {}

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
    // Decoded a row at a time at 8 bits a channel and averaged into the result as it goes: the
    // decoder's rows (8 bytes a pixel at most) and ours, the sums (32 bytes a result's pixel
    // in a row), the result and its showing copy; an interlaced picture is held whole.
    const std::int64_t filas = 3 * 8 * t.ancho + 32 * recortado(destino, t).ancho;
    const std::int64_t entera = c.entrelazada ? area(t) * 4 + t.alto * 8 : 0;
    return kMiB + filas + entera + 8 * final;
  }
  if (c.formato != FormatoImagen::Jpeg) {
    // Decoded whole, then converted for scaling: 4 bytes a pixel each; a GIF keeps one more
    // full frame for its disposal.
    const std::int64_t porPixel = c.formato == FormatoImagen::Gif ? 12 : 8;
    return kMiB + area(t) * porPixel + 8 * final;
  }
  const int d = escala_jpeg(t, minimo);
  const std::int64_t decodificado = ((t.ancho + d - 1) / d) * ((t.alto + d - 1) / d);
  // The decoder's rows and tables; the decoded pixels, turned upright, and their scaling (3
  // bytes a pixel each, at most two at once, and 4 while scaled); the result and its encoding or
  // showing copy; the marker segments the decoders keep, at most the whole file, once read and
  // once written back.
  const std::int64_t trabajo = kMiB + 64 * t.ancho * std::max(c.componentes, 3);
  return c.coeficientes + trabajo + 8 * decodificado + 8 * final + 2 * c.bytesArchivo;
}

std::int64_t coste_mayor(const CabeceraImagen& c) { return coste_lectura(c, kLecturaMayor, kLecturaMayor); }

CabeceraImagen comprobar_imagen(const fs::path& archivo) {
  return ArchivoImagen(archivo, presupuesto_imagenes()).cabecera();
}

namespace {

bool seAjusta(const CabeceraImagen& c) { return c.formato == FormatoImagen::Jpeg; }

}  // namespace

void comprobar_imagen_entera(const fs::path& archivo, std::optional<Caja> caja, PresupuestoMemoria& presupuesto) {
  const ArchivoImagen a(archivo, presupuesto);
  const CabeceraImagen& c = a.cabecera();
  if (caja && seAjusta(c)) return;
  // Read into as little as the decoder allows: every byte of the data is decoded all the same.
  const Tamano uno{1, 1};
  if (c.formato == FormatoImagen::Jpeg) {
    const auto reserva = reservar(presupuesto, c, uno, uno);
    a.decodificarJpeg(escala_jpeg(c.tamano, uno));
  } else if (c.formato == FormatoImagen::Png) {
    const auto reserva = reservar(presupuesto, c, uno, uno);
    a.decodificarPng(uno);
  } else {
    a.comprobarDatos();
  }
}

std::optional<std::string> imagen_ajustada(const fs::path& origen, Caja caja, PresupuestoMemoria& presupuesto) {
  // No picture the decoder reads: the caller copies the file as it is.
  const auto archivo = abrirLegible(origen, presupuesto);
  if (!archivo) return std::nullopt;
  const CabeceraImagen& c = archivo->cabecera();
  if (!seAjusta(c)) return std::nullopt;
  if (auto hecho = ajustes_hechos().buscar(archivo->identidad(), caja)) return hecho;
  const Tamano visto = tamano_visto(c);
  const Tamano t = tamano_ajustado(visto.ancho, visto.alto, caja);
  if (!enRangoInt(t.ancho) || !enRangoInt(t.alto)) return std::nullopt;
  // Twice the fitted size, on the sides the file stores.
  const Tamano minimo = girado({2 * t.ancho, 2 * t.alto}, c.orientacion);
  const auto reserva = reservar(presupuesto, c, minimo, t);
  QImage imagen;
  try {
    imagen = archivo->decodificarJpeg(escala_jpeg(c.tamano, minimo));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return ajustarYCodificar(std::move(imagen), visto, t);
}

namespace {

// A decoded picture brought to `destino`.
QImage llevado(QImage imagen, Tamano destino) {
  if (imagen.size() == qsize(destino)) return imagen;
  return imagen.scaled(qsize(destino), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The picture of the open file `a` at the size that fits `caja`.
QImage paraMostrar(const ArchivoImagen& a, QSize caja, PresupuestoMemoria& presupuesto) {
  const CabeceraImagen& c = a.cabecera();
  const Tamano destino = recortado({caja.width(), caja.height()}, tamano_visto(c));
  const Tamano minimo = girado(destino, c.orientacion);
  const auto reserva = reservar(presupuesto, c, minimo, destino);
  if (c.formato == FormatoImagen::Jpeg) return llevado(a.decodificarJpeg(escala_jpeg(c.tamano, minimo)), destino);
  if (c.formato == FormatoImagen::Png) return a.decodificarPng(destino);
  // The toolkit's own cap on one decoded picture (128 MB) would refuse pictures the editor
  // reads; what it decodes is weighed against the budget instead.
  QImageReader::setAllocationLimit(static_cast<int>(presupuesto_imagenes().total() / kMiB));
  return a.leerConQt(destino);
}

}  // namespace

QImage imagen_para_mostrar(const fs::path& archivo, QSize caja, PresupuestoMemoria& presupuesto) {
  const auto a = abrirLegible(archivo, presupuesto);
  if (!a) return {};
  return paraMostrar(*a, caja, presupuesto);
}

QImage imagen_elegida(const fs::path& archivo, QSize caja, const std::vector<Caja>& ajustes,
                      PresupuestoMemoria& presupuesto) {
  const auto a = abrirLegible(archivo, presupuesto);
  if (!a) return {};
  const CabeceraImagen& c = a->cabecera();
  if (!seAjusta(c) || ajustes.empty()) return paraMostrar(*a, caja, presupuesto);
  const Tamano visto = tamano_visto(c);
  const Tamano destino = recortado({caja.width(), caja.height()}, visto);
  // One decoding at the scale that keeps the shown size and twice every fitted size.
  Tamano minimo = destino, mayor = destino;
  std::vector<Tamano> ajustados;
  for (const Caja& k : ajustes) {
    const Tamano t = tamano_ajustado(visto.ancho, visto.alto, k);
    if (!enRangoInt(t.ancho) || !enRangoInt(t.alto)) return paraMostrar(*a, caja, presupuesto);
    ajustados.push_back(t);
    minimo = {std::max(minimo.ancho, 2 * t.ancho), std::max(minimo.alto, 2 * t.alto)};
    if (area(t) > area(mayor)) mayor = t;
  }
  const auto reserva = reservar(presupuesto, c, girado(minimo, c.orientacion), mayor);
  const QImage decodificada = a->decodificarJpeg(escala_jpeg(c.tamano, girado(minimo, c.orientacion)));
  for (std::size_t i = 0; i < ajustes.size(); ++i)
    if (auto bytes = ajustarYCodificar(decodificada.copy(), visto, ajustados[i]))
      ajustes_hechos().guardar(a->identidad(), ajustes[i], std::move(*bytes));
  return llevado(decodificada, destino);
}

}  // namespace editor
