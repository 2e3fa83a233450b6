#include "editor/Procedimientos.h"

#include <QFileInfo>
#include <QMdiSubWindow>
#include <QRect>
#include <QWidget>
#include <ctime>
#include <limits>
#include <stdexcept>

#include "editor/Avisos.h"
#include "editor/Estado.h"
#include "editor/FormInicio.h"
#include "editor/Ventanas.h"
#include "platform/ado/Recordset.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Dialogos.h"

namespace editor {
namespace {

// Seconds of a local wall-clock date and time counted as if on one uniform scale, so that a
// change of summer time does not enter the difference.
std::int64_t segundosCivil(const std::tm& t) {
  std::tm copia = t;
  return static_cast<std::int64_t>(timegm(&copia));
}

struct Tabla {
  const char* tabla;
  const char* clave;
};

std::vector<Tabla> tablasDe(EspacioClaves espacio) {
  switch (espacio) {
    case EspacioClaves::Empresas: return {{"datosEmpresa", "Nempresa"}};
    case EspacioClaves::CatalogosYFamilias: return {{"datosCatalogo", "Ncatalog"}, {"estructuraCatalogo", "Nfamilia"}};
    case EspacioClaves::Secciones: return {{"seccionesCatalogo", "Nseccion"}};
    case EspacioClaves::Contenidos: return {{"contenidoSecciones", "Nconteni"}};
    case EspacioClaves::Articulos: return {{"articulos", "Narticul"}};
    case EspacioClaves::Documentos: return {{"documentos", "Ndocumen"}};
  }
  return {};
}

}  // namespace

std::int32_t generar_id(std::chrono::system_clock::time_point ahora) {
  const std::time_t t = std::chrono::system_clock::to_time_t(ahora);
  std::tm local{};
  localtime_r(&t, &local);
  std::tm origen{};
  origen.tm_year = 2004 - 1900;
  origen.tm_mon = 10;
  origen.tm_mday = 1;
  const std::int64_t s = segundosCivil(local) - segundosCivil(origen);
  if (s < std::numeric_limits<std::int32_t>::min() || s > std::numeric_limits<std::int32_t>::max())
    throw FalloPropio(TextoPropio::NumerosAgotados);
  return static_cast<std::int32_t>(s);
}

std::int32_t generar_id() { return generar_id(estado().ahora()); }

namespace {

// The lowest number >= desde that one table does not hold. After a large import every number
// near the clock is held, so the run from desde can be a million long: it is measured by counts
// of key ranges, which the database answers from its key index (the keys are its row ids),
// doubling the range while it is all held and then halving it down to the first free number.
std::int64_t libre_en(ado::Conexion& conexion, const Tabla& t, std::int64_t desde) {
  const std::string sql = std::string("SELECT COUNT(*) FROM ") + t.tabla + " WHERE " + t.clave + " >= ? AND " +
                          t.clave + " < ?";
  // Whether every number of [inicio, inicio + largo) is held.
  const auto llena = [&](std::int64_t inicio, std::int64_t largo) {
    ado::Recordset rs;
    rs.abrir(sql, conexion, {ado::Valor(inicio), ado::Valor(inicio + largo)});
    return rs.campo(0).entero() == largo;
  };
  std::int64_t libre = desde;  // every number of [desde, libre) is held
  std::int64_t largo = 1;
  while (llena(libre, largo)) {
    libre += largo;
    largo *= 2;
  }
  // [libre, libre + largo) holds a free number.
  while (largo > 1) {
    largo /= 2;
    if (llena(libre, largo)) libre += largo;
  }
  return libre;
}

}  // namespace

std::int32_t numero_libre(ado::Conexion& conexion, EspacioClaves espacio, std::int32_t desde) {
  // The free number is the lowest n >= desde that no table of the space holds: go up to each
  // table's next free number until none moves it.
  std::int64_t candidato = desde;
  for (bool movido = true; movido;) {
    movido = false;
    for (const auto& t : tablasDe(espacio)) {
      const std::int64_t libre = libre_en(conexion, t, candidato);
      movido = movido || libre != candidato;
      candidato = libre;
    }
  }
  if (candidato > std::numeric_limits<std::int32_t>::max()) throw FalloPropio(TextoPropio::NumerosAgotados);
  return static_cast<std::int32_t>(candidato);
}

std::int32_t nuevo_numero(EspacioClaves espacio) {
  return numero_libre(estado().conexion, espacio, generar_id());
}

std::string codificar_sql(std::string_view texto) {
  std::string r;
  r.reserve(texto.size());
  for (char c : texto) {
    if (c == '"') r += "''";
    else r += c;
  }
  return r;
}

QString codificar_sql(const QString& texto) {
  QString r = texto;
  return r.replace(QLatin1Char('"'), QStringLiteral("''"));
}

void colocarMarco(QWidget& marco, const QRect& lugar) {
  marco.move(lugar.topLeft());
  marco.resize(lugar.size());
}

int twipsAPixeles(int twips) { return (twips * 96 + 720) / 1440; }

void colocar_formulario(std::int16_t izquierda, std::int16_t arriba, std::int16_t ancho, std::int16_t alto,
                        QWidget& formulario) {
  const QRect lugar(twipsAPixeles(izquierda), twipsAPixeles(arriba), twipsAPixeles(ancho), twipsAPixeles(alto));
  if (auto* sub = qobject_cast<QMdiSubWindow*>(formulario.parentWidget())) {
    colocarMarco(*sub, lugar);
    return;
  }
  // During its Load a window has no frame yet: the place is kept for the frame it gets.
  formulario.setProperty(kPropiedadLugar, lugar);
  formulario.resize(lugar.size());
}

bool formulario_abierto(const QString& nombre) {
  for (QWidget* w : formularios_abiertos())
    if (w->objectName() == nombre) return true;
  return false;
}

void abrir_archivo(QWidget* /*dueno*/, const QString& ruta) { estado().shell().abrir(ruta); }

void ejecutar_programa(const QString& ruta) {
  const QFileInfo programa(ruta);
  estado().shell().iniciar(programa.absoluteFilePath(), {}, programa.absolutePath());
}

QString ruta_ayuda(std::int16_t tipo) {
  if (tipo != 1) return {};
  const auto& programa = estado().carpetaPrograma();
  const auto ruta = estado().baseIdioma == kBaseEuskera ? programa / "ayuda" / "euskara" / "ayuda_euskara.chm"
                                                        : programa / "ayuda" / "espanol" / "ayuda_espanol.chm";
  return QString::fromStdString(ruta.string());
}

bool ayuda_presente(QWidget* dueno, const QString& archivo) {
  if (!archivo.isEmpty() && QFileInfo(archivo).isFile()) return true;
  estado().dialogos().mensaje(dueno, texto_propio(TextoPropio::AyudaNoEncontrada, archivo), estado().tituloPrograma,
                              ui::Botones::Ok, ui::Icono::Exclamacion);
  return false;
}

void mostrar_ayuda(std::int16_t tipo, std::int32_t tema) {
  const QString archivo = ruta_ayuda(tipo);
  if (ayuda_presente(nullptr, archivo)) estado().dialogos().ayuda(archivo, tema);
}

void habilitar_menus_catalogo() {
  if (auto* f = estado().formInicio.data()) f->habilitarCatalogo(true);
}

void deshabilitar_menus_catalogo() {
  if (auto* f = estado().formInicio.data()) f->habilitarCatalogo(false);
}

}  // namespace editor
