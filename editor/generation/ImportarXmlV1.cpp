/*
 * Imports a version-1 XML catalogue. The root's children are families, each named by its first
 * attribute. Their children are sub-families, and the sub-families' children are articles with at
 * least five field children, plus one child per document. Recorrido walks this tree depth first.
 * It takes each family, article and document number from its own Numerador and hands rows and
 * files to the Importacion that importar_archivo_xml supplies.
 */
#include "editor/generation/ImportarXmlV1.h"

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

// The name of a family or sub-family element: its first attribute's value.
QString nombreDe(const Nodo& n) {
  // A non-element child of the root fails here. This happens before the try below, so its message
  // names no family.
  if (n.tipo() != xmldom::Tipo::Elemento || n.atributos().empty()) throw FalloExplicado(texto_familia_sin_nombre());
  const std::string_view v = n.atributos().front().valor;
  return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
}

Nodo elemento(const Nodo& n) {
  if (n.tipo() != xmldom::Tipo::Elemento) throw FalloExplicado(texto_texto_sin_elemento());
  return n;
}

// familias_ counts on across the walk. The article and document numerators are started afresh by
// each importar_familias call, and they stay empty until then.
class Recorrido {
 public:
  Recorrido(Importacion& imp, fs::path imagenes, fs::path documentos, std::int32_t inicio)
      : imp_(imp),
        imagenes_(std::move(imagenes)),
        documentos_(std::move(documentos)),
        familias_(EspacioClaves::CatalogosYFamilias, inicio, imp.espera()) {}

  // importar_familias_v1: families at depth 1, sub-families at 2, articles at 3.
  void importar_familias(const Nodo& raiz, std::int32_t padre) {
    articulos_.emplace(EspacioClaves::Articulos, generar_id(), imp_.espera());
    documentosN_.emplace(EspacioClaves::Documentos, generar_id(), imp_.espera());
    for (const Nodo familia : raiz.hijos()) {
      const QString nombre = nombreDe(familia);
      imp_.en_familia(nombre);
      // Failures below a family are reported under its name. Import failures pass unchanged, and
      // any other exception becomes FalloFamilia, with an empty text when it is not a
      // std::exception.
      try {
        const std::int32_t numero = insertarFamilia(nombre, padre);
        for (const Nodo sub : familia.hijos()) {
          const std::int32_t numeroSub = insertarFamilia(nombreDe(elemento(sub)), numero);
          for (const Nodo articulo : sub.hijos()) importarArticulo(elemento(articulo), numeroSub);
        }
      } catch (const FalloImportacion&) {
        throw;
      } catch (const std::exception& e) {
        throw FalloFamilia{nombre, texto_fallo(e)};
      } catch (...) {
        throw FalloFamilia{nombre, {}};
      }
    }
  }

 private:
  std::int32_t insertarFamilia(const QString& nombre, std::int32_t padre) {
    const std::int32_t n = familias_.tomar();
    imp_.insertar_familia(n, codificar_sql(nombre), padre);
    return n;
  }

  void importarArticulo(const Nodo& articulo, std::int32_t familia) {
    // The fields are reference, name, price, description and picture. For example, an article with
    // 7 children has documents at children 5 and 6.
    if (articulo.hijos().size() < 5) throw FalloExplicado(texto_campos_articulo());
    QString campos[5];
    for (std::size_t i = 0; i < 5; ++i) campos[i] = codificar_sql(textoDe(articulo.hijos()[i]));
    const QString extension = ultimas_tres(campos[4]);
    const std::int32_t n = articulos_->tomar();
    // This format keeps the price before the description.
    imp_.insertar_articulo(n, familia, {campos[0], campos[1], campos[3], campos[2], extension});
    imp_.en_articulo(campos[0].isEmpty() ? campos[1] : campos[0]);
    // The picture file is looked up by the field's raw text. The extension is taken from the
    // codificar_sql form, and an empty one skips the picture.
    if (!extension.isEmpty())
      imp_.importar_medio(imagenes_, textoDe(articulo.hijos()[4]), kArticulo, n, extension, kCajaArticulo);
    for (std::size_t i = 5; i < articulo.hijos().size(); ++i) importarDocumento(elemento(articulo.hijos()[i]), n);
  }

  void importarDocumento(const Nodo& documento, std::int32_t articulo) {
    const QString nombre = codificar_sql(textoDe(documento));
    const QString extension = ultimas_tres(nombre);
    const std::int32_t n = documentosN_->tomar();
    imp_.insertar_documento(n, articulo, nombre, QString(), extension);
    // The document row is stored even when its name is empty; only the file copy is skipped.
    if (!nombre.isEmpty()) imp_.importar_medio(documentos_, nombre, kDocumento, n, extension, std::nullopt);
  }

  Importacion& imp_;
  fs::path imagenes_;
  fs::path documentos_;
  Numerador familias_;
  std::optional<Numerador> articulos_;
  std::optional<Numerador> documentosN_;
};

}  // namespace

bool importar_xml_v1(const QString& archivo, const QString& carpetaImagenes, const QString& carpetaDocumentos) {
  return importar_archivo_xml(archivo, [&](Importacion& imp, const Nodo& raiz) {
    Recorrido recorrido(imp, ruta_texto(carpetaImagenes), ruta_texto(carpetaDocumentos), generar_id());
    recorrido.importar_familias(raiz, imp.catalogo());
  });
}

}  // namespace editor
