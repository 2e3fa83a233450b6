#pragma once
// The editor started on a temporary program folder with its real windows, and what the tests
// of the catalogue and company windows make: pictures, rows and files.
#include <gtest/gtest.h>

#include <QColor>
#include <QLabel>
#include <QSize>
#include <QString>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "EntornoEditor.h"
#include "platform/ado/Recordset.h"

namespace prueba {

namespace fs = std::filesystem;

// A JPEG picture of that size (or a PNG when `formato` says so) at the path.
void crearImagen(const fs::path& ruta, int ancho, int alto, const char* formato = "JPG",
                 QColor color = QColor(30, 120, 200));
// A small JPEG picture whose header declares `ancho` by `alto` pixels: a few hundred bytes that
// would take gigabytes decoded.
void crearBombaJpeg(const fs::path& ruta, int ancho, int alto);
// The JPEG files of tools/fotos_prueba (a camera photo, a small progressive file declaring a
// large picture).
void crearFotoCamara(const fs::path& ruta, int ancho, int alto);
void crearBombaProgresiva(const fs::path& ruta, int ancho, int alto, int componentes = 3);
void crearFotoProgresiva(const fs::path& ruta, int ancho, int alto);
// A PNG of 16 bits a channel (tools/fotos_prueba).
void crearPng16(const fs::path& ruta, int ancho, int alto, bool entrelazada = false);
// A JPEG whose EXIF block records `orientacion`: the camera photo of that size, or, without a
// size, a 32 x 16 picture of four quadrants (red, green / blue, white).
void crearFotoOrientada(const fs::path& ruta, int orientacion, int ancho = 0, int alto = 0, bool intel = true);
// The file cut to its first `bytes` bytes.
void truncar(const fs::path& ruta, std::size_t bytes);
// The picture in the file replaced where it is by its first half (a JPEG closed with an end
// marker): a chosen picture damaged after it was read.
void cortarEnSuSitio(const fs::path& ruta);
// A JPEG photo damaged as the decoder reports it (corrupt or incomplete data), or changed in a
// way that leaves its pixels as they were: what `danar` makes of the bytes of `origen`.
struct CambioJpeg {
  const char* nombre;
  bool danada;
  std::string (*danar)(std::string bytes);
};
// Cut at 30, 60 and 90% with an end marker appended; an end marker written into its scan data;
// 2,000 bytes overwritten in its middle (noise, zeros); cut short; and, whole, bytes after its
// end marker and bytes between its marker segments.
const std::vector<CambioJpeg>& cambiosJpeg();
void cambiarJpeg(const fs::path& origen, const fs::path& destino, const CambioJpeg& cambio);
// The image data of a GIF whose table has 4 colours, from its first code size to its
// terminator: one literal code a pixel, the colour `color(x, y)`.
std::string datosGif(int ancho, int alto, const std::function<unsigned(int, int)>& color);
// A GIF of that size in a few colours (compressed data of one literal code a pixel), a BMP
// compressed run by run (8 bits a pixel), each of the same picture.
std::string bytesGif(int ancho, int alto);
std::string bytesBmpRle(int ancho, int alto);
// The same picture in a BMP compressed run by run at 8 or 4 bits a pixel as encoders write a
// width that is not a multiple of 4 (8 at 4 bits): the row's last run reaches over its padding.
std::string bytesBmpRleRelleno(int ancho, int alto, bool cuatroBits);
// A picture file made for a test: its name, its bytes, whether it is damaged (or no reader shows
// it) and must be refused.
struct ImagenHecha {
  std::string nombre;
  std::string bytes;
  bool danada;
};
// GIF and BMP files whole and damaged, and BMP files no reader the editor uses shows (a
// compression nobody reads, 7 bits a pixel, an information header of 52 or 56 bytes); run-length
// BMPs whose last row is whole without the codes that close it are whole.
std::vector<ImagenHecha> gifsYBmps();
// A JPEG's bytes with `n` segments of `marcador` after its start marker, each holding `contenido`.
std::string conSegmentos(const std::string& jpeg, char marcador, std::size_t n, const std::string& contenido = {});
// A flat 4000 x 3000 progressive JPEG whose last scan (a few dozen bytes) is given `veces` times
// more before its end marker: each repeat refines nothing.
std::string progresivaLisaRepetida(int veces);
// A picture of one colour as the toolkit encodes it in `formato`.
std::string deUnColor(int ancho, int alto, QColor color, const char* formato);
// The positions of the scans (their SOS markers) of a JPEG file's bytes.
std::vector<std::size_t> barridosJpeg(const std::string& jpeg);
// A JPEG's bytes with `bytes` of metadata after its start marker, before its frame, as cameras
// and editing programs write it: an EXIF block carrying a thumbnail (a JPEG of its own) then XMP
// packets, or an ICC profile in chunks; segments of at most 64 KiB each.
enum class Metadatos { ExifYXmp, PerfilIcc };
std::string conMetadatos(const std::string& jpeg, std::size_t bytes, Metadatos clase);
// JPEG photos encoded every way (progressive, arithmetic, one scan per component), whole and
// damaged as no decoder warns: arithmetic data cut and closed with an end marker or with an end
// marker in its scan data, a bit turned, noise or zeros in it, a scan without its tail, later
// scans missing before an end marker; and whole: without their end marker alone, arithmetic
// data that ends early by design (a flat half, smooth gradients), a frame header beyond 64 KiB of
// metadata, Huffman-coded data padded with zeros before restart markers or after scans; and
// damaged: other bytes there, a scan given twice.
std::vector<ImagenHecha> jpegsCodificados();
// A PNG of that size (noise) with `textos` compressed text chunks and a compressed colour
// profile before its pixels, each inflating to about 7.5 MB: the same picture as without them.
void crearPngConTextos(const fs::path& ruta, int ancho, int alto, int textos);
// The camera photos within the editor's limit that every picture window loads: 45 megapixels
// (8192 x 5464), 64 megapixels (8192 x 8192) and the widest (16384 x 4096), made in `carpeta`.
struct FotoCamara {
  fs::path ruta;
  int ancho, alto;
};
std::vector<FotoCamara> fotosCamara(const fs::path& carpeta);
// Whether a box shows a picture that was read at no more than the box's own size.
bool muestraReducida(const QLabel& caja);
// The size of the picture in a file; invalid when it is none.
QSize tamanoImagen(const fs::path& ruta);
// The format Qt reads in a file ("jpeg", "png", ...).
QByteArray formatoImagen(const fs::path& ruta);
void escribirTexto(const fs::path& ruta, const std::string& texto = "x");
std::string leerTexto(const fs::path& ruta);

class EditorAbierto : public ::testing::Test {
 protected:
  Entorno entorno;

  void SetUp() override;
  ado::Conexion& base();
  fs::path medios() const { return entorno.programa.carpeta() / "salida" / "files"; }
  fs::path fuera() const { return entorno.programa.carpeta() / "elegidos"; }
  // One value of the first row of a query, or NULL when there is none.
  ado::Valor valor(const std::string& sql, const ado::Parametros& parametros = {});
  long cuenta(const std::string& sql, const ado::Parametros& parametros = {});
  // The texts of the messages shown so far, and their icons.
  std::vector<QString> textos() const;
  QString w(int palabra) const;
  std::vector<QString> abiertos() const;
  void insertarEmpresa(std::int64_t numero, const std::string& nombre, const std::string& logo = "jpg");
  void insertarCatalogo(std::int64_t numero, const std::string& nombre, std::int64_t empresa,
                        const std::string& fecha = "2008-05-01", const std::string& portada = "jpg",
                        const std::string& estilo = "Basico", const std::string& idioma = "es");
  // Lets deferred deletions of closed windows run.
  void procesar();
};

}  // namespace prueba
