#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/xmldom/Codificacion.h"
#include "platform/xmldom/Documento.h"

namespace {

using xmldom::Documento;
using xmldom::finesLf;
using xmldom::Nodo;
using xmldom::Tipo;

Documento leer(const std::string& xml) {
  Documento d;
  EXPECT_TRUE(d.cargarXml(xml)) << d.parseError().razon;
  return d;
}

// The shape the imports rely on: the declaration first, nodes by position, texts trimmed and
// white-space-only texts dropped, attributes in order, entities decoded once.
TEST(Documento, NodesByPositionWithTrimmedTexts) {
  const Documento d = leer(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<TREE_MENU_NESTED>\r\n"
      "<TREE ref=\"12\">  Nombre &amp;amp; &amp;lt;b&amp;gt;\r\n"
      "<TREE ref=\"12\" producto=\"1\">\r\n<producto>\r\n<ref></ref>\r\n"
      "<descripcion>uno\ndos\r\ntres</descripcion>\r\n</producto>\r\n</TREE>\r\n</TREE>\r\n"
      "<!-- nota --><a>x<b> y </b><![CDATA[ z ]]></a>\r\n</TREE_MENU_NESTED>\r\n");
  ASSERT_EQ(d.hijos().size(), 2u);
  const Nodo decl = d.hijos()[0];
  EXPECT_EQ(decl.tipo(), Tipo::Declaracion);
  EXPECT_EQ(decl.nombre(), "xml");
  const Nodo raiz = d.hijos()[1];
  EXPECT_EQ(raiz.nombre(), "TREE_MENU_NESTED");
  ASSERT_EQ(raiz.hijos().size(), 3u);
  const Nodo familia = raiz.hijos()[0];
  ASSERT_EQ(familia.hijos().size(), 2u);
  EXPECT_EQ(familia.hijos()[0].tipo(), Tipo::Texto);
  EXPECT_EQ(familia.hijos()[0].nombre(), "#text");
  EXPECT_EQ(familia.hijos()[0].valor(), "Nombre &amp; &lt;b&gt;");
  EXPECT_TRUE(familia.hijos()[0].hijos().empty());
  const Nodo grupo = familia.hijos()[1];
  ASSERT_EQ(grupo.atributos().size(), 2u);
  EXPECT_EQ(grupo.atributos()[0].nombre, "ref");
  EXPECT_EQ(grupo.atributos()[1].nombre, "producto");
  EXPECT_EQ(grupo.atributos()[1].valor, "1");
  const Nodo producto = grupo.hijos().at(0);
  ASSERT_EQ(producto.hijos().size(), 2u);
  EXPECT_TRUE(producto.hijos()[0].hijos().empty());  // an empty element has no text node
  EXPECT_EQ(producto.hijos()[0].texto(), "");
  EXPECT_EQ(producto.hijos()[1].texto(), "uno\ndos\ntres");  // line ends arrive as LF
  EXPECT_EQ(raiz.hijos()[1].tipo(), Tipo::Comentario);
  EXPECT_EQ(raiz.hijos()[2].texto(), "xy z ");
}

// Bytes of a declaration naming ISO-8859-1 are Windows-1252 (the euro is 0x80); other
// documents are read in the encoding they declare.
TEST(Documento, Latin1DeclarationIsWindows1252) {
  const struct {
    std::string xml;
    std::string texto;
  } casos[] = {
      {"<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>\x80 \xe9\x93</a>", "\u20ac \u00e9\u201c"},
      {"<?xml version='1.0' encoding = 'ISO-8859-1' ?><a>\xa4</a>", "\u00a4"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xe2\x82\xac</a>", "\u20ac"},
      {"<a>\xc3\xa9</a>", "\u00e9"},
  };
  for (const auto& c : casos) {
    const Documento d = leer(c.xml);
    EXPECT_EQ(d.hijos().back().texto(), c.texto) << c.xml;
  }
  EXPECT_TRUE(xmldom::declaraLatin1("<?xml version=\"1.0\" encoding=\"Iso-8859-1\"?>"));
  EXPECT_FALSE(xmldom::declaraLatin1("<a encoding=\"iso-8859-1\"/>"));
}

TEST(Documento, WithoutDeclarationTheRootComesFirst) {
  const Documento d = leer("<raiz a=\"1\"/>");
  ASSERT_EQ(d.hijos().size(), 1u);
  EXPECT_EQ(d.hijos()[0].tipo(), Tipo::Elemento);
  EXPECT_EQ(d.hijos()[0].atributos().at(0).valor, "1");
}

// Each failure names its reason, its line and that line's text; a DTD is never read, so no
// entity (internal, external or over the network) is expanded.
TEST(Documento, ErrorsCarryReasonLineAndText) {
  const struct {
    std::string xml;
    long linea;
    std::string textoLinea;
    std::string razon;  // part of the reason
  } casos[] = {
      {"<?xml version=\"1.0\"?>\r\n<a>\r\n<b></c>\r\n</a>", 3, "<b></c>", "mismatch"},
      {"<?xml version=\"1.0\"?>\n<a>\n<b>", 3, "<b>", ""},
      {"<?xml version=\"1.0\"?>\r<a>\r<b></c>\r</a>", 3, "<b></c>", "mismatch"},
      {"<a>\r\n\r<b>\n\r\n<c></d>\r</a>", 5, "<c></d>", "mismatch"},
      {"<a>\n</a>\n<b/>", 3, "<b/>", "Extra content"},
      {"<a>\x01</a>", 1, "<a>\x01</a>", "Char"},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\xff\xfe</a>", 1, "", ""},
      {"", 1, "", "empty"},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY e \"x\">]>\n<a>&e;</a>", 2, "", "DTD is prohibited."},
      {"<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>", 1, "", "DTD is prohibited."},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY x SYSTEM \"http://localhost/x\">]><a>&x;</a>", 2, "",
       "DTD is prohibited."},
      {"<a>&e;</a>", 1, "<a>&e;</a>", "not defined"},
  };
  for (const auto& c : casos) {
    Documento d;
    EXPECT_FALSE(d.cargarXml(c.xml)) << c.xml;
    const auto& e = d.parseError();
    EXPECT_LT(e.codigo, 0) << c.xml;
    EXPECT_FALSE(e.razon.empty()) << c.xml;
    EXPECT_NE(e.razon.find(c.razon), std::string::npos) << e.razon;
    EXPECT_EQ(e.linea, c.linea) << c.xml << " / " << e.razon;
    if (!c.textoLinea.empty()) {
      EXPECT_EQ(e.textoFuente, c.textoLinea) << c.xml;
    }
    EXPECT_TRUE(d.hijos().empty());
  }
}

// Every line end counts once in the line a failure names, whether CR, LF or CR LF, also when
// a CR LF falls across two pieces of the file.
TEST(Documento, LineEndsOfEveryFormCountOnce) {
  const struct {
    std::vector<std::string> piezas;
    std::string leido;
  } casos[] = {
      {{"a\rb\nc\r\nd"}, "a\nb\nc\nd"},
      {{"a\r", "\nb"}, "a\nb"},
      {{"a\r", "\r", "\n", "b\n"}, "a\n\nb\n"},
      {{"\n\r\r\n\n"}, "\n\n\n\n"},
  };
  for (const auto& c : casos) {
    bool trasCr = false;
    std::string r;
    for (std::string pieza : c.piezas) r += pieza.substr(0, finesLf(pieza.data(), pieza.size(), trasCr));
    EXPECT_EQ(r, c.leido);
  }
  // A file of CR-ended lines, large enough to be read in several pieces.
  std::string xml = "<a>";
  for (int i = 0; i < 20000; ++i) xml += "\r<b>texto</b>";
  xml += "\r<c></d>\r</a>";
  Documento d;
  EXPECT_FALSE(d.cargarXml(xml));
  EXPECT_EQ(d.parseError().linea, 20002);
  EXPECT_EQ(d.parseError().textoFuente, "<c></d>");
  // Line ends inside texts still read as the parser gives them.
  ASSERT_TRUE(d.cargarXml("<a>x\ry\r\nz</a>"));
  EXPECT_EQ(d.hijos()[0].texto(), "x\ny\nz");
  // In UTF-16 a byte 0x0D is not always a CR (U+0D0A is 0A 0D): such files are decoded before
  // their line ends are read.
  std::string utf16 = "\xff\xfe";
  for (const char c : std::string("<a>x\r\n")) utf16 += {c, '\0'};
  utf16 += "\x0a\x0d";
  for (const char c : std::string("</a>")) utf16 += {c, '\0'};
  ASSERT_TRUE(d.cargarXml(utf16));
  EXPECT_EQ(d.hijos()[0].texto(), "x\n\xe0\xb4\x8a");
}

// White space at a text's edges is trimmed where it stands as it is, and kept where a
// character reference wrote it, in either form; inside a text everything stays.
TEST(Documento, WhiteSpaceFromCharacterReferencesIsKept) {
  std::string largo;  // decoded by the parser in pieces of its own
  for (int i = 0; i < 400; ++i) largo += "\xc3\xa9";
  const struct {
    std::string escrito;
    std::string leido;
  } casos[] = {
      {" a ", "a"},
      {"&#32;a&#32;", " a "},
      {"a&#13;&#10;", "a\r\n"},
      {"&#13;a", "\ra"},
      {"\r\n &#x20;a&#x9; \r\n", " a\t"},
      {"&#10;", "\n"},
      {"&#32;&#32;", "  "},
      {"x&#59;&#32;", "x; "},
      {" a&amp; ", "a&"},
      {"a&#38;#32; ", "a&#32;"},
      {"\xc3\xa9 &#32;", "\xc3\xa9  "},
      {largo + " \n", largo},
      {largo + "&#32;", largo + " "},
      {"\r", ""},
  };
  for (const auto& c : casos) {
    Documento d;
    ASSERT_TRUE(d.cargarXml("<r><a>" + c.escrito + "</a><b>x</b></r>")) << c.escrito;
    const Nodo a = d.hijos()[0].hijos()[0];
    EXPECT_EQ(a.texto(), c.leido) << c.escrito;
    EXPECT_EQ(a.hijos().size(), c.leido.empty() ? 0u : 1u) << c.escrito;
  }
  // In a file read a piece at a time, a reference split across two pieces counts the same.
  const auto carpeta = std::filesystem::temp_directory_path() / "xmldom_bordes";
  std::filesystem::create_directories(carpeta);
  for (std::size_t relleno = 65536 - 70; relleno < 65536 - 50; ++relleno) {
    std::ofstream(carpeta / "a.xml", std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><r><!--" << std::string(relleno, 'x')
        << "--><a>\xe9&#32;</a></r>";
    Documento d;
    ASSERT_TRUE(d.cargar(carpeta / "a.xml")) << d.parseError().razon;
    EXPECT_EQ(d.hijos().at(1).hijos().at(1).texto(), "\u00e9 ") << relleno;
  }
  std::filesystem::remove_all(carpeta);
}

// What the editor needs to tell a failure in its own words: why, the parser's error number
// and the names it gives.
TEST(Documento, ErrorsTellTheirCauseByNumber) {
  using xmldom::Motivo;
  const struct {
    std::string xml;
    Motivo motivo;
    int codigo;
    std::string dato1, dato2;
    long numero;
  } casos[] = {
      {"<a><1b/></a>", Motivo::Analizador, 68, "", "", 0},
      {"<a><x:producto/></a>", Motivo::Analizador, 201, "x", "producto", 0},
      {"<a>\x01</a>", Motivo::Analizador, 9, "", "", 1},
      {"hola", Motivo::Analizador, 4, "", "", 0},
      {"<a>\n<b></c>\n</a>", Motivo::Analizador, 76, "b", "c", 2},
      {"<?xml version=\"1.0\"?><!DOCTYPE a><a/>", Motivo::Dtd, 0, "", "", 0},
      {"<?xml version=\"1.0\"?><!-- solo -->", Motivo::Analizador, 4, "", "", 0},
  };
  for (const auto& c : casos) {
    Documento d;
    EXPECT_FALSE(d.cargarXml(c.xml)) << c.xml;
    const auto& e = d.parseError();
    EXPECT_EQ(e.motivo, c.motivo) << c.xml;
    EXPECT_EQ(e.codigoAnalizador, c.codigo) << c.xml;
    EXPECT_EQ(e.dato1, c.dato1) << c.xml;
    EXPECT_EQ(e.dato2, c.dato2) << c.xml;
    EXPECT_EQ(e.numero, c.numero) << c.xml;
  }
  std::string hondo;
  for (int i = 0; i < 300; ++i) hondo += "<a>";
  Documento d;
  EXPECT_FALSE(d.cargarXml(hondo));
  EXPECT_EQ(d.parseError().codigoAnalizador, 1);
  EXPECT_EQ(d.parseError().numero, 256);
  EXPECT_FALSE(d.cargar("/no/existe.xml"));
  EXPECT_EQ(d.parseError().motivo, Motivo::NoSeLee);
  EXPECT_EQ(d.parseError().errorSistema, ENOENT);
}

// A fatal error early in a document followed by an entity declaration: the parser's own
// document made for it is freed (the sanitizer build checks for leaks).
TEST(Documento, AnEntityAfterAnErrorLeavesNothingBehind) {
  Documento d;
  EXPECT_FALSE(d.cargarXml(std::string("<?\xC2\"?><!DOCTYPE  [<!ENTITY l;", 29)));
  EXPECT_LT(d.parseError().codigo, 0);
  EXPECT_TRUE(d.hijos().empty());
}

// A text of megabytes is read whole, however it is written, and what follows it too; what the
// parser cannot read whole (an attribute beyond its limit, a document cut short) is refused.
TEST(Documento, LongTextsAreReadWholeOrRefused) {
  const auto repetido = [](const std::string& pieza, int veces) {
    std::string r;
    r.reserve(pieza.size() * static_cast<std::size_t>(veces));
    for (int i = 0; i < veces; ++i) r += pieza;
    return r;
  };
  const struct {
    std::string pieza;  // as written, 1,000,000 times
    std::string leida;  // as read
  } enteros[] = {{"abcdefgh &amp; ", "abcdefgh & "}, {"abcdefgh xx ", "abcdefgh xx "}, {"ab&#13;c\r\n", "ab\rc\n"},
                 {"\xc3\xa9", "\xc3\xa9"}};
  for (const auto& c : enteros) {
    Documento d;
    ASSERT_TRUE(d.cargarXml("<R><A>" + repetido(c.pieza, 1000000) + "</A><B>segunda</B></R>")) << d.parseError().razon;
    const Nodo raiz = d.hijos()[0];
    ASSERT_EQ(raiz.hijos().size(), 2u) << c.pieza;
    std::string esperado = repetido(c.leida, 1000000);
    while (!esperado.empty() && (esperado.back() == ' ' || esperado.back() == '\n')) esperado.pop_back();
    EXPECT_EQ(raiz.hijos()[0].texto().size(), esperado.size()) << c.pieza;
    EXPECT_TRUE(raiz.hijos()[0].texto() == esperado) << c.pieza;
    EXPECT_EQ(raiz.hijos()[1].texto(), "segunda") << c.pieza;
  }
  for (const std::string& xml : {"<R a=\"" + repetido("abcdefgh &amp; ", 1000000) + "\"/>",
                                 "<R><A>" + repetido("abcdefgh &amp; ", 1000000) + "</A><B>segu"}) {
    Documento d;
    EXPECT_FALSE(d.cargarXml(xml));
    EXPECT_LT(d.parseError().codigo, 0);
    EXPECT_FALSE(d.parseError().razon.empty());
    EXPECT_LE(d.parseError().textoFuente.size(), xmldom::kLineaMaxima);
    EXPECT_TRUE(d.hijos().empty());
  }
}

TEST(Documento, FilesAreReadWhole) {
  const auto carpeta = std::filesystem::temp_directory_path() / "xmldom_prueba";
  std::filesystem::create_directories(carpeta);
  std::ofstream(carpeta / "a.xml", std::ios::binary) << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<a>\xe1</a>";
  Documento d;
  ASSERT_TRUE(d.cargar(carpeta / "a.xml"));
  EXPECT_EQ(d.hijos().at(1).texto(), "\u00e1");
  // Read a piece at a time: letters and references across the pieces' edges arrive whole.
  std::string largo, esperado;
  for (int i = 0; i < 100000; ++i) {
    largo += "\xe1\x80&amp;";
    esperado += "\u00e1\u20ac&";
  }
  std::ofstream(carpeta / "b.xml", std::ios::binary) << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<a>" << largo
                                                       << "</a>\r\n";
  ASSERT_TRUE(d.cargar(carpeta / "b.xml"));
  EXPECT_TRUE(d.hijos().at(1).texto() == esperado);
  EXPECT_FALSE(d.cargar(carpeta / "no.xml"));
  EXPECT_LT(d.parseError().codigo, 0);
  EXPECT_NE(d.parseError().razon.find("no.xml"), std::string::npos);
  EXPECT_TRUE(d.hijos().empty());
  std::filesystem::remove_all(carpeta);
}

}  // namespace
