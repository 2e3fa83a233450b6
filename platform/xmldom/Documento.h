#pragma once
// An XML document read into a tree of nodes, as the imports walk it: the nodes of every level
// by position, the XML declaration as the document's first node, text nodes trimmed of white
// space at both ends and dropped when nothing else is left. A document type declaration, an
// external entity or a network resource is never loaded: a document that declares a DTD is
// refused. A declaration naming ISO-8859-1 is read as Windows-1252, as the editor writes it;
// UTF-16 and UTF-32 are read by their byte-order mark or first character (Codificacion.h).
// Names and texts are UTF-8.
//
// The file is read a piece at a time into one compact store of the whole tree (a few times
// the file's size at most); a node is a small view into it, valid while its document lives.
// A document is accepted only when the parser read it whole without reporting any error.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace xmldom {

enum class Tipo : std::uint8_t { Declaracion, Elemento, Texto, CData, Comentario, Instruccion };

struct Atributo {
  std::string_view nombre;
  std::string_view valor;
};

class Documento;
class Nodo;

// The attributes of an element, in document order (namespace declarations first); those of
// the declaration are its version, encoding and standalone.
class Atributos {
 public:
  Atributos(const Documento* doc, std::uint32_t primero, std::uint32_t cuenta)
      : doc_(doc), primero_(primero), cuenta_(cuenta) {}
  std::size_t size() const { return cuenta_; }
  bool empty() const { return cuenta_ == 0; }
  Atributo operator[](std::size_t i) const;
  // Throws std::out_of_range past the last attribute.
  Atributo at(std::size_t i) const;
  Atributo front() const { return at(0); }

 private:
  const Documento* doc_;
  std::uint32_t primero_;
  std::uint32_t cuenta_;
};

// The child nodes of a node, or the document's top-level nodes, by position.
class Nodos {
 public:
  class iterator {
   public:
    iterator(const Documento* doc, const std::uint32_t* p) : doc_(doc), p_(p) {}
    Nodo operator*() const;
    iterator& operator++() {
      ++p_;
      return *this;
    }
    bool operator==(const iterator& o) const { return p_ == o.p_; }

   private:
    const Documento* doc_;
    const std::uint32_t* p_;
  };

  Nodos(const Documento* doc, const std::uint32_t* indices, std::size_t cuenta)
      : doc_(doc), indices_(indices), cuenta_(cuenta) {}
  std::size_t size() const { return cuenta_; }
  bool empty() const { return cuenta_ == 0; }
  Nodo operator[](std::size_t i) const;
  // Throws std::out_of_range past the last node.
  Nodo at(std::size_t i) const;
  Nodo front() const;
  Nodo back() const;
  iterator begin() const { return {doc_, indices_}; }
  iterator end() const { return {doc_, indices_ + cuenta_}; }

 private:
  const Documento* doc_;
  const std::uint32_t* indices_;
  std::size_t cuenta_;
};

class Nodo {
 public:
  Nodo(const Documento* doc, std::uint32_t indice) : doc_(doc), i_(indice) {}
  Tipo tipo() const;
  // The element's or instruction's name; "xml" for the declaration, "#text", "#cdata-section"
  // and "#comment" for the others.
  std::string_view nombre() const;
  // The text of a text, CDATA, comment or instruction node.
  std::string_view valor() const;
  Atributos atributos() const;
  Nodos hijos() const;
  // The node's text: its own value, or for an element the text of its descendants (text and
  // CDATA nodes) joined in document order.
  std::string texto() const;

 private:
  void juntarTexto(std::string& r) const;
  const Documento* doc_;
  std::uint32_t i_;
};

// Why a document was refused.
enum class Motivo : std::uint8_t {
  Ninguno,          // it loaded
  Analizador,       // the parser found the error `codigoAnalizador`
  Dtd,              // it declares a document type
  SinRaiz,          // it holds no root element
  NoSeLee,          // the file cannot be opened or read (`errorSistema`)
  DemasiadoGrande,  // beyond what is read
};

struct ErrorAnalisis {
  long codigo = 0;           // 0 when the document loaded; below 0 after a failure
  std::string razon;         // why it failed, for diagnostics (the parser's English text)
  std::string textoFuente;   // the text of the line where it failed (without its line end),
                             // at most its first kLineaMaxima bytes
  long linea = 0;            // 1-based; 0 when the failure lies on no line (a file not read)
  long columna = 0;
  Motivo motivo = Motivo::Ninguno;
  int codigoAnalizador = 0;  // the parser's error number (libxml2's xmlParserErrors)
  std::string dato1;         // the names the parser's error gives (an element, a prefix),
  std::string dato2;         // as in the file; empty when it gives none
  long numero = 0;           // the number it gives (a depth, a line)
  int errorSistema = 0;      // the system's error number of a file that cannot be read
};

inline constexpr std::size_t kLineaMaxima = 1024;

class Documento {
 public:
  Documento();
  ~Documento();
  Documento(Documento&&) noexcept;
  Documento& operator=(Documento&&) noexcept;
  Documento(const Documento&) = delete;
  Documento& operator=(const Documento&) = delete;

  // Reads and parses a file; false when it cannot be read or is no well-formed document read
  // whole (parseError() then tells why) and the document is left empty.
  bool cargar(const std::filesystem::path& archivo);
  // The same for the bytes of a document.
  bool cargarXml(std::string_view bytes);

  const ErrorAnalisis& parseError() const { return error_; }
  Nodos hijos() const { return {this, raiz_.data(), raiz_.size()}; }

 private:
  friend class Nodo;
  friend class Atributos;
  friend class Constructor;
  struct Registro {
    std::uint32_t valor = 0;  // in texto_
    std::uint32_t largo = 0;
    std::uint32_t nombre = 0;  // in nombres_
    std::uint32_t atributos = 0;  // in atributos_
    std::uint32_t numAtributos = 0;
    std::uint32_t hijos = 0;  // in hijos_
    std::uint32_t numHijos = 0;
    Tipo tipo = Tipo::Elemento;
  };
  struct RegistroAtributo {
    std::uint32_t nombre;
    std::uint32_t valor;
    std::uint32_t largo;
  };
  // A source of the bytes, read a piece at a time (0: the end), opened anew on each call.
  using Lector = std::function<std::size_t(char*, std::size_t)>;
  using Fuente = std::function<Lector()>;
  bool leerFuente(const Fuente& fuente);
  std::string_view texto(std::uint32_t inicio, std::uint32_t largo) const { return {texto_.data() + inicio, largo}; }
  void vaciar();

  ErrorAnalisis error_;
  std::vector<Registro> registros_;
  std::vector<RegistroAtributo> atributos_;
  std::vector<std::uint32_t> hijos_;  // the children of each node, one run per node
  std::vector<std::uint32_t> raiz_;   // the top-level nodes
  std::vector<std::string> nombres_;  // names, each once
  std::string texto_;                 // every value, one after the other
};

// True when a declaration at the start of the bytes names ISO-8859-1 as their encoding
// (letter case aside).
bool declaraLatin1(std::string_view bytes);

}  // namespace xmldom
