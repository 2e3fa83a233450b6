/*
 * Tests for importing catalogue XML files into the open catalogue, in the tree format read by
 * importar_xml_v2 and in the older format read by importar_xml_v1. The helpers articulo, familia
 * and arbol build a tree file as text, and ArchivoAncho builds a UTF-16 or UTF-32 file whose parse
 * fails on a chosen line. The ImportarXml fixture writes the file into origen() and runs the
 * importer. The tests then read back rows from estructuraCatalogo, articulos, documentos and
 * comandosFtp, the files in medios() and the messages shown. Failing cases compare foto() taken
 * before the import with foto() after it, and check that exactly one message was shown.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <array>

#include "EntornoImportacion.h"
#include "editor/FormDatos.h"
#include "editor/FormInicio.h"
#include "editor/generation/FormProgreso.h"
#include "editor/Ventanas.h"
#include "editor/generation/ImportarXmlV1.h"
#include "editor/generation/ImportarXmlV2.h"
#include "editor/generation/Importacion.h"

namespace {

using namespace prueba;

// A "tree_nested.xml" as the tree writer writes it: Windows-1252, CR LF, escaped texts.
struct Articulo {
  // The text fields go through codificarXml when written. An empty foto means the article has no
  // picture.
  std::string ref, titulo, descripcion, precio, foto;
  // Each entry becomes one adjunto element. The file name (third item) is written without
  // escaping.
  std::vector<std::array<std::string, 3>> documentos;  // title, description, file
};

// The ref, titulo, descripcion and precio texts are escaped. The picture and document file names
// are written as they are, so a name such as "..\\fuera.jpg" reaches the importer unchanged.
std::string articulo(const Articulo& a) {
  std::string r = "<producto>\r\n<ref>" + codificarXml(a.ref) + "</ref>\r\n<titulo>" + codificarXml(a.titulo) +
                  "</titulo>\r\n<descripcion>" + codificarXml(a.descripcion) + "</descripcion>\r\n<precio>" +
                  codificarXml(a.precio) + "</precio>\r\n";
  // These declared sizes are fixed. The stored pictures follow their real size: artimg_2.jpeg is
  // 100 x 50, is declared 800 x 600 here, and is kept at 100 x 50.
  r += a.foto.empty() ? "<foto fotox=\"0\" fotoy=\"0\"></foto>\r\n"
                      : "<foto fotox=\"800\" fotoy=\"600\">" + a.foto + "</foto>\r\n";
  for (const auto& d : a.documentos)
    r += "<adjunto>\r\n<titulo_adj>" + codificarXml(d[0]) + "</titulo_adj>\r\n<descripcion_adj>" + codificarXml(d[1]) +
         "</descripcion_adj>\r\n<file>" + d[2] + "</file>\r\n</adjunto>\r\n";
  return r + "</producto>\r\n";
}

// The family's name text comes first, then its subfamilies. Its articles sit in a second nested
// TREE with the same ref and producto="1". That element is written only when there are articles,
// so familia(9, "Vacía", "", {}) is just the open tag, the name and the close.
std::string familia(int ref, const std::string& nombre, const std::string& subfamilias,
                    const std::vector<Articulo>& articulos) {
  const std::string n = std::to_string(ref);
  std::string r = "<TREE ref=\"" + n + "\">" + codificarXml(nombre) + "\r\n" + subfamilias;
  if (!articulos.empty()) {
    r += "<TREE ref=\"" + n + "\" producto=\"1\">\r\n";
    for (const auto& a : articulos) r += articulo(a);
    r += "</TREE>\r\n";
  }
  return r + "</TREE>\r\n";
}

// The declaration and the TREE_MENU_NESTED root wrap the families. The "no declaration" case
// builds the same file without the declaration and expects texto_sin_raiz.
std::string arbol(const std::string& familias) {
  return ansi("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<TREE_MENU_NESTED>\r\n" + familias +
              "</TREE_MENU_NESTED>\r\n");
}

// A file in UTF-16 or UTF-32 with its byte-order mark, whose lines end in `fin`: a tree whose
// line `linea` closes the root inside a family, each line before it a family whose name holds
// `letra`. `textoLinea` is that line's text.
struct ArchivoAncho {
  // The encoding the file is written in. WriteBom puts its byte-order mark in front.
  QStringConverter::Encoding codificacion;
  // The line end written after every line: "\r", "\n" or "\r\n".
  const char* fin;
  // This letter goes in every family name. The cases pick letters whose encoded units hold a
  // line-end byte, e.g. U+010A is the UTF-16 unit 0x010A, which holds the byte 0x0A.
  QString letra;
  int linea;
  std::string bytes() const {
    const QString f = QString::fromLatin1(fin);
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + f + "<TREE_MENU_NESTED>" + f;
    for (int i = 3; i < linea; ++i) xml += QStringLiteral("<TREE ref=\"%1\">F%2</TREE>").arg(i).arg(letra) + f;
    // The broken line opens a TREE and then closes the root inside it, so the parse fails on that
    // line. The trailing "</TREE>" comes after the failure.
    xml += textoLinea() + f + "</TREE>" + f;
    QStringEncoder codificador(codificacion, QStringConverter::Flag::WriteBom);
    return QByteArray(codificador(xml)).toStdString();
  }
  // The exact text the failure message must quote as the line's content.
  QString textoLinea() const { return QStringLiteral("<TREE ref=\"0\">Rota %1</TREE_MENU_NESTED>").arg(letra); }
};

// Imports run against the database and folders set up by ImportacionAbierta. Each test reads the
// results through its helpers.
class ImportarXml : public ImportacionAbierta {
 protected:
  fs::path archivo() const { return origen() / "tree_nested.xml"; }
  fs::path files() const { return origen() / "files"; }
  // Each call overwrites tree_nested.xml and passes files() as both the picture folder and the
  // document folder. It returns the importer's own result.
  bool importarV2(const std::string& contenido) {
    escribirTexto(archivo(), contenido);
    const QString f = QString::fromStdString(files().string());
    return editor::importar_xml_v2(QString::fromStdString(archivo().string()), f, f);
  }
  // Walks FormDatos's tree in iterator order and gives each item as "parent > item", or as the
  // item alone at the top. formDatos must be open, because datos is used without a check.
  std::vector<QString> familiasDelArbol() {
    auto* datos = qobject_cast<editor::FormDatos*>(editor::buscar_formulario(QStringLiteral("formDatos")));
    std::vector<QString> r;
    for (QTreeWidgetItemIterator it(datos->estructura); *it; ++it)
      r.push_back(QString((*it)->parent() ? (*it)->parent()->text(0) + " > " : QString()) + (*it)->text(0));
    return r;
  }
};

// A file as the tree writer makes it: its families in their tree, texts as typed (escaping,
// the euro, line breaks, quotes), prices, fitted pictures and copied documents, each journalled;
// numbers step over rows already stored.
TEST_F(ImportarXml, Version2FileAddsTheWholeTree) {
  // Family G + 2 is already taken, so the new families are numbered G + 1, G + 3 and G + 4,
  // stepping over it.
  base().ejecutar("INSERT INTO estructuraCatalogo (Nfamilia, Tfamilia, Norden, Npadre, Ncatalog) VALUES (?, 'Existente', ?, ?, ?)",
                  {G + 2, G + 2, kCatalogo, kCatalogo});
  // Article G + 1000 is already stored, so the new articles start at G + 1001. The documents start
  // at G + 2000.
  base().ejecutar("INSERT INTO articulos (Narticul, Tarticul, Norden, Nfamilia) VALUES (?, 'viejo', 1, ?)",
                  {G + 1000, G + 2});
  crearImagen(files() / "artimg_1.jpg", 800, 600);
  crearImagen(files() / "artimg_2.jpeg", 100, 50);
  escribirTexto(files() / "file_9.pdf", "%PDF documento");
  // This article covers escaping, a line break, the euro sign and two documents. file_4.txt is
  // never created, so it is a missing document.
  const Articulo llave{"L-1", "Llave <12> & \"fija\"", "dos\nl\u00edneas", "12,50 \u20ac", "artimg_1.jpg",
                       {{"Manual", "Uso <b>", "file_9.pdf"}, {"Falta", "", "file_4.txt"}}};
  const Articulo tuerca{"T-2", "Tuerca", "", "0", "artimg_2.jpeg", {}};
  const Articulo sinFoto{"S-3", "Sin foto", "d", "3", "", {}};
  // artimg_3.jpg does not exist in files(). The article is still stored with "jpg" as its picture,
  // but no file is copied.
  const Articulo perdida{"P-4", "Perdida", "", "0", "artimg_3.jpg", {}};
  // Herramientas holds Llaves (with llave and tuerca) and also its own articles sinFoto and
  // perdida. Vacía is an empty top-level sibling.
  const std::string contenido =
      arbol(familia(7, "Herramientas <&>", familia(8, "Llaves \u20ac", "", {llave, tuerca}), {sinFoto, perdida}) +
            familia(9, "Vac\u00eda", "", {}));
  ASSERT_TRUE(importarV2(contenido));
  EXPECT_TRUE(textos().empty());

  const std::string fam = "SELECT Tfamilia, Npadre, Norden, Ncatalog FROM estructuraCatalogo WHERE Nfamilia = ?";
  const std::string cat = std::to_string(kCatalogo);
  // The refs 7, 8 and 9 from the file are not kept. Each family's Norden equals its new number,
  // and top families hang from the catalogue itself.
  EXPECT_EQ(fila(fam, {G + 1}), (std::vector<std::string>{"Herramientas <&>", cat, std::to_string(G + 1), cat}));
  EXPECT_EQ(fila(fam, {G + 3}), (std::vector<std::string>{"Llaves \u20ac", std::to_string(G + 1), std::to_string(G + 3), cat}));
  EXPECT_EQ(fila(fam, {G + 4}), (std::vector<std::string>{"Vac\u00eda", cat, std::to_string(G + 4), cat}));
  EXPECT_EQ(cuenta("SELECT count(*) FROM estructuraCatalogo"), 4);

  const std::string art = "SELECT Treferen, Tarticul, Marticul, Tprecio, Tfoto, Norden, Nfamilia FROM articulos WHERE Narticul = ?";
  auto n = [](std::int64_t v) { return std::to_string(v); };
  // Tfoto stores the last three characters of the picture's extension. Its line break stays "\n",
  // unlike the CSV path.
  EXPECT_EQ(fila(art, {G + 1001}), (std::vector<std::string>{"L-1", "Llave <12> & \"fija\"", "dos\nl\u00edneas",
                                                             "12,50 \u20ac", "jpg", n(G + 1001), n(G + 3)}));
  // "artimg_2.jpeg" gives "peg", and that is also the extension of the copied file.
  EXPECT_EQ(fila(art, {G + 1002}), (std::vector<std::string>{"T-2", "Tuerca", "", "0", "peg", n(G + 1002), n(G + 3)}));
  EXPECT_EQ(fila(art, {G + 1003}), (std::vector<std::string>{"S-3", "Sin foto", "d", "3", "", n(G + 1003), n(G + 1)}));
  EXPECT_EQ(fila(art, {G + 1004}), (std::vector<std::string>{"P-4", "Perdida", "", "0", "jpg", n(G + 1004), n(G + 1)}));
  const std::string doc = "SELECT Tdocumen, Mdocumen, Textensi, Norden, Narticul FROM documentos WHERE Ndocumen = ?";
  // The missing file_4.txt still gets a document row with extension "txt", but nothing is copied
  // for it.
  EXPECT_EQ(fila(doc, {G + 2000}), (std::vector<std::string>{"Manual", "Uso <b>", "pdf", n(G + 2000), n(G + 1001)}));
  EXPECT_EQ(fila(doc, {G + 2001}), (std::vector<std::string>{"Falta", "", "txt", n(G + 2001), n(G + 1001)}));

  const std::string foto1 = "artimg_" + n(G + 1001) + ".jpg", foto2 = "artimg_" + n(G + 1002) + ".peg",
                    doc1 = "file_" + n(G + 2000) + ".pdf";
  EXPECT_EQ(archivosMedios(), (std::vector<std::string>{foto1, foto2, doc1}));
  // The 800 x 600 picture is scaled down to 360 x 270, keeping its 4:3 ratio. The 100 x 50 one is
  // not enlarged.
  EXPECT_EQ(tamanoImagen(medios() / foto1), QSize(360, 270));
  EXPECT_EQ(tamanoImagen(medios() / foto2), QSize(100, 50));
  EXPECT_EQ(leerTexto(medios() / doc1), "%PDF documento");
  // Each copied file is journalled as a PUT command for the active catalogue.
  for (const auto& m : {foto1, foto2, doc1})
    EXPECT_EQ(valor("SELECT Tcomando FROM comandosFtp WHERE Tarchivo = ? AND Ncatalog = ?", {m, kCatalogo}),
              ado::Valor("PUT"))
        << m;
  // In this case the tree lists the catalogue's children in Norden order: G + 1, the existing G +
  // 2, then G + 4.
  EXPECT_EQ(familiasDelArbol(), (std::vector<QString>{"Catalogo", "Catalogo > Herramientas <&>",
                                                      "Herramientas <&> > Llaves \u20ac", "Catalogo > Existente",
                                                      "Catalogo > Vac\u00eda"}));
}

// Whatever breaks, and wherever: the message says why (naming the family and, for a picture,
// the article) without a control character, and nothing is stored or copied. A file the parser
// did not read whole is refused; so are a family name of megabytes and a picture that declares
// a size beyond the limit or whose decoding would not fit in memory, which is never decoded.
TEST_F(ImportarXml, FailuresLeaveEverythingAsItWas) {
  crearImagen(files() / "artimg_1.jpg", 40, 30);
  // Both bombs declare sizes far above any picture the import accepts. The importer must refuse
  // them from the declared size alone.
  crearBombaJpeg(files() / "bomba.jpg", 16000, 16000);
  crearBombaJpeg(files() / "enorme.jpg", 65535, 65535);
  crearBombaProgresiva(files() / "capas.jpg", 8192, 8192, 10);
  crearImagen(origen() / "fuera.jpg", 40, 30);
  // The link sits inside files() but leads to a picture outside it, so following it must count as
  // leaving the folder.
  fs::create_symlink(origen() / "fuera.jpg", files() / "enlace.jpg");
  escribirTexto(files() / "raro.j g", "x");
  const Articulo bueno{"B", "Bueno", "", "1", "artimg_1.jpg", {{"d", "", "artimg_1.jpg"}}};
  const std::string primera = familia(1, "Primera", "", {bueno});
  // Each picture case puts the bad article in a second family after a valid one. The message must
  // name "Segunda", and nothing from "Primera" may remain.
  auto conFoto = [&](const std::string& nombre) {
    return arbol(primera + familia(2, "Segunda", "", {{"R", "T", "", "0", nombre, {}}}));
  };
  const QString formato = w(5080).left(30);
  // Only the first 12 characters are compared, and those do not depend on the path given.
  const QString fuera = editor::texto_ruta_fuera(QString()).left(12);
  const QString segunda = w(5076).replace("[FAMILIA]", "Segunda") + "\n";
  std::string enorme;
  // One million repeats of "abcdefgh &amp; " is 15 MB of bytes. Decoded, that is 11 characters
  // each, so the family name is 11 MB. The expected message shows its first 100 characters and
  // then an ellipsis.
  for (int i = 0; i < 1000000; ++i) enorme += "abcdefgh &amp; ";
  const std::string tresFamilias = "<TREE ref=\"1\">" + enorme + "\r\n</TREE>\r\n" + familia(2, "Dos", "", {}) +
                                   familia(3, "Tres", "", {});
  const struct {
    std::string nombre;
    std::string contenido;
    QString mensaje;  // the beginning of the one message shown
  } casos[] = {
      {"truncated", arbol(primera).substr(0, 200), formato},
      {"mismatched tag", arbol(primera + "<TREE ref=\"2\">Segunda\r\n</TREE_MENU_NESTED>\r\n"), formato},
      {"DTD", "<?xml version=\"1.0\"?>\r\n<!DOCTYPE a [<!ENTITY e \"x\">]>\r\n<a>&e;</a>", formato},
      {"control character", arbol(primera + "<TREE ref=\"2\">Se\x01gunda\x1b\r\n</TREE>\r\n"), formato},
      {"four fields", arbol(primera + "<TREE ref=\"2\">Segunda\r\n<TREE ref=\"2\" producto=\"1\">\r\n<producto>"
                                      "<ref/><titulo/><descripcion/><precio/></producto>\r\n</TREE>\r\n</TREE>\r\n"),
       segunda + editor::texto_campos_articulo()},
      {"two document fields",
       arbol(primera + "<TREE ref=\"2\">Segunda\r\n<TREE ref=\"2\" producto=\"1\">\r\n<producto><ref/><titulo/>"
                       "<descripcion/><precio/><foto/><adjunto><a/><b/></adjunto></producto>\r\n</TREE>\r\n</TREE>\r\n"),
       segunda + editor::texto_campos_documento()},
      {"family name of 11 MB", arbol(tresFamilias),
       w(5076).replace("[FAMILIA]", QString("abcdefgh & ").repeated(10).left(100) + QChar(0x2026)) + "\n"},
      {"picture of 16000 x 16000", conFoto("bomba.jpg"),
       segunda + editor::texto_imagen_grande("bomba.jpg", "R", {16000, 16000})},
      {"picture of 65535 x 65535", conFoto("enorme.jpg"),
       segunda + editor::texto_imagen_grande("enorme.jpg", "R", {65535, 65535})},
      // Within the size limit, but its decoding alone would take more than the memory budget.
      {"progressive picture of 10 components", conFoto("capas.jpg"),
       segunda + editor::texto_imagen_sin_memoria("capas.jpg", "R", 0).left(40)},
      {"articles at the root",
       arbol(primera + "<TREE ref=\"0\" producto=\"1\">\r\n" + articulo(bueno) + "</TREE>\r\n"), w(5027)},
      {"parent folder", conFoto("../fuera.jpg"), fuera},
      {"absolute path", conFoto("/etc/hostname"), fuera},
      {"backslashes up", conFoto("..\\fuera.jpg"), fuera},
      {"link leading out", conFoto("enlace.jpg"), fuera},
      {"extension", conFoto("raro.j g"), editor::texto_extension_no_valida(QStringLiteral("raro.j g"))},
      {"no declaration", ansi("<TREE_MENU_NESTED>\r\n" + primera + "</TREE_MENU_NESTED>"), editor::texto_sin_raiz()},
  };
  // The same checks run for every case: the import returns false, foto() is unchanged, and there
  // is exactly one message. That message starts with the expected text, is under 1000 characters,
  // and has no character below 0x20 except the line break.
  const auto antes = foto();
  for (const auto& c : casos) {
    entorno.dialogos.mensajes.clear();
    EXPECT_FALSE(importarV2(c.contenido)) << c.nombre;
    EXPECT_EQ(foto(), antes) << c.nombre;
    ASSERT_EQ(textos().size(), 1u) << c.nombre;
    const QString texto = textos()[0];
    EXPECT_TRUE(texto.startsWith(c.mensaje)) << c.nombre << ": " << texto.left(300).toStdString();
    EXPECT_LT(texto.size(), 1000) << c.nombre;
    for (const QChar ch : texto) EXPECT_TRUE(ch >= QChar(0x20) || ch == QLatin1Char('\n')) << c.nombre;
  }
  // The reason of a parse error, then its line.
  entorno.dialogos.mensajes.clear();
  importarV2(arbol(primera + "<TREE ref=\"2\">Segunda\r\n</TREE_MENU_NESTED>\r\n"));
  EXPECT_EQ(textos().at(0).toStdString(),
            "El archivo XML no tiene el formato correcto: la etiqueta de cierre 'TREE_MENU_NESTED' no corresponde a "
            "la etiqueta abierta 'TREE'\nL\u00ednea 20: </TREE_MENU_NESTED>");
  // The message is shown with the exclamation icon.
  EXPECT_EQ(entorno.dialogos.mensajes.at(0).icono, ui::Icono::Exclamacion);
}

// Why a file does not parse, in the editor's words in both languages: the usual errors by
// name, any other by its number, the line's number and printable text on a second line, and
// no English word of the parser's.
TEST_F(ImportarXml, ParseErrorsAreToldInOurWords) {
  // "<a>" plus 300 "<b>" nests 301 levels, beyond the 256 named in the message. Its single line is
  // quoted only as its first 200 characters plus an ellipsis.
  std::string hondo = "<a>";
  for (int i = 0; i < 300; ++i) hondo += "<b>";
  const struct {
    std::string xml;
    // The number passed to w for the reason's text.
    int palabra;   // the reason's word
    QString linea;  // the second line after "Línea N: "
    // Placeholder and value pairs to substitute into that reason's text.
    std::vector<std::pair<const char*, QString>> marcas;
  } casos[] = {
      {"<?xml version=\"1.0\"?>\r\n<a>\r\n<1b/></a>", 5164, "<1b/></a>", {}},
      {"<?xml version=\"1.0\"?>\r\n<a><x:producto/></a>", 5165, "<a><x:producto/></a>",
       {{"[NOMBRE]", "x"}, {"[ETIQUETA]", "producto"}}},
      {"<?xml version=\"1.0\"?>\r\n<a>uno\x01\tdos\x1b</a>", 5163, "<a>uno dos</a>", {}},
      {"hola", 5161, "hola", {}},
      {"<a>\n<b></c>", 5167, "<b></c>", {{"[NOMBRE]", "c"}, {"[ETIQUETA]", "b"}}},
      {"<a><b>", 5168, "<a><b>", {{"[ETIQUETA]", "b"}}},
      {"<a/><b/>", 5162, "<a/><b/>", {}},
      {"<a b=\"<\"/>", 5170, "<a b=\"<\"/>", {}},
      {"<a b=\"1\" b=\"2\"/>", 5171, "<a b=\"1\" b=\"2\"/>", {{"[NOMBRE]", "b"}}},
      {"<a>&e;</a>", 5172, "<a>&e;</a>", {}},
      {"<?xml version=\"1.0\" encoding=\"klingon\"?><a/>", 5173, "<?xml version=\"1.0\" encoding=\"klingon\"?><a/>", {}},
      {"<a/><?xml version=\"1.0\"?>", 5174, "<a/><?xml version=\"1.0\"?>", {}},
      {"<a><!-- x", 5175, "<a><!-- x", {}},
      {hondo, 5176, QString::fromStdString(hondo).left(200) + QChar(0x2026), {{"[NIVELES]", "256"}}},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY e \"x\">]>\n<a>&e;</a>", 5177,
       "<!DOCTYPE a [<!ENTITY e \"x\">]>", {}},
      {"<a>]]></a>", 5160, "<a>]]></a>", {{"[CODIGO]", "62"}}},
  };
  // Words from the parser's own English messages. The first message line must contain none of
  // them. The second line quotes the file, so it is not checked.
  static const QRegularExpression ingles(
      QStringLiteral("\\b(StartTag|invalid|Namespace|prefix|defined|PCDATA|Char|value|expected|found|Opening|ending|"
                     "mismatch|Premature|Extra|Couldn|mandates|redefined|Entity|Unsupported|encoding|"
                     "declaration|allowed|Comment|terminated|Unregistered|Excessive|depth|Document|DTD is|prohibited|"
                     "root|cannot|the|is|not|of|in|and)\\b"));
  // Every case runs under both language databases. baseIdioma is set back to Spanish once the loop
  // ends.
  for (const std::int16_t idioma : {editor::kBaseEspanol, editor::kBaseEuskera}) {
    editor::estado().baseIdioma = idioma;
    for (const auto& c : casos) {
      SCOPED_TRACE(c.xml.substr(0, 60) + " (" + std::to_string(idioma) + ")");
      entorno.dialogos.mensajes.clear();
      EXPECT_FALSE(importarV2(c.xml));
      ASSERT_EQ(textos().size(), 1u);
      const QStringList lineas = textos()[0].split(QLatin1Char('\n'));
      QString razon = w(c.palabra);
      for (const auto& [marca, valor] : c.marcas) razon.replace(QString::fromLatin1(marca), valor);
      // The first line is template 5080 with its "[TXT] : " part removed and the reason put in
      // place of [RAZON].
      EXPECT_EQ(lineas[0], w(5080).replace("[TXT] : ", "").replace("[RAZON]", razon));
      ASSERT_EQ(lineas.size(), 2);
      // The expected line number is the count of '\n' before the first occurrence of the quoted
      // line's first four characters, plus one. For "<?xml ...?>\r\n<a>\r\n<1b/></a>", "<1b/"
      // follows two '\n', so the number is 3.
      const QString numero = QString::number(QString::fromStdString(c.xml).left(c.xml.find(c.linea.left(4).toStdString())).count('\n') + 1);
      EXPECT_EQ(lineas[1], w(5151).replace("[LINEA]", numero).replace("[TXT]", c.linea));
      EXPECT_FALSE(ingles.match(lineas[0]).hasMatch()) << lineas[0].toStdString();  // the second is the file's
      // The message must hold no U+FFFD, so no byte was replaced in the decoding.
      EXPECT_FALSE(textos()[0].contains(QChar(0xFFFD)));
    }
  }
  editor::estado().baseIdioma = editor::kBaseEspanol;
}

// The line named is the right one whichever line ends the file uses: CR alone, LF or CR LF.
TEST_F(ImportarXml, ParseErrorsNameTheLineWhateverItsEnd) {
  // The bad line is the fourth whichever line end is used, so a CR on its own must also count as a
  // line end.
  for (const std::string fin : {"\r", "\n", "\r\n"}) {
    SCOPED_TRACE(fin == "\r" ? "CR" : fin == "\n" ? "LF" : "CR LF");
    entorno.dialogos.mensajes.clear();
    EXPECT_FALSE(importarV2("<?xml version=\"1.0\"?>" + fin + "<a>" + fin + "<b/>" + fin + "<1b/></a>" + fin));
    ASSERT_EQ(textos().size(), 1u);
    const QStringList lineas = textos()[0].split(QLatin1Char('\n'));
    ASSERT_EQ(lineas.size(), 2);
    EXPECT_EQ(lineas[1], w(5151).replace("[LINEA]", "4").replace("[TXT]", "<1b/></a>"));
  }
}

// A file in UTF-16 or UTF-32 names the line of its failure, counted in characters, and that
// line's text, whatever its line ends and whichever letters hold the bytes of a line end.
TEST_F(ImportarXml, WideFilesNameTheLineWhateverTheirLetters) {
  using E = QStringConverter::Encoding;
  // Each letter places a CR or LF byte inside a character's encoding. The line count must
  // therefore come from decoded characters and not from raw bytes.
  const ArchivoAncho casos[] = {
      {E::Utf16LE, "\r", QStringLiteral("\u00e9"), 14},
      {E::Utf16LE, "\n", QStringLiteral("\u010a"), 21},
      {E::Utf16BE, "\r", QStringLiteral("\u010a"), 14},
      {E::Utf16BE, "\n", QStringLiteral("\u0d0a \u4e0a"), 21},
      {E::Utf16LE, "\r\n", QStringLiteral("\u0409\u040a"), 9},
      {E::Utf16BE, "\r\n", QStringLiteral("\U0001F60A"), 9},
      {E::Utf32LE, "\r", QStringLiteral("\u0d0a"), 14},
      {E::Utf32BE, "\n", QStringLiteral("\u0a0a"), 21},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.linea) + " " + c.letra.toStdString());
    entorno.dialogos.mensajes.clear();
    EXPECT_FALSE(importarV2(c.bytes()));
    ASSERT_EQ(textos().size(), 1u);
    const QStringList lineas = textos()[0].split(QLatin1Char('\n'));
    ASSERT_EQ(lineas.size(), 2);
    EXPECT_EQ(lineas[1].toStdString(),
              w(5151).replace("[LINEA]", QString::number(c.linea)).replace("[TXT]", c.textoLinea()).toStdString());
  }
}

// A description of megabytes (past the parser's usual limit for one text) is stored whole, and
// the families after it are imported too.
TEST_F(ImportarXml, LongTextsArriveWhole) {
  std::string largo;
  // This is 11,000,000 characters. The & is escaped when the article is written.
  for (int i = 0; i < 1000000; ++i) largo += "abcdefgh & ";
  const Articulo articulo{"L", "Largo", largo, "1", "", {}};
  ASSERT_TRUE(importarV2(arbol(familia(1, "Primera", "", {articulo}) + familia(2, "Segunda", "", {}))));
  EXPECT_TRUE(textos().empty());
  // Stored texts are trimmed, so the trailing space goes.
  largo.pop_back();  // texts arrive trimmed
  EXPECT_TRUE(valor("SELECT Marticul FROM articulos WHERE Narticul = ?", {G + 1000}) == ado::Valor(largo));
  EXPECT_EQ(cuenta("SELECT count(*) FROM estructuraCatalogo WHERE Tfamilia = 'Segunda'"), 1);
}

// The same file twice at the same second: the second import takes the next free numbers
// instead of colliding with the first.
TEST_F(ImportarXml, ImportingTwiceNeverCollides) {
  // The same picture serves both as the article's picture and as its document.
  crearImagen(files() / "a.jpg", 20, 20);
  const std::string contenido =
      arbol(familia(1, "F", familia(2, "G", "", {{"r", "t", "", "0", "a.jpg", {{"d", "", "a.jpg"}}}}), {}));
  ASSERT_TRUE(importarV2(contenido));
  ASSERT_TRUE(importarV2(contenido));
  EXPECT_TRUE(textos().empty());
  // Two imports of 2 families, 1 article and 1 document each, plus the catalogue row. That gives 4
  // families, 2 articles, 2 documents and 4 media files, all under new numbers.
  EXPECT_EQ(cuenta("SELECT count(*) FROM estructuraCatalogo"), 4);
  EXPECT_EQ(cuenta("SELECT count(*) FROM articulos"), 2);
  EXPECT_EQ(cuenta("SELECT count(*) FROM documentos"), 2);
  EXPECT_EQ(archivosMedios().size(), 4u);
  // Each G must hang from the F made by the same import, so 2 matching pairs are expected.
  EXPECT_EQ(cuenta("SELECT count(*) FROM estructuraCatalogo f JOIN estructuraCatalogo p ON f.Npadre = p.Nfamilia "
                   "WHERE f.Tfamilia = 'G' AND p.Tfamilia = 'F'"),
            2);
}

// While an import runs, the progress window shows, busy: its close is refused with its
// message, the other windows take no click, and the events go on being handled; it closes
// when the import ends.
TEST_F(ImportarXml, TheProgressWindowShowsWhileAnImportRuns) {
  std::vector<Articulo> articulos;
  for (int i = 0; i < 4; ++i) {
    const std::string foto = "f" + std::to_string(i) + ".jpg";
    crearImagen(files() / foto, 800, 600);
    articulos.push_back({"R", "T", "", "0", foto, {}});
  }
  // A button outside the progress window. It gets synthetic mouse events, and its click count
  // shows whether input reached other windows.
  auto* otra = new QPushButton(editor::estado().formInicio.data());
  int pulsada = 0;
  QObject::connect(otra, &QPushButton::clicked, [&] { ++pulsada; });
  auto pulsar = [otra] {
    for (const QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(t, QPointF(2, 2), otra->mapToGlobal(QPointF(2, 2)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(otra, &e);
    }
  };
  otra->resize(20, 20);
  // Only the timer's first run inspects anything. Later runs return at once.
  struct {
    int vueltas = 0;
    bool abierta = false, ocupada = false, sigue = false;
  } visto;
  QTimer reloj;
  // During the import this finds the progress window and checks it is busy with message 5056. It
  // then tries to close the window, checks that it stays open, and clicks the other button, which
  // must not count.
  QObject::connect(&reloj, &QTimer::timeout, [&] {
    if (visto.vueltas++ > 0) return;
    auto* p = qobject_cast<editor::FormProgreso*>(editor::buscar_formulario(QStringLiteral("formProgreso")));
    visto.abierta = p != nullptr;
    if (!p) return;
    visto.ocupada = p->enProgreso && p->etiquetaResultado->text() == w(5056);
    editor::cerrar_formulario(p);
    visto.sigue = editor::buscar_formulario(QStringLiteral("formProgreso")) != nullptr;
    pulsar();
  });
  // A zero-interval timer fires only while events are handled. vueltas > 0 therefore shows the
  // import kept handling events while it ran.
  reloj.start(0);
  ASSERT_TRUE(importarV2(arbol(familia(1, "F", "", articulos))));
  reloj.stop();
  EXPECT_GT(visto.vueltas, 0);
  EXPECT_TRUE(visto.abierta);
  EXPECT_TRUE(visto.ocupada);
  EXPECT_TRUE(visto.sigue);
  // The one message is the refusal of the close attempt.
  EXPECT_EQ(textos(), std::vector<QString>{w(5056)});
  EXPECT_EQ(pulsada, 0);
  EXPECT_EQ(editor::buscar_formulario(QStringLiteral("formProgreso")), nullptr);
  EXPECT_EQ(archivosMedios().size(), 4u);
  // Once the import has ended, the same click reaches the button.
  pulsar();  // once the import is over, the other windows are the user's again
  EXPECT_EQ(pulsada, 1);
  delete otra;
}

TEST_F(ImportarXml, NothingWithoutAnOpenCatalogue) {
  // With no active catalogue both importers refuse at once. Each shows texto_sin_catalogo once and
  // changes nothing.
  editor::estado().catalogoActivo = 0;
  const auto antes = foto();
  EXPECT_FALSE(importarV2(arbol(familia(1, "F", "", {}))));
  escribirTexto(origen() / "v1.xml", "<?xml version=\"1.0\"?><c><f n=\"x\"/></c>");
  EXPECT_FALSE(editor::importar_xml_v1(QString::fromStdString((origen() / "v1.xml").string()), "", ""));
  EXPECT_EQ(foto(), antes);
  EXPECT_EQ(textos(), (std::vector<QString>{editor::texto_sin_catalogo(), editor::texto_sin_catalogo()}));
}

// The older format's importer takes pictures from "img" and documents from "fscommand" under
// origen().
class ImportarXmlV1 : public ImportarXml {
 protected:
  bool importarV1(const std::string& contenido) {
    escribirTexto(origen() / "viejo.xml", contenido);
    return editor::importar_xml_v1(QString::fromStdString((origen() / "viejo.xml").string()),
                                   QString::fromStdString((origen() / "img").string()),
                                   QString::fromStdString((origen() / "fscommand").string()));
  }
};

// Families and sub-families numbered in document order, the price before the description,
// double quotes in their stored form, pictures from "img" and documents from "fscommand".
TEST_F(ImportarXmlV1, FixedDepthsAndFieldOrder) {
  // The file names this picture as "sub\\a.jpg", with a backslash. 720 x 270 is stored as 360 x
  // 135.
  crearImagen(origen() / "img" / "sub" / "a.jpg", 720, 270);
  escribirTexto(origen() / "fscommand" / "m.pdf", "pdf");
  // Depth, not element names, decides what a node is: family, then sub-family, then article. Each
  // article's children are read in order as reference, name, price, description and picture, then
  // documents. The later test uses one-letter tags for the same structure.
  const std::string contenido =
      "<?xml version=\"1.0\"?>\n<catalogo>\n"
      " <familia nombre=\"Fam &quot;1&quot;\" otro=\"x\">\n  <sub nombre=\"Sub 1\">\n"
      "   <articulo><ref>R1</ref><nombre>N \"1\"</nombre><precio>10</precio><desc>D</desc>"
      "<foto>sub\\a.jpg</foto><doc>m.pdf</doc><doc>falta.doc</doc></articulo>\n"
      "   <articulo><ref>R2</ref><nombre>N2</nombre><precio/><desc/><foto/></articulo>\n"
      "  </sub>\n  <sub nombre=\"Sub 2\"/>\n </familia>\n"
      " <familia nombre=\"Fam 2\"><sub nombre=\"S3\"/><sub nombre=\"S4\"/></familia>\n"
      " <familia nombre=\"Fam 3\"/>\n</catalogo>\n";
  // Families and sub-families share one sequence in document order starting at G. For example, Fam
  // "1" is G, Sub 1 is G + 1, Sub 2 is G + 2 and Fam 2 is G + 3.
  ASSERT_TRUE(importarV1(contenido));
  EXPECT_TRUE(textos().empty());
  const std::string fam = "SELECT Tfamilia, Npadre FROM estructuraCatalogo WHERE Nfamilia = ?";
  const struct {
    std::int64_t numero;
    std::string nombre;
    std::int64_t padre;
  } familias[] = {{G, "Fam ''1''", kCatalogo}, {G + 1, "Sub 1", G},     {G + 2, "Sub 2", G},
                  {G + 3, "Fam 2", kCatalogo}, {G + 4, "S3", G + 3},    {G + 5, "S4", G + 3},
                  {G + 6, "Fam 3", kCatalogo}};
  for (const auto& f : familias)
    EXPECT_EQ(fila(fam, {f.numero}), (std::vector<std::string>{f.nombre, std::to_string(f.padre)})) << f.nombre;
  const std::string art = "SELECT Treferen, Tarticul, Tprecio, Marticul, Tfoto, Nfamilia FROM articulos WHERE Narticul = ?";
  // Articles have their own sequence, also starting at G. &quot; and plain double quotes are both
  // stored as two single quotes.
  EXPECT_EQ(fila(art, {G}), (std::vector<std::string>{"R1", "N ''1''", "10", "D", "jpg", std::to_string(G + 1)}));
  EXPECT_EQ(fila(art, {G + 1}), (std::vector<std::string>{"R2", "N2", "", "", "", std::to_string(G + 1)}));
  const std::string doc = "SELECT Tdocumen, Mdocumen, Textensi, Narticul FROM documentos WHERE Ndocumen = ?";
  // A document's title is its file name and its description is empty. The missing falta.doc still
  // gets a row, with extension "doc".
  EXPECT_EQ(fila(doc, {G}), (std::vector<std::string>{"m.pdf", "", "pdf", std::to_string(G)}));
  EXPECT_EQ(fila(doc, {G + 1}), (std::vector<std::string>{"falta.doc", "", "doc", std::to_string(G)}));
  const std::string foto = "artimg_" + std::to_string(G) + ".jpg", pdf = "file_" + std::to_string(G) + ".pdf";
  EXPECT_EQ(archivosMedios(), (std::vector<std::string>{foto, pdf}));
  EXPECT_EQ(tamanoImagen(medios() / foto), QSize(360, 135));
  // Two PUTs, for the one picture and the one copied pdf.
  EXPECT_EQ(cuenta("SELECT count(*) FROM comandosFtp WHERE Tcomando = 'PUT'"), 2);
}

// The older format reads wide files alike.
TEST_F(ImportarXmlV1, WideFilesNameTheLineWhateverTheirLetters) {
  using E = QStringConverter::Encoding;
  // The same wide files, with line ends and letters as in the version 2 test, must name the same
  // line here.
  for (const ArchivoAncho& c : {ArchivoAncho{E::Utf16LE, "\r", QStringLiteral("x"), 14},
                                ArchivoAncho{E::Utf16BE, "\n", QStringLiteral("\u010a"), 21}}) {
    entorno.dialogos.mensajes.clear();
    EXPECT_FALSE(importarV1(c.bytes()));
    ASSERT_EQ(textos().size(), 1u);
    EXPECT_TRUE(textos()[0].endsWith(
        "\n" + w(5151).replace("[LINEA]", QString::number(c.linea)).replace("[TXT]", c.textoLinea())))
        << textos()[0].toStdString();
  }
}

// A failure in a family leaves nothing stored; the message names the family and its cause.
TEST_F(ImportarXmlV1, AFailingFamilyLeavesNothing) {
  crearImagen(origen() / "img" / "a.jpg", 40, 30);
  crearBombaJpeg(origen() / "img" / "bomba.jpg", 16000, 16000);
  const auto antes = foto();
  // Family messages start with template 5076 filled with the family's name and a line break. The
  // cause follows.
  const QString dos = w(5076).replace("[FAMILIA]", "Dos") + "\n";
  const struct {
    const char* xml;
    QString mensaje;
  } casos[] = {
      {"<?xml version=\"1.0\"?><c><f n=\"Uno\"><s n=\"S\"><a><r/><n/><p/><d/><f>a.jpg</f></a></s></f>"
       "<f n=\"Dos\"><s n=\"S\"><a><r/><n/><p/><d/></a></s></f><f n=\"Tres\"/></c>",
       dos + editor::texto_campos_articulo()},
      {"<?xml version=\"1.0\"?><c><f n=\"Uno\"><s n=\"S\"><a><r/><n/><p/><d/><f>a.jpg</f></a></s></f>"
       "<f n=\"Dos\"><s n=\"S\"><a><r>B-1</r><n/><p/><d/><f>bomba.jpg</f></a></s></f></c>",
       dos + editor::texto_imagen_grande("bomba.jpg", "B-1", {16000, 16000})},
      {"<?xml version=\"1.0\"?><c><f n=\"Dos\">texto</f></c>", dos + editor::texto_texto_sin_elemento()},
      {"<?xml version=\"1.0\"?><c><f/></c>", editor::texto_familia_sin_nombre()},
  };
  // Each case fails, leaves foto() unchanged and shows one message ending in the expected cause.
  // The first case fails in the second family, after "Uno" has been read.
  for (const auto& c : casos) {
    entorno.dialogos.mensajes.clear();
    EXPECT_FALSE(importarV1(c.xml)) << c.xml;
    EXPECT_EQ(foto(), antes) << c.xml;
    ASSERT_EQ(textos().size(), 1u) << c.xml;
    EXPECT_TRUE(textos()[0].endsWith(c.mensaje)) << textos()[0].toStdString();
  }
}

}  // namespace
