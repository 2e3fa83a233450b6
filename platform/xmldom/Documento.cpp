#include "platform/xmldom/Documento.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "platform/text/Texto.h"
#include "platform/xmldom/Codificacion.h"

namespace xmldom {
namespace {

constexpr std::uintmax_t kTamanoMaximo = 512u * 1024u * 1024u;
constexpr std::size_t kTrozo = 64 * 1024;
constexpr std::uint32_t kSinPadre = std::numeric_limits<std::uint32_t>::max();

bool esBlanco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view cadena(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

std::string recortar(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && esBlanco(s[a])) ++a;
  while (b > a && esBlanco(s[b - 1])) --b;
  return std::string(s.substr(a, b - a));
}

// What the parser reports while it runs: the first error and whether a DTD was met.
struct Informe {
  bool hayError = false;
  bool demasiado = false;  // the store refused to grow (no room, too much text)
  int codigo = 0;
  std::string razon;
  long linea = 0;
  long columna = 0;
  std::string dato1, dato2;
  long numero = 0;
  bool dtd = false;
};
thread_local Informe* informeActual = nullptr;

bool anotarError(Informe& informe, int codigo, std::string razon, long linea, long columna) {
  if (informe.hayError) return false;
  informe.hayError = true;
  informe.codigo = codigo;
  informe.razon = std::move(razon);
  informe.linea = linea;
  informe.columna = columna;
  return true;
}

void alError(void* /*datos*/, xmlErrorPtr e) {
  if (!informeActual || !e || e->level < XML_ERR_ERROR) return;
  if (!anotarError(*informeActual, e->code, recortar(e->message ? e->message : ""), e->line, e->int2)) return;
  informeActual->dato1 = std::string(cadena(reinterpret_cast<const xmlChar*>(e->str1)));
  informeActual->dato2 = std::string(cadena(reinterpret_cast<const xmlChar*>(e->str2)));
  informeActual->numero = e->int1;
}

// The structured error handler of this thread while a parse runs, restored afterwards.
class ManejadorErrores {
 public:
  explicit ManejadorErrores(Informe& informe)
      : anterior_(xmlStructuredError), contexto_(xmlStructuredErrorContext) {
    informeActual = &informe;
    xmlSetStructuredErrorFunc(nullptr, alError);
  }
  ~ManejadorErrores() {
    xmlSetStructuredErrorFunc(contexto_, anterior_);
    informeActual = nullptr;
  }
  ManejadorErrores(const ManejadorErrores&) = delete;
  ManejadorErrores& operator=(const ManejadorErrores&) = delete;

 private:
  xmlStructuredErrorFunc anterior_;
  void* contexto_;
};

// The value of the declaration's pseudo-attribute `nombre`, or nothing.
std::string pseudoAtributo(std::string_view bytes, std::string_view nombre) {
  if (bytes.substr(0, 5) != "<?xml") return {};
  const std::size_t fin = bytes.find("?>");
  if (fin == std::string_view::npos) return {};
  const std::string_view decl = bytes.substr(0, fin);
  for (std::size_t p = decl.find(nombre); p != std::string_view::npos; p = decl.find(nombre, p + 1)) {
    if (p == 0 || !esBlanco(decl[p - 1])) continue;
    std::size_t i = p + nombre.size();
    while (i < decl.size() && esBlanco(decl[i])) ++i;
    if (i >= decl.size() || decl[i] != '=') continue;
    ++i;
    while (i < decl.size() && esBlanco(decl[i])) ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) continue;
    const std::size_t cierre = decl.find(decl[i], i + 1);
    if (cierre == std::string_view::npos) return {};
    return std::string(decl.substr(i + 1, cierre - i - 1));
  }
  return {};
}

// A source of the document's bytes, read a piece at a time: returns how many bytes it put in
// the buffer (0 at the end); throws std::runtime_error when it cannot read.
using Lector = std::function<std::size_t(char*, std::size_t)>;
// Opens the source anew, from its first byte.
using Fuente = std::function<Lector()>;

// A source whose line ends are all LF: a lone CR becomes LF and the LF of a CR LF is dropped.
// The parser reads CR, LF and CR LF alike, but counts only LF in the line it reports.
Lector conFinesLf(Lector lector) {
  return [lector = std::move(lector), trasCr = false](char* destino, std::size_t maximo) mutable {
    std::size_t n = 0;
    while (n == 0) {
      const std::size_t leidos = lector(destino, maximo);
      if (leidos == 0) return std::size_t{0};
      n = finesLf(destino, leidos, trasCr);
    }
    return n;
  };
}

// A source of UTF-16 or UTF-32 read as UTF-8.
Lector decodificado(Lector lector, Codificacion codificacion) {
  return [lector = std::move(lector), decodificador = Decodificador(codificacion), crudo = std::vector<char>(kTrozo),
          pendiente = std::string(), usado = std::size_t{0}, fin = false](char* destino, std::size_t maximo) mutable {
    while (usado == pendiente.size()) {
      if (fin) return std::size_t{0};
      pendiente.clear();
      usado = 0;
      const std::size_t n = lector(crudo.data(), crudo.size());
      if (n == 0) {
        decodificador.terminar(pendiente);
        fin = true;
      } else {
        decodificador.anadir(std::string_view(crudo.data(), n), pendiente);
      }
    }
    const std::size_t k = std::min(pendiente.size() - usado, maximo);
    std::memcpy(destino, pendiente.data() + usado, k);
    usado += k;
    return k;
  };
}

// The source as the parser reads it and as the line a failure names is found (textoLegible a
// piece at a time): both count the same line ends.
Lector legible(Lector lector, Codificacion codificacion) {
  switch (codificacion) {
    case Codificacion::Ebcdic: return lector;
    case Codificacion::Bytes: return conFinesLf(std::move(lector));
    default: return conFinesLf(decodificado(std::move(lector), codificacion));
  }
}

// The first `kLineaMaxima` bytes of line `linea` (1-based), cut at a character's start.
std::string lineaDe(const Fuente& fuente, long linea, bool latin1, Codificacion codificacion) {
  if (linea < 1) return {};
  std::string r;
  try {
    Lector leer = legible(fuente(), codificacion);
    std::vector<char> trozo(kTrozo);
    long actual = 1;
    bool fin = false;
    while (!fin) {
      const std::size_t n = leer(trozo.data(), trozo.size());
      if (n == 0) break;
      for (std::size_t i = 0; i < n && !fin; ++i) {
        if (trozo[i] == '\n') {
          fin = actual == linea;
          ++actual;
        } else if (actual == linea && r.size() < kLineaMaxima + 1) {
          r += trozo[i];
        }
      }
      if (actual > linea) break;
    }
    if (actual < linea) return {};
  } catch (const std::exception&) {
    return {};
  }
  if (latin1) r = texto::ansiToUtf8(r);
  if (r.size() > kLineaMaxima) {
    std::size_t corte = kLineaMaxima;
    while (corte > 0 && (static_cast<unsigned char>(r[corte]) & 0xC0) == 0x80) --corte;
    r.resize(corte);
  }
  return r;
}

// The context goes with the document the parser may have made of its own: with entities
// replaced, an entity declaration read after an error (once the parser no longer reports to
// us) makes one, which freeing the context leaves behind.
struct LiberarCtxt {
  void operator()(xmlParserCtxt* c) const {
    if (c->myDoc) xmlFreeDoc(c->myDoc);
    c->myDoc = nullptr;
    xmlFreeParserCtxt(c);
  }
};

}  // namespace

// Builds the document's store from the parser's events.
class Constructor {
 public:
  Constructor(Documento& doc, Informe& informe, std::string encoding)
      : doc_(doc), informe_(informe), encoding_(std::move(encoding)) {
    nombre("#text");
    nombre("#cdata-section");
    nombre("#comment");
    nombre("xml");
  }

  // Parses the source; false when it could not be read. `latin1`: its bytes are Windows-1252;
  // `ignorarCodificacion`: the encoding its declaration names is not the one it arrives in.
  bool leer(const Lector& lector, bool latin1, bool ignorarCodificacion);
  bool raizVista() const { return raizVista_; }
  // Lays out the children of every node one run after the other.
  void asentar();

 private:
  enum : std::uint32_t { kTexto = 0, kCData = 1, kComentario = 2, kXml = 3 };

  static Constructor& de(void* ctx) { return *static_cast<Constructor*>(ctx); }
  // Runs one event, stopping the parse on a failure of its own (no room, too much text).
  template <typename F>
  static void evento(void* ctx, F&& f) {
    Constructor& c = de(ctx);
    try {
      f(c);
    } catch (const std::exception& e) {
      if (anotarError(c.informe_, XML_ERR_NO_MEMORY, e.what(), c.ctxt_ && c.ctxt_->input ? c.ctxt_->input->line : 0, 0))
        c.informe_.demasiado = true;
      if (c.ctxt_) xmlStopParser(c.ctxt_);
    }
  }

  std::uint32_t nombre(std::string_view n);
  std::uint32_t guardar(std::string_view v);
  std::uint32_t anadir(Tipo tipo, std::uint32_t nombreN, std::string_view valor);
  // Adds an attribute to node `nodo`, the last node added.
  void atributo(std::uint32_t nodo, std::string_view nombreA, std::string_view valor);
  void cerrarTexto();
  // `referencia`: the piece is one character that a character reference wrote ("&#32;").
  void trozo(Tipo tipo, std::uint32_t nombreN, std::string_view t, bool referencia = false);
  // Notes where the kept part of the open text run begins and ends, after its piece `t` was
  // appended at `desde`.
  void marcarTexto(std::string_view t, std::size_t desde, bool referencia);
  std::uint32_t padre() const { return abiertos_.empty() ? kSinPadre : abiertos_.back(); }
  // The last node when it is the open element's last child of the type (text or CDATA runs).
  bool ultimoEs(Tipo tipo) const {
    return !doc_.registros_.empty() && doc_.registros_.back().tipo == tipo && padres_.back() == padre() &&
           ultimoAbierto_;
  }

  static void alEmpezar(void* ctx);
  static void alAbrir(void* ctx, const xmlChar* local, const xmlChar* prefijo, const xmlChar*, int numNs,
                      const xmlChar** ns, int numAtributos, int, const xmlChar** atributos);
  static void alCerrar(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*);
  static void alTexto(void* ctx, const xmlChar* ch, int len);
  static void alCData(void* ctx, const xmlChar* ch, int len);
  static void alComentario(void* ctx, const xmlChar* valor);
  static void alInstruccion(void* ctx, const xmlChar* destino, const xmlChar* datos);
  static void alDtd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*);

  Documento& doc_;
  Informe& informe_;
  std::string encoding_;
  xmlParserCtxtPtr ctxt_ = nullptr;
  std::unordered_map<std::string, std::uint32_t> indiceNombres_;
  std::vector<std::uint32_t> padres_;    // of each node, until asentar()
  std::vector<std::uint32_t> abiertos_;  // the elements open, outermost first
  bool ultimoAbierto_ = false;           // the last node may still grow (a text or CDATA run)
  // The open text run: what trimming leaves of it. White space that a character reference
  // wrote is kept (that is how a writer keeps a text's leading and trailing blanks).
  bool textoConContenido_ = false;       // it holds a character that is kept
  std::size_t blancosIniciales_ = 0;     // the white space before the first one
  std::size_t finContenido_ = 0;         // the end of the last one
  bool raizVista_ = false;
};

std::uint32_t Constructor::nombre(std::string_view n) {
  const auto it = indiceNombres_.find(std::string(n));
  if (it != indiceNombres_.end()) return it->second;
  const auto i = static_cast<std::uint32_t>(doc_.nombres_.size());
  doc_.nombres_.emplace_back(n);
  indiceNombres_.emplace(std::string(n), i);
  return i;
}

std::uint32_t Constructor::guardar(std::string_view v) {
  if (doc_.texto_.size() + v.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("The document is too large to be read.");
  const auto inicio = static_cast<std::uint32_t>(doc_.texto_.size());
  doc_.texto_.append(v);
  return inicio;
}

std::uint32_t Constructor::anadir(Tipo tipo, std::uint32_t nombreN, std::string_view valor) {
  if (doc_.registros_.size() >= kSinPadre - 1) throw std::length_error("The document is too large to be read.");
  Documento::Registro r;
  r.tipo = tipo;
  r.nombre = nombreN;
  r.valor = guardar(valor);
  r.largo = static_cast<std::uint32_t>(valor.size());
  const auto i = static_cast<std::uint32_t>(doc_.registros_.size());
  doc_.registros_.push_back(r);
  padres_.push_back(padre());
  if (padre() != kSinPadre) ++doc_.registros_[padre()].numHijos;
  ultimoAbierto_ = false;
  return i;
}

void Constructor::atributo(std::uint32_t nodo, std::string_view nombreA, std::string_view valor) {
  auto& r = doc_.registros_[nodo];
  if (r.numAtributos == 0) r.atributos = static_cast<std::uint32_t>(doc_.atributos_.size());
  const std::uint32_t v = guardar(valor);
  doc_.atributos_.push_back({nombre(nombreA), v, static_cast<std::uint32_t>(valor.size())});
  ++r.numAtributos;
}

// A text run ends: trimmed of the white space written as it is, and dropped when nothing is
// left of it.
void Constructor::cerrarTexto() {
  if (!ultimoAbierto_ || doc_.registros_.back().tipo != Tipo::Texto) {
    ultimoAbierto_ = false;
    return;
  }
  ultimoAbierto_ = false;
  auto& r = doc_.registros_.back();
  std::string& t = doc_.texto_;
  const std::size_t a = r.valor;
  if (!textoConContenido_) {
    t.resize(a);
    if (padres_.back() != kSinPadre) --doc_.registros_[padres_.back()].numHijos;
    doc_.registros_.pop_back();
    padres_.pop_back();
    return;
  }
  t.resize(a + finContenido_);
  t.erase(a, blancosIniciales_);
  r.largo = static_cast<std::uint32_t>(t.size() - a);
}

void Constructor::marcarTexto(std::string_view t, std::size_t desde, bool referencia) {
  std::size_t primero = 0, fin = t.size();
  if (!referencia) {
    while (primero < t.size() && esBlanco(t[primero])) ++primero;
    if (primero == t.size()) return;
    while (esBlanco(t[fin - 1])) --fin;
  }
  if (!textoConContenido_) {
    textoConContenido_ = true;
    blancosIniciales_ = desde + primero;
  }
  finContenido_ = desde + fin;
}

void Constructor::alEmpezar(void* ctx) {
  evento(ctx, [](Constructor& c) {
    const xmlParserCtxtPtr ctxt = c.ctxt_;
    // -1: the document has no declaration.
    if (!ctxt || ctxt->standalone == -1) return;
    const std::uint32_t i = c.anadir(Tipo::Declaracion, kXml, {});
    c.atributo(i, "version", cadena(ctxt->version));
    if (!c.encoding_.empty()) c.atributo(i, "encoding", c.encoding_);
    if (ctxt->standalone >= 0) c.atributo(i, "standalone", ctxt->standalone ? "yes" : "no");
  });
}

void Constructor::alAbrir(void* ctx, const xmlChar* local, const xmlChar* prefijo, const xmlChar*, int numNs,
                          const xmlChar** ns, int numAtributos, int, const xmlChar** atributos) {
  evento(ctx, [&](Constructor& c) {
    c.cerrarTexto();
    const auto conPrefijo = [](const xmlChar* p, const xmlChar* n) {
      return p ? std::string(cadena(p)) + ":" + std::string(cadena(n)) : std::string(cadena(n));
    };
    const std::uint32_t i = c.anadir(Tipo::Elemento, c.nombre(conPrefijo(prefijo, local)), {});
    for (int k = 0; k < numNs; ++k)
      c.atributo(i, ns[2 * k] ? "xmlns:" + std::string(cadena(ns[2 * k])) : std::string("xmlns"), cadena(ns[2 * k + 1]));
    for (int k = 0; k < numAtributos; ++k) {
      const xmlChar* const* a = atributos + 5 * k;
      c.atributo(i, conPrefijo(a[1], a[0]),
                 std::string_view(reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3])));
    }
    c.abiertos_.push_back(i);
    c.raizVista_ = true;
  });
}

void Constructor::alCerrar(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  evento(ctx, [](Constructor& c) {
    c.cerrarTexto();
    if (!c.abiertos_.empty()) c.abiertos_.pop_back();
  });
}

// A text or CDATA run grows while nothing else comes between its pieces: adjacent CDATA
// sections are one node, as they are in a DOM.
void Constructor::trozo(Tipo tipo, std::uint32_t nombreN, std::string_view t, bool referencia) {
  std::size_t desde = 0;
  if (ultimoEs(tipo)) {
    desde = doc_.registros_.back().largo;
    guardar(t);
    doc_.registros_.back().largo += static_cast<std::uint32_t>(t.size());
  } else {
    cerrarTexto();
    anadir(tipo, nombreN, t);
    ultimoAbierto_ = true;
    textoConContenido_ = false;
    blancosIniciales_ = finContenido_ = 0;
  }
  if (tipo == Tipo::Texto) marcarTexto(t, desde, referencia);
}

namespace {

// Whether the parser hands over the one character of a character reference ("&#13;",
// "&#x20;"): it does so from a buffer of its own, right after reading the reference's ";",
// while the text it reads as it stands comes from its input or, once that was decoded, is
// never handed over just after a ";" as a single character.
bool deReferencia(const xmlParserCtxt* ctxt, const xmlChar* ch, int len) {
  if (!ctxt || !ctxt->input || len < 1 || len > 4) return false;
  const xmlParserInput& in = *ctxt->input;
  if (!in.base || !in.cur || (ch >= in.base && ch < in.end)) return false;
  // A single character.
  const int largo = ch[0] < 0x80 ? 1 : ch[0] >= 0xF0 ? 4 : ch[0] >= 0xE0 ? 3 : 2;
  if (largo != len) return false;
  // The input just read: "&#" digits ";" or "&#x" hexadecimal digits ";".
  const xmlChar* p = in.cur;
  if (p - in.base < 4 || p[-1] != ';') return false;
  p -= 2;
  const xmlChar* const ultimoDigito = p;
  while (p > in.base && std::isxdigit(*p)) --p;
  if (p == ultimoDigito) return false;
  const bool hexadecimal = *p == 'x';
  if (hexadecimal) --p;
  if (!hexadecimal)
    for (const xmlChar* d = p + 1; d <= ultimoDigito; ++d)
      if (!std::isdigit(*d)) return false;
  return p > in.base && *p == '#' && p[-1] == '&';
}

}  // namespace

void Constructor::alTexto(void* ctx, const xmlChar* ch, int len) {
  evento(ctx, [&](Constructor& c) {
    c.trozo(Tipo::Texto, kTexto, std::string_view(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len)),
            deReferencia(c.ctxt_, ch, len));
  });
}

void Constructor::alCData(void* ctx, const xmlChar* ch, int len) {
  evento(ctx, [&](Constructor& c) {
    c.trozo(Tipo::CData, kCData, std::string_view(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len)));
  });
}

void Constructor::alComentario(void* ctx, const xmlChar* valor) {
  evento(ctx, [&](Constructor& c) {
    c.cerrarTexto();
    c.anadir(Tipo::Comentario, kComentario, cadena(valor));
  });
}

void Constructor::alInstruccion(void* ctx, const xmlChar* destino, const xmlChar* datos) {
  evento(ctx, [&](Constructor& c) {
    c.cerrarTexto();
    c.anadir(Tipo::Instruccion, c.nombre(cadena(destino)), cadena(datos));
  });
}

// A document type declaration ends the parse before its internal subset is read, so no
// entity it declares is ever expanded.
void Constructor::alDtd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  Constructor& c = de(ctx);
  if (!c.informe_.dtd) {
    c.informe_.dtd = true;
    c.informe_.linea = c.ctxt_ && c.ctxt_->input ? c.ctxt_->input->line : 0;
  }
  if (c.ctxt_) xmlStopParser(c.ctxt_);
}

// The parser's input: the source's bytes, turned from Windows-1252 into UTF-8 when the
// document declares ISO-8859-1. It ends early once the parse has failed, so that a file is
// not read on after its first error.
struct Entrada {
  const Lector& lector;
  bool latin1;
  const Informe& informe;
  std::string pendiente;
  std::size_t usado = 0;
  std::vector<char> trozo = std::vector<char>(kTrozo);
  bool fallo = false;  // the source could not be read

  static int leer(void* ctx, char* destino, int largo) {
    auto& e = *static_cast<Entrada*>(ctx);
    if (e.informe.hayError || e.informe.dtd || largo <= 0) return 0;
    try {
      if (!e.latin1) return static_cast<int>(e.lector(destino, static_cast<std::size_t>(largo)));
      if (e.usado == e.pendiente.size()) {
        const std::size_t n = e.lector(e.trozo.data(), e.trozo.size());
        e.pendiente = texto::ansiToUtf8(std::string_view(e.trozo.data(), n));
        e.usado = 0;
      }
      const std::size_t k = std::min(e.pendiente.size() - e.usado, static_cast<std::size_t>(largo));
      std::memcpy(destino, e.pendiente.data() + e.usado, k);
      e.usado += k;
      return static_cast<int>(k);
    } catch (const std::exception&) {
      e.fallo = true;
      return -1;
    }
  }
};

bool Constructor::leer(const Lector& lector, bool latin1, bool ignorarCodificacion) {
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = XML_SAX2_MAGIC;
  sax.startDocument = alEmpezar;
  sax.startElementNs = alAbrir;
  sax.endElementNs = alCerrar;
  sax.characters = alTexto;
  sax.ignorableWhitespace = alTexto;
  sax.cdataBlock = alCData;
  sax.comment = alComentario;
  sax.processingInstruction = alInstruccion;
  sax.internalSubset = alDtd;
  Entrada entrada{lector, latin1, informe_, {}};
  const std::unique_ptr<xmlParserCtxt, LiberarCtxt> ctxt(
      xmlCreateIOParserCtxt(&sax, this, Entrada::leer, nullptr, &entrada, XML_CHAR_ENCODING_NONE));
  if (!ctxt) throw std::bad_alloc();
  ctxt_ = ctxt.get();
  // Entities are replaced where they stand: only the predefined ones and character references
  // exist, since a document with a DTD is refused.
  int opciones = XML_PARSE_NONET | XML_PARSE_NOENT;
  // Files in Windows-1252, UTF-16 or UTF-32 arrive here as UTF-8: the declaration's encoding is
  // then ignored.
  if (ignorarCodificacion) opciones |= XML_PARSE_IGNORE_ENC;
  xmlCtxtUseOptions(ctxt.get(), opciones);
  xmlParseDocument(ctxt.get());
  cerrarTexto();
  if (!entrada.fallo && !ctxt->wellFormed && !informe_.hayError && !informe_.dtd)
    anotarError(informe_, XML_ERR_INTERNAL_ERROR, "The document is not well formed.",
                ctxt->input ? ctxt->input->line : 0, 0);
  ctxt_ = nullptr;
  return !entrada.fallo;
}

void Constructor::asentar() {
  auto& regs = doc_.registros_;
  std::size_t total = 0;
  for (auto& r : regs) {
    r.hijos = static_cast<std::uint32_t>(total);
    total += r.numHijos;
    r.numHijos = 0;
  }
  doc_.hijos_.resize(total);
  for (std::uint32_t i = 0; i < regs.size(); ++i) {
    const std::uint32_t p = padres_[i];
    if (p == kSinPadre) doc_.raiz_.push_back(i);
    else doc_.hijos_[regs[p].hijos + regs[p].numHijos++] = i;
  }
  padres_ = {};
  doc_.registros_.shrink_to_fit();
  doc_.atributos_.shrink_to_fit();
  doc_.texto_.shrink_to_fit();
}

Atributo Atributos::operator[](std::size_t i) const {
  const auto& a = doc_->atributos_[primero_ + i];
  return {doc_->nombres_[a.nombre], doc_->texto(a.valor, a.largo)};
}

Atributo Atributos::at(std::size_t i) const {
  if (i >= cuenta_) throw std::out_of_range("The element has no attribute at that position.");
  return (*this)[i];
}

Nodo Nodos::iterator::operator*() const { return {doc_, *p_}; }
Nodo Nodos::operator[](std::size_t i) const { return {doc_, indices_[i]}; }
Nodo Nodos::at(std::size_t i) const {
  if (i >= cuenta_) throw std::out_of_range("The node has no child at that position.");
  return (*this)[i];
}
Nodo Nodos::front() const { return at(0); }
Nodo Nodos::back() const { return at(cuenta_ - 1); }

Tipo Nodo::tipo() const { return doc_->registros_[i_].tipo; }
std::string_view Nodo::nombre() const { return doc_->nombres_[doc_->registros_[i_].nombre]; }
std::string_view Nodo::valor() const {
  const auto& r = doc_->registros_[i_];
  return doc_->texto(r.valor, r.largo);
}
Atributos Nodo::atributos() const {
  const auto& r = doc_->registros_[i_];
  return {doc_, r.atributos, r.numAtributos};
}
Nodos Nodo::hijos() const {
  const auto& r = doc_->registros_[i_];
  return {doc_, doc_->hijos_.data() + r.hijos, r.numHijos};
}

void Nodo::juntarTexto(std::string& r) const {
  const Tipo t = tipo();
  if (t == Tipo::Texto || t == Tipo::CData) r += valor();
  if (t == Tipo::Elemento)
    for (const Nodo h : hijos()) h.juntarTexto(r);
}

std::string Nodo::texto() const {
  if (tipo() != Tipo::Elemento) return std::string(valor());
  std::string r;
  juntarTexto(r);
  return r;
}

bool declaraLatin1(std::string_view bytes) {
  std::string e = pseudoAtributo(bytes, "encoding");
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e == "iso-8859-1";
}

Documento::Documento() = default;
Documento::~Documento() = default;
Documento::Documento(Documento&&) noexcept = default;
Documento& Documento::operator=(Documento&&) noexcept = default;

void Documento::vaciar() {
  registros_ = {};
  atributos_ = {};
  hijos_ = {};
  raiz_ = {};
  nombres_ = {};
  texto_ = {};
}

namespace {

Fuente fuenteArchivo(const std::filesystem::path& archivo) {
  return [archivo]() -> Lector {
    auto f = std::make_shared<std::ifstream>(archivo, std::ios::binary);
    if (!*f) throw std::runtime_error("The file cannot be opened.");
    return [f](char* destino, std::size_t n) {
      f->read(destino, static_cast<std::streamsize>(n));
      if (f->bad()) throw std::runtime_error("The file cannot be read.");
      return static_cast<std::size_t>(f->gcount());
    };
  };
}

Fuente fuenteMemoria(std::string_view bytes) {
  return [bytes]() -> Lector {
    return [bytes, pos = std::size_t{0}](char* destino, std::size_t n) mutable {
      const std::size_t k = std::min(n, bytes.size() - pos);
      std::memcpy(destino, bytes.data() + pos, k);
      pos += k;
      return k;
    };
  };
}

}  // namespace

bool Documento::leerFuente(const Fuente& fuente) {
  static std::once_flag iniciado;
  std::call_once(iniciado, [] { xmlInitParser(); });
  vaciar();
  error_ = {};
  Lector lector = fuente();
  // The declaration, which tells how the bytes are read, lies in the first piece.
  std::vector<char> primero(kTrozo);
  const std::size_t n = lector(primero.data(), primero.size());
  const std::string_view inicio(primero.data(), n);
  const Codificacion codificacion = codificacionDe(inicio);
  const bool latin1 = codificacion == Codificacion::Bytes && declaraLatin1(inicio);
  // UTF-16 and UTF-32 reach the parser decoded: what their declaration names no longer holds.
  const bool decodificada = ancha(codificacion);
  std::size_t entregado = 0;
  Lector todo = [&](char* destino, std::size_t maximo) {
    if (entregado == n) return lector(destino, maximo);
    const std::size_t k = std::min(n - entregado, maximo);
    std::memcpy(destino, primero.data() + entregado, k);
    entregado += k;
    return k;
  };
  todo = legible(std::move(todo), codificacion);
  Informe informe;
  bool conRaiz = false;
  {
    ManejadorErrores manejador(informe);
    Constructor constructor(*this, informe,
                            pseudoAtributo(decodificada ? textoLegible(inicio) : std::string(inicio), "encoding"));
    if (!constructor.leer(todo, latin1, latin1 || decodificada)) throw std::runtime_error("The document cannot be read.");
    conRaiz = constructor.raizVista();
    if (!informe.dtd && !informe.hayError && conRaiz) {
      constructor.asentar();
      return true;
    }
  }
  vaciar();
  error_ = {};
  if (informe.dtd) {
    error_.codigo = -1;
    error_.razon = "DTD is prohibited.";
    error_.linea = informe.linea;
    error_.motivo = Motivo::Dtd;
  } else if (informe.hayError) {
    error_.codigo = -static_cast<long>(informe.codigo ? informe.codigo : 1);
    error_.razon = informe.razon;
    error_.linea = informe.linea;
    error_.columna = informe.columna;
    error_.motivo = informe.demasiado ? Motivo::DemasiadoGrande : Motivo::Analizador;
    error_.codigoAnalizador = informe.codigo;
    error_.dato1 = informe.dato1;
    error_.dato2 = informe.dato2;
    error_.numero = informe.numero;
  } else {
    error_.codigo = -1;
    error_.razon = "The document holds no root element.";
    error_.motivo = Motivo::SinRaiz;
  }
  error_.textoFuente = lineaDe(fuente, error_.linea, latin1, codificacion);
  return false;
}

bool Documento::cargar(const std::filesystem::path& archivo) {
  vaciar();
  error_ = {};
  std::error_code ec;
  const auto tamano = std::filesystem::file_size(archivo, ec);
  const auto noSeLee = [&](int e) {
    error_ = {};
    error_.codigo = -1;
    error_.razon = "The file '" + archivo.string() + "' cannot be read: " + std::generic_category().message(e);
    error_.motivo = Motivo::NoSeLee;
    error_.errorSistema = e;
    return false;
  };
  if (ec) return noSeLee(ec.value());
  if (tamano > kTamanoMaximo) {
    error_ = {};
    error_.codigo = -1;
    error_.razon = "The file '" + archivo.string() + "' is too large to be read.";
    error_.motivo = Motivo::DemasiadoGrande;
    return false;
  }
  try {
    return leerFuente(fuenteArchivo(archivo));
  } catch (const std::runtime_error&) {
    const int e = errno ? errno : EIO;
    vaciar();
    return noSeLee(e);
  }
}

bool Documento::cargarXml(std::string_view bytes) { return leerFuente(fuenteMemoria(bytes)); }

}  // namespace xmldom
