#include "editor/imagenes/LecturaJpeg.h"

#include <csetjmp>
#include <new>
#include <span>
#include <vector>

// jpeglib.h needs the C library's FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "editor/imagenes/Cancelacion.h"
#include "editor/imagenes/OrientacionExif.h"

namespace editor {

bool advertencia_inocua(int codigo) {
  // Bytes skipped before a marker (between segments, or after a scan's data) are not decoded;
  // an unknown JFIF revision changes nothing the decoder reads.
  return codigo == JWRN_EXTRANEOUS_DATA || codigo == JWRN_JFIF_MAJOR;
}

namespace {

struct Errores {
  jpeg_error_mgr comunes;
  jpeg_progress_mgr progreso;
  std::jmp_buf salida;
  bool corrupta = false;  // the decoder said the data is corrupt or ended early
  bool cancelada = false;
};

// The decoder's failures return to the function that called it instead of ending the process.
[[noreturn]] void salir(j_common_ptr info) { std::longjmp(reinterpret_cast<Errores*>(info->err)->salida, 1); }
void callar(j_common_ptr) {}
// Its warnings (level -1) say the data is corrupt or incomplete (a data segment or the file
// ended early, a bad Huffman or arithmetic code, a restart marker missing, an inconsistent
// progression, an unknown colour transform), and what it made of such data is no picture: all
// but those that leave every pixel as it is.
void anotar(j_common_ptr info, int nivel) {
  if (nivel >= 0) return;  // trace messages
  ++info->err->num_warnings;
  if (!advertencia_inocua(info->err->msg_code)) reinterpret_cast<Errores*>(info->err)->corrupta = true;
}
// Called by the decoder as it goes: a reading cancelled from another thread stops here.
void avanzar(j_common_ptr info) {
  if (lectura_cancelada()) {
    reinterpret_cast<Errores*>(info->err)->cancelada = true;
    salir(info);
  }
}

void preparar(jpeg_decompress_struct& info, Errores& errores) {
  info.err = jpeg_std_error(&errores.comunes);
  errores.comunes.error_exit = salir;
  errores.comunes.output_message = callar;
  errores.comunes.emit_message = anotar;
  errores.progreso.progress_monitor = avanzar;
}

// Holds no object with a destructor: a failure of the decoder jumps back into it.
bool leer(jpeg_decompress_struct& info, Errores& errores, std::FILE* archivo) {
  if (setjmp(errores.salida)) return false;
  jpeg_create_decompress(&info);
  // Set once the decoder is made: making it clears the field.
  info.progress = &errores.progreso;
  jpeg_stdio_src(&info, archivo);
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  return jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
}

std::int64_t redondeadoA(std::int64_t valor, std::int64_t multiplo) {
  return (valor + multiplo - 1) / multiplo * multiplo;
}

// The decoder reads a file of several scans into one buffer of coefficient blocks per
// component, each padded to whole groups of its sampling factors.
std::int64_t coeficientes(const jpeg_decompress_struct& info) {
  const bool variosBarridos = info.progressive_mode || info.comps_in_scan < info.num_components;
  if (!variosBarridos) return 0;
  std::int64_t bytes = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& comp = info.comp_info[c];
    bytes += redondeadoA(comp.width_in_blocks, comp.h_samp_factor) *
             redondeadoA(comp.height_in_blocks, comp.v_samp_factor) * std::int64_t{sizeof(JBLOCK)};
  }
  return bytes;
}

// The orientation in the picture's own EXIF block: the first one.
int orientacion(const jpeg_decompress_struct& info) {
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
    const std::span<const std::uint8_t> app1(m->data, m->data_length);
    if (m->marker == JPEG_APP0 + 1 && es_bloque_exif(app1)) return orientacion_exif(app1);
  }
  return 1;
}

bool esCmyk(const jpeg_decompress_struct& info) {
  return info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
}

// Holds no object with a destructor (see leer).
bool empezar(jpeg_decompress_struct& info, Errores& errores, int escala) {
  if (setjmp(errores.salida)) return false;
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned>(escala);
  info.out_color_space = esCmyk(info) ? JCS_CMYK : JCS_EXT_BGR;
  return jpeg_start_decompress(&info) == TRUE;
}

// CMYK as the files hold it (inverted when an Adobe marker says so) to BGR.
void cmykABgr(const JSAMPLE* cmyk, std::uint8_t* bgr, JDIMENSION ancho, bool invertida) {
  for (JDIMENSION x = 0; x < ancho; ++x, cmyk += 4, bgr += 3) {
    const int k = invertida ? cmyk[3] : 255 - cmyk[3];
    for (int c = 0; c < 3; ++c) {
      const int v = invertida ? cmyk[2 - c] : 255 - cmyk[2 - c];
      bgr[c] = static_cast<std::uint8_t>(v * k / 255);
    }
  }
}

// Holds no object with a destructor (see leer). `cmyk` is a row of the picture's width in four
// components when the file is CMYK.
bool decodificar(jpeg_decompress_struct& info, Errores& errores, std::uint8_t* pixeles, std::size_t paso,
                 JSAMPLE* cmyk) {
  if (setjmp(errores.salida)) return false;
  while (info.output_scanline < info.output_height) {
    std::uint8_t* fila = pixeles + paso * info.output_scanline;
    JSAMPROW destino = cmyk ? cmyk : fila;
    if (jpeg_read_scanlines(&info, &destino, 1) != 1) return false;
    if (cmyk) cmykABgr(cmyk, fila, info.output_width, info.saw_Adobe_marker);
  }
  return true;
}

}  // namespace

std::optional<CabeceraJpeg> leer_cabecera_jpeg(std::FILE* archivo) {
  jpeg_decompress_struct info{};
  Errores errores{};
  preparar(info, errores);
  std::optional<CabeceraJpeg> cabecera;
  if (leer(info, errores, archivo))
    cabecera = CabeceraJpeg{info.image_width, info.image_height, info.num_components, coeficientes(info),
                            orientacion(info)};
  jpeg_destroy_decompress(&info);
  if (errores.cancelada) throw LecturaCancelada();
  return cabecera;
}

PixelesJpeg leer_pixeles_jpeg(std::FILE* archivo, int escala) {
  jpeg_decompress_struct info{};
  Errores errores{};
  preparar(info, errores);
  PixelesJpeg r;
  r.danada = true;
  if (leer(info, errores, archivo) && empezar(info, errores, escala)) {
    r.imagen = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height), QImage::Format_BGR888);
    std::vector<JSAMPLE> cmyk;
    if (!r.imagen.isNull() && esCmyk(info)) cmyk.resize(std::size_t{info.output_width} * 4);
    if (r.imagen.isNull()) {
      jpeg_destroy_decompress(&info);
      throw std::bad_alloc();
    }
    r.danada = !decodificar(info, errores, r.imagen.bits(), static_cast<std::size_t>(r.imagen.bytesPerLine()),
                            cmyk.empty() ? nullptr : cmyk.data()) ||
               errores.corrupta;
  }
  jpeg_destroy_decompress(&info);
  if (errores.cancelada) throw LecturaCancelada();
  if (r.danada) r.imagen = QImage();
  return r;
}

}  // namespace editor
