/*
 * Builds the editing tests' shared world and reads its results back. SetUp makes catalogue 1000 of
 * company 7 and the media folder. familia, articulo and documento insert rows into that catalogue,
 * and they must run before abrir so the window draws them. pulsar drives the window by clicks.
 * diario, archivos and nuevosTextos return the journal, the media files and the messages in a form
 * that can be compared.
 */
#include "EntornoEdicion.h"

#include <QApplication>
#include <QTreeWidget>
#include <algorithm>

#include "editor/Formularios.h"
#include "editor/ArbolFamilias.h"
#include "editor/Estado.h"

namespace prueba {

void Edicion::SetUp() {
  // The base fixture runs first. Every row helper below hard-codes catalogue 1000, so it has to
  // exist before any of them is called.
  EditorAbierto::SetUp();
  insertarEmpresa(7, "Acme");
  insertarCatalogo(1000, "Primavera", 7);
  // The folder exists even when a test writes no file, so archivos() can always iterate it instead
  // of failing on a missing directory.
  fs::create_directories(medios());
}

// An orden of 0 means "use the number": familia(3, 2, "x") stores Norden 3, while familia(1, 1000,
// "M", 1) stores Norden 1.
void Edicion::familia(std::int64_t numero, std::int64_t padre, const std::string& nombre, std::int64_t orden) {
  base().ejecutar("INSERT INTO estructuraCatalogo (Nfamilia, Npadre, Tfamilia, Norden, Ncatalog) VALUES (?, ?, ?, ?, 1000)",
                  {ado::Valor(numero), ado::Valor(padre), ado::Valor(nombre), ado::Valor(orden ? orden : numero)});
}

void Edicion::articulo(std::int64_t numero, std::int64_t familia, const std::string& referencia,
                       const std::string& foto, std::int64_t orden) {
  // The article name is always the literal 'nombre'. An empty foto is bound as a
  // default-constructed Valor rather than as an empty string.
  base().ejecutar(
      "INSERT INTO articulos (Narticul, Treferen, Tarticul, Norden, Tfoto, Nfamilia) VALUES (?, ?, 'nombre', ?, ?, ?)",
      {ado::Valor(numero), ado::Valor(referencia), ado::Valor(orden ? orden : numero),
       foto.empty() ? ado::Valor() : ado::Valor(foto), ado::Valor(familia)});
}

void Edicion::documento(std::int64_t numero, std::int64_t articulo, const std::string& extension,
                        const std::string& nombre) {
  base().ejecutar("INSERT INTO documentos (Ndocumen, Tdocumen, Textensi, Norden, Narticul) VALUES (?, ?, ?, ?, ?)",
                  {ado::Valor(numero), ado::Valor(nombre), ado::Valor(extension), ado::Valor(numero),
                   ado::Valor(articulo)});
}

editor::FormDatos* Edicion::abrir(const QString& clave) {
  editor::estado().catalogoActivo = 1000;
  editor::abrir_formulario(QStringLiteral("formDatos"));
  datos = ventana<editor::FormDatos>("formDatos");
  // "#1000#" is the root key and needs no selection call. If the window did not open, datos stays
  // null and null is returned.
  if (datos && clave != QStringLiteral("#1000#")) datos->generar_estructura(clave);
  return datos;
}

void Edicion::pulsar(QWidget* v, const char* boton) {
  // These are fatal assertions, so a failure returns from this helper only. A disabled button
  // fails the test instead of making the click silently do nothing.
  ASSERT_NE(v, nullptr) << boton;
  auto* b = v->findChild<QPushButton*>(QString::fromLatin1(boton));
  ASSERT_NE(b, nullptr) << boton;
  ASSERT_TRUE(b->isEnabled()) << boton;
  b->click();
  // A chosen picture is read off the window's thread: the click is done once it is read.
  for (QWidget* w : QApplication::topLevelWidgets())
    for (auto* eleccion : w->findChildren<editor::ImagenElegida*>()) eleccion->esperar();
  // Pending events run after the waits, so windows that the click opened or closed are settled
  // before the caller checks them.
  procesar();
}

std::vector<std::string> Edicion::diario() {
  ado::Recordset rs;
  rs.abrir("SELECT Tcomando, Tarchivo FROM comandosFtp WHERE Ncatalog = 1000", base());
  std::vector<std::string> r;
  for (; !rs.eof(); rs.moveNext()) r.push_back(rs.campo(0).texto() + " " + rs.campo(1).texto());
  // Sorting drops insertion order: deleting families 1 and 9 gives "DEL artimg_10.jpg" before "DEL
  // artimg_90.jpg" whatever order the rows were written in.
  std::sort(r.begin(), r.end());
  return r;
}

std::vector<std::string> Edicion::archivos() {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(medios())) r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

std::vector<QString> Edicion::nuevosTextos() {
  std::vector<QString> r;
  const auto& m = entorno.dialogos.mensajes;
  // vistos_ is the count of messages already returned. Each call starts there and moves it to the
  // end, so a second call with nothing new returns an empty vector.
  for (; vistos_ < m.size(); ++vistos_) r.push_back(m[vistos_].texto);
  return r;
}

}  // namespace prueba
