#include "editor/imagenes/Imagenes.h"

#include <FreeImage.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <utility>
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
// A file is read a piece of this size at a time: a cancelled reading stops between two.
constexpr std::size_t kTrozo = std::size_t{1} << 20;

std::int64_t area(Tamano t) { return t.ancho * t.alto; }

Tamano recortado(Tamano t, Tamano maximo) {
  return {std::clamp<std::int64_t>(t.ancho, 1, maximo.ancho), std::clamp<std::int64_t>(t.alto, 1, maximo.alto)};
}

bool enRangoInt(std::int64_t v) { return v > 0 && v <= std::numeric_limits<int>::max(); }

// A size as the file stores it from the size it stands at, and back: a quarter turn swaps sides.
Tamano girado(Tamano t, int orientacion) { return orientacion_traspone(orientacion) ? Tamano{t.alto, t.ancho} : t; }
QSize qsize(Tamano t) { return {static_cast<int>(t.ancho), static_cast<int>(t.alto)}; }

void mirarCancelacion() {
  if (lectura_cancelada()) throw LecturaCancelada();
}

int abrir(const fs::path& archivo) {
  // Not blocking: a named pipe in place of a picture must not stop the editor.
  const int fd = ::open(archivo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    throw fs::filesystem_error("The picture cannot be opened", archivo, std::error_code(errno, std::system_category()));
  return fd;
}

[[noreturn]] void noSeLee(const fs::path& archivo, int codigo) {
  throw fs::filesystem_error("The picture cannot be read", archivo, std::error_code(codigo, std::system_category()));
}

// Up to `bytes` bytes of an open file from `desde`; fewer only at its end.
std::size_t leerEn(int fd, std::uint8_t* destino, std::size_t bytes, std::int64_t desde, const fs::path& archivo) {
  std::size_t leidos = 0;
  while (leidos < bytes) {
    const ssize_t n = ::pread(fd, destino + leidos, bytes - leidos, static_cast<off_t>(desde) + static_cast<off_t>(leidos));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) noSeLee(archivo, errno);
    if (n == 0) break;
    leidos += static_cast<std::size_t>(n);
  }
  return leidos;
}

struct CerrarFlujo {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using Flujo = std::unique_ptr<std::FILE, CerrarFlujo>;

struct LiberarImagen {
  void operator()(FIBITMAP* imagen) const { FreeImage_Unload(imagen); }
};
using Imagen = std::unique_ptr<FIBITMAP, LiberarImagen>;

// The bytes of a whole picture file in memory: what is checked, decoded and stored is these.
class Datos {
 public:
  explicit Datos(std::size_t bytes) : bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(bytes)), tamano_(bytes) {}
  std::span<std::uint8_t> escribibles() { return {bytes_.get(), tamano_}; }
  std::span<const std::uint8_t> bytes() const { return {bytes_.get(), tamano_}; }
  // A stream over them, for the decoders that read one.
  Flujo flujo() const {
    Flujo f(::fmemopen(bytes_.get(), tamano_, "rb"));
    if (!f) throw std::bad_alloc();
    return f;
  }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t tamano_;
};

// What tells the bytes of a picture from any other bytes: their digest, made a piece at a time.
class Huella {
 public:
  void anadir(std::span<const std::uint8_t> bytes) {
    calculo_.addData(QByteArrayView(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  }
  QByteArray resultado() const { return calculo_.result(); }

 private:
  QCryptographicHash calculo_{QCryptographicHash::Blake2b_256};
};

QByteArray huellaDe(const Datos& datos) {
  Huella h;
  const auto bytes = datos.bytes();
  for (std::size_t i = 0; i < bytes.size(); i += kTrozo) {
    mirarCancelacion();
    h.anadir(bytes.subspan(i, std::min(kTrozo, bytes.size() - i)));
  }
  return h.resultado();
}

// A stream over an open file from its first byte that reads each byte once, in order, and adds
// it to a digest as it goes: what a check reads through it is what the digest stands for. It
// cannot seek. A cancelled reading makes it fail.
class LecturaEnOrden {
 public:
  LecturaEnOrden(int fd, const fs::path& ruta) : fd_(fd), ruta_(ruta) {
    static const cookie_io_functions_t kFunciones{leer, nullptr, nullptr, nullptr};
    flujo_.reset(::fopencookie(this, "rb", kFunciones));
    if (!flujo_) throw std::bad_alloc();
  }
  std::FILE* flujo() const { return flujo_.get(); }
  // The rest of the file read through, and the digest of all of it. Throws LecturaCancelada,
  // filesystem_error when it cannot be read.
  QByteArray huella() {
    std::vector<char> trozo(kTrozo);
    while (std::fread(trozo.data(), 1, trozo.size(), flujo_.get()) == trozo.size()) {
    }
    mirarCancelacion();
    if (error_ != 0) noSeLee(ruta_, error_);
    return huella_.resultado();
  }

 private:
  static ssize_t leer(void* yo, char* destino, std::size_t bytes) {
    auto& l = *static_cast<LecturaEnOrden*>(yo);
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

  int fd_;
  fs::path ruta_;
  std::int64_t leidos_ = 0;
  int error_ = 0;
  Huella huella_;
  Flujo flujo_;
};

// The pictures that windows' readings found whole and sound, known by the digest of their bytes
// (and their length, which spares digests of files no reading had), with the JPEG files those
// readings fitted them into: the last few. A save of the same bytes needs neither a check nor a
// decoding again.
class Comprobadas {
 public:
  using Ajuste = std::pair<Caja, std::string>;

  void anotar(std::int64_t bytes, QByteArray huella, std::vector<Ajuste> ajustes) {
    const std::lock_guard cerrojo(mutex_);
    std::erase_if(entradas_, [&](const Entrada& e) { return e.bytes == bytes && e.huella == huella; });
    entradas_.push_back({bytes, std::move(huella), std::move(ajustes)});
    if (entradas_.size() > kEntradas) entradas_.erase(entradas_.begin());
  }
  bool conLargo(std::int64_t bytes) const {
    const std::lock_guard cerrojo(mutex_);
    return std::any_of(entradas_.begin(), entradas_.end(), [&](const Entrada& e) { return e.bytes == bytes; });
  }
  bool comprobada(std::int64_t bytes, const QByteArray& huella) const {
    const std::lock_guard cerrojo(mutex_);
    return buscar(bytes, huella) != nullptr;
  }
  std::optional<std::string> ajuste(std::int64_t bytes, const QByteArray& huella, Caja caja) const {
    const std::lock_guard cerrojo(mutex_);
    if (const Entrada* e = buscar(bytes, huella))
      for (const auto& [k, ajustada] : e->ajustes)
        if (k.ancho == caja.ancho && k.alto == caja.alto) return ajustada;
    return std::nullopt;
  }

 private:
  static constexpr std::size_t kEntradas = 8;
  struct Entrada {
    std::int64_t bytes;
    QByteArray huella;
    std::vector<Ajuste> ajustes;
  };
  const Entrada* buscar(std::int64_t bytes, const QByteArray& huella) const {
    for (const Entrada& e : entradas_)
      if (e.bytes == bytes && e.huella == huella) return &e;
    return nullptr;
  }
  mutable std::mutex mutex_;
  std::vector<Entrada> entradas_;
};

Comprobadas& comprobadas() {
  static Comprobadas c;
  return c;
}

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

bool esGifOBmp(const CabeceraImagen& c) { return c.formato == FormatoImagen::Gif || c.formato == FormatoImagen::Bmp; }

// What reading a GIF or BMP through a piece at a time takes (DatosGifBmp.h).
constexpr std::int64_t kCosteLeerEnOrden = 2 * kMiB;

// What a reading of the picture takes (coste_lectura), a GIF or BMP's with its reading through
// beside the toolkit's decoding (leerGifBmp).
std::int64_t costeLeer(const CabeceraImagen& c, Tamano minimo, Tamano destino) {
  return coste_lectura(c, minimo, destino) + (esGifOBmp(c) ? kCosteLeerEnOrden : 0);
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
  mirarCancelacion();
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
    mirarCancelacion();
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

// A picture file opened once: its header is read from it, and its bytes, read once, are what is
// checked, decoded and fitted (the toolkit decodes a GIF or BMP from the same open file).
class ArchivoImagen {
 public:
  // Opens and checks the file; a picture whose largest reading cannot fit in the budget is
  // refused before it is decoded.
  ArchivoImagen(const fs::path& archivo, const PresupuestoMemoria& presupuesto)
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

  const CabeceraImagen& cabecera() const { return cabecera_; }
  const fs::path& ruta() const { return ruta_; }

  // The whole file, read once. ImagenDanada when it is no longer the file that was checked: its
  // length or its header changed while it was read (a picture being written meanwhile).
  Datos datos() const {
    const auto largo = static_cast<std::size_t>(cabecera_.bytesArchivo);
    Datos d(largo);
    const auto bytes = d.escribibles();
    for (std::size_t i = 0; i < largo; i += kTrozo) {
      mirarCancelacion();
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

  // The digest of the whole file, read through a piece at a time without keeping it.
  QByteArray huella() const {
    Huella h;
    std::vector<std::uint8_t> trozo(kTrozo);
    for (std::int64_t desde = 0;; desde += static_cast<std::int64_t>(kTrozo)) {
      mirarCancelacion();
      const std::size_t n = leerEn(fd_.get(), trozo.data(), trozo.size(), desde, ruta_);
      h.anadir({trozo.data(), n});
      if (n < trozo.size()) return h.resultado();
    }
  }

  // The JPEG picture decoded at 1/escala of its size and turned upright. Throws ImagenDanada
  // unless the picture is whole (leer_pixeles_jpeg).
  QImage decodificarJpeg(const Datos& d, int escala) const {
    PixelesJpeg p = leer_pixeles_jpeg(d.bytes(), escala);
    if (p.danada) throw ImagenDanada(ruta_);
    return imagen_orientada(std::move(p.imagen), cabecera_.orientacion);
  }

  // The PNG picture brought to `destino` as it is decoded. Throws ImagenDanada as above.
  QImage decodificarPng(const Datos& d, Tamano destino) const {
    PixelesPng p = leer_png(d.flujo().get(), qsize(destino));
    if (p.danada) throw ImagenDanada(ruta_);
    return std::move(p.imagen);
  }

  // A GIF or BMP read through once, in order (without holding it): ImagenDanada unless its
  // data is complete and sound; else the digest of the bytes read.
  QByteArray comprobarDatos() const {
    LecturaEnOrden lectura(fd_.get(), ruta_);
    const bool completo = cabecera_.formato == FormatoImagen::Gif
                              ? gif_completo(lectura.flujo())
                              : bmp_completo(lectura.flujo(), cabecera_.bytesArchivo);
    const QByteArray huella = lectura.huella();
    if (!completo) throw ImagenDanada(ruta_);
    return huella;
  }

  // The picture as the toolkit reads it from the open file, brought to `destino`.
  QImage leerConQt(Tamano destino) const {
    ArchivoCancelable archivo;
    if (::lseek(fd_.get(), 0, SEEK_SET) != 0 ||
        !archivo.open(fd_.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
      return {};
    QImageReader lector(&archivo);
    QImage leida = lector.read();
    mirarCancelacion();
    return reducida(std::move(leida), destino);
  }

 private:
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

  fs::path ruta_;
  fotoscan::FileDescriptor fd_;
  CabeceraImagen cabecera_;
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

bool seAjusta(const CabeceraImagen& c) { return c.formato == FormatoImagen::Jpeg; }

// A GIF or BMP of the open file `a` as every reading reads it: read through once, in order (its
// data complete and sound), while the toolkit, which the windows show it with, decodes it from
// the same open file and brings it to `destino`. Throws ImagenDanada unless both find it whole:
// a picture the toolkit cannot show is refused wherever it comes from, as a window would.
struct GifBmpLeido {
  QImage imagen;
  QByteArray huella;  // of the bytes read through
};
GifBmpLeido leerGifBmp(const ArchivoImagen& a, Tamano destino, PresupuestoMemoria& presupuesto) {
  const CabeceraImagen& c = a.cabecera();
  const auto reserva = reservar(presupuesto, c, destino, destino);
  // Read through on a helper thread, stopped with this reading, while the toolkit decodes.
  auto comprobacion = std::async(std::launch::async, [&a, bandera = bandera_de_lectura()] {
    const Cancelacion cancelacion(bandera);
    return a.comprobarDatos();
  });
  // The toolkit's own cap on one decoded picture (128 MB) would refuse pictures the editor
  // reads; what it decodes is weighed against the budget instead.
  QImageReader::setAllocationLimit(static_cast<int>(presupuesto_imagenes().total() / kMiB));
  GifBmpLeido leido;
  try {
    leido.imagen = a.leerConQt(destino);
  } catch (const LecturaCancelada&) {
    comprobacion.wait();
    throw;
  }
  leido.huella = comprobacion.get();
  if (leido.imagen.isNull()) throw ImagenDanada(a.ruta());
  return leido;
}

// The whole data of the open file, read once, checked: a JPEG or PNG decoded at its smallest
// (every byte of its data is decoded all the same), a GIF or BMP read through and decoded as a
// window does (leerGifBmp). Throws ImagenDanada.
void comprobarEntera(const ArchivoImagen& a, PresupuestoMemoria& presupuesto) {
  const CabeceraImagen& c = a.cabecera();
  const Tamano uno{1, 1};
  if (esGifOBmp(c)) {
    leerGifBmp(a, uno, presupuesto);
    return;
  }
  const auto reserva = reservar(presupuesto, c, uno, uno);
  const Datos d = a.datos();
  if (c.formato == FormatoImagen::Jpeg) a.decodificarJpeg(d, escala_jpeg(c.tamano, uno));
  else a.decodificarPng(d, uno);
}

}  // namespace

PresupuestoMemoria& presupuesto_imagenes() {
  static PresupuestoMemoria presupuesto(kPresupuestoImagenes);
  return presupuesto;
}

ImagenNoReconocida::ImagenNoReconocida(const fs::path& archivo)
    : std::runtime_error("The file holds no picture: " + archivo.string()), archivo_(archivo) {}

ImagenDanada::ImagenDanada(const fs::path& archivo)
    : std::runtime_error("The picture's data ends early or is corrupt: " + archivo.string()), archivo_(archivo) {}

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

void comprobar_imagen_entera(const fs::path& archivo, std::optional<Caja> caja, PresupuestoMemoria& presupuesto) {
  const ArchivoImagen a(archivo, presupuesto);
  if (caja && seAjusta(a.cabecera())) return;
  comprobarEntera(a, presupuesto);
}

std::optional<std::string> imagen_ajustada(const fs::path& origen, Caja caja, PresupuestoMemoria& presupuesto) {
  // No picture the decoder reads: the caller copies the file as it is.
  const auto archivo = abrirLegible(origen, presupuesto);
  if (!archivo) return std::nullopt;
  const CabeceraImagen& c = archivo->cabecera();
  if (!seAjusta(c)) return std::nullopt;
  // The fitting a window's reading made of the same bytes.
  if (comprobadas().conLargo(c.bytesArchivo))
    if (auto hecho = comprobadas().ajuste(c.bytesArchivo, archivo->huella(), caja)) return hecho;
  const Tamano visto = tamano_visto(c);
  const Tamano t = tamano_ajustado(visto.ancho, visto.alto, caja);
  if (!enRangoInt(t.ancho) || !enRangoInt(t.alto)) return std::nullopt;
  // Twice the fitted size, on the sides the file stores.
  const Tamano minimo = girado({2 * t.ancho, 2 * t.alto}, c.orientacion);
  const auto reserva = reservar(presupuesto, c, minimo, t);
  QImage imagen;
  try {
    imagen = archivo->decodificarJpeg(archivo->datos(), escala_jpeg(c.tamano, minimo));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return ajustarYCodificar(std::move(imagen), visto, t);
}

bool copiar_imagen(const fs::path& origen, const std::function<void(std::string_view)>& escribir) {
  const fotoscan::FileDescriptor fd(abrir(origen));
  struct stat estado {};
  if (::fstat(fd.get(), &estado) != 0) noSeLee(origen, errno);
  if (!S_ISREG(estado.st_mode)) throw ImagenNoReconocida(origen);
  // A digest only where a reading of that length was found sound.
  const bool buscar = comprobadas().conLargo(estado.st_size);
  Huella huella;
  std::vector<std::uint8_t> trozo(kTrozo);
  std::int64_t copiados = 0;
  for (;;) {
    const std::size_t n = leerEn(fd.get(), trozo.data(), trozo.size(), copiados, origen);
    if (n == 0) break;
    if (buscar) huella.anadir({trozo.data(), n});
    escribir({reinterpret_cast<const char*>(trozo.data()), n});
    copiados += static_cast<std::int64_t>(n);
  }
  return buscar && comprobadas().comprobada(copiados, huella.resultado());
}

namespace {

// A decoded picture brought to `destino`.
QImage llevado(QImage imagen, Tamano destino) {
  if (imagen.size() == qsize(destino)) return imagen;
  return imagen.scaled(qsize(destino), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The picture of the open file `a` at the size that fits `caja`, read from its bytes read once
// (a GIF or BMP read through once while the toolkit decodes it), and, with `anotar`, those bytes
// noted as found sound.
QImage paraMostrar(const ArchivoImagen& a, QSize caja, PresupuestoMemoria& presupuesto, bool anotar) {
  const CabeceraImagen& c = a.cabecera();
  const Tamano destino = recortado({caja.width(), caja.height()}, tamano_visto(c));
  const Tamano minimo = girado(destino, c.orientacion);
  if (esGifOBmp(c)) {
    GifBmpLeido leido = leerGifBmp(a, destino, presupuesto);
    if (anotar) comprobadas().anotar(c.bytesArchivo, std::move(leido.huella), {});
    return std::move(leido.imagen);
  }
  const auto reserva = reservar(presupuesto, c, minimo, destino);
  const Datos d = a.datos();
  QImage imagen = c.formato == FormatoImagen::Jpeg ? llevado(a.decodificarJpeg(d, escala_jpeg(c.tamano, minimo)), destino)
                                                  : a.decodificarPng(d, destino);
  if (anotar) comprobadas().anotar(c.bytesArchivo, huellaDe(d), {});
  return imagen;
}

}  // namespace

QImage imagen_para_mostrar(const fs::path& archivo, QSize caja, PresupuestoMemoria& presupuesto) {
  const auto a = abrirLegible(archivo, presupuesto);
  if (!a) return {};
  return paraMostrar(*a, caja, presupuesto, false);
}

QImage imagen_elegida(const fs::path& archivo, QSize caja, const std::vector<Caja>& ajustes,
                      PresupuestoMemoria& presupuesto) {
  const auto a = abrirLegible(archivo, presupuesto);
  if (!a) return {};
  const CabeceraImagen& c = a->cabecera();
  if (!seAjusta(c) || ajustes.empty()) return paraMostrar(*a, caja, presupuesto, true);
  const Tamano visto = tamano_visto(c);
  const Tamano destino = recortado({caja.width(), caja.height()}, visto);
  // One decoding at the scale that keeps the shown size and twice every fitted size.
  Tamano minimo = destino, mayor = destino;
  std::vector<Tamano> ajustados;
  for (const Caja& k : ajustes) {
    const Tamano t = tamano_ajustado(visto.ancho, visto.alto, k);
    if (!enRangoInt(t.ancho) || !enRangoInt(t.alto)) return paraMostrar(*a, caja, presupuesto, true);
    ajustados.push_back(t);
    minimo = {std::max(minimo.ancho, 2 * t.ancho), std::max(minimo.alto, 2 * t.alto)};
    if (area(t) > area(mayor)) mayor = t;
  }
  const auto reserva = reservar(presupuesto, c, girado(minimo, c.orientacion), mayor);
  const Datos d = a->datos();
  const QImage decodificada = a->decodificarJpeg(d, escala_jpeg(c.tamano, girado(minimo, c.orientacion)));
  std::vector<Comprobadas::Ajuste> hechos;
  for (std::size_t i = 0; i < ajustes.size(); ++i)
    if (auto bytes = ajustarYCodificar(decodificada.copy(), visto, ajustados[i]))
      hechos.emplace_back(ajustes[i], std::move(*bytes));
  comprobadas().anotar(c.bytesArchivo, huellaDe(d), std::move(hechos));
  return llevado(decodificada, destino);
}

}  // namespace editor
