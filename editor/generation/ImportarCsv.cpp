#include "editor/generation/ImportarCsv.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "editor/Estado.h"
#include "editor/Formularios.h"
#include "editor/Medios.h"
#include "editor/generation/Importacion.h"
#include "platform/text/Texto.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

QStringList lineasDe(const QString& texto) {
  QStringList r;
  qsizetype inicio = 0;
  for (qsizetype i = 0; i < texto.size(); ++i) {
    const QChar c = texto[i];
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
    r.append(texto.mid(inicio, i - inicio));
    if (c == QLatin1Char('\r') && i + 1 < texto.size() && texto[i + 1] == QLatin1Char('\n')) ++i;
    inicio = i + 1;
  }
  // A last line without its line end is a line; the end of the text after a line end is none.
  if (inicio < texto.size()) r.append(texto.mid(inicio));
  return r;
}

void exigirSeparador(const QString& separador) {
  if (separador.isEmpty()) throw FalloImportacion(texto_separador_vacio());
}

// The separators of a record that grows line by line, counted as the split finds them (left to
// right, none overlapping): each search resumes where the last one stopped, so a record is
// scanned once however many lines it gathers.
struct CuentaSeparadores {
  qsizetype separadores = 0;
  qsizetype desde = 0;  // where the next separator may begin

  void seguir(const QString& registro, const QString& separador) {
    for (qsizetype en; (en = registro.indexOf(separador, desde, Qt::CaseSensitive)) >= 0;
         desde = en + separador.size()) {
      ++separadores;
    }
    // No separator begins where fewer units than its length remain: once more text follows,
    // one may begin there.
    desde = std::max(desde, registro.size() - separador.size() + 1);
  }
};

// The file that cannot be read, with the system's error number (`supuesto` when it left none).
[[noreturn]] void lanzarFalloArchivo(const fs::path& archivo, int supuesto) {
  const int codigo = errno ? errno : supuesto;
  throw fs::filesystem_error("The file cannot be read", archivo, std::error_code(codigo, std::generic_category()));
}

QString campo(const QStringList& registro, int posicion) {
  if (posicion <= 0) return QString();
  if (posicion > registro.size()) throw FalloPropio(TextoPropio::CsvFaltanCampos);
  return registro[posicion - 1];
}

}  // namespace

ArchivoDelimitado leer_archivo_delimitado(const fs::path& archivo) {
  errno = 0;
  std::ifstream f(archivo, std::ios::binary);
  if (!f) lanzarFalloArchivo(archivo, ENOENT);
  std::ostringstream s;
  s << f.rdbuf();
  if (f.bad()) lanzarFalloArchivo(archivo, EIO);
  const std::string bytes = s.str();
  ArchivoDelimitado r;
  if (bytes.empty()) return r;
  QStringList lineas = lineasDe(QString::fromStdU16String(texto::ansiToUtf16(bytes)));
  r.vacio = false;
  r.cabecera = lineas.isEmpty() ? QString() : lineas.takeFirst();
  r.lineas = std::move(lineas);
  return r;
}

QStringList dividir(const QString& texto, const QString& separador) {
  exigirSeparador(separador);
  return texto.split(separador, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

std::vector<QStringList> leer_registros(const QStringList& lineas, const QString& separador, int campos) {
  qsizetype fin = lineas.size();
  while (fin > 0 && lineas[fin - 1].trimmed().isEmpty()) --fin;
  if (fin > 0) exigirSeparador(separador);
  std::vector<QStringList> registros;
  for (qsizetype i = 0; i < fin;) {
    QString registro = lineas[i++];
    CuentaSeparadores cuenta;
    cuenta.seguir(registro, separador);
    while (cuenta.separadores + 1 < campos) {
      if (i >= fin) throw FalloPropio(TextoPropio::CsvRegistroIncompleto);
      registro += QStringLiteral("\r\n");
      registro += lineas[i++];
      cuenta.seguir(registro, separador);
    }
    registros.push_back(dividir(registro, separador));
  }
  return registros;
}

void importar_articulos(const std::vector<QStringList>& registros, const Mapeo& mapeo, std::int32_t familia,
                        const QString& carpetaImagenes) {
  con_progreso_importacion([&](const std::function<void()>& atender) {
    Importacion imp;
    imp.al_atender(atender);
    Numerador numeros(EspacioClaves::Articulos, generar_id());
    const fs::path carpeta = ruta_texto(carpetaImagenes);
    for (const QStringList& r : registros) {
      const QString foto = campo(r, mapeo.foto);
      const std::int32_t n = numeros.tomar();
      imp.insertar_articulo(n, familia,
                            {codificar_sql(campo(r, mapeo.referencia)), codificar_sql(campo(r, mapeo.nombre)),
                             codificar_sql(campo(r, mapeo.descripcion)), codificar_sql(campo(r, mapeo.precio)),
                             ultimas_tres(codificar_sql(foto))});
      if (mapeo.foto > 0 && !foto.isEmpty())
        imp.importar_medio(carpeta, foto, kArticulo, n, ultimas_tres(foto), std::nullopt);
    }
    imp.confirmar();
  });
}

}  // namespace editor
