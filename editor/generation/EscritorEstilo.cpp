// The style writer: "estilo.xml", the template of the catalogue's style with its twelve
// placeholders filled from the catalogue and its company, and the style's files copied into
// "salida/estilo".
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "editor/Estado.h"
#include "editor/generation/Archivos.h"
#include "editor/generation/Generacion.h"
#include "platform/ado/Recordset.h"
#include "platform/text/Texto.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

// A style name names a file and a folder inside "estilos": a plain name only.
bool nombre_de_estilo_valido(const std::string& nombre) {
  return !nombre.empty() && nombre != "." && nombre != ".." && nombre.find('/') == std::string::npos &&
         nombre.find('\0') == std::string::npos;
}

QString leer_ansi(const fs::path& archivo) {
  std::ifstream f(archivo, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  if (!f) throw fs::filesystem_error("The file cannot be read", archivo, std::make_error_code(std::errc::io_error));
  return QString::fromStdU16String(texto::ansiToUtf16(s.str()));
}

class EscritorEstilo {
 public:
  EscritorEstilo(const Generacion& g, const fs::path& destino) : g_(g), destino_(destino) {}

  // The text of "estilo.xml"; copies the style's files and, with a destination, the pictures.
  QString texto() {
    ado::Recordset rs;
    rs.abrir(
        "SELECT datosCatalogo.Testilo, datosCatalogo.Mcatalog, datosCatalogo.Tidioma, datosCatalogo.Ncatalog, "
        "datosCatalogo.Timagen, datosCatalogo.Nempresa, datosEmpresa.Mdirecci, datosEmpresa.Tweb, "
        "datosEmpresa.Temail, datosEmpresa.Tlogo FROM datosCatalogo INNER JOIN datosEmpresa "
        "ON datosCatalogo.Nempresa = datosEmpresa.Nempresa WHERE datosCatalogo.Ncatalog = ?",
        g_.conexion, {ado::Valor(std::int64_t{g_.catalogo})});
    if (rs.eof()) return {};
    const std::string estilo = rs.campo(0).textoO();
    const bool valido = nombre_de_estilo_valido(estilo);
    const fs::path estilos = g_.carpetaPrograma / "estilos";

    QString t;
    if (valido && archivo_real(estilos / (estilo + ".xml"))) t = leer_ansi(estilos / (estilo + ".xml"));
    else faltaEstilo(estilo);

    auto esc = [&](int columna) { return codificar_xml(q(rs.campo(columna).texto())); };
    t.replace(QStringLiteral("TAG_TEXTO_CATALOGO"), esc(1));
    t.replace(QStringLiteral("TAG_TEXTO_DIRECCION"), esc(6));
    t.replace(QStringLiteral("TAG_TEXTO_WEB"), esc(7));
    t.replace(QStringLiteral("TAG_TEXTO_EMAIL"), esc(8));
    t.replace(QStringLiteral("TAG_TEXTO_IDIOMA"), esc(2));
    const std::u16string idioma = q(rs.campo(2).texto()).toStdU16String();
    t.replace(QStringLiteral("TAG_TEXTO_ENTRAR"), QString::fromStdU16String(objetoIdioma().palabra(idioma)));

    logo(t, rs.campo(5).entero(), rs.campo(9).textoO());
    portada(t, rs.campo(3).entero(), rs.campo(4).textoO());

    if (valido && carpeta_real(estilos / estilo)) {
      fs::create_directories(g_.salida() / "estilo");
      copiar_archivos_de(estilos / estilo, g_.salida() / "estilo");
    } else {
      faltaEstilo(estilo);
    }
    return t;
  }

 private:
  void faltaEstilo(const std::string& estilo) {
    g_.anotar(palabra_con(5070, QStringLiteral("[ESTILO]"), q(estilo)));
  }
  void faltaFoto(const char* prefijo, std::int64_t numero, const std::string& extension) {
    g_.anotar(palabra_con(5062, QStringLiteral("[FOTO]"), q(prefijo + std::to_string(numero) + "." + extension)));
  }
  void copiar(const std::string& nombre) {
    if (!destino_.empty()) copiar_archivo(g_.medios() / nombre, destino_ / "files" / nombre);
  }

  void logo(QString& t, std::int64_t empresa, const std::string& extension) {
    const auto nombre = nombre_medio(kLogo, empresa, extension);
    if (!nombre || !archivo_real(g_.medios() / *nombre)) {
      faltaFoto(kLogo, empresa, extension);
      return;
    }
    // The company window always stores the large logo beside the logo.
    const std::string grande = kLogoImpresion + std::to_string(empresa) + "." + extension;
    const Tamano impresion = g_.medidor.medir(g_.medios() / grande);
    const Tamano pantalla = g_.medidor.medir(g_.medios() / *nombre);
    t.replace(QStringLiteral("TAG_TEXTO_LOGO"), q(*nombre));
    t.replace(QStringLiteral("TAG_FOTOX_LOGO"), QStringLiteral("%1:%2").arg(impresion.ancho).arg(pantalla.ancho));
    t.replace(QStringLiteral("TAG_FOTOY_LOGO"), QStringLiteral("%1:%2").arg(impresion.alto).arg(pantalla.alto));
    copiar(*nombre);
    copiar(grande);
  }

  void portada(QString& t, std::int64_t catalogo, const std::string& extension) {
    const auto nombre = nombre_medio(kPortada, catalogo, extension);
    if (!nombre || !archivo_real(g_.medios() / *nombre)) {
      faltaFoto(kPortada, catalogo, extension);
      return;
    }
    const Tamano tamano = g_.medidor.medir(g_.medios() / *nombre);
    t.replace(QStringLiteral("TAG_TEXTO_PORTADA"), q(*nombre));
    t.replace(QStringLiteral("TAG_FOTOX_PORTADA"), QString::number(tamano.ancho));
    t.replace(QStringLiteral("TAG_FOTOY_PORTADA"), QString::number(tamano.alto));
    copiar(*nombre);
  }

  const Generacion& g_;
  const fs::path& destino_;
};

}  // namespace

void generar_estilo(const Generacion& g, const fs::path& destino) {
  const fs::path archivo = g.salida() / "estilo.xml";
  try {
    const QString texto = EscritorEstilo(g, destino).texto();
    ArchivoNuevo salida(archivo);
    // The template's own text is written as it stands: what XML forbids in it is left out.
    salida.escribir(ansi(sin_caracteres_prohibidos(texto)));
    salida.confirmar();
    return;
  } catch (const std::exception& error) {
    g.anotar(palabra(5061));
    anotar_archivo_fallido(g, error);
  }
  retirar(archivo);
}

}  // namespace editor
