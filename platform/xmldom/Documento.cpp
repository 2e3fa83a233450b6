#include "platform/xmldom/Documento.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>

#include "platform/text/Texto.h"

namespace xmldom {
namespace {

constexpr std::uintmax_t kTamanoMaximo = 512u * 1024u * 1024u;

bool esBlanco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string recortar(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && esBlanco(s[a])) ++a;
  while (b > a && esBlanco(s[b - 1])) --b;
  return std::string(s.substr(a, b - a));
}

std::string texto(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

// What the parser reports while it runs: the first error and whether a DTD was met.
struct Informe {
  bool hayError = false;
  int codigo = 0;
  std::string razon;
  long linea = 0;
  long columna = 0;
  bool dtd = false;
};
thread_local Informe* informeActual = nullptr;

void alError(void* /*datos*/, xmlErrorPtr e) {
  if (!informeActual || !e || e->level < XML_ERR_ERROR || informeActual->hayError) return;
  informeActual->hayError = true;
  informeActual->codigo = e->code;
  informeActual->razon = recortar(e->message ? e->message : "");
  informeActual->linea = e->line;
  informeActual->columna = e->int2;
}

// A document type declaration ends the parse before its internal subset is read, so no
// entity it declares is ever expanded.
void sinDtd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  if (informeActual && !informeActual->dtd) {
    informeActual->dtd = true;
    informeActual->linea = ctxt->input ? ctxt->input->line : 0;
  }
  xmlStopParser(ctxt);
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

std::string lineaDe(std::string_view bytes, long linea) {
  if (linea < 1) return {};
  std::size_t inicio = 0;
  for (long n = 1; n < linea; ++n) {
    const std::size_t fin = bytes.find('\n', inicio);
    if (fin == std::string_view::npos) return {};
    inicio = fin + 1;
  }
  std::size_t fin = bytes.find('\n', inicio);
  if (fin == std::string_view::npos) fin = bytes.size();
  std::string_view l = bytes.substr(inicio, fin - inicio);
  if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
  return std::string(l);
}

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

void copiarHijos(const xmlNode* primero, std::vector<Nodo>& destino);

Nodo copiarElemento(const xmlNode* n) {
  Nodo r;
  r.tipo = Tipo::Elemento;
  r.nombre = (n->ns && n->ns->prefix) ? texto(n->ns->prefix) + ":" + texto(n->name) : texto(n->name);
  for (const xmlNs* ns = n->nsDef; ns; ns = ns->next)
    r.atributos.push_back({ns->prefix ? "xmlns:" + texto(ns->prefix) : std::string("xmlns"), texto(ns->href)});
  for (const xmlAttr* a = n->properties; a; a = a->next) {
    xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
    std::string nombre = (a->ns && a->ns->prefix) ? texto(a->ns->prefix) + ":" + texto(a->name) : texto(a->name);
    r.atributos.push_back({std::move(nombre), texto(v)});
    xmlFree(v);
  }
  copiarHijos(n->children, r.hijos);
  return r;
}

void copiarHijos(const xmlNode* primero, std::vector<Nodo>& destino) {
  for (const xmlNode* n = primero; n; n = n->next) {
    switch (n->type) {
      case XML_ELEMENT_NODE:
        destino.push_back(copiarElemento(n));
        break;
      case XML_TEXT_NODE: {
        std::string t = recortar(texto(n->content));
        if (!t.empty()) destino.push_back({Tipo::Texto, "#text", std::move(t), {}, {}});
        break;
      }
      case XML_CDATA_SECTION_NODE:
        destino.push_back({Tipo::CData, "#cdata-section", texto(n->content), {}, {}});
        break;
      case XML_COMMENT_NODE:
        destino.push_back({Tipo::Comentario, "#comment", texto(n->content), {}, {}});
        break;
      case XML_PI_NODE:
        destino.push_back({Tipo::Instruccion, texto(n->name), texto(n->content), {}, {}});
        break;
      default:
        break;
    }
  }
}

void juntarTexto(const Nodo& n, std::string& r) {
  if (n.tipo == Tipo::Texto || n.tipo == Tipo::CData) r += n.valor;
  if (n.tipo == Tipo::Elemento)
    for (const Nodo& h : n.hijos) juntarTexto(h, r);
}

struct LiberarDoc {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct LiberarCtxt {
  void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

}  // namespace

std::string Nodo::texto() const {
  if (tipo != Tipo::Elemento) return valor;
  std::string r;
  juntarTexto(*this, r);
  return r;
}

bool declaraLatin1(std::string_view bytes) {
  std::string e = pseudoAtributo(bytes, "encoding");
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e == "iso-8859-1";
}

bool Documento::cargar(const std::filesystem::path& archivo) {
  hijos_.clear();
  error_ = {};
  std::error_code ec;
  const auto tamano = std::filesystem::file_size(archivo, ec);
  std::ifstream f(archivo, std::ios::binary);
  if (ec || !f) {
    const int e = ec ? ec.value() : errno;
    error_ = {-1, "The file '" + archivo.string() + "' cannot be read: " + std::generic_category().message(e), {}, 0, 0};
    return false;
  }
  if (tamano > kTamanoMaximo) {
    error_ = {-1, "The file '" + archivo.string() + "' is too large to be read.", {}, 0, 0};
    return false;
  }
  std::ostringstream s;
  s << f.rdbuf();
  return cargarXml(s.str());
}

bool Documento::cargarXml(std::string_view original) {
  static std::once_flag iniciado;
  std::call_once(iniciado, [] { xmlInitParser(); });
  hijos_.clear();
  error_ = {};
  // The editor's own files declare ISO-8859-1 and hold Windows-1252 bytes (the euro as 0x80):
  // they are turned into UTF-8 here and the declaration's encoding is then ignored.
  const bool latin1 = declaraLatin1(original);
  const std::string convertido = latin1 ? texto::ansiToUtf8(original) : std::string();
  const std::string_view bytes = latin1 ? std::string_view(convertido) : original;
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    error_ = {-1, "The document is too large to be read.", {}, 0, 0};
    return false;
  }

  Informe informe;
  std::unique_ptr<xmlDoc, LiberarDoc> doc;
  {
    ManejadorErrores manejador(informe);
    std::unique_ptr<xmlParserCtxt, LiberarCtxt> ctxt(xmlNewParserCtxt());
    if (!ctxt) {
      error_ = {-1, "Out of memory", {}, 0, 0};
      return false;
    }
    ctxt->sax->internalSubset = sinDtd;
    int opciones = XML_PARSE_NONET;
    if (latin1) opciones |= XML_PARSE_IGNORE_ENC;
    doc.reset(xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                latin1 ? "UTF-8" : nullptr, opciones));
    if (doc && !ctxt->wellFormed) doc.reset();
  }
  if (informe.dtd) {
    error_ = {-1, "DTD is prohibited.", lineaDe(bytes, informe.linea), informe.linea, 0};
    return false;
  }
  if (!doc || !doc->children) {
    if (!informe.hayError) informe = {true, 1, "The document holds no root element.", 0, 0, false};
    error_ = {-static_cast<long>(informe.codigo ? informe.codigo : 1), informe.razon, lineaDe(bytes, informe.linea),
              informe.linea, informe.columna};
    return false;
  }
  // libxml2 keeps the declaration's data on the document; -1 means the document has none.
  if (doc->standalone != -1) {
    Nodo d{Tipo::Declaracion, "xml", {}, {}, {}};
    d.atributos.push_back({"version", texto(doc->version)});
    if (std::string e = pseudoAtributo(original, "encoding"); !e.empty()) d.atributos.push_back({"encoding", e});
    if (doc->standalone >= 0) d.atributos.push_back({"standalone", doc->standalone ? "yes" : "no"});
    hijos_.push_back(std::move(d));
  }
  copiarHijos(doc->children, hijos_);
  return true;
}

}  // namespace xmldom
