/*
 * Helpers for the import tests: the writer's escaping, conversion to Windows-1252, and a fixture.
 * The fixture fixes the clock, opens company 1 with catalogue 500 active and the "formDatos"
 * window, and creates "origen". foto() gathers the table counts and media names so a test can
 * compare the state before and after an import.
 */
#include "EntornoImportacion.h"

#include <QWidget>
#include <algorithm>

#include "editor/Estado.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"
#include "platform/text/Texto.h"

namespace prueba {

std::string codificarXml(const std::string& texto) {
  auto cambiar = [](const std::string& s, const std::string& de, const std::string& a) {
    std::string r;
    std::size_t desde = 0;
    for (std::size_t p = s.find(de); p != std::string::npos; p = s.find(de, desde)) {
      r.append(s, desde, p - desde).append(a);
      desde = p + de.size();
    }
    return r.append(s, desde);
  };
  // Order matters: "&" is replaced after "<", ">" and "€", so "<" becomes "&lt;" and then
  // "&amp;lt;". "\r" comes last, so "&#13;" keeps a single ampersand.
  std::string s = cambiar(texto, "<", "&lt;");
  s = cambiar(s, ">", "&gt;");
  s = cambiar(s, "\u20ac", "&#8364;");
  s = cambiar(s, "&", "&amp;");
  return cambiar(s, "\r", "&#13;");
}

std::string ansi(const std::string& utf8) { return texto::utf8ToAnsi(utf8); }

void ImportacionAbierta::SetUp() {
  EditorAbierto::SetUp();
  // generar_id() then reads this fixed moment, so G is the same in every run.
  const auto ahora = QDateTime(QDate(2010, 3, 4), QTime(10, 20, 30)).toSecsSinceEpoch();
  editor::estado().servicios.reloj = [ahora]() { return std::chrono::system_clock::from_time_t(ahora); };
  G = editor::generar_id();
  insertarEmpresa(1, "Empresa");
  insertarCatalogo(kCatalogo, "Catalogo", 1);
  editor::estado().catalogoActivo = kCatalogo;
  ASSERT_NE(editor::abrir_formulario(QStringLiteral("formDatos")), nullptr);
  fs::create_directories(origen());
}

std::vector<std::string> ImportacionAbierta::archivosMedios() {
  std::vector<std::string> r;
  std::error_code e;
  // The error_code overload makes a missing media folder give an empty list instead of throwing.
  // The list is sorted so it does not depend on directory order.
  for (fs::directory_iterator it(medios(), e), fin; !e && it != fin; ++it) {
    const auto nombre = it->path().filename().string();
    if (nombre != "nofoto.jpg") r.push_back(nombre);
  }
  std::sort(r.begin(), r.end());
  return r;
}

ImportacionAbierta::Foto ImportacionAbierta::foto() {
  return {cuenta("SELECT count(*) FROM estructuraCatalogo"), cuenta("SELECT count(*) FROM articulos"),
          cuenta("SELECT count(*) FROM documentos"), cuenta("SELECT count(*) FROM comandosFtp"), archivosMedios()};
}

std::vector<std::string> ImportacionAbierta::fila(const std::string& sql, const ado::Parametros& p) {
  ado::Recordset rs;
  rs.abrir(sql, base(), p);
  std::vector<std::string> r;
  // No matching row gives an empty vector.
  if (rs.eof()) return r;
  for (int i = 0; i < rs.numCampos(); ++i) r.push_back(rs.campo(i).textoO("<null>"));
  return r;
}

}  // namespace prueba
