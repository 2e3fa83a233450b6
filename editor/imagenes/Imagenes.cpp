#include "editor/imagenes/Imagenes.h"

#include <sys/stat.h>

#include <QImageReader>
#include <algorithm>
#include <cerrno>
#include <future>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "editor/imagenes/AjusteImagen.h"
#include "editor/imagenes/ArchivoImagen.h"
#include "editor/imagenes/Cancelacion.h"
#include "editor/imagenes/HuellaImagen.h"
#include "editor/imagenes/LecturaArchivo.h"
#include "editor/imagenes/PresupuestoLectura.h"

// The roads every picture takes: the check, a window's reading with its fittings, a fitting, a
// copy; each opens the file once (ArchivoImagen.h), reserves its reading in the budget
// (PresupuestoLectura.h), and knows the bytes a window found whole by their digest
// (HuellaImagen.h).
namespace editor {
namespace {

using namespace imagenes;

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

ImagenNoReconocida::ImagenNoReconocida(const fs::path& archivo)
    : std::runtime_error("The file holds no picture: " + archivo.string()), archivo_(archivo) {}

ImagenDanada::ImagenDanada(const fs::path& archivo)
    : std::runtime_error("The picture's data ends early or is corrupt: " + archivo.string()), archivo_(archivo) {}

ImagenFueraDePresupuesto::ImagenFueraDePresupuesto(Tamano t, std::int64_t b)
    : std::runtime_error("Reading the picture would take " + std::to_string(b) + " bytes, more than the budget"),
      tamano(t), bytes(b) {}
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
