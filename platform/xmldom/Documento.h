#pragma once
// An XML document read into a tree of nodes, as the imports walk it: the nodes of every level
// by position, the XML declaration as the document's first node, text nodes trimmed of white
// space at both ends and dropped when nothing else is left. A document type declaration, an
// external entity or a network resource is never loaded: a document that declares a DTD is
// refused. A declaration naming ISO-8859-1 is read as Windows-1252, as the editor writes it.
// Names and texts are UTF-8.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace xmldom {

enum class Tipo { Declaracion, Elemento, Texto, CData, Comentario, Instruccion };

struct Atributo {
  std::string nombre;
  std::string valor;
};

class Nodo {
 public:
  Tipo tipo = Tipo::Elemento;
  // The element's or instruction's name; "xml" for the declaration, "#text", "#cdata-section"
  // and "#comment" for the others.
  std::string nombre;
  // The text of a text, CDATA, comment or instruction node.
  std::string valor;
  // In document order (namespace declarations first); the declaration's version, encoding
  // and standalone.
  std::vector<Atributo> atributos;
  std::vector<Nodo> hijos;

  // The node's text: its own value, or for an element the text of its descendants (text and
  // CDATA nodes) joined in document order.
  std::string texto() const;
};

struct ErrorAnalisis {
  long codigo = 0;           // 0 when the document loaded; below 0 after a failure
  std::string razon;         // why it failed
  std::string textoFuente;   // the text of the line where it failed (without its line end)
  long linea = 0;            // 1-based; 0 when the failure lies on no line (a file not read)
  long columna = 0;
};

class Documento {
 public:
  // Reads and parses a file; false when it cannot be read or is no well-formed document
  // (parseError() then tells why) and the document is left empty.
  bool cargar(const std::filesystem::path& archivo);
  // The same for the bytes of a document.
  bool cargarXml(std::string_view bytes);

  const ErrorAnalisis& parseError() const { return error_; }
  const std::vector<Nodo>& hijos() const { return hijos_; }

 private:
  ErrorAnalisis error_;
  std::vector<Nodo> hijos_;
};

// True when a declaration at the start of the bytes names ISO-8859-1 as their encoding
// (letter case aside).
bool declaraLatin1(std::string_view bytes);

}  // namespace xmldom
