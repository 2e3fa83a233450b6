/*
 * Provides a test fixture that opens the catalogue window on catalogue kCatalogo, with helpers to
 * seed sections and contents, name content picture files, and read grids and the upload journal
 * back. SetUp seeds one company that owns two catalogues. Rows made under the other catalogue can
 * then show that only kCatalogo's rows reach the window. The seeding helpers write straight to the
 * database, so tests call them before abrir and use datos to find the same window again later.
 */
#include "EntornoSecciones.h"

#include <QItemSelectionModel>

#include "editor/Estado.h"
#include "editor/Ventanas.h"

namespace prueba {

void CatalogoAbierto::SetUp() {
  EditorAbierto::SetUp();
  insertarEmpresa(7, "Acme");
  insertarCatalogo(kCatalogo, "Primavera", 7);
  // Catalogue 600 is a sibling of kCatalogo under the same company, whose rows the tests can tell
  // apart from kCatalogo's.
  insertarCatalogo(600, "Otro", 7);
}

void CatalogoAbierto::seccion(std::int64_t numero, const std::string& nombre, std::int64_t orden, std::int64_t catalogo) {
  base().ejecutar("INSERT INTO seccionesCatalogo (Nseccion, Tseccion, Norden, Ncatalog) VALUES (?, ?, ?, ?)",
                  {ado::Valor(numero), ado::Valor(nombre), ado::Valor(orden), ado::Valor(catalogo)});
}

void CatalogoAbierto::contenido(std::int64_t numero, std::int64_t seccion, const std::string& titulo,
                                const std::string& imagen, std::int64_t orden, const std::string& texto) {
  // An empty imagen is stored as a null value, and an orden of 0 falls back to the content number:
  // contenido(5, 1, "t") stores Norden 5.
  base().ejecutar(
      "INSERT INTO contenidoSecciones (Nconteni, Tconteni, Mconteni, Timagen, Norden, Nseccion) VALUES (?, ?, ?, ?, ?, ?)",
      {ado::Valor(numero), ado::Valor(titulo), ado::Valor(texto), imagen.empty() ? ado::Valor() : ado::Valor(imagen),
       ado::Valor(orden ? orden : numero), ado::Valor(seccion)});
}

fs::path CatalogoAbierto::imagen(std::int64_t contenido, const std::string& extension) const {
  // For contenido 5 with the default extension this is medios() / "conimg_5.jpg".
  return medios() / ("conimg_" + std::to_string(contenido) + "." + extension);
}

editor::FormDatos* CatalogoAbierto::abrir() {
  // Set before opening so the window opens on kCatalogo.
  editor::estado().catalogoActivo = static_cast<std::int32_t>(kCatalogo);
  editor::abrir_formulario(QStringLiteral("formDatos"));
  return datos();
}

editor::FormDatos* CatalogoAbierto::datos() const {
  // Null whenever what buscar_formulario returns is not a FormDatos.
  return qobject_cast<editor::FormDatos*>(editor::buscar_formulario(QStringLiteral("formDatos")));
}

QStringList CatalogoAbierto::columna(const QTableView& rejilla, int c) {
  QStringList r;
  const QAbstractItemModel* m = rejilla.model();
  // Reads each row's display value through the model, so the list follows the grid's own row
  // order.
  for (int i = 0; i < m->rowCount(); ++i) r << m->index(i, c).data().toString();
  return r;
}

void CatalogoAbierto::seleccionar(QTableView& rejilla, int fila) {
  // ClearAndSelect with Rows replaces the selection with the whole row and moves the current
  // index, as a user's click does.
  rejilla.selectionModel()->setCurrentIndex(rejilla.model()->index(fila, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::vector<std::string> CatalogoAbierto::diario() {
  ado::Recordset rs;
  // Ordering by Tarchivo makes the list independent of the order the commands were written.
  rs.abrir("SELECT Tcomando || ' ' || Tarchivo FROM comandosFtp ORDER BY Tarchivo", base());
  std::vector<std::string> r;
  for (; !rs.eof(); rs.moveNext()) r.push_back(rs.campo(0).texto());
  return r;
}

}  // namespace prueba
