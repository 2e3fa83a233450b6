// Control characters that XML 1.0 forbids, brought in by a delimited-text import and by a
// style template: the import stores none of them, and every file the generation writes parses.
#include <gtest/gtest.h>

#include <libxml/parser.h>

#include "Durabilidad.h"
#include "editor/Estado.h"
#include "editor/generation/ImportarCsv.h"
#include "editor/generation/ImportarXmlV2.h"

namespace {

using namespace prueba;

// Whether libxml2 finds the file well-formed.
bool analizable(const fs::path& archivo) {
  xmlDocPtr doc = xmlReadFile(archivo.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return false;
  xmlFreeDoc(doc);
  return true;
}

class Caracteres : public Generando {
 protected:
  void SetUp() override {
    Generando::SetUp();
    llenarCatalogo();
  }
};

TEST_F(Caracteres, ImportedControlsAreDroppedAndTheGeneratedXmlParses) {
  // A delimited file whose fields hold NUL, VT, FF, ESC, BEL and two more C0 controls.
  std::string bytes = "ref;nombre;descripcion;precio\r\n";
  for (const char c : {'\0', '\x0B', '\x0C', '\x1B', '\x07', '\x01', '\x1F'})
    bytes += std::string("R") + c + "1;Nombre" + c + ";L\xEDnea\r\nsegunda\tcon tab" + c + ";" + c + "9,50\r\n";
  escribirTexto(fuera() / "articulos.txt", bytes);
  editor::importar_articulos(fuera() / "articulos.txt", editor::Separador(QStringLiteral(";")), 4, {1, 2, 3, 4, 0}, 106,
                             QString());
  ado::Recordset rs;
  rs.abrir("SELECT Treferen, Tarticul, Marticul, Tprecio FROM articulos WHERE Nfamilia = 106", base());
  int filas = 0;
  for (; !rs.eof(); rs.moveNext(), ++filas) {
    EXPECT_EQ(rs.campo(0).texto(), "R1");
    EXPECT_EQ(rs.campo(1).texto(), "Nombre");
    EXPECT_EQ(rs.campo(2).texto(), "L\xC3\xADnea\r\nsegunda\tcon tab");  // TAB, CR and LF stay
    EXPECT_EQ(rs.campo(3).texto(), "9,50");
  }
  EXPECT_EQ(filas, 7);

  // A style template holding a control character of its own.
  escribirTexto(programa() / "estilos" / "Prueba.xml", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><e>TAG_TEXTO_CATALOGO\x07|\x1B</e>");
  ponerRequeridos();
  editor::generar_tree_nested(generacion(), arbolMarcado(), editor::Campos{}, {});
  editor::generar_secciones(generacion(), {});
  editor::generar_estilo(generacion(), {});
  for (const char* xml : {"tree_nested.xml", "secciones.xml", "estilo.xml"})
    EXPECT_TRUE(analizable(salida() / xml)) << xml;

  // The editor's own import takes the exported file back (once the catalogue's one file that is
  // no picture is one: the import refuses the others).
  crearImagen(salida() / "files" / "artimg_1003.png", 8, 8, "PNG");
  const QString files = QString::fromStdString((salida() / "files").string());
  EXPECT_TRUE(editor::importar_xml_v2(QString::fromStdString((salida() / "tree_nested.xml").string()), files, files));
}

}  // namespace
