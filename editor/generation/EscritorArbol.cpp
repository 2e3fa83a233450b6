// The catalogue tree writer: "tree_nested.xml", the families ticked in the generation dialog
// with their articles, pictures and documents.
#include <map>
#include <optional>
#include <stdexcept>

#include "editor/Estado.h"
#include "editor/generation/ArbolGeneracion.h"
#include "editor/generation/Archivos.h"
#include "editor/generation/Generacion.h"
#include "platform/ado/Recordset.h"

namespace editor {
namespace fs = std::filesystem;

QString palabra_con(int n, const QString& marca, const QString& valor) {
  QString texto = palabra(n);
  return texto.replace(marca, valor);
}

std::optional<std::string> nombre_medio(const char* prefijo, std::int64_t numero, const std::string& extension) {
  if (!extension_valida(QString::fromStdString(extension))) return std::nullopt;
  return std::string(prefijo) + std::to_string(numero) + "." + extension;
}

namespace {

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }
QString esc(const ado::Valor& v) { return codificar_xml(q(v.texto())); }

class EscritorArbol {
 public:
  EscritorArbol(const Generacion& g, const ArbolGeneracion& arbol, const Campos& campos, const fs::path& destino,
                ArchivoNuevo& salida)
      : g_(g), arbol_(arbol), campos_(campos), destino_(destino), salida_(salida), califica_(arbol.con_marcados()) {}

  // Writes the family blocks of the run that starts at `primero` and of everything below it.
  // A failure ends the run it happened in; the run around it goes on. False when any failed.
  bool familias(int primero) {
    struct Run {
      int nodo;
      bool enHijos;
    };
    std::vector<Run> pila{{primero, false}};
    while (!pila.empty()) {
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
          salida_.linea("<TREE ref=\"" + std::to_string(n.numero) + "\">" + ansi(codificar_xml(n.texto)));
          r.enHijos = true;
          if (const int hijo = arbol_.primerHijo(r.nodo); hijo >= 0) {
            pila.push_back({hijo, false});
            continue;
          }
        }
        if (n.marcado) {
          familia_ = n.texto;
          articulos(n.numero);
        }
        salida_.linea("</TREE>");
        r.nodo = arbol_.siguiente(r.nodo);
        r.enHijos = false;
      } catch (const std::exception&) {
        anotarFallo(arbol_.nodo(pila.back().nodo).texto);
        pila.pop_back();
      }
    }
    // The copies run beside the writing; each one that failed counts as a failure where it
    // was asked for, and is named.
    for (const auto& f : copias_.esperar()) {
      const Lugar& l = lugares_.at(static_cast<std::size_t>(f.etiqueta));
      articulo_ = l.articulo;
      documento_ = l.documento;
      anotarFallo(l.familia);
      g_.anotar(QString::fromStdString(f.descripcion));
    }
    return !fallo_;
  }

 private:
  void anotarFallo(const QString& familia) {
    fallo_ = true;
    g_.anotar(palabra_con(5058, QStringLiteral("[FAMILIA]"), familia));
    if (articulo_) g_.anotar(palabra_con(5059, QStringLiteral("[ARTICULO]"), *articulo_));
    if (documento_) g_.anotar(palabra_con(5060, QStringLiteral("[DOCUMENTO]"), *documento_));
    articulo_.reset();
    documento_.reset();
  }

  void articulos(std::int64_t familia) {
    ado::Recordset rs;
    rs.abrir("SELECT Narticul, Treferen, Tarticul, Marticul, Tprecio, Tfoto FROM articulos "
             "WHERE Nfamilia = ? ORDER BY Norden, Narticul",
             g_.conexion, {ado::Valor(familia)});
    if (rs.eof()) return;
    leerDocumentos(familia);
    salida_.linea("<TREE ref=\"" + std::to_string(familia) + "\" producto=\"1\">");
    for (; !rs.eof(); rs.moveNext()) {
      articulo_ = q(rs.campo("Tarticul").textoO());
      articulo(rs);
    }
    articulo_.reset();
    salida_.linea("</TREE>");
  }

  void articulo(const ado::Recordset& rs) {
    const std::int64_t numero = rs.campo("Narticul").entero();
    QString referencia, nombre, descripcion, precio;
    if (campos_.referencia) referencia = esc(rs.campo("Treferen"));
    if (campos_.nombre) nombre = esc(rs.campo("Tarticul"));
    if (campos_.descripcion) descripcion = esc(rs.campo("Marticul"));
    if (campos_.precio) precio = esc(rs.campo("Tprecio"));
    if (precio.isEmpty()) precio = QStringLiteral("0");
    salida_.linea("<producto>");
    salida_.linea(QStringLiteral("<ref>") + referencia + QStringLiteral("</ref>"));
    salida_.linea(QStringLiteral("<titulo>") + nombre + QStringLiteral("</titulo>"));
    salida_.linea(QStringLiteral("<descripcion>") + descripcion + QStringLiteral("</descripcion>"));
    salida_.linea(QStringLiteral("<precio>") + precio + QStringLiteral("</precio>"));
    foto(numero, rs.campo("Tfoto").textoO());
    if (campos_.documentos) documentos(numero);
    salida_.linea("</producto>");
  }

  void foto(std::int64_t numero, const std::string& extension) {
    static constexpr std::string_view kSinFoto = "<foto fotox=\"0\" fotoy=\"0\"></foto>";
    if (!campos_.foto || extension.empty()) {
      salida_.linea(kSinFoto);
      return;
    }
    const auto nombre = nombre_medio(kArticulo, numero, extension);
    if (!nombre || !archivo_real(g_.medios() / *nombre)) {
      anotarFalta(std::string(kArticulo) + std::to_string(numero) + "." + extension);
      salida_.linea(kSinFoto);
      return;
    }
    const Tamano t = g_.medidor.medir(g_.medios() / *nombre);
    salida_.linea("<foto fotox=\"" + std::to_string(t.ancho) + "\" fotoy=\"" + std::to_string(t.alto) + "\">" +
                  *nombre + "</foto>");
    copiar(*nombre);
  }

  // The documents of a family's articles, read by one query, each article's in display order.
  void leerDocumentos(std::int64_t familia) {
    documentosDe_.clear();
    if (!campos_.documentos) return;
    ado::Recordset rs;
    rs.abrir("SELECT d.Narticul, d.Ndocumen, d.Tdocumen, d.Mdocumen, d.Textensi FROM documentos d "
             "JOIN articulos a ON a.Narticul = d.Narticul WHERE a.Nfamilia = ? "
             "ORDER BY d.Narticul, d.Norden, d.Ndocumen",
             g_.conexion, {ado::Valor(familia)});
    for (; !rs.eof(); rs.moveNext())
      documentosDe_[rs.campo(0).entero()].push_back({rs.campo(1), rs.campo(2), rs.campo(3), rs.campo(4)});
  }

  void documentos(std::int64_t articulo) {
    const auto it = documentosDe_.find(articulo);
    if (it == documentosDe_.end()) return;
    for (const Documento& d : it->second) {
      documento_ = q(d.titulo.textoO());
      const QString titulo = esc(d.titulo);
      const QString texto = esc(d.texto);
      salida_.linea("<adjunto>");
      salida_.linea(QStringLiteral("<titulo_adj>") + titulo + QStringLiteral("</titulo_adj>"));
      salida_.linea(QStringLiteral("<descripcion_adj>") + texto + QStringLiteral("</descripcion_adj>"));
      const std::int64_t numero = d.numero.entero();
      const std::string extension = d.extension.textoO();
      const auto nombre = nombre_medio(kDocumento, numero, extension);
      if (nombre && archivo_real(g_.medios() / *nombre)) {
        copiar(*nombre);
        salida_.linea("<file>" + *nombre + "</file>");
      } else {
        anotarFalta(std::string(kDocumento) + std::to_string(numero) + "." + extension);
        salida_.linea("<file></file>");
      }
      salida_.linea("</adjunto>");
    }
    documento_.reset();
  }

  void anotarFalta(const std::string& nombre) { g_.anotar(palabra_con(5062, QStringLiteral("[FOTO]"), q(nombre))); }

  void copiar(const std::string& nombre) {
    if (destino_.empty()) return;
    lugares_.push_back({familia_, articulo_, documento_});
    copias_.copiar(g_.medios() / nombre, destino_ / "files" / nombre, static_cast<int>(lugares_.size() - 1));
  }

  const Generacion& g_;
  const ArbolGeneracion& arbol_;
  const Campos& campos_;
  const fs::path& destino_;
  ArchivoNuevo& salida_;
  const std::vector<bool> califica_;
  struct Documento {
    ado::Valor numero, titulo, texto, extension;
  };
  std::map<std::int64_t, std::vector<Documento>> documentosDe_;
  // Where each copy was asked for: the family, article and document being written.
  struct Lugar {
    QString familia;
    std::optional<QString> articulo, documento;
  };
  std::vector<Lugar> lugares_;
  QString familia_;
  CopiasEnCurso copias_;
  std::optional<QString> articulo_;
  std::optional<QString> documento_;
  bool fallo_ = false;
};

}  // namespace

void generar_tree_nested(const Generacion& g, const ArbolGeneracion& arbol, const Campos& campos,
                         const fs::path& destino) {
  const fs::path archivo = g.salida() / "tree_nested.xml";
  try {
    ArchivoNuevo salida(archivo);
    salida.linea("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>");
    salida.linea("<TREE_MENU_NESTED>");
    bool completo = true;
    if (arbol.size() >= 2) completo = EscritorArbol(g, arbol, campos, destino, salida).familias(arbol.primerHijo(0));
    salida.linea("</TREE_MENU_NESTED>");
    if (completo) {
      salida.confirmar();
      return;
    }
  } catch (const std::exception& error) {
    g.anotar(palabra(5057) + QString::fromStdString(error.what()));
  }
  retirar(archivo);
}

}  // namespace editor
