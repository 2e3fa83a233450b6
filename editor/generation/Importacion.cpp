#include "editor/generation/Importacion.h"

#include <limits>
#include <system_error>

#include "editor/ArbolFamilias.h"
#include "editor/Estado.h"
#include "editor/FormDatos.h"
#include "editor/Formularios.h"
#include "editor/Ventanas.h"
#include "editor/generation/DiarioMedios.h"
#include "editor/generation/FormProgreso.h"
#include "platform/xmldom/Documento.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

QString enIdioma(const char* espanol, const char* euskera) {
  return QString::fromUtf8(estado().baseIdioma == kBaseEuskera ? euskera : espanol);
}

bool dentroDe(const fs::path& base, const fs::path& ruta) {
  const fs::path relativa = ruta.lexically_relative(base);
  return !relativa.empty() && *relativa.begin() != "..";
}

}  // namespace

QString texto_sin_catalogo() {
  return enIdioma("Debe abrir un catálogo antes de importar", "Katalogo bat ireki behar duzu inportatu aurretik");
}

QString texto_ruta_fuera(const QString& nombre) {
  return enIdioma("El archivo '[FILE]' está fuera de la carpeta del archivo importado; no se ha importado nada",
                  "'[FILE]' fitxategia inportatutako fitxategiaren karpetatik kanpo dago; ez da ezer inportatu")
      .replace(QStringLiteral("[FILE]"), nombre);
}

QString texto_extension_no_valida(const QString& nombre) {
  return enIdioma("La extensión del archivo '[FILE]' solo puede tener letras y números; no se ha importado nada",
                  "'[FILE]' fitxategiaren luzapenak hizkiak eta zenbakiak baino ezin ditu izan; ez da ezer inportatu")
      .replace(QStringLiteral("[FILE]"), nombre);
}

QString texto_separador_vacio() { return enIdioma("Debe rellenar el separador", "Bereizlea bete behar duzu"); }

QString texto_nombre_estilo(const QString& nombre) {
  return enIdioma("El nombre de estilo '[ESTILO]' no es válido", "'[ESTILO]' estilo-izena ez da baliozkoa")
      .replace(QStringLiteral("[ESTILO]"), nombre);
}

fs::path ruta_importada(const fs::path& carpeta, const QString& nombre) {
  QString n = nombre;
  n.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const bool absoluta = n.startsWith(QLatin1Char('/')) || (n.size() >= 2 && n[1] == QLatin1Char(':'));
  const fs::path relativa = ruta_texto(n);
  bool sube = false;
  for (const auto& parte : relativa) sube = sube || parte == "..";
  if (absoluta || sube) throw FalloImportacion(texto_ruta_fuera(nombre));
  const fs::path completa = carpeta / relativa;
  // Links are followed as far as they exist: where they lead must still be inside.
  std::error_code e1, e2;
  const fs::path base = fs::weakly_canonical(carpeta, e1);
  const fs::path real = fs::weakly_canonical(completa, e2);
  if (e1 || e2 || (real != base && !dentroDe(base, real))) throw FalloImportacion(texto_ruta_fuera(nombre));
  return completa;
}

std::int32_t Numerador::actual() {
  if (siguiente_ > std::numeric_limits<std::int32_t>::max()) throw FalloPropio(TextoPropio::NumerosAgotados);
  const std::int32_t n = numero_libre(estado().conexion, espacio_, static_cast<std::int32_t>(siguiente_));
  siguiente_ = n;
  return n;
}

std::int32_t Numerador::tomar() {
  const std::int32_t n = actual();
  siguiente_ = std::int64_t{n} + 1;
  return n;
}

namespace {

std::string guardado(const QString& texto) { return sin_caracteres_prohibidos(texto).toStdString(); }

}  // namespace

Importacion::Importacion() : catalogo_(estado().catalogoActivo), medios_(carpeta_medios()) {
  if (catalogo_ == 0) throw FalloImportacion(texto_sin_catalogo());
  transaccion_ = std::make_unique<ado::Transaccion>(estado().conexion);
}

Importacion::~Importacion() = default;

void Importacion::escribir_medio(const fs::path& origen, const char* prefijo, std::int32_t numero,
                                 const QString& extension, std::optional<Caja> caja, const QString& nombre) {
  const auto destino = ruta_medio(prefijo, numero, extension);
  if (!destino) throw FalloImportacion(texto_extension_no_valida(nombre));
  familias_.push_back(familia_);
  medios_.anadir(origen, destino->filename().string(), caja, static_cast<int>(familias_.size() - 1));
  anotar_comando(QStringLiteral("PUT"), texto_ruta(destino->filename()));
}

void Importacion::importar_medio(const fs::path& carpeta, const QString& nombre, const char* prefijo,
                                 std::int32_t numero, const QString& extension, std::optional<Caja> caja) {
  const fs::path origen = ruta_importada(carpeta, nombre);
  if (fs::is_regular_file(origen)) escribir_medio(origen, prefijo, numero, extension, caja, nombre);
}

void Importacion::insertar_familia(std::int32_t numero, const QString& nombre, std::int32_t padre) {
  if (atender_) atender_();
  estado().conexion.ejecutar(
      "INSERT INTO estructuraCatalogo (Nfamilia, Tfamilia, Norden, Npadre, Ncatalog) VALUES (?, ?, ?, ?, ?)",
      {numero, guardado(nombre), numero, padre, catalogo_});
}

void Importacion::insertar_articulo(std::int32_t numero, std::int32_t familia, const FilaArticulo& fila) {
  if (atender_) atender_();
  estado().conexion.ejecutar(
      "INSERT INTO articulos (Narticul, Treferen, Tarticul, Marticul, Tprecio, Tfoto, Norden, Nfamilia) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {numero, guardado(fila.referencia), guardado(fila.nombre), guardado(fila.memo), guardado(fila.precio),
       guardado(fila.foto), numero, familia});
}

void Importacion::insertar_documento(std::int32_t numero, std::int32_t articulo, const QString& nombre,
                                     const QString& memo, const QString& extension) {
  estado().conexion.ejecutar(
      "INSERT INTO documentos (Ndocumen, Tdocumen, Mdocumen, Textensi, Norden, Narticul) VALUES (?, ?, ?, ?, ?, ?)",
      {numero, guardado(nombre), guardado(memo), guardado(extension), numero, articulo});
}

void Importacion::comprobar_medios() {
  const auto fallos = medios_.esperar(atender_);
  if (fallos.empty()) return;
  const auto& f = fallos.front();
  if (f.etiqueta >= 0 && static_cast<std::size_t>(f.etiqueta) < familias_.size())
    if (const auto& familia = familias_[static_cast<std::size_t>(f.etiqueta)]) throw FalloFamilia{*familia};
  std::rethrow_exception(f.error);
}

void Importacion::confirmar() {
  comprobar_medios();
  transaccion_->confirmar();
  medios_.colocar(atender_);
}

void con_progreso_importacion(const std::function<void(const std::function<void()>& atender)>& trabajo) {
  std::optional<EjecucionProgreso> progreso;
  if (!estado().formInicio.isNull()) {
    try {
      progreso.emplace(1034);
    } catch (const std::exception&) {
      // No progress window: the import runs all the same.
    }
  }
  trabajo([&progreso] {
    if (progreso) progreso->atender();
  });
}

QString ultimas_tres(const QString& texto) { return texto.right(3); }

QString descodificar_xml(const QString& texto) {
  static const struct {
    QString de;
    QString a;
  } kCambios[] = {{QStringLiteral("&lt;"), QStringLiteral("<")},
                  {QStringLiteral("&gt;"), QStringLiteral(">")},
                  {QStringLiteral("&#8364;"), QString(QChar(0x20AC))}};
  QString r;
  r.reserve(texto.size());
  for (qsizetype i = 0; i < texto.size();) {
    bool cambiado = false;
    if (texto[i] == QLatin1Char('&')) {
      for (const auto& c : kCambios) {
        if (QStringView(texto).mid(i).startsWith(c.de)) {
          r += c.a;
          i += c.de.size();
          cambiado = true;
          break;
        }
      }
    }
    if (!cambiado) r += texto[i++];
  }
  return r;
}

void avisar_formato_xml(const xmldom::ErrorAnalisis& error) {
  QString texto = palabra(5080);
  texto.replace(QStringLiteral("[TXT]"), QString::fromStdString(error.textoFuente));
  texto.replace(QStringLiteral("[RAZON]"), QString::fromStdString(error.razon));
  mensaje(nullptr, texto, ui::Botones::Ok, ui::Icono::Exclamacion);
}

void avisar_fallo_familia(const QString& familia) {
  mensaje(nullptr, palabra(5076).replace(QStringLiteral("[FAMILIA]"), familia), ui::Botones::Ok, ui::Icono::Critico);
}

bool importar_archivo_xml(const QString& archivo,
                          const std::function<void(Importacion& imp, const xmldom::Nodo& raiz)>& recorrer) {
  if (estado().catalogoActivo == 0) {
    mensaje(nullptr, texto_sin_catalogo(), ui::Botones::Ok, ui::Icono::Exclamacion);
    return false;
  }
  xmldom::Documento documento;
  if (!documento.cargar(ruta_texto(archivo))) {
    avisar_formato_xml(documento.parseError());
    return false;
  }
  bool resultado = false;
  // A failure is shown once the progress window is gone.
  std::function<void()> aviso;
  con_progreso_importacion([&](const std::function<void()>& atender) {
    try {
      Importacion imp;
      imp.al_atender(atender);
      if (documento.hijos().size() < 2)
        throw std::runtime_error("The document holds no element after its XML declaration.");
      try {
        recorrer(imp, documento.hijos()[1]);
      } catch (...) {
        // A media file that failed came earlier in the file than what failed now.
        imp.comprobar_medios();
        throw;
      }
      imp.confirmar();
      resultado = true;
    } catch (const FalloFamilia& f) {
      aviso = [familia = f.familia] { avisar_fallo_familia(familia); };
    } catch (const FalloImportacion& f) {
      aviso = [texto = f.texto()] { mensaje(nullptr, texto, ui::Botones::Ok, ui::Icono::Critico); };
    } catch (const std::exception&) {
      aviso = [error = std::current_exception()] { informar_fallo(nullptr, error); };
    }
  });
  if (aviso) aviso();
  try {
    refrescar_arbol(clave_nodo(estado().catalogoActivo));
  } catch (const std::exception& e) {
    informar_fallo(nullptr, e);
    return false;
  }
  return resultado;
}

void refrescar_arbol(const QString& clave) {
  QWidget* ventana = buscar_formulario(QStringLiteral("formDatos"));
  if (!ventana) ventana = mostrar_formulario(QStringLiteral("formDatos"), false);
  if (auto* datos = qobject_cast<FormDatos*>(ventana)) datos->generar_estructura(clave);
}

}  // namespace editor
