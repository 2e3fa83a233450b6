#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "EntornoImportacion.h"
#include "editor/ArbolFamilias.h"
#include "editor/FormDatos.h"
#include "editor/Ventanas.h"
#include "editor/generation/FormImportarCatalogo.h"
#include "editor/generation/FormImportarCsv.h"
#include "editor/generation/ImportarCsv.h"
#include "editor/generation/Importacion.h"
#include "platform/ado/Error.h"

namespace {

using namespace prueba;

using Campos = std::vector<std::string>;

// The records of these lines (after the header, which is line 1): fields and first line each.
std::vector<std::pair<Campos, std::int64_t>> registros(const std::vector<std::string>& lineas, const char* separador,
                                                       int campos) {
  const editor::Separador sep(QString::fromUtf8(separador));
  editor::ArmadorRegistros armador(sep, campos);
  std::vector<std::pair<Campos, std::int64_t>> r;
  for (const std::string& l : lineas)
    armador.linea(std::string(l), [&](editor::Registro&& g) {
      Campos c;
      for (std::string_view f : editor::dividir(g.texto, sep)) c.emplace_back(f);
      r.emplace_back(c, g.linea);
    });
  armador.terminar();
  return r;
}

// Records by separator and line: spanning records, empty fields, blank lines, the line each
// begins on.
TEST(RegistrosDelimitados, SplitAndJoin) {
  const struct {
    const char* nombre;
    std::vector<std::string> lineas;
    const char* separador;
    int campos;
    std::vector<std::pair<Campos, std::int64_t>> registros;
  } casos[] = {
      {"one per line", {"a;b;c", "d;;f"}, ";", 3, {{{"a", "b", "c"}, 2}, {{"d", "", "f"}, 3}}},
      {"multi-character", {"a||b|c", "x||"}, "||", 2, {{{"a", "b|c"}, 2}, {{"x", ""}, 3}}},
      {"case counts", {"aXXbxxc"}, "xx", 2, {{{"aXXb", "c"}, 2}}},
      {"spanning", {"r1;uno", "dos", "tres;9", "r2;d;1"}, ";", 3,
       {{{"r1", "uno\r\ndos\r\ntres", "9"}, 2}, {{"r2", "d", "1"}, 5}}},
      {"blank line joins", {"a;b", "", "c;d"}, ";", 2, {{{"a", "b"}, 2}, {{"\r\nc", "d"}, 3}}},
      {"blank last lines", {"a;b", "", "  ", "\xA0"}, ";", 2, {{{"a", "b"}, 2}}},
      {"blank lines inside a record", {"r;uno", " ", "", "dos;x"}, ";", 3, {{{"r", "uno\r\n \r\n\r\ndos", "x"}, 2}}},
      {"more fields than the header", {"a;b;c"}, ";", 2, {{{"a", "b", "c"}, 2}}},
      {"overlapping separator counts as the split does", {"xaaa", "aab"}, "aa", 3, {{{"x", "a\r\n", "b"}, 2}}},
      {"separator across the line join", {"a;", "b"}, ";\r", 2, {{{"a", "\nb"}, 2}}},
      {"many lines gathered", {"r;uno", "", "", "", "dos;x;y"}, ";", 4, {{{"r", "uno\r\n\r\n\r\n\r\ndos", "x", "y"}, 2}}},
      {"one field: a blank line between is a record", {"a", "", "b"}, ";", 1, {{{"a"}, 2}, {{""}, 3}, {{"b"}, 4}}},
      {"a separator the code page lacks never splits", {"a\xE2\x86\x92" "b"}, "\xE2\x86\x92", 1, {{{"a\xE2\x86\x92" "b"}, 2}}},
      {"Windows-1252 separator", {"a\x80" "b"}, "\xE2\x82\xAC", 2, {{{"a", "b"}, 2}}},
      {"nothing", {}, ";", 2, {}},
  };
  for (const auto& c : casos) EXPECT_EQ(registros(c.lineas, c.separador, c.campos), c.registros) << c.nombre;
  // A record the end of the file leaves short, blank lines after it or not: its line, its
  // fields and the header's.
  for (const std::vector<std::string>& lineas : {std::vector<std::string>{"a;b;c", "d;e", "f"},
                                                  std::vector<std::string>{"a;b;c", "d;e", "f", "", " "}}) {
    try {
      registros(lineas, ";", 3);
      ADD_FAILURE() << "the short record was taken";
    } catch (const editor::RegistroIncompleto& r) {
      EXPECT_EQ(r.linea, 3);
      EXPECT_EQ(r.campos, 2);
      EXPECT_EQ(r.cabecera, 3);
    }
  }
  EXPECT_THROW(editor::Separador{QString()}, editor::FalloImportacion);
}

// Lines end at CR LF, LF or CR wherever the pieces of the file are cut, a CR LF across two
// pieces included.
TEST(RegistrosDelimitados, LinesInPiecesWithAnyLineEnd) {
  const std::string bytes = "ref;nombre\r\nA;Caf\xe9\r\n\nB;x\rC;y\r\r\nD";
  const std::vector<std::string> esperadas = {"ref;nombre", "A;Caf\xe9", "", "B;x", "C;y", "", "D"};
  for (std::size_t corte = 0; corte <= bytes.size(); ++corte) {
    for (std::size_t corte2 = corte; corte2 <= bytes.size(); ++corte2) {
      editor::CortadorLineas cortador;
      std::vector<std::string> lineas;
      const auto tomar = [&](std::string&& l) { lineas.push_back(std::move(l)); };
      cortador.anadir(std::string_view(bytes).substr(0, corte), tomar);
      cortador.anadir(std::string_view(bytes).substr(corte, corte2 - corte), tomar);
      cortador.anadir(std::string_view(bytes).substr(corte2), tomar);
      cortador.terminar(tomar);
      ASSERT_EQ(lineas, esperadas) << corte << " " << corte2;
    }
  }
  editor::CortadorLineas cortador;
  std::vector<std::string> lineas;
  cortador.anadir("a\r\nb\r\n", [&](std::string&& l) { lineas.push_back(l); });
  cortador.terminar([&](std::string&& l) { lineas.push_back(l); });
  EXPECT_EQ(lineas, (std::vector<std::string>{"a", "b"}));
}

// The file is read a piece at a time: the header alone, then the records after it, in order,
// what the end of the file leaves short after them.
TEST(RegistrosDelimitados, FileReadAPieceAtATime) {
  QTemporaryDir dir;
  const fs::path f = fs::path(dir.path().toStdString()) / "a.txt";
  std::string bytes = "ref;nombre\r\n";
  for (int i = 0; i < 100000; ++i) bytes += "R" + std::to_string(i) + ";Caf\xe9\r\n";
  bytes += "largo;" + std::string(3000000, 'x') + "\r\nsin";
  escribirTexto(f, bytes);
  EXPECT_EQ(editor::leer_cabecera(f), std::optional<std::string>("ref;nombre"));
  const editor::Separador sep(QStringLiteral(";"));
  editor::LectorRegistros lector(f, sep, 2);
  for (int i = 0; i < 100000; ++i) {
    const auto r = lector.siguiente();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->texto, "R" + std::to_string(i) + ";Caf\xe9");
    ASSERT_EQ(r->linea, i + 2);
  }
  const auto largo = lector.siguiente();
  ASSERT_TRUE(largo);
  EXPECT_EQ(largo->texto.size(), 3000006u);
  try {
    lector.siguiente();
    ADD_FAILURE() << "the short record was taken";
  } catch (const editor::RegistroIncompleto& r) {
    EXPECT_EQ(r.linea, 100003);
  }
  // A reader dropped halfway stops.
  { editor::LectorRegistros dejado(f, sep, 2); }
  escribirTexto(f, "");
  EXPECT_EQ(editor::leer_cabecera(f), std::nullopt);
  escribirTexto(f, "\r\nA;b");
  EXPECT_EQ(editor::leer_cabecera(f), std::optional<std::string>(""));
  EXPECT_THROW(editor::leer_cabecera(f.parent_path() / "no.txt"), std::runtime_error);
  editor::LectorRegistros perdido(f.parent_path() / "no.txt", sep, 2);
  EXPECT_THROW(perdido.siguiente(), fs::filesystem_error);
}

// The stored form of a field: UTF-8, double quotes as two single quotes, no forbidden controls.
TEST(RegistrosDelimitados, FieldsInTheirStoredForm) {
  EXPECT_EQ(editor::campo_guardado(""), "");
  EXPECT_EQ(editor::campo_guardado("Llave \"fija\" \x80 caf\xe9\x01\x1f\t\r\n"), "Llave ''fija'' \u20ac caf\u00e9\t\r\n");
  EXPECT_EQ(editor::campo_guardado("\x81\x9d\xff"), "\xc2\x81\xc2\x9d\xc3\xbf");
}

// UTF-8 text in an encoding with its byte-order mark, each letter as `unidad` gives its bytes
// (UTF-16 units or UTF-32 values).
enum class Codificado { Ansi, Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };
std::string codificado(const std::string& utf8, Codificado c) {
  if (c == Codificado::Ansi) return utf8;
  if (c == Codificado::Utf8) return "\xEF\xBB\xBF" + utf8;
  const bool ancho = c == Codificado::Utf32LE || c == Codificado::Utf32BE;
  const bool little = c == Codificado::Utf16LE || c == Codificado::Utf32LE;
  std::string r;
  const auto unidad = [&](char32_t u) {
    const int n = ancho ? 4 : 2;
    for (int i = 0; i < n; ++i) r += static_cast<char>(u >> (8 * (little ? i : n - 1 - i)));
  };
  unidad(0xFEFF);
  for (const char32_t letra : QString::fromStdString(utf8).toUcs4()) {
    if (!ancho && letra > 0xFFFF) {
      unidad(0xD800 + ((letra - 0x10000) >> 10));
      unidad(0xDC00 + ((letra - 0x10000) & 0x3FF));
    } else {
      unidad(letra);
    }
  }
  return r;
}

// The encoding a delimited file's byte-order mark says, and what counts as UTF-8.
TEST(RegistrosDelimitados, TheByteOrderMarkSaysTheEncoding) {
  using editor::CodificacionCsv;
  const struct {
    std::string inicio;
    CodificacionCsv codificacion;
  } marcas[] = {
      {"ref;", CodificacionCsv::Ansi},           {"\xEF\xBB\xBFref", CodificacionCsv::Utf8},
      {"\xFF\xFEr\x00", CodificacionCsv::Utf16LE}, {"\xFE\xFF\x00r", CodificacionCsv::Utf16BE},
      {std::string("\xFF\xFE\x00\x00", 4), CodificacionCsv::Utf32LE},
      {std::string("\x00\x00\xFE\xFF", 4), CodificacionCsv::Utf32BE},
      {"\xEF\xBB", CodificacionCsv::Ansi},       {"", CodificacionCsv::Ansi},
      {std::string("r\x00" "e\x00", 4), CodificacionCsv::Ansi},  // no mark: read as it is
  };
  for (const auto& m : marcas) EXPECT_EQ(editor::codificacion_csv(m.inicio), m.codificacion) << m.inicio;
  for (const char* bueno : {"", "abc", "\xC3\x91" "and\xC3\xBA \xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"})
    EXPECT_TRUE(editor::utf8_valido(bueno)) << bueno;
  for (const char* malo : {"\xFF", "\x80", "\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                           "a\xC3(", "\xF8\x88\x80\x80\x80"})
    EXPECT_FALSE(editor::utf8_valido(malo)) << malo;
}

// A file with a byte-order mark is read as the mark says, into UTF-8, a piece at a time (a letter
// cut at a piece's end completed by the next): its header, its records and their lines, the
// separator found in its text. Without a mark it is Windows-1252, as always.
TEST(RegistrosDelimitados, AByteOrderMarkSaysHowTheTextIsRead) {
  QTemporaryDir dir;
  const fs::path f = fs::path(dir.path().toStdString()) / "a.txt";
  std::string texto = "ref\xC2\xA4nombre\r\n";
  for (int i = 0; i < 20000; ++i) texto += "R" + std::to_string(i) + "\xC2\xA4\xC3\x91" "and\xC3\xBA \xE2\x82\xAC \xF0\x9F\x98\x80\n";
  for (const Codificado c : {Codificado::Utf8, Codificado::Utf16LE, Codificado::Utf16BE, Codificado::Utf32LE,
                             Codificado::Utf32BE}) {
    SCOPED_TRACE(static_cast<int>(c));
    escribirTexto(f, codificado(texto, c));
    editor::CodificacionCsv leida{};
    EXPECT_EQ(editor::leer_cabecera(f, &leida), std::optional<std::string>("ref\xC2\xA4nombre"));
    EXPECT_TRUE(editor::en_utf8(leida));
    // The separator given as the windows hold it (in Windows-1252 it is the byte 0xA4).
    editor::LectorRegistros lector(f, editor::Separador(QString::fromUtf8("\xC2\xA4")), 2);
    for (int i = 0; i < 20000; ++i) {
      const auto r = lector.siguiente();
      ASSERT_TRUE(r);
      ASSERT_EQ(r->texto, "R" + std::to_string(i) + "\xC2\xA4\xC3\x91" "and\xC3\xBA \xE2\x82\xAC \xF0\x9F\x98\x80");
      ASSERT_EQ(r->linea, i + 2);
      ASSERT_TRUE(r->utf8);
    }
    EXPECT_FALSE(lector.siguiente());
  }
  escribirTexto(f, "ref\xA4nombre\r\nR1\xA4\xD1" "and\xFA \x80\r\n");
  editor::CodificacionCsv leida{};
  EXPECT_EQ(editor::leer_cabecera(f, &leida), std::optional<std::string>("ref\xA4nombre"));
  EXPECT_EQ(leida, editor::CodificacionCsv::Ansi);
  editor::LectorRegistros lector(f, editor::Separador(QString::fromUtf8("\xC2\xA4")), 2);
  const auto r = lector.siguiente();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->texto, "R1\xA4\xD1" "and\xFA \x80");
  EXPECT_FALSE(r->utf8);
}

class ImportarCsv : public ImportacionAbierta {
 protected:
  std::int32_t familia = 0;
  editor::FormImportarCatalogo* importar = nullptr;

  void SetUp() override {
    ImportacionAbierta::SetUp();
    familia = G + 50;
    base().ejecutar("INSERT INTO estructuraCatalogo (Nfamilia, Tfamilia, Norden, Npadre, Ncatalog) VALUES (?, 'Fam', 1, ?, ?)",
                    {familia, kCatalogo, kCatalogo});
    importar = qobject_cast<editor::FormImportarCatalogo*>(editor::abrir_formulario("formImportarCatalogo"));
    ASSERT_NE(importar, nullptr);
  }
  // The delimited-text window opened through the import dialog for this file and separator.
  editor::FormImportarCsv* abrirCsv(const std::string& contenido, const QString& separador) {
    escribirTexto(origen() / "articulos.txt", contenido);
    // An import that succeeded closed the import dialog.
    if (!editor::buscar_formulario("formImportarCatalogo"))
      importar = qobject_cast<editor::FormImportarCatalogo*>(editor::abrir_formulario("formImportarCatalogo"));
    importar->Option1[2]->click();
    importar->fileXml->setText(QString::fromStdString((origen() / "articulos.txt").string()));
    importar->separador->setText(separador);
    importar->botonAceptar_Click();
    return qobject_cast<editor::FormImportarCsv*>(editor::buscar_formulario("formImportarCsv"));
  }
  static void elegir(QComboBox* lista, int valor) { lista->setCurrentIndex(lista->findData(valor)); }
};

// The whole way: header into the lists, family and fields chosen, pictures copied unchanged.
TEST_F(ImportarCsv, ArticlesIntoTheChosenFamily) {
  crearImagen(origen() / "fotos" / "a.JPEG", 800, 600);
  base().ejecutar("INSERT INTO articulos (Narticul, Tarticul, Norden, Nfamilia) VALUES (?, 'viejo', 1, ?)", {G + 1, familia});
  auto* csv = abrirCsv("ref||desc||nombre||precio||foto\r\n"
                       "R1||uno\r\ndos||Llave \"fija\" \x80||10||a.JPEG\r\n"
                       "R2||d||Tuerca||||falta.jpg\r\n"
                       "R3||||Sin||1||\r\n\r\n",
                       "||");
  ASSERT_NE(csv, nullptr);
  EXPECT_TRUE(textos().empty());
  // The chooser of the picture folder says what it is for.
  csv->botonCarpeta_Click();
  QWidget* selector = editor::buscar_formulario("formSelCarpeta");
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(selector->windowTitle(), w(2506));
  editor::cerrar_formulario(selector);
  ASSERT_EQ(csv->Treferen->count(), 6);
  EXPECT_EQ(csv->Treferen->itemText(0), w(2505));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(csv->Tfoto->itemData(i).toInt(), i);
  EXPECT_EQ(csv->Tprecio->itemText(4), QStringLiteral("precio"));

  // The checks, in their order.
  csv->botonAceptar_Click();
  csv->estructura->setCurrentItem(editor::buscar_nodo(*csv->estructura, editor::clave_nodo(familia)));
  csv->botonAceptar_Click();
  elegir(csv->Treferen, 1);
  csv->botonAceptar_Click();
  elegir(csv->Tarticul, 3);
  elegir(csv->Tfoto, 5);
  csv->botonAceptar_Click();
  EXPECT_EQ(textos(), (std::vector<QString>{w(5088), w(5089), w(5090), w(5091)}));
  entorno.dialogos.mensajes.clear();

  elegir(csv->Marticul, 2);  // the price maps nothing: stored as ""
  csv->carpeta->setText(QString::fromStdString((origen() / "fotos").string()));
  csv->botonAceptar_Click();
  EXPECT_EQ(textos(), std::vector<QString>{w(5093)});
  const std::string art = "SELECT Treferen, Tarticul, Marticul, Tprecio, Tfoto, Norden, Nfamilia FROM articulos WHERE Narticul = ?";
  auto n = [](std::int64_t v) { return std::to_string(v); };
  EXPECT_EQ(fila(art, {G}), (std::vector<std::string>{"R1", "Llave ''fija'' \u20ac", "uno\r\ndos", "", "PEG", n(G), n(familia)}));
  EXPECT_EQ(fila(art, {G + 2}), (std::vector<std::string>{"R2", "Tuerca", "d", "", "jpg", n(G + 2), n(familia)}));
  EXPECT_EQ(fila(art, {G + 3}), (std::vector<std::string>{"R3", "Sin", "", "", "", n(G + 3), n(familia)}));
  EXPECT_EQ(cuenta("SELECT count(*) FROM articulos"), 4);
  const std::string foto = "artimg_" + n(G) + ".PEG";
  EXPECT_EQ(archivosMedios(), std::vector<std::string>{foto});
  EXPECT_EQ(leerTexto(medios() / foto), leerTexto(origen() / "fotos" / "a.JPEG"));
  EXPECT_EQ(valor("SELECT Tcomando FROM comandosFtp WHERE Tarchivo = ?", {foto}), ado::Valor("PUT"));
  EXPECT_EQ(abiertos(), (std::vector<QString>{"formInicio", "formDatos"}));
  auto* datos = qobject_cast<editor::FormDatos*>(editor::buscar_formulario("formDatos"));
  EXPECT_EQ(datos->familiaActiva, familia);
}

// Whatever fails imports nothing, keeps the window open and says so, naming the line and what
// is wrong with it: a record the file leaves short, a picture outside its folder, a reference
// longer than the database keeps (the line a record of several lines begins on).
// After a large import every number near the clock is held and the first search walks them
// all: it runs under the import's wait (its helper thread), the later ones, which start above
// that run, on the calling thread; the numbers are the same either way.
TEST_F(ImportarCsv, TheFirstNumberSearchRunsUnderTheWait) {
  for (int i = 0; i < 50; ++i)
    base().ejecutar("INSERT INTO articulos (Narticul, Tarticul, Norden, Nfamilia) VALUES (?, 'x', 1, ?)",
                    {G + i, familia});
  int esperas = 0;
  editor::Numerador numeros(editor::EspacioClaves::Articulos, G, [&](const std::function<void()>& trabajo) {
    ++esperas;
    trabajo();
  });
  EXPECT_EQ(numeros.tomar(), G + 50);
  EXPECT_EQ(numeros.tomar(), G + 51);
  EXPECT_EQ(esperas, 1);
}

TEST_F(ImportarCsv, FailuresImportNothingAndNameTheLine) {
  crearImagen(origen() / "fuera.jpg", 10, 10);
  fs::create_directories(origen() / "fotos");
  const auto linea = [&](int n, const QString& causa) { return w(5150) + "\n" + editor::texto_linea(n, causa); };
  const QString corto = w(5152).replace("[CAMPOS]", "2").replace("[TOTAL]", "3");
  const struct {
    std::string contenido;
    QString mensaje;
  } casos[] = {
      {"ref;nombre;foto\r\nA;a;\r\nB;b", linea(3, corto)},
      {"ref;nombre;foto\r\nA;a;\r\nB;b\r\n\r\n", linea(3, corto)},
      {"ref;nombre;foto\r\nA;a;\r\nB;b;../fuera.jpg\r\n", linea(3, editor::texto_ruta_fuera("../fuera.jpg"))},
      {"ref;nombre;foto\r\nA;a;\r\nB;b;/etc/hostname\r\n", linea(3, editor::texto_ruta_fuera("/etc/hostname"))},
      {"ref;nombre;foto\r\nA;a\r\nb;\r\n" + std::string(300, 'r') + ";x;\r\n",
       linea(4, editor::texto_fallo(ado::Error("CHECK constraint failed", 275)))},
  };
  const auto antes = foto();
  for (const auto& c : casos) {
    auto* csv = abrirCsv(c.contenido, ";");
    ASSERT_NE(csv, nullptr);
    csv->estructura->setCurrentItem(editor::buscar_nodo(*csv->estructura, editor::clave_nodo(familia)));
    elegir(csv->Treferen, 1);
    elegir(csv->Tarticul, 2);
    elegir(csv->Tfoto, 3);
    csv->carpeta->setText(QString::fromStdString((origen() / "fotos").string()));
    entorno.dialogos.mensajes.clear();
    csv->botonAceptar_Click();
    EXPECT_EQ(textos(), std::vector<QString>{c.mensaje}) << c.contenido.substr(0, 40);
    EXPECT_EQ(foto(), antes) << c.contenido.substr(0, 40);
    EXPECT_NE(editor::buscar_formulario("formImportarCsv"), nullptr);
  }
}

// A file whose byte-order mark says UTF-8, UTF-16 or UTF-32 is imported as it says: the header's
// names in the lists, the texts stored as they read, the pictures named in it found. Text that
// is not what its mark says is told naming its line, and nothing is stored.
TEST_F(ImportarCsv, AFileIsReadAsItsByteOrderMarkSays) {
  crearImagen(origen() / "fotos" / "\xC3\xB1u.jpg", 20, 10);
  const std::string texto = "ref;nombre;foto\r\nR1;\xC3\x91" "and\xC3\xBA \xE2\x82\xAC \xE4\xB8\x8A;\xC3\xB1u.jpg\r\n"
                            "R2;dos\nl\xC3\xADneas;\r\n";
  const auto importarCon = [&](const std::string& contenido) {
    auto* csv = abrirCsv(contenido, ";");
    if (!csv) return static_cast<editor::FormImportarCsv*>(nullptr);
    csv->estructura->setCurrentItem(editor::buscar_nodo(*csv->estructura, editor::clave_nodo(familia)));
    elegir(csv->Treferen, 1);
    elegir(csv->Tarticul, 2);
    elegir(csv->Tfoto, 3);
    csv->carpeta->setText(QString::fromStdString((origen() / "fotos").string()));
    entorno.dialogos.mensajes.clear();
    csv->botonAceptar_Click();
    return csv;
  };
  for (const Codificado c : {Codificado::Utf8, Codificado::Utf16LE, Codificado::Utf16BE, Codificado::Utf32LE,
                             Codificado::Utf32BE}) {
    SCOPED_TRACE(static_cast<int>(c));
    base().ejecutar("DELETE FROM articulos");
    auto* csv = abrirCsv(codificado(texto, c), ";");
    ASSERT_NE(csv, nullptr);
    ASSERT_EQ(csv->Tarticul->count(), 4);
    EXPECT_EQ(csv->Treferen->itemText(1), QStringLiteral("ref"));
    editor::cerrar_formulario(csv);
    procesar();
    importarCon(codificado(texto, c));
    EXPECT_EQ(textos(), std::vector<QString>{w(5093)});
    EXPECT_EQ(valor("SELECT Tarticul FROM articulos WHERE Treferen = 'R1'").textoO(),
              "\xC3\x91" "and\xC3\xBA \xE2\x82\xAC \xE4\xB8\x8A");
    EXPECT_EQ(valor("SELECT Tarticul FROM articulos WHERE Treferen = 'R2'").textoO(), "dos\r\nl\xC3\xADneas");
    EXPECT_EQ(valor("SELECT Tfoto FROM articulos WHERE Treferen = 'R1'").textoO(), "jpg");
    EXPECT_EQ(cuenta("SELECT count(*) FROM articulos"), 2);
    const std::int64_t n = valor("SELECT Narticul FROM articulos WHERE Treferen = 'R1'").entero();
    EXPECT_EQ(leerTexto(medios() / ("artimg_" + std::to_string(n) + ".jpg")), leerTexto(origen() / "fotos" / "\xC3\xB1u.jpg"));
  }

  base().ejecutar("DELETE FROM articulos");
  const auto antes = foto();
  const auto linea = [&](int n, const char* codificacion) {
    return w(5150) + "\n" + editor::texto_linea(n, editor::FalloPropio(editor::TextoPropio::CsvTextoIlegible,
                                                                       QString::fromLatin1(codificacion)).texto());
  };
  std::string utf16 = codificado(texto + "R3;tres;\r\n", Codificado::Utf16LE);
  utf16.insert(utf16.size() - 4, std::string("\x00\xD8", 2));  // a high surrogate alone, line 5
  const struct {
    std::string contenido;
    QString mensaje;
  } ilegibles[] = {
      {codificado(texto + "R3;t\xFFres;\r\n", Codificado::Utf8), linea(5, "UTF-8")},
      {codificado(texto + "R3;t\xC3", Codificado::Utf8), linea(5, "UTF-8")},
      {utf16, linea(5, "UTF-16")},
      {codificado(texto, Codificado::Utf32BE) + std::string("\x00\x11\x00\x00", 4), linea(5, "UTF-32")},
      {codificado(texto, Codificado::Utf16BE) + std::string(1, '\0'), linea(5, "UTF-16")},  // half a unit
  };
  for (const auto& c : ilegibles) {
    SCOPED_TRACE(c.mensaje.toStdString());
    ASSERT_NE(importarCon(c.contenido), nullptr);
    EXPECT_EQ(textos(), std::vector<QString>{c.mensaje}) << (textos().empty() ? std::string() : textos()[0].toStdString());
    EXPECT_EQ(foto(), antes);
    editor::cerrar_formulario(editor::buscar_formulario("formImportarCsv"));
    procesar();
  }
  // A header that is not what its mark says is told when the window opens.
  entorno.dialogos.mensajes.clear();
  abrirCsv(codificado("ref;n\xFFombre\r\nR1;uno\r\n", Codificado::Utf8), ";");
  EXPECT_EQ(textos(), std::vector<QString>{editor::texto_linea(1, editor::FalloPropio(editor::TextoPropio::CsvTextoIlegible,
                                                                                      QStringLiteral("UTF-8"))
                                                                       .texto())});
}

// An empty file, an empty separator and a header of more fields than the lists take are told
// when the window opens; a long field name shows its beginning.
TEST_F(ImportarCsv, EmptyFileEmptySeparatorAndTheHeader) {
  auto* csv = abrirCsv("", ";");
  ASSERT_NE(csv, nullptr);
  EXPECT_EQ(textos(), std::vector<QString>{w(5087)});
  EXPECT_EQ(csv->Treferen->count(), 0);
  entorno.dialogos.mensajes.clear();
  editor::cerrar_formulario(csv);
  procesar();
  EXPECT_EQ(abrirCsv("a;b\r\n", ""), nullptr);
  EXPECT_EQ(textos(), std::vector<QString>{editor::texto_separador_vacio()});
  entorno.dialogos.mensajes.clear();

  std::string ancha(40000, ';');
  csv = abrirCsv(ancha + "\r\n" + ancha + "\r\n", ";");
  ASSERT_NE(csv, nullptr);
  EXPECT_EQ(textos(), std::vector<QString>{editor::texto_linea(1, w(5154).replace("[TOTAL]", "32767"))});
  EXPECT_EQ(csv->Treferen->count(), 0);
  editor::cerrar_formulario(csv);
  procesar();
  entorno.dialogos.mensajes.clear();
  csv = abrirCsv("ref;" + std::string(5000, 'n') + "\tx\r\nR;N\r\n", ";");
  ASSERT_NE(csv, nullptr);
  EXPECT_TRUE(textos().empty());
  EXPECT_EQ(csv->Tarticul->itemText(2), QString(100, QLatin1Char('n')) + QChar(0x2026));
}

}  // namespace
