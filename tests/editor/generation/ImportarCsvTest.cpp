#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include "EntornoImportacion.h"
#include "editor/ArbolFamilias.h"
#include "editor/FormDatos.h"
#include "editor/Ventanas.h"
#include "editor/generation/FormImportarCatalogo.h"
#include "editor/generation/FormImportarCsv.h"
#include "editor/generation/ImportarCsv.h"
#include "editor/generation/Importacion.h"

namespace {

using namespace prueba;

QStringList L(std::initializer_list<const char*> l) {
  QStringList r;
  for (const char* s : l) r << QString::fromUtf8(s);
  return r;
}

// Records by separator and line: spanning records, empty fields, blank lines.
TEST(RegistrosDelimitados, SplitAndJoin) {
  const struct {
    const char* nombre;
    QStringList lineas;
    const char* separador;
    int campos;
    std::vector<QStringList> registros;
  } casos[] = {
      {"one per line", L({"a;b;c", "d;;f"}), ";", 3, {L({"a", "b", "c"}), L({"d", "", "f"})}},
      {"multi-character", L({"a||b|c", "x||"}), "||", 2, {L({"a", "b|c"}), L({"x", ""})}},
      {"case counts", L({"aXXbxxc"}), "xx", 2, {L({"aXXb", "c"})}},
      {"spanning", L({"r1;uno", "dos", "tres;9", "r2;d;1"}), ";", 3,
       {L({"r1", "uno\r\ndos\r\ntres", "9"}), L({"r2", "d", "1"})}},
      {"blank line joins", L({"a;b", "", "c;d"}), ";", 2, {L({"a", "b"}), L({"\r\nc", "d"})}},
      {"blank last lines", L({"a;b", "", "  "}), ";", 2, {L({"a", "b"})}},
      {"more fields than the header", L({"a;b;c"}), ";", 2, {L({"a", "b", "c"})}},
      {"overlapping separator counts as the split does", L({"xaaa", "aab"}), "aa", 3,
       {L({"x", "a\r\n", "b"})}},
      {"separator across the line join", L({"a;", "b"}), ";\r", 2, {L({"a", "\nb"})}},
      {"many lines gathered", L({"r;uno", "", "", "", "dos;x;y"}), ";", 4,
       {L({"r", "uno\r\n\r\n\r\n\r\ndos", "x", "y"})}},
      {"nothing", L({}), ";", 2, {}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(editor::leer_registros(c.lineas, QString::fromUtf8(c.separador), c.campos), c.registros) << c.nombre;
  EXPECT_THROW(editor::leer_registros(L({"a;b", "c"}), ";", 2), std::runtime_error);
  EXPECT_THROW(editor::dividir("a;b", ""), editor::FalloImportacion);
}

TEST(RegistrosDelimitados, FileIsAnsiTextWithAnyLineEnd) {
  QTemporaryDir dir;
  const fs::path f = fs::path(dir.path().toStdString()) / "a.txt";
  escribirTexto(f, "ref;nombre\r\nA;Caf\xe9 \x80\nB;x\rC;y\r\n");
  const auto a = editor::leer_archivo_delimitado(f);
  EXPECT_FALSE(a.vacio);
  EXPECT_EQ(a.cabecera, QStringLiteral("ref;nombre"));
  EXPECT_EQ(a.lineas, L({"A;Caf\u00e9 \u20ac", "B;x", "C;y"}));
  escribirTexto(f, "");
  EXPECT_TRUE(editor::leer_archivo_delimitado(f).vacio);
  EXPECT_THROW(editor::leer_archivo_delimitado(f.parent_path() / "no.txt"), std::runtime_error);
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

// A description field holding line breaks keeps them; a record the file leaves short, or a
// picture outside its folder, imports nothing and keeps the window open.
TEST_F(ImportarCsv, FailuresImportNothing) {
  crearImagen(origen() / "fuera.jpg", 10, 10);
  fs::create_directories(origen() / "fotos");
  const struct {
    std::string contenido;
    QString mensaje;
  } casos[] = {
      {"ref;nombre;foto\r\nA;a;\r\nB;b", w(5092)},
      {"ref;nombre;foto\r\nA;a;\r\nB;b;../fuera.jpg\r\n", editor::texto_ruta_fuera("../fuera.jpg")},
      {"ref;nombre;foto\r\nA;a;\r\nB;b;/etc/hostname\r\n", editor::texto_ruta_fuera("/etc/hostname")},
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
    EXPECT_EQ(textos(), std::vector<QString>{c.mensaje}) << c.contenido;
    EXPECT_EQ(foto(), antes) << c.contenido;
    EXPECT_NE(editor::buscar_formulario("formImportarCsv"), nullptr);
  }
}

TEST_F(ImportarCsv, EmptyFileAndEmptySeparator) {
  auto* csv = abrirCsv("", ";");
  ASSERT_NE(csv, nullptr);
  EXPECT_EQ(textos(), std::vector<QString>{w(5087)});
  EXPECT_EQ(csv->Treferen->count(), 0);
  entorno.dialogos.mensajes.clear();
  editor::cerrar_formulario(csv);
  procesar();
  EXPECT_EQ(abrirCsv("a;b\r\n", ""), nullptr);
  EXPECT_EQ(textos(), std::vector<QString>{editor::texto_separador_vacio()});
}

}  // namespace
