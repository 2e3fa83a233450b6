#include "editor/imagenes/LecturaJpeg.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

// jpeglib.h needs the C library's FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>
// The entropy decoder's table (its decode_mcu): what each scan decoded is seen block by block.
#include <jpegint.h>

// What this file takes from the decoder beyond its public interface, made for and tried on the
// release series checked below (at build time here, at run time by internosConocidos):
// - the entropy decoder's table (jpegint.h: `info->entropy->decode_mcu`), set anew by every
//   scan's start, which decodes one MCU into the blocks it is given, and which may be replaced
//   between two calls of the progress monitor by one that calls it;
// - the marker reader's `read_restart_marker`, called by the entropy decoders at each restart
//   interval, with `info->unread_marker` the marker their read-ahead already took (0 when none)
//   and `marker->discarded_bytes` the whole bytes their bit buffer held past the interval's data;
// - `marker->discarded_bytes`, reported with JWRN_EXTRANEOUS_DATA by the next marker read;
// - the arithmetic decoder asks for bytes only past a scan's data (at a marker it stops reading
//   and decodes zeros), and reads ahead no more than kCerosLeidosDeAntemano bytes;
// - a marker processor set for an APPn or COM marker is called with `info->unread_marker` set to
//   that marker, the source positioned at the segment's length.
// A new release must keep each of these, and the picture tests must pass on it, before it is
// added here.
#if !defined(JPEG_LIB_VERSION) || JPEG_LIB_VERSION != 62
#error "The JPEG decoder's hooks were made for its interface of version 6b (JPEG_LIB_VERSION 62)"
#endif
#if !defined(LIBJPEG_TURBO_VERSION_NUMBER) || LIBJPEG_TURBO_VERSION_NUMBER / 1000 != 2001
#error "The arithmetic-coded scan check was made for JPEG decoder release 2.1: try the picture tests on this one"
#endif

#include "editor/imagenes/Cancelacion.h"
#include "editor/imagenes/OrientacionExif.h"

namespace editor {

bool advertencia_inocua(int codigo) {
  // Bytes skipped before a marker (between segments, or after a scan's data) are not decoded;
  // an unknown JFIF revision changes nothing the decoder reads.
  return codigo == JWRN_EXTRANEOUS_DATA || codigo == JWRN_JFIF_MAJOR;
}

namespace {

using DecodificarMcu = boolean (*)(j_decompress_ptr, JBLOCKROW*);

// Zero bytes the arithmetic decoder takes past a scan's data before what it decodes comes from
// zeros alone: the bits it had read ahead of its decisions.
constexpr long kCerosLeidosDeAntemano = 3;
// The most that blocks decoded from zeros alone may cost the encoder, in bits at uneven odds,
// where they repeat neither their left nor their upper neighbour.
constexpr long kCosteInventadoMaximo = 32;

// What a header may hold before its first scan: the bytes the decoder reads (metadata of every
// kind: an EXIF block with its thumbnail, XMP packets, an ICC profile in up to 255 chunks of
// 64 KiB), and the APPn and COM segments among them. A file beyond either is no picture the
// editor reads; its reading stops there, whatever follows.
constexpr std::size_t kCabeceraMaxima = std::size_t{64} << 20;
constexpr long kSegmentosMaximos = 65536;
// A file is read a piece of this size at a time.
constexpr std::size_t kTrozoArchivo = std::size_t{64} << 10;
// The largest APPn segment's contents: an EXIF block is read whole, once.
constexpr std::size_t kSegmentoMayor = 65533;

const JOCTET kCero[] = {0};
const JOCTET kFin[] = {0xFF, JPEG_EOI};

// Whether the decoder loaded at run time is the release these hooks were made for: the
// release series of the header (its message table ends at the same message, and it names the
// same project). Otherwise no hook is set, and a verdict that needs one is never "whole".
bool internosConocidos() {
  static const bool conocidos = [] {
    jpeg_error_mgr errores{};
    jpeg_std_error(&errores);
    const std::string_view autor = errores.jpeg_message_table[JMSG_COPYRIGHT];
    return errores.last_jpeg_message == static_cast<int>(JMSG_LASTMSGCODE) - 1 &&
           autor.find("libjpeg-turbo") != std::string_view::npos;
  }();
  return conocidos;
}

// What one decoding keeps besides the decoder: reached from the decoder through client_data.
struct Estado {
  jpeg_error_mgr comunes;
  jpeg_progress_mgr progreso;
  jpeg_source_mgr fuente;
  std::jmp_buf salida;
  bool corrupta = false;  // the data is corrupt or ended while it was needed
  bool cancelada = false;
  int finales = 0;  // how often the decoder asked for bytes past the file's end
  bool pararAlDanar = false;  // the first report of damage ends the reading (a check of pixels)
  bool enCabecera = false;    // the header is being read, up to the first scan
  long segmentos = 0;         // APPn and COM segments read
  int orientacion = 1;        // of the first EXIF block
  bool exifVisto = false;
  std::vector<std::uint8_t> exif;  // room for the contents of an APP1 segment
  // An open file, read a piece at a time into `trozo`; `leidos` bytes of it so far.
  std::FILE* archivo = nullptr;
  std::vector<JOCTET> trozo;
  std::size_t leidos = 0;
  // The file's bytes in memory, handed to the decoder a piece at a time, each up to the next
  // marker: past a scan's data, an arithmetic decoder that still decodes asks for more and is
  // given zeros (what it would make of the marker), counted.
  std::span<const std::uint8_t> bytes;
  std::size_t entregados = 0;  // bytes handed over
  std::size_t inicioTrozo = 0;  // where the piece handed last begins: at a marker, or the end
  bool dentroDelBarrido = false;  // the arithmetic decoder decodes an MCU
  long ceros = 0;                 // zeros given since the current scan or restart interval began
  // The scan being decoded, block by block (arithmetic-coded files).
  DecodificarMcu propia = nullptr;                 // the entropy decoder's own decode_mcu
  jpeg_marker_parser_method leerReinicio = nullptr;  // the marker reader's own restart reading
  int barrido = 0;                                 // its number
  long mcu = 0;                                    // MCUs of it decoded
  long mcuVistos = 0;                              // MCUs of every arithmetic-coded scan seen
  long inicioTramo = 0;                            // the first MCU of the current restart interval
  JCOEF dc[MAX_COMPONENTS] = {};                   // the DC value of each component's last block
  std::uint64_t anterior = 0;                      // what the last MCU brought (firma)
  std::vector<std::uint64_t> encima;               // what each MCU of the row above brought
  long costeInventado = 0;  // bits the MCUs of the interval decoded from zeros alone cost
  bool inventada = false;   // some interval's blocks from zeros cost more than an encoder leaves out
  unsigned componentes = 0;  // components that had a scan (one bit each)
};

Estado& estado(j_common_ptr info) { return *static_cast<Estado*>(info->client_data); }
Estado& estado(j_decompress_ptr info) { return *static_cast<Estado*>(info->client_data); }

// The decoder's failures return to the function that called it instead of ending the process.
[[noreturn]] void salir(j_common_ptr info) { std::longjmp(estado(info).salida, 1); }
void callar(j_common_ptr) {}
// Its warnings (level -1) say the data is corrupt or incomplete (a data segment or the file
// ended early, a bad Huffman or arithmetic code, a restart marker missing, an inconsistent
// progression, an unknown colour transform), and what it made of such data is no picture: all
// but those that leave every pixel as it is.
bool saltadosTrasBarrido(j_decompress_ptr info, const Estado& e, std::size_t saltados);
void anotar(j_common_ptr info, int nivel) {
  if (nivel >= 0) return;  // trace messages
  ++info->err->num_warnings;
  Estado& e = estado(info);
  if (!advertencia_inocua(info->err->msg_code)) e.corrupta = true;
  if (info->err->msg_code == JWRN_EXTRANEOUS_DATA && info->is_decompressor && e.barrido > 0 &&
      saltadosTrasBarrido(reinterpret_cast<j_decompress_ptr>(info), e, static_cast<std::size_t>(info->err->msg_parm.i[0])))
    e.corrupta = true;
  if (e.corrupta && e.pararAlDanar) salir(info);
}

// A reading cancelled from another thread stops here.
void mirarCancelacion(j_common_ptr info) {
  if (!lectura_cancelada()) return;
  estado(info).cancelada = true;
  salir(info);
}
void mirarCancelacion(j_decompress_ptr info) { mirarCancelacion(reinterpret_cast<j_common_ptr>(info)); }

// The header grew beyond what one may hold: its reading ends.
void mirarCabecera(j_decompress_ptr info, std::size_t leidos) {
  Estado& e = estado(info);
  if (e.enCabecera && (leidos > kCabeceraMaxima || e.segmentos > kSegmentosMaximos))
    salir(reinterpret_cast<j_common_ptr>(info));
}

// Whether the `saltados` bytes the decoder skipped before the marker it has just read, after a
// scan's data or a restart interval's (it reads on to the end marker after the last scan), are
// data it never decoded. The marker begins the piece handed last (pieces end before each
// marker), and the bytes skipped are the ones right before it, those the entropy decoder's
// read-ahead held included. Arithmetic-coded data is read up to the marker after it: any byte
// left is. Huffman-coded data ends on a byte of its own, and encoders pad it with zeros: any
// other byte is data left over by data that decoded wrongly.
bool saltadosTrasBarrido(j_decompress_ptr info, const Estado& e, std::size_t saltados) {
  if (info->arith_code) return true;
  if (e.bytes.empty()) return false;
  const std::size_t fin = std::min(e.inicioTrozo, e.bytes.size());
  const auto antes = e.bytes.first(fin).last(std::min(saltados, fin));
  return std::any_of(antes.begin(), antes.end(), [](std::uint8_t b) { return b != 0; });
}

// Where the next marker after `desde` begins (its first 0xFF, fill bytes included), or the end.
// Inside a scan's data a 0xFF is followed by a stuffed 0x00 or begins a marker.
std::size_t siguienteMarcador(std::span<const std::uint8_t> b, std::size_t desde) {
  for (std::size_t i = desde; i + 1 < b.size(); ++i) {
    if (b[i] != 0xFF) continue;
    std::size_t j = i + 1;
    while (j < b.size() && b[j] == 0xFF) ++j;
    if (j < b.size() && b[j] != 0x00) return i;
    i = j;
  }
  return b.size();
}

// The file's bytes in memory, a piece at a time up to each marker. Inside an arithmetic-coded
// MCU the decoder asks for more only past its scan's data: it is given a zero, as it would
// make of the marker, counted. Past the file's end it is given an end marker, as if the file
// had one, and it is noted: a file whose data was whole lacks only that marker; a decoder that
// asks again past it was still reading a segment or a scan. Every piece is a point where a
// cancelled reading stops and where the header's bounds are checked.
void iniciarFuente(j_decompress_ptr) {}
void darFin(j_decompress_ptr info, std::size_t donde) {
  Estado& e = estado(info);
  ++e.finales;
  if (e.finales > 1 && e.pararAlDanar) salir(reinterpret_cast<j_common_ptr>(info));
  e.inicioTrozo = donde;
  info->src->next_input_byte = kFin;
  info->src->bytes_in_buffer = sizeof kFin;
}
boolean llenarFuente(j_decompress_ptr info) {
  Estado& e = estado(info);
  jpeg_source_mgr& f = *info->src;
  mirarCancelacion(info);
  if (e.dentroDelBarrido) {
    ++e.ceros;
    f.next_input_byte = kCero;
    f.bytes_in_buffer = sizeof kCero;
  } else if (e.entregados >= e.bytes.size()) {
    darFin(info, e.bytes.size());
  } else {
    // At least the marker's first two bytes, so that the piece ends at the next one.
    const std::size_t hasta = siguienteMarcador(e.bytes, std::min(e.entregados + 2, e.bytes.size()));
    f.next_input_byte = e.bytes.data() + e.entregados;
    f.bytes_in_buffer = hasta - e.entregados;
    e.inicioTrozo = e.entregados;
    e.entregados = hasta;
    mirarCabecera(info, e.entregados);
  }
  return TRUE;
}
// An open file, a piece at a time (only its header is read from it).
boolean llenarDesdeArchivo(j_decompress_ptr info) {
  Estado& e = estado(info);
  mirarCancelacion(info);
  const std::size_t n = std::fread(e.trozo.data(), 1, e.trozo.size(), e.archivo);
  if (n == 0) {
    darFin(info, e.leidos);
    return TRUE;
  }
  info->src->next_input_byte = e.trozo.data();
  info->src->bytes_in_buffer = n;
  e.leidos += n;
  mirarCabecera(info, e.leidos);
  return TRUE;
}
void saltarFuente(j_decompress_ptr info, long bytes) {
  jpeg_source_mgr& f = *info->src;
  while (bytes > 0) {
    if (f.bytes_in_buffer == 0) {
      f.fill_input_buffer(info);
      if (f.next_input_byte == kFin) {
        // A segment longer than the file: the file ended inside it, and a reading on asks again.
        f.bytes_in_buffer = 0;
        return;
      }
    }
    const std::size_t n = std::min(static_cast<std::size_t>(bytes), f.bytes_in_buffer);
    f.next_input_byte += n;
    f.bytes_in_buffer -= n;
    bytes -= static_cast<long>(n);
  }
}
void terminarFuente(j_decompress_ptr) {}

// Each scan, and each restart interval of one, begins with data of its own and DC values from
// zero.
void empezarTramo(Estado& e) {
  e.inicioTramo = e.mcu;
  e.ceros = 0;
  e.costeInventado = 0;
  std::fill(std::begin(e.dc), std::end(e.dc), JCOEF{0});
}

// Called by the decoder as it goes, also before each row it decodes: a reading cancelled from
// another thread stops here, the components of a new scan are noted, and the blocks of an
// arithmetic-coded scan pass through `decodificarMcu` (each scan sets the entropy decoder's own).
boolean decodificarMcu(j_decompress_ptr info, JBLOCKROW* bloques);
void avanzar(j_common_ptr comun) {
  Estado& e = estado(comun);
  mirarCancelacion(comun);
  if (comun->is_decompressor == 0) return;
  auto* info = reinterpret_cast<j_decompress_ptr>(comun);
  if (info->input_scan_number > 0 && info->input_scan_number != e.barrido) {
    e.barrido = info->input_scan_number;
    e.mcu = 0;
    empezarTramo(e);
    unsigned delBarrido = 0;
    for (int i = 0; i < info->comps_in_scan; ++i) delBarrido |= 1u << info->cur_comp_info[i]->component_index;
    // In a sequential file each component has one scan: another for a component that had one
    // is damage (decoders differ on which they show), and it bounds what a file of repeated
    // scans costs. A progressive one's scans are bounded by the decoder, which reports a scan
    // that refines nothing.
    if (!info->progressive_mode && (e.componentes & delBarrido) != 0) {
      e.corrupta = true;
      if (e.pararAlDanar) salir(comun);
    }
    e.componentes |= delBarrido;
  }
  if (info->arith_code && info->entropy && info->entropy->decode_mcu != decodificarMcu && internosConocidos()) {
    e.propia = info->entropy->decode_mcu;
    info->entropy->decode_mcu = decodificarMcu;
  }
}

// A restart marker, read from the file's bytes also while an arithmetic-coded MCU is decoded.
// When a Huffman decoder's read-ahead already took the marker, the bytes its buffer held past
// the interval's data are judged here, before the marker they stand before: zeros are an
// encoder's padding; the decoder would report them only at a later marker, before other bytes.
boolean leerReinicio(j_decompress_ptr info) {
  Estado& e = estado(info);
  if (!info->arith_code && info->unread_marker != 0 && info->marker->discarded_bytes != 0) {
    if (saltadosTrasBarrido(info, e, info->marker->discarded_bytes)) {
      e.corrupta = true;
      if (e.pararAlDanar) salir(reinterpret_cast<j_common_ptr>(info));
    }
    info->marker->discarded_bytes = 0;
  }
  const bool dentro = e.dentroDelBarrido;
  e.dentroDelBarrido = false;
  const boolean leido = e.leerReinicio(info);
  e.dentroDelBarrido = dentro;
  return leido;
}

// What an MCU of an arithmetic-coded scan brought, as a digest: each block's DC difference from
// its component's last (in a scan that gives DC values) and each coefficient's change.
std::uint64_t firma(const jpeg_decompress_struct& info, Estado& e, JBLOCKROW* bloques, const JBLOCK* antes) {
  std::uint64_t h = 14695981039346656037u;
  const auto mezclar = [&h](long v) {
    h ^= static_cast<std::uint64_t>(v);
    h *= 1099511628211u;
  };
  const bool conDc = info.Ss == 0 && info.Ah == 0;  // sequential, or a first DC scan
  for (int b = 0; b < info.blocks_in_MCU; ++b) {
    const JCOEF* bloque = bloques[b][0];
    const int componente = info.cur_comp_info[info.MCU_membership[b]]->component_index;
    mezclar(bloque[0] - (conDc ? e.dc[componente] : antes[b][0]));
    if (conDc) e.dc[componente] = bloque[0];
    for (int k = 1; k < DCTSIZE2; ++k) mezclar(bloque[k] - antes[b][k]);
  }
  return h;
}

// The decisions of an MCU that its encoder codes at even odds, whatever the picture: the sign
// of each coefficient that appears, each bit of a DC refinement.
long aPartesIguales(const jpeg_decompress_struct& info, JBLOCKROW* bloques, const JBLOCK* antes) {
  long bits = 0;
  for (int b = 0; b < info.blocks_in_MCU; ++b) {
    if (info.Ss == 0 && info.Ah > 0) ++bits;
    for (int k = 1; k < DCTSIZE2; ++k) bits += antes[b][k] == 0 && bloques[b][0][k] != 0;
  }
  return bits;
}

// One MCU of an arithmetic-coded scan. An encoder leaves out the zero bytes that close its data
// (T.81: the decoder reads zeros past a marker), so a scan's data may end while blocks are still
// to come; they decode from zeros, which the decoder is given here, counted. Zeros stand for
// the encoder's cheapest choices, and it leaves them out only where what is left costs nothing
// beyond: blocks that repeat their left or upper neighbour (a flat or evenly shaded area), and
// decisions at even odds that come out 0. Blocks from zeros alone (past the bytes the decoder
// read ahead) that repeat nothing and still cost decisions at uneven odds are what a cut or
// broken scan decodes into, which nothing in the data gave: more than a few bits of them in a
// scan or restart interval make the picture damaged.
// Holds no object with a destructor: a failure of the decoder jumps out through it.
boolean decodificarMcu(j_decompress_ptr info, JBLOCKROW* bloques) {
  Estado& e = estado(info);
  if (info->restart_interval != 0 && e.mcu % info->restart_interval == 0) empezarTramo(e);
  JBLOCK antes[D_MAX_BLOCKS_IN_MCU];
  for (int b = 0; b < info->blocks_in_MCU; ++b) std::memcpy(antes[b], bloques[b][0], sizeof(JBLOCK));
  const long cerosAntes = e.ceros;
  e.dentroDelBarrido = true;
  const boolean hecho = e.propia(info, bloques);
  e.dentroDelBarrido = false;
  const std::uint64_t trajo = firma(*info, e, bloques, antes);
  const long porFila = static_cast<long>(info->MCUs_per_row);
  const bool filaGuardada = porFila > 0 && static_cast<std::size_t>(porFila) <= e.encima.size();
  std::uint64_t* encima = filaGuardada ? &e.encima[static_cast<std::size_t>(e.mcu % porFila)] : nullptr;
  const bool repite = (e.mcu > e.inicioTramo && trajo == e.anterior) ||
                      (encima && e.mcu - porFila >= e.inicioTramo && trajo == *encima);
  if (cerosAntes >= kCerosLeidosDeAntemano && !repite)
    e.costeInventado += 8 * (e.ceros - cerosAntes) - aPartesIguales(*info, bloques, antes);
  if (e.costeInventado > kCosteInventadoMaximo) e.inventada = true;
  if (e.inventada && e.pararAlDanar) salir(reinterpret_cast<j_common_ptr>(info));
  e.anterior = trajo;
  if (encima) *encima = trajo;
  ++e.mcu;
  ++e.mcuVistos;
  return hecho;
}

void preparar(jpeg_decompress_struct& info, Estado& e) {
  info.err = jpeg_std_error(&e.comunes);
  e.comunes.error_exit = salir;
  e.comunes.output_message = callar;
  e.comunes.emit_message = anotar;
  e.progreso.progress_monitor = avanzar;
  e.exif.assign(kSegmentoMayor, 0);
}

// Reads `destino.size()` bytes of a marker segment through the source.
void leerBytes(j_decompress_ptr info, std::span<std::uint8_t> destino) {
  jpeg_source_mgr& f = *info->src;
  while (!destino.empty()) {
    if (f.bytes_in_buffer == 0) f.fill_input_buffer(info);  // ours never suspend
    const std::size_t n = std::min(destino.size(), f.bytes_in_buffer);
    std::memcpy(destino.data(), f.next_input_byte, n);
    f.next_input_byte += n;
    f.bytes_in_buffer -= n;
    destino = destino.subspan(n);
  }
}

// An APPn (but APP0 and APP14, which the decoder reads itself) or COM segment: counted against
// what a header may hold, and skipped, but for the first EXIF block, whose orientation is kept.
// Nothing of it stays in memory: the time a header takes grows with its bytes alone. Holds no
// object with a destructor: a failure or a cancellation jumps out through it.
boolean leerSegmento(j_decompress_ptr info) {
  Estado& e = estado(info);
  mirarCancelacion(info);
  ++e.segmentos;
  mirarCabecera(info, 0);
  std::array<std::uint8_t, 2> largo{};
  leerBytes(info, largo);
  std::size_t resto = std::size_t{largo[0]} << 8 | largo[1];
  resto = resto > 2 ? resto - 2 : 0;
  constexpr std::size_t kFirma = 6;  // "Exif\0\0"
  if (info->unread_marker == JPEG_APP0 + 1 && !e.exifVisto && resto >= kFirma) {
    const std::span<std::uint8_t> bloque = std::span(e.exif).first(std::min(resto, e.exif.size()));
    leerBytes(info, bloque.first(kFirma));
    resto -= kFirma;
    if (es_bloque_exif(bloque.first(kFirma))) {
      leerBytes(info, bloque.subspan(kFirma));
      resto = 0;
      e.exifVisto = true;
      e.orientacion = orientacion_exif(bloque);
    }
  }
  if (resto > 0) info->src->skip_input_data(info, static_cast<long>(resto));
  return TRUE;
}

// The source of the decoder: an open file, or bytes in memory.
struct Origen {
  std::FILE* archivo = nullptr;
  std::span<const std::uint8_t> bytes;
};

// Holds no object with a destructor: a failure of the decoder jumps back into it.
bool leer(jpeg_decompress_struct& info, Estado& e, const Origen& origen) {
  if (setjmp(e.salida)) return false;
  jpeg_create_decompress(&info);
  // Set once the decoder is made: making it clears the fields.
  info.client_data = &e;
  info.progress = &e.progreso;
  e.archivo = origen.archivo;
  e.bytes = origen.bytes;
  e.fuente.next_input_byte = nullptr;
  e.fuente.bytes_in_buffer = 0;
  e.fuente.init_source = iniciarFuente;
  e.fuente.fill_input_buffer = origen.archivo ? llenarDesdeArchivo : llenarFuente;
  e.fuente.skip_input_data = saltarFuente;
  e.fuente.resync_to_restart = jpeg_resync_to_restart;
  e.fuente.term_source = terminarFuente;
  info.src = &e.fuente;
  if (internosConocidos()) {
    e.leerReinicio = info.marker->read_restart_marker;
    info.marker->read_restart_marker = leerReinicio;
  }
  // APP0 (JFIF) and APP14 (Adobe) tell the decoder the file's colours: it reads them itself.
  for (int n = 1; n < 16; ++n)
    if (n != 14) jpeg_set_marker_processor(&info, JPEG_APP0 + n, leerSegmento);
  jpeg_set_marker_processor(&info, JPEG_COM, leerSegmento);
  e.enCabecera = true;
  const bool leida = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
  e.enCabecera = false;
  return leida;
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

bool esCmyk(const jpeg_decompress_struct& info) {
  return info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
}

// Holds no object with a destructor (see leer).
bool empezar(jpeg_decompress_struct& info, Estado& e, int escala) {
  if (setjmp(e.salida)) return false;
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
bool decodificar(jpeg_decompress_struct& info, Estado& e, std::uint8_t* pixeles, std::size_t paso, JSAMPLE* cmyk) {
  if (setjmp(e.salida)) return false;
  while (info.output_scanline < info.output_height) {
    std::uint8_t* fila = pixeles + paso * info.output_scanline;
    JSAMPROW destino = cmyk ? cmyk : fila;
    if (jpeg_read_scanlines(&info, &destino, 1) != 1) return false;
    if (cmyk) cmykABgr(cmyk, fila, info.output_width, info.saw_Adobe_marker);
  }
  return true;
}

// Reads on to the end marker: what the decoder reports after the last scan (bytes it skipped,
// a file that ends inside a segment) counts as what it reported before. Frees what the decoding
// of the picture held. Holds no object with a destructor (see leer).
bool terminar(jpeg_decompress_struct& info, Estado& e) {
  if (setjmp(e.salida)) return false;
  return jpeg_finish_decompress(&info) == TRUE;
}

// Whether every coefficient got all of its scans: in a progressive picture each coefficient of
// each component down to its last bit, in one of several sequential scans each component.
bool completa(const jpeg_decompress_struct& info, const Estado& e) {
  if (!info.progressive_mode) return e.componentes == (1u << info.num_components) - 1;
  for (int c = 0; c < info.num_components; ++c)
    for (int k = 0; k < DCTSIZE2; ++k)
      if (info.coef_bits[c][k] != 0) return false;
  return true;
}

// An arithmetic-coded picture whose blocks never passed through decodificarMcu (the decoder
// did not call the table it was given) cannot be judged whole: it is taken as damaged, never as
// whole unseen.
bool sinVigilar(const jpeg_decompress_struct& info, const Estado& e) { return info.arith_code && e.mcuVistos == 0; }

std::optional<CabeceraJpeg> cabecera(const Origen& origen) {
  jpeg_decompress_struct info{};
  Estado e;
  preparar(info, e);
  if (origen.archivo) e.trozo.resize(kTrozoArchivo);
  std::optional<CabeceraJpeg> r;
  if (leer(info, e, origen))
    r = CabeceraJpeg{info.image_width, info.image_height, info.num_components, coeficientes(info), e.orientacion};
  jpeg_destroy_decompress(&info);
  if (e.cancelada) throw LecturaCancelada();
  return r;
}

}  // namespace

std::optional<CabeceraJpeg> leer_cabecera_jpeg(std::FILE* archivo) { return cabecera({archivo, {}}); }

std::optional<CabeceraJpeg> leer_cabecera_jpeg(std::span<const std::uint8_t> bytes) {
  return cabecera({nullptr, bytes});
}

PixelesJpeg leer_pixeles_jpeg(std::span<const std::uint8_t> bytes, int escala) {
  jpeg_decompress_struct info{};
  Estado e;
  preparar(info, e);
  e.pararAlDanar = true;
  PixelesJpeg r;
  r.danada = true;
  const bool cabeceraLeida = leer(info, e, {nullptr, bytes});
  // What each MCU of a row brought: a row of blocks of the widest component at most.
  if (cabeceraLeida) e.encima.assign(info.image_width / DCTSIZE + 1, 0);
  if (cabeceraLeida && empezar(info, e, escala)) {
    r.imagen = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height), QImage::Format_BGR888);
    std::vector<JSAMPLE> cmyk;
    if (!r.imagen.isNull() && esCmyk(info)) cmyk.resize(std::size_t{info.output_width} * 4);
    if (r.imagen.isNull()) {
      jpeg_destroy_decompress(&info);
      throw std::bad_alloc();
    }
    const bool decodificada = decodificar(info, e, r.imagen.bits(), static_cast<std::size_t>(r.imagen.bytesPerLine()),
                                          cmyk.empty() ? nullptr : cmyk.data());
    // Whole scans looked at before the end frees them.
    const bool entera = decodificada && completa(info, e) && terminar(info, e);
    r.danada = !entera || e.corrupta || e.finales > 1 || e.inventada || sinVigilar(info, e);
  }
  jpeg_destroy_decompress(&info);
  if (e.cancelada) throw LecturaCancelada();
  if (r.danada) r.imagen = QImage();
  return r;
}

}  // namespace editor
