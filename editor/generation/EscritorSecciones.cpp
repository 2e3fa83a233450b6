// The sections writer: "secciones.xml", every section of the current catalogue with its
// contents and their pictures.
#include <optional>

#include "editor/Estado.h"
#include "editor/generation/Archivos.h"
#include "editor/generation/Generacion.h"
#include "platform/ado/Conexion.h"
#include "platform/ado/Error.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

struct Posicion {
  std::optional<QString> seccion;
  std::optional<std::int64_t> contenido;
};

void escribir_foto(const Generacion& g, ArchivoNuevo& salida, std::int64_t numero, const std::string& extension,
                   const fs::path& destino) {
  if (extension.empty()) {
    salida.linea("<foto_con fotox=\"0\" fotoy=\"0\"></foto_con>");
    return;
  }
  const auto nombre = nombre_medio(kContenido, numero, extension);
  if (!nombre || !archivo_real(g.medios() / *nombre)) {
    g.anotar(palabra_con(5062, QStringLiteral("[FOTO]"),
                         QString::fromStdString(std::string(kContenido) + std::to_string(numero) + "." + extension)));
    salida.linea("<foto_con></foto_con>");
    return;
  }
  const Tamano t = g.medidor.medir(g.medios() / *nombre);
  salida.linea("<foto_con fotox=\"" + std::to_string(t.ancho) + "\" fotoy=\"" + std::to_string(t.alto) + "\">" +
               *nombre + "</foto_con>");
  if (!destino.empty()) copiar_archivo(g.medios() / *nombre, destino / "files" / *nombre);
}

// The escaped text of a column; a column without a value cannot be written.
QString esc(const ado::Sentencia& fila, int columna) {
  if (fila.esNulo(columna)) throw ado::Error("Invalid use of Null");
  return codificar_xml(QString::fromStdString(std::string(fila.texto(columna))));
}

// The sections and their contents come in one query, each section followed by its contents (a
// section without contents is one row without a content).
void escribir_secciones(const Generacion& g, ArchivoNuevo& salida, const fs::path& destino, Posicion& donde) {
  ado::Sentencia fila(g.conexion,
                      "SELECT s.Nseccion, s.Tseccion, c.Nconteni, c.Tconteni, c.Mconteni, c.Timagen "
                      "FROM seccionesCatalogo s LEFT JOIN contenidoSecciones c ON c.Nseccion = s.Nseccion "
                      "WHERE s.Ncatalog = ? ORDER BY s.Norden, s.Nseccion, c.Norden, c.Nconteni",
                      {ado::Valor(std::int64_t{g.catalogo})});
  std::optional<std::int64_t> abierta;
  while (fila.paso()) {
    const std::int64_t seccion = fila.entero(0);
    if (abierta != seccion) {
      if (abierta) {
        donde.contenido.reset();
        salida.linea("</seccion>");
      }
      donde.seccion = QString::fromStdString(std::string(fila.texto(1)));
      salida.linea(QStringLiteral("<seccion id=\"") + esc(fila, 1) + QStringLiteral("\">"));
      abierta = seccion;
    }
    if (fila.esNulo(2)) continue;
    const std::int64_t numero = fila.entero(2);
    donde.contenido = numero;
    salida.linea("<adjunto>");
    salida.linea(QStringLiteral("<titulo_con>") + esc(fila, 3) + QStringLiteral("</titulo_con>"));
    salida.linea(QStringLiteral("<descripcion_con>") + esc(fila, 4) + QStringLiteral("</descripcion_con>"));
    escribir_foto(g, salida, numero, std::string(fila.texto(5)), destino);
    salida.linea("</adjunto>");
  }
  if (abierta) {
    donde.contenido.reset();
    salida.linea("</seccion>");
  }
  donde.seccion.reset();
}

}  // namespace

void generar_secciones(const Generacion& g, const fs::path& destino) {
  const fs::path archivo = g.salida() / "secciones.xml";
  Posicion donde;
  try {
    ArchivoNuevo salida(archivo);
    salida.linea("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>");
    salida.linea("<secciones>");
    escribir_secciones(g, salida, destino, donde);
    salida.linea("</secciones>");
    salida.confirmar();
    return;
  } catch (const std::exception& error) {
    g.anotar(palabra(5063));
    if (donde.seccion) g.anotar(palabra_con(5064, QStringLiteral("[SECCION]"), *donde.seccion));
    if (donde.contenido)
      g.anotar(palabra_con(5065, QStringLiteral("[CONTENIDO]"), QString::number(*donde.contenido)));
    anotar_archivo_fallido(g, error);
  }
  retirar(archivo);
}

}  // namespace editor
