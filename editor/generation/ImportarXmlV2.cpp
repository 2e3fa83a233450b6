/*
 * Imports a version 2.0 catalogue file by walking its parsed XML tree depth-first and inserting
 * families, articles and documents through the shared Importacion. importar_xml_v2 hands
 * importar_archivo_xml a callback that builds one Recorrido with both media folders and starts the
 * walk at the root, with the catalogue as parent. Each child decides how its node is read. A
 * childless child makes the node a family. A child with fewer than two attributes is walked as a
 * sub-tree. Any other child holds articles for the current family. Three Numerador counters hand
 * out the family, article and document numbers.
 */
#include "editor/generation/ImportarXmlV2.h"

#include <exception>

#include "editor/ArbolFamilias.h"
#include "editor/Avisos.h"
#include "editor/Estado.h"
#include "editor/Formularios.h"
#include "editor/generation/Importacion.h"
#include "platform/xmldom/Documento.h"

namespace editor {
namespace {

namespace fs = std::filesystem;
using xmldom::Nodo;

QString textoDe(const Nodo& n) { return QString::fromStdString(n.texto()); }

// What a failure inside a node is told under: the text of its first child, a family's name.
QString nombreDe(const Nodo& nodo) { return nodo.hijos().empty() ? QString() : textoDe(nodo.hijos().front()); }

class Recorrido {
 public:
  Recorrido(Importacion& imp, fs::path imagenes, fs::path documentos)
      : imp_(imp),
        imagenes_(std::move(imagenes)),
        documentos_(std::move(documentos)),
        familias_(EspacioClaves::CatalogosYFamilias, generar_id(), imp.espera()),
        articulos_(EspacioClaves::Articulos, std::int64_t{generar_id()} + 1000, imp.espera()),
        documentosN_(EspacioClaves::Documentos, std::int64_t{generar_id()} + 2000, imp.espera()) {}

  // importar_nodo_v2: the children of one node, by what they hold.
  void importar_nodo(const Nodo& nodo, std::int32_t padre) {
    // Starts as the parent, then becomes each family inserted here, so later siblings are placed
    // under that family.
    std::int32_t actual = padre;
    try {
      for (const Nodo hijo : nodo.hijos()) {
        if (hijo.hijos().empty()) {
          actual = insertarFamilia(nodo, actual);
        } else if (hijo.atributos().size() < 2) {
          familias_.avanzar();
          importar_nodo(hijo, actual);
        } else {
          // Articles straight under the catalogue have no family to go in.
          if (actual == imp_.catalogo()) throw FalloImportacion(palabra(5027));
          imp_.en_familia(nombreDe(nodo));
          for (const Nodo articulo : hijo.hijos()) importarArticulo(articulo, actual);
        }
      }
    } catch (const FalloFamilia&) {
      throw;
    } catch (const FalloImportacion&) {
      throw;
    } catch (const std::exception& e) {
      throw FalloFamilia{nombreDe(nodo), texto_fallo(e)};
    } catch (...) {
      throw FalloFamilia{nombreDe(nodo), {}};
    }
  }

 private:
  std::int32_t insertarFamilia(const Nodo& nodo, std::int32_t padre) {
    const std::int32_t n = familias_.actual();
    imp_.insertar_familia(n, descodificar_xml(textoDe(nodo.hijos().at(0))), padre);
    return n;
  }

  void importarArticulo(const Nodo& articulo, std::int32_t familia) {
    // Children 0 to 4 are the article's fields; any further children are its documents.
    if (articulo.hijos().size() < 5) throw FalloExplicado(texto_campos_articulo());
    QString campos[5];
    bool conFoto = false;
    for (std::size_t i = 0; i < 5; ++i) {
      const Nodo c = articulo.hijos()[i];
      const QString t = textoDe(c);
      // A non-empty "foto" field stores only ultimas_tres of its text, not its decoded text.
      if (c.nombre() == "foto" && !t.isEmpty()) {
        campos[i] = ultimas_tres(t);
        conFoto = true;
      } else {
        campos[i] = descodificar_xml(t);
      }
    }
    const std::int32_t n = articulos_.tomar();
    imp_.insertar_articulo(n, familia, {campos[0], campos[1], campos[2], campos[3], campos[4]});
    // Later failures are told under the article's first field, or its second field when the first
    // is empty.
    imp_.en_articulo(campos[0].isEmpty() ? campos[1] : campos[0]);
    if (conFoto) {
      // The picture's file name is always read from the fifth child, whichever field was "foto".
      const QString nombre = textoDe(articulo.hijos()[4]);
      imp_.importar_medio(imagenes_, nombre, kArticulo, n, ultimas_tres(nombre), kCajaArticulo);
    }
    for (std::size_t i = 5; i < articulo.hijos().size(); ++i) importarDocumento(articulo.hijos()[i], n);
  }

  void importarDocumento(const Nodo& documento, std::int32_t articulo) {
    // Children 0 and 1 are the document's texts and child 2 is its file. With an empty file name
    // the row is stored but nothing is copied.
    if (documento.hijos().size() < 3) throw FalloExplicado(texto_campos_documento());
    const QString archivo = textoDe(documento.hijos()[2]);
    const std::int32_t n = documentosN_.tomar();
    imp_.insertar_documento(n, articulo, descodificar_xml(textoDe(documento.hijos()[0])),
                            descodificar_xml(textoDe(documento.hijos()[1])), ultimas_tres(archivo));
    if (!archivo.isEmpty())
      imp_.importar_medio(documentos_, archivo, kDocumento, n, ultimas_tres(archivo), std::nullopt);
  }

  Importacion& imp_;
  fs::path imagenes_;
  fs::path documentos_;
  Numerador familias_;
  Numerador articulos_;
  Numerador documentosN_;
};

}  // namespace

bool importar_xml_v2(const QString& archivo, const QString& carpetaImagenes, const QString& carpetaDocumentos) {
  return importar_archivo_xml(archivo, [&](Importacion& imp, const Nodo& raiz) {
    Recorrido recorrido(imp, ruta_texto(carpetaImagenes), ruta_texto(carpetaDocumentos));
    recorrido.importar_nodo(raiz, imp.catalogo());
  });
}

}  // namespace editor
