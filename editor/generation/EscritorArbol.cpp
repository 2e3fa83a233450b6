// The catalogue tree writer: "tree_nested.xml", the families ticked in the generation dialog
// with their articles, pictures and documents.
#include <map>
#include <optional>
#include <stdexcept>

#include "editor/Avisos.h"
#include "editor/Estado.h"
#include "editor/generation/ArbolGeneracion.h"
#include "editor/generation/Archivos.h"
#include "editor/generation/Generacion.h"
#include "platform/ado/Conexion.h"
#include "platform/ado/Error.h"

namespace editor {
namespace fs = std::filesystem;

// Every occurrence of `marca` is replaced.
QString palabra_con(int n, const QString& marca, const QString& valor) {
  QString texto = palabra(n);
  return texto.replace(marca, valor);
}

std::optional<std::string> nombre_medio(const char* prefijo, std::int64_t numero, const std::string& extension) {
  // A refused extension gives nothing, and callers then log the file as missing.
  if (!extension_valida(QString::fromStdString(extension))) return std::nullopt;
  return std::string(prefijo) + std::to_string(numero) + "." + extension;
}

namespace {

QString q(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// The escaped text of a column; a column without a value cannot be written.
void escapar(const ado::Sentencia& fila, int columna, std::string& salida, Forma forma) {
  // The throw is caught in familias and ends the run of the family being written.
  if (fila.esNulo(columna)) throw ado::Error("Invalid use of Null");
  codificar_xml_ansi(fila.texto(columna), salida, forma);
}

// The queries of the writer, prepared once and run again for each family.
constexpr const char* kArticulos =
    "SELECT Narticul, Treferen, Tarticul, Marticul, Tprecio, Tfoto FROM articulos "
    "WHERE Nfamilia = ? ORDER BY Norden, Narticul";
constexpr const char* kDocumentos =
    "SELECT d.Narticul, d.Ndocumen, d.Tdocumen, d.Mdocumen, d.Textensi FROM documentos d "
    "JOIN articulos a ON a.Narticul = d.Narticul WHERE a.Nfamilia = ? "
    "ORDER BY d.Narticul, d.Norden, d.Ndocumen";

class EscritorArbol {
 public:
  // califica_ holds one flag per node index. A node whose flag is false is skipped in familias
  // together with everything below it.
  EscritorArbol(const Generacion& g, const ArbolGeneracion& arbol, const Campos& campos, const fs::path& destino,
                ArchivoNuevo& salida, Forma forma)
      : g_(g), arbol_(arbol), campos_(campos), destino_(destino), salida_(salida), forma_(forma),
        califica_(arbol.con_marcados()) {}

  // Writes the family blocks of the run that starts at `primero` and of everything below it.
  // A failure ends the run it happened in; the run around it goes on. False when any failed.
  bool familias(int primero) {
    // An explicit stack takes the place of recursion, with one Run per tree level walking its
    // siblings. enHijos means the node's opening tag is written and its children are done or still
    // in progress.
    struct Run {
      int nodo;
      bool enHijos;
    };
    std::vector<Run> pila{{primero, false}};
    while (!pila.empty()) {
      // A negative node means the level has run past its last sibling. The level is popped, and
      // the parent's Run resumes with enHijos set.
      if (pila.back().nodo < 0) {
        pila.pop_back();
        continue;
      }
      try {
        Run& r = pila.back();
        const auto& n = arbol_.nodo(r.nodo);
        if (!r.enHijos) {
          if (!califica_[static_cast<std::size_t>(r.nodo)]) {
            r.nodo = arbol_.siguiente(r.nodo);
            continue;
          }
          salida_.linea("<TREE ref=\"" + std::to_string(n.numero) + "\">" + ansi(codificar_xml(n.texto, forma_)));
          r.enHijos = true;
          // When the child level finishes, the loop comes back to this Run with enHijos true and
          // writes the node's articles and closing tag.
          if (const int hijo = arbol_.primerHijo(r.nodo); hijo >= 0) {
            pila.push_back({hijo, false});
            continue;
          }
        }
        // A marked family's articles follow its subfamilies, inside the family's own TREE.
        if (n.marcado) {
          familia_ = n.texto;
          articulos(n.numero);
        }
        salida_.linea("</TREE>");
        r.nodo = arbol_.siguiente(r.nodo);
        r.enHijos = false;
      } catch (const std::exception&) {
        // The run where the failure happened is dropped, so its remaining siblings are not
        // written. The enclosing run then goes on with its articles and closing tag.
        anotarFallo(arbol_.nodo(pila.back().nodo).texto);
        pila.pop_back();
      }
    }
    // The copies run beside the writing; each one that failed counts as a failure where it
    // was asked for, and is named.
    for (const auto& f : copias_.esperar()) {
      const Lugar& l = lugares_.at(static_cast<std::size_t>(f.etiqueta));
      fallo_ = true;
      // One more of a cause told already (the destination full): only what it left undone.
      if (seguida(f.error)) {
        g_.anotar(textoCopia(l.referencia, l.documento));
        continue;
      }
      // The stored context is restored so that anotarFallo names the article and document of the
      // copy.
      articulo_ = l.articulo;
      documento_ = l.documento;
      anotarFallo(l.familia);
      g_.anotar(textoCopia(l.referencia, l.documento));
      if (const QString detalle = detalle_fallo(f.error); !detalle.isEmpty()) g_.anotar(detalle);
    }
    return !fallo_;
  }

 private:
  void anotarFallo(const QString& familia) {
    fallo_ = true;
    g_.anotar(palabra_con(5058, QStringLiteral("[FAMILIA]"), familia));
    if (articulo_) g_.anotar(palabra_con(5059, QStringLiteral("[ARTICULO]"), q(*articulo_)));
    if (documento_) g_.anotar(palabra_con(5060, QStringLiteral("[DOCUMENTO]"), q(*documento_)));
    // The context is cleared after it is told, so the next failure names only what it sets itself.
    articulo_.reset();
    documento_.reset();
  }

  // The file of a copy is known to the user by its article's reference (and its document's
  // name), not by its generated name.
  QString deArticulo(TextoPropio texto, const std::string& referencia, const std::optional<std::string>& documento) {
    QString t = texto_propio(texto).replace(QStringLiteral("[REF]"), q(referencia));
    if (documento) t.replace(QStringLiteral("[DOCUMENTO]"), q(*documento));
    return t;
  }

  QString textoCopia(const std::string& referencia, const std::optional<std::string>& documento) {
    return deArticulo(documento ? TextoPropio::CopiaDocumentoArticulo : TextoPropio::CopiaImagenArticulo, referencia,
                      documento);
  }

  bool seguida(const std::exception_ptr& error) const {
    try {
      // The exception is rethrown only to inspect it; an exception not derived from std::exception
      // never counts as already told.
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return causa_dicha(g_, e);
    } catch (...) {
      return false;
    }
  }

  // The statement of a query run for one family: prepared at its first use.
  ado::Sentencia& consulta(std::optional<ado::Sentencia>& s, const char* sql, std::int64_t familia) {
    // Each statement is prepared on the first family and only reset with the new family number
    // afterwards.
    if (!s) s.emplace(g_.conexion, sql, ado::Parametros{ado::Valor(familia)});
    else s->reiniciar({ado::Valor(familia)});
    return *s;
  }

  void articulos(std::int64_t familia) {
    ado::Sentencia& fila = consulta(articulos_, kArticulos, familia);
    // A family without articles writes no product block, and its documents are not read.
    if (!fila.paso()) return;
    leerDocumentos(familia);
    salida_.linea("<TREE ref=\"" + std::to_string(familia) + "\" producto=\"1\">");
    do {
      // Column 2 (the name) names the article in failure messages; column 1 (the reference) names
      // it in copy messages.
      articulo_ = std::string(fila.texto(2));
      referencia_ = std::string(fila.texto(1));
      articulo(fila);
      articulo_.reset();
    } while (fila.paso());
    salida_.linea("</TREE>");
  }

  // The article block, made whole and then written.
  void articulo(const ado::Sentencia& fila) {
    const std::int64_t numero = fila.entero(0);
    std::string& b = bloque_;
    // The block is built in a reused buffer and written only when complete, so an exception
    // part-way through leaves nothing of the article in the file.
    b.assign("<producto>\r\n<ref>");
    if (campos_.referencia) escapar(fila, 1, b, forma_);
    b += "</ref>\r\n<titulo>";
    if (campos_.nombre) escapar(fila, 2, b, forma_);
    b += "</titulo>\r\n<descripcion>";
    if (campos_.descripcion) escapar(fila, 3, b, forma_);
    b += "</descripcion>\r\n<precio>";
    const std::size_t precio = b.size();
    if (campos_.precio) escapar(fila, 4, b, forma_);
    // An empty price, or a price field that is not selected, is written as "0".
    if (b.size() == precio) b += '0';
    b += "</precio>\r\n";
    foto(numero, std::string(fila.texto(5)), b);
    if (campos_.documentos) documentos(numero, b);
    b += "</producto>\r\n";
    salida_.escribir(b);
  }

  void foto(std::int64_t numero, const std::string& extension, std::string& b) {
    static constexpr std::string_view kSinFoto = "<foto fotox=\"0\" fotoy=\"0\"></foto>\r\n";
    if (!campos_.foto || extension.empty()) {
      b += kSinFoto;
      return;
    }
    const auto nombre = nombre_medio(kArticulo, numero, extension);
    // An invalid extension or a missing file is logged and written as no picture, and the
    // generation goes on.
    if (!nombre || !archivo_real(g_.medios() / *nombre)) {
      anotarFalta(std::string(kArticulo) + std::to_string(numero) + "." + extension);
      b += kSinFoto;
      return;
    }
    const Tamano t = g_.medidor.medir(g_.medios() / *nombre);
    b += "<foto fotox=\"" + std::to_string(t.ancho) + "\" fotoy=\"" + std::to_string(t.alto) + "\">" + *nombre +
         "</foto>\r\n";
    copiar(*nombre);
  }

  // The documents of a family's articles, read by one query, each article's in display order.
  void leerDocumentos(std::int64_t familia) {
    documentosDe_.clear();
    if (!campos_.documentos) return;
    ado::Sentencia& fila = consulta(documentos_, kDocumentos, familia);
    // Null columns are kept as empty optionals and are checked only when the document is written.
    auto texto = [&](int c) { return fila.esNulo(c) ? std::nullopt : std::optional<std::string>(fila.texto(c)); };
    while (fila.paso())
      documentosDe_[fila.entero(0)].push_back({fila.entero(1), texto(2), texto(3), std::string(fila.texto(4))});
  }

  void documentos(std::int64_t articulo, std::string& b) {
    const auto it = documentosDe_.find(articulo);
    if (it == documentosDe_.end()) return;
    for (const Documento& d : it->second) {
      // The document is named before the null check, so a failure names it, with an empty title
      // when the title is null.
      documento_ = d.titulo.value_or(std::string());
      if (!d.titulo || !d.texto) throw ado::Error("Invalid use of Null");
      b += "<adjunto>\r\n<titulo_adj>";
      codificar_xml_ansi(*d.titulo, b, forma_);
      b += "</titulo_adj>\r\n<descripcion_adj>";
      codificar_xml_ansi(*d.texto, b, forma_);
      b += "</descripcion_adj>\r\n";
      const auto nombre = nombre_medio(kDocumento, d.numero, d.extension);
      if (nombre && archivo_real(g_.medios() / *nombre)) {
        copiar(*nombre);
        b += "<file>" + *nombre + "</file>\r\n";
      } else {
        anotarFalta(std::string(kDocumento) + std::to_string(d.numero) + "." + d.extension);
        b += "<file></file>\r\n";
      }
      b += "</adjunto>\r\n";
    }
    documento_.reset();
  }

  void anotarFalta(const std::string& nombre) { g_.anotar(palabra_con(5062, QStringLiteral("[FOTO]"), q(nombre))); }

  void copiar(const std::string& nombre) {
    // With an empty destination, no copies are queued.
    if (destino_.empty()) return;
    // The index of the new entry becomes the copy's tag, which records the family, article and
    // document at the moment the copy was asked for.
    lugares_.push_back({familia_, articulo_, documento_, referencia_});
    copias_.copiar(g_.medios() / nombre, destino_ / "files" / nombre, static_cast<int>(lugares_.size() - 1));
  }

  const Generacion& g_;
  const ArbolGeneracion& arbol_;
  const Campos& campos_;
  // These are references, so the Generacion, tree, fields, destination and output file must all
  // outlive the writer.
  const fs::path& destino_;
  ArchivoNuevo& salida_;
  const Forma forma_;
  const std::vector<bool> califica_;
  std::optional<ado::Sentencia> articulos_;
  std::optional<ado::Sentencia> documentos_;
  std::string bloque_;
  struct Documento {
    std::int64_t numero;
    std::optional<std::string> titulo, texto;
    std::string extension;
  };
  // The documents of the current family's articles, keyed by article number and refilled for each
  // family.
  std::map<std::int64_t, std::vector<Documento>> documentosDe_;
  // Where each copy was asked for: the family, article and document being written (UTF-8).
  struct Lugar {
    QString familia;
    std::optional<std::string> articulo, documento;
    std::string referencia;  // the article's
  };
  std::vector<Lugar> lugares_;
  QString familia_;
  CopiasEnCurso copias_;
  std::optional<std::string> articulo_;
  std::optional<std::string> documento_;
  std::string referencia_;  // of the article being written
  bool fallo_ = false;
};

}  // namespace

void generar_tree_nested(const Generacion& g, const ArbolGeneracion& arbol, const Campos& campos,
                         const fs::path& destino, Forma forma) {
  const fs::path archivo = g.salida() / "tree_nested.xml";
  try {
    // The file is confirmed only when every family was written. Otherwise, or after a throw,
    // retirar removes it, and sinGenerar then reads the missing file as this writer's failure.
    ArchivoNuevo salida(archivo);
    salida.linea("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>");
    salida.linea("<TREE_MENU_NESTED>");
    bool completo = true;
    // Writing starts at the first child of node 0, so the root is never written. With fewer than
    // two nodes the file holds only the outer element.
    if (arbol.size() >= 2) completo = EscritorArbol(g, arbol, campos, destino, salida, forma).familias(arbol.primerHijo(0));
    salida.linea("</TREE_MENU_NESTED>");
    if (completo) {
      salida.confirmar();
      return;
    }
  } catch (const std::exception& error) {
    // Word 5057 comes first. A file-system error then goes through anotar_archivo_fallido, so a
    // cause already told for the same device is not repeated in full.
    g.anotar(palabra(5057));
    if (dynamic_cast<const fs::filesystem_error*>(&error)) anotar_archivo_fallido(g, error);
    else if (const QString detalle = detalle_fallo(error); !detalle.isEmpty()) g.anotar(detalle);
  }
  retirar(archivo);
}

}  // namespace editor
