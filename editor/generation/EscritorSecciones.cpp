// The sections writer: "secciones.xml", every section of the current catalogue with its
// contents and their pictures.
#include <optional>

#include "editor/Estado.h"
#include "editor/generation/Archivos.h"
#include "editor/generation/Generacion.h"
#include "platform/ado/Recordset.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

QString esc(const ado::Valor& v) { return codificar_xml(QString::fromStdString(v.texto())); }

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

void escribir_secciones(const Generacion& g, ArchivoNuevo& salida, const fs::path& destino, Posicion& donde) {
  ado::Recordset secciones;
  secciones.abrir("SELECT Nseccion, Tseccion FROM seccionesCatalogo WHERE Ncatalog = ? ORDER BY Norden, Nseccion",
                  g.conexion, {ado::Valor(std::int64_t{g.catalogo})});
  for (; !secciones.eof(); secciones.moveNext()) {
    donde.seccion = QString::fromStdString(secciones.campo(1).textoO());
    salida.linea(QStringLiteral("<seccion id=\"") + esc(secciones.campo(1)) + QStringLiteral("\">"));
    ado::Recordset contenidos;
    contenidos.abrir(
        "SELECT Nconteni, Tconteni, Mconteni, Timagen FROM contenidoSecciones WHERE Nseccion = ? "
        "ORDER BY Norden, Nconteni",
        g.conexion, {secciones.campo(0)});
    for (; !contenidos.eof(); contenidos.moveNext()) {
      const std::int64_t numero = contenidos.campo(0).entero();
      donde.contenido = numero;
      salida.linea("<adjunto>");
      salida.linea(QStringLiteral("<titulo_con>") + esc(contenidos.campo(1)) + QStringLiteral("</titulo_con>"));
      salida.linea(QStringLiteral("<descripcion_con>") + esc(contenidos.campo(2)) +
                   QStringLiteral("</descripcion_con>"));
      escribir_foto(g, salida, numero, contenidos.campo(3).textoO(), destino);
      salida.linea("</adjunto>");
    }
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
