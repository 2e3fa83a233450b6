// The three writers: their bytes for a small catalogue, their log, the media they copy, and
// what a failed writer leaves behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <initializer_list>
#include <functional>
#include <set>

#include "EntornoGeneracion.h"
#include "editor/Avisos.h"
#include "editor/Estado.h"
#include "editor/generation/Archivos.h"
#include "platform/xmldom/Documento.h"
#include "tools/dibujar_estilo/Estilo.h"

namespace {

using namespace prueba;
using editor::Campos;

std::string lineas(std::initializer_list<const char*> l) {
  std::string r;
  for (const char* x : l) r += std::string(x) + "\r\n";
  return r;
}

std::set<std::string> nombres(const fs::path& carpeta) {
  std::set<std::string> r;
  if (fs::is_directory(carpeta))
    for (const auto& e : fs::directory_iterator(carpeta)) r.insert(e.path().filename().string());
  return r;
}

const std::string kCabecera = lineas({R"(<?xml version="1.0" encoding="iso-8859-1"?>)"});

const std::string kFamilia100 = lineas({
    "<TREE ref=\"100\">Herramientas &amp; &amp;lt;\xFAtiles&amp;gt;",
    R"(<TREE ref="100" producto="1">)",
    "<producto>", "<ref>R-1</ref>", "<titulo>Martillo</titulo>",
    "<descripcion>L\xEDnea 1\nL\xEDnea 2</descripcion>", "<precio>12,50 &amp;#8364;</precio>",
    R"(<foto fotox="64" fotoy="48">artimg_1000.jpg</foto>)",
    "<adjunto>", "<titulo_adj>Manual</titulo_adj>", "<descripcion_adj>Uso y cuidado</descripcion_adj>",
    "<file>file_5000.pdf</file>", "</adjunto>",
    "<adjunto>", "<titulo_adj>Garant\xED" "a</titulo_adj>", "<descripcion_adj>2 a\xF1os</descripcion_adj>",
    "<file></file>", "</adjunto>", "</producto>",
    "<producto>", "<ref>R-2</ref>", "<titulo>Sierra \"grande\"</titulo>", "<descripcion></descripcion>",
    "<precio>0</precio>", R"(<foto fotox="0" fotoy="0"></foto>)", "</producto>",
    "<producto>", "<ref>R-3</ref>", "<titulo>Clavo</titulo>", "<descripcion>Caja de 100</descripcion>",
    "<precio>3</precio>", R"(<foto fotox="0" fotoy="0"></foto>)", "</producto>",
    "<producto>", "<ref>R-4</ref>", "<titulo>Lija</titulo>", "<descripcion>Grano 80</descripcion>",
    "<precio>1</precio>", R"(<foto fotox="0" fotoy="0">artimg_1003.png</foto>)", "</producto>",
    "</TREE>", "</TREE>"});

const std::string kGoteo = lineas({
    R"(<TREE ref="103">Goteo)", R"(<TREE ref="103" producto="1">)",
    "<producto>", "<ref>G-1</ref>", "<titulo>Gotero</titulo>", "<descripcion>Pack</descripcion>",
    "<precio>2</precio>", R"(<foto fotox="0" fotoy="0"></foto>)", "</producto>", "</TREE>", "</TREE>"});

const std::string kManguera = lineas({
    R"(<TREE ref="101" producto="1">)",
    "<producto>", "<ref>J-1</ref>", "<titulo>Manguera</titulo>", "<descripcion>15 m</descripcion>",
    "<precio>9</precio>", R"(<foto fotox="0" fotoy="0"></foto>)", "</producto>", "</TREE>"});

class Escritores : public Generando {
 protected:
  void SetUp() override {
    Generando::SetUp();
    llenarCatalogo();
  }
  std::string arbol() const { return bytes(salida() / "tree_nested.xml"); }
  QString falta(const char* nombre) { return w(5062).replace("[FOTO]", nombre); }
};

TEST_F(Escritores, TreeOfEveryElementKind) {
  editor::generar_tree_nested(generacion(), arbolMarcado(), Campos{}, {});
  EXPECT_EQ(arbol(), kCabecera + "<TREE_MENU_NESTED>\r\n" + kFamilia100 + "<TREE ref=\"101\">Jard\xEDn\r\n" +
                         "<TREE ref=\"102\">Riego\r\n" + kGoteo + "</TREE>\r\n" + kManguera + "</TREE>\r\n" +
                         lineas({"<TREE ref=\"104\">Vac\xED" "a", "</TREE>", R"(<TREE ref="105">Fuera)",
                                 R"(<TREE ref="106">Dentro)", "</TREE>", "</TREE>", "</TREE_MENU_NESTED>"}));
  // A document missing is logged before a picture missing further on; a picture of an
  // unknown type is no problem of the writer's but the control's message.
  EXPECT_EQ(log, (std::vector<QString>{falta("file_5001.doc"), falta("artimg_1001.jpg")}));
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
  EXPECT_EQ(entorno.dialogos.mensajes[0].texto, "Unknown image type");
  EXPECT_EQ(entorno.dialogos.mensajes[0].titulo, "FotoscanCtl");
  EXPECT_EQ(nombres(salida()), (std::set<std::string>{"files", "tree_nested.xml"}));
}

// A stored JPEG whose metadata puts its frame beyond the image-header control's window (an
// ICC profile of 70 KB, XMP of 300 KB, as cameras and editing programs write them) is given
// the size its decoder reads, as the picture check read it, and no box is shown for it.
TEST_F(Escritores, AJpegWhoseFrameLiesBeyondTheControlsWindowHasItsSize) {
  const fs::path foto = salida() / "files" / "artimg_1000.jpg";
  const std::string original = leerTexto(foto);
  for (const std::size_t metadatos : {std::size_t{70000}, std::size_t{300000}}) {
    SCOPED_TRACE(metadatos);
    std::string segmentos;
    while (segmentos.size() < metadatos) segmentos += "\xFF\xE2\xFF\xF0" + std::string(65518, 'm');
    escribirTexto(foto, original.substr(0, 2) + segmentos + original.substr(2));
    entorno.dialogos.mensajes.clear();
    editor::generar_tree_nested(generacion(), arbolMarcado(), Campos{}, {});
    EXPECT_NE(arbol().find(R"(<foto fotox="64" fotoy="48">artimg_1000.jpg</foto>)"), std::string::npos);
    // Only the picture of an unknown type has its box.
    EXPECT_EQ(entorno.dialogos.mensajes.size(), 1u);
  }
}

TEST_F(Escritores, TreeOfPartlyTickedFamiliesAndClearedFields) {
  auto a = arbolMarcado();
  a.marcar(a.buscar("#101#"), false);  // Jardín and below, and the root
  a.marcar(a.buscar("#103#"), true);   // only Goteo again
  a.marcar(a.buscar("#105#"), false);
  a.marcar(a.buscar("#100#"), false);
  a.marcar(a.buscar("#100#"), true);
  Campos campos;
  campos.descripcion = campos.precio = campos.foto = campos.documentos = false;
  editor::generar_tree_nested(generacion(), a, campos, {});
  const std::string sinCampos = lineas({"<producto>", "<ref>R-1</ref>", "<titulo>Martillo</titulo>",
                                        "<descripcion></descripcion>", "<precio>0</precio>",
                                        R"(<foto fotox="0" fotoy="0"></foto>)", "</producto>"});
  const std::string esperado =
      kCabecera + "<TREE_MENU_NESTED>\r\n" + "<TREE ref=\"100\">Herramientas &amp; &amp;lt;\xFAtiles&amp;gt;\r\n" +
      R"(<TREE ref="100" producto="1">)" "\r\n" + sinCampos;
  ASSERT_EQ(arbol().substr(0, esperado.size()), esperado);
  const std::string resto = arbol().substr(arbol().find("</TREE>\r\n</TREE>\r\n") + 18);
  // Jardín and Riego are only the containers of Goteo: no article group of their own; the
  // unticked Fuera goes with its subtree.
  EXPECT_EQ(resto, "<TREE ref=\"101\">Jard\xEDn\r\n" "<TREE ref=\"102\">Riego\r\n" +
                       lineas({R"(<TREE ref="103">Goteo)", R"(<TREE ref="103" producto="1">)", "<producto>",
                               "<ref>G-1</ref>", "<titulo>Gotero</titulo>", "<descripcion></descripcion>",
                               "<precio>0</precio>", R"(<foto fotox="0" fotoy="0"></foto>)", "</producto>",
                               "</TREE>", "</TREE>", "</TREE>", "</TREE>", "<TREE ref=\"104\">Vac\xED" "a",
                               "</TREE>", "</TREE_MENU_NESTED>"}));
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(entorno.dialogos.mensajes.empty());
}

TEST_F(Escritores, TreeOfTheRootAlone) {
  editor::generar_tree_nested(generacion(), editor::ArbolGeneracion(20, "solo"), Campos{}, {});
  EXPECT_EQ(arbol(), kCabecera + lineas({"<TREE_MENU_NESTED>", "</TREE_MENU_NESTED>"}));
}

TEST_F(Escritores, Sections) {
  editor::generar_secciones(generacion(), {});
  EXPECT_EQ(bytes(salida() / "secciones.xml"),
            kCabecera + lineas({"<secciones>", "<seccion id=\"Qui\xE9nes somos\">", "<adjunto>",
                                "<titulo_con>Historia</titulo_con>",
                                "<descripcion_con>Desde 1990 &amp;lt;siempre&amp;gt;</descripcion_con>",
                                R"(<foto_con fotox="250" fotoy="100">conimg_400.jpg</foto_con>)", "</adjunto>",
                                "<adjunto>", "<titulo_con></titulo_con>", "<descripcion_con>Sin foto</descripcion_con>",
                                R"(<foto_con fotox="0" fotoy="0"></foto_con>)", "</adjunto>", "<adjunto>",
                                "<titulo_con>Tienda</titulo_con>", "<descripcion_con>Foto perdida</descripcion_con>",
                                "<foto_con></foto_con>", "</adjunto>", "</seccion>", "<seccion id=\"Vac\xED" "a\">",
                                "</seccion>", "</secciones>"}));
  EXPECT_EQ(log, std::vector<QString>{falta("conimg_402.jpg")});
}

TEST_F(Escritores, SectionsOfACatalogueWithout) {
  base().ejecutar("DELETE FROM seccionesCatalogo");
  editor::generar_secciones(generacion(), {});
  EXPECT_EQ(bytes(salida() / "secciones.xml"), kCabecera + lineas({"<secciones>", "</secciones>"}));
}

TEST_F(Escritores, Style) {
  editor::generar_estilo(generacion(), {});
  // No line end is added; the word for "Enter" and file names go in unescaped, a placeholder
  // standing twice is filled twice, and the template's own bytes stay.
  EXPECT_EQ(bytes(salida() / "estilo.xml"),
            "<e i=\"de\" x=\"\xD6" "ffnen\">Precios en &amp;#8364; &amp;lt;IVA&amp;gt; &amp; m\xE1s|"
            "Calle Mayor 1\nBilbao|www.ejemplo.es|a&amp;b@ejemplo.es|logo_10.jpg 480:160 141:47|"
            "portada_20.jpg 300 200|www.ejemplo.es \x80</e>");
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(nombres(salida() / "estilo"), (std::set<std::string>{"adelante.swf", "fondo.jpg"}));
}

TEST_F(Escritores, StyleWithMissingPicturesAndUnknownLanguage) {
  fs::remove(salida() / "files" / "portada_20.jpg");
  fs::remove(salida() / "files" / "logo_10.jpg");
  base().ejecutar("UPDATE datosCatalogo SET Tidioma = 'xx'");
  editor::generar_estilo(generacion(), {});
  const std::string t = bytes(salida() / "estilo.xml");
  EXPECT_EQ(t.substr(0, 19), "<e i=\"xx\" x=\"\">Prec");
  EXPECT_NE(t.find("|TAG_TEXTO_LOGO TAG_FOTOX_LOGO TAG_FOTOY_LOGO|TAG_TEXTO_PORTADA TAG_FOTOX_PORTADA "
                   "TAG_FOTOY_PORTADA|"),
            std::string::npos);
  EXPECT_EQ(log, (std::vector<QString>{falta("logo_10.jpg"), falta("portada_20.jpg")}));
}

TEST_F(Escritores, StyleMissingOrNamingAPath) {
  for (const char* estilo : {"Ninguno", "../estilos/Prueba", ""}) {
    log.clear();
    base().ejecutar("UPDATE datosCatalogo SET Testilo = ?", {ado::Valor(estilo)});
    editor::generar_estilo(generacion(), {});
    const QString aviso = w(5070).replace("[ESTILO]", estilo);
    EXPECT_EQ(log, (std::vector<QString>{aviso, aviso})) << estilo;
    EXPECT_EQ(bytes(salida() / "estilo.xml"), "") << estilo;
  }
}

// Control characters that XML 1.0 forbids (NUL, BEL, VT, FF, ESC...) never reach the files:
// they are dropped from every text, TAB and the line breaks stay, and all three files parse.
TEST_F(Escritores, ForbiddenControlCharactersAreDroppedAndTheFilesParse) {
  const ado::Valor sucio(std::string("a\x01" "b\x07\x0B\x0C\x1B" "c\0\td\r\ne", 16));
  for (const char* sql : {"UPDATE estructuraCatalogo SET Tfamilia = ? WHERE Nfamilia = 101",
                          "UPDATE articulos SET Marticul = ? WHERE Narticul = 1000",
                          "UPDATE articulos SET Tprecio = ? WHERE Narticul = 1005",
                          "UPDATE documentos SET Tdocumen = ? WHERE Ndocumen = 5000",
                          "UPDATE seccionesCatalogo SET Tseccion = ? WHERE Nseccion = 301",
                          "UPDATE contenidoSecciones SET Mconteni = ? WHERE Nconteni = 401",
                          "UPDATE datosCatalogo SET Mcatalog = ?", "UPDATE datosEmpresa SET Mdirecci = ?"})
    base().ejecutar(sql, {sucio});
  base().ejecutar("UPDATE datosCatalogo SET Testilo = ?", {ado::Valor(herramientas::kEstiloPorDefecto)});
  ASSERT_TRUE(herramientas::escribir_estilo(programa() / "estilos", herramientas::kEstiloPorDefecto));
  const auto g = generacion();
  editor::generar_tree_nested(g, arbolMarcado(), Campos{}, {});
  editor::generar_secciones(g, {});
  editor::generar_estilo(g, {});
  EXPECT_EQ(log.size(), 3u);  // the three files the fixture lacks, nothing else
  for (const char* archivo : {"tree_nested.xml", "secciones.xml", "estilo.xml"}) {
    xmldom::Documento d;
    EXPECT_TRUE(d.cargar(salida() / archivo)) << archivo << ": " << d.parseError().razon;
    EXPECT_NE(bytes(salida() / archivo).find("abc\td\ne"), std::string::npos) << archivo;
  }
}

TEST_F(Escritores, DestinationReceivesTheNamedMedia) {
  const fs::path d = fuera();
  fs::create_directories(d / "files");
  escribirTexto(d / "files" / "artimg_1000.jpg", "viejo");
  const auto g = generacion();
  editor::generar_tree_nested(g, arbolMarcado(), Campos{}, d);
  editor::generar_secciones(g, d);
  editor::generar_estilo(g, d);
  EXPECT_EQ(nombres(d / "files"), (std::set<std::string>{"artimg_1000.jpg", "artimg_1003.png", "file_5000.pdf",
                                                         "conimg_400.jpg", "logo_10.jpg", "imp_logo_10.jpg",
                                                         "portada_20.jpg"}));
  EXPECT_EQ(bytes(d / "files" / "artimg_1000.jpg"), bytes(salida() / "files" / "artimg_1000.jpg"));
  EXPECT_EQ(nombres(d), std::set<std::string>{"files"});  // the XML files stay in "salida"
  // The files do not depend on the destination.
  const std::string conDestino = arbol();
  editor::generar_tree_nested(g, arbolMarcado(), Campos{}, {});
  EXPECT_EQ(arbol(), conDestino);
}

// A stored extension names a file only when it is letters and digits: no row can make the
// writers name, test or copy a path outside the media folder.
TEST_F(Escritores, MediaNamesComeOnlyFromNumbersAndPlainExtensions) {
  escribirTexto(salida() / "secreto.pdf", "no");
  base().ejecutar("UPDATE documentos SET Textensi = '/../../secreto.pdf' WHERE Ndocumen = 5000");
  base().ejecutar("UPDATE contenidoSecciones SET Timagen = 'jpg/../../secreto.pdf' WHERE Nconteni = 400");
  const fs::path d = fuera();
  fs::create_directories(d / "files");
  const auto g = generacion();
  editor::generar_tree_nested(g, arbolMarcado(), Campos{}, d);
  editor::generar_secciones(g, d);
  EXPECT_EQ(arbol().find("secreto"), std::string::npos);
  EXPECT_NE(arbol().find("<titulo_adj>Manual</titulo_adj>\r\n<descripcion_adj>Uso y cuidado</descripcion_adj>\r\n"
                         "<file></file>"),
            std::string::npos);
  EXPECT_NE(bytes(salida() / "secciones.xml").find("<titulo_con>Historia</titulo_con>\r\n"
                                                   "<descripcion_con>Desde 1990 &amp;lt;siempre&amp;gt;</descripcion_con>"
                                                   "\r\n<foto_con></foto_con>"),
            std::string::npos);
  EXPECT_EQ(nombres(d / "files"), (std::set<std::string>{"artimg_1000.jpg", "artimg_1003.png"}));
  EXPECT_EQ(log.front(), falta("file_5000./../../secreto.pdf"));
}

// A writer that fails logs where, and leaves no file: not the one it was writing, and not the
// previous run's either, so a later check for the file cannot pass on a stale one.
TEST_F(Escritores, AFailedWriterLeavesNoFile) {
  using Escritor = std::function<void(const editor::Generacion&)>;
  const Escritor arbolEntero = [this](const editor::Generacion& g) {
    editor::generar_tree_nested(g, arbolMarcado(), Campos{}, {});
  };
  const Escritor secciones = [](const editor::Generacion& g) { editor::generar_secciones(g, {}); };
  const Escritor estilo = [](const editor::Generacion& g) { editor::generar_estilo(g, {}); };
  struct Caso {
    const char* sql;
    const char* archivo;
    Escritor escribir;
    std::vector<QString> log;
  };
  const QString familia = w(5058).replace("[FAMILIA]", "Herramientas & <\xC3\xBAtiles>");
  const Caso casos[] = {
      {"UPDATE articulos SET Marticul = NULL WHERE Narticul = 1002", "tree_nested.xml", arbolEntero,
       {falta("file_5001.doc"), falta("artimg_1001.jpg"), familia, w(5059).replace("[ARTICULO]", "Clavo")}},
      {"UPDATE documentos SET Mdocumen = NULL WHERE Ndocumen = 5000", "tree_nested.xml", arbolEntero,
       {familia, w(5059).replace("[ARTICULO]", "Martillo"), w(5060).replace("[DOCUMENTO]", "Manual")}},
      {"UPDATE contenidoSecciones SET Tconteni = NULL WHERE Nconteni = 401", "secciones.xml", secciones,
       {w(5063), w(5064).replace("[SECCION]", "Qui\xC3\xA9nes somos"), w(5065).replace("[CONTENIDO]", "401")}},
      {"UPDATE datosEmpresa SET Tweb = NULL", "estilo.xml", estilo, {w(5061)}},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.sql);
    base().ejecutar("DELETE FROM datosCatalogo");
    base().ejecutar("DELETE FROM datosEmpresa");
    llenarCatalogo();
    escribirTexto(salida() / k.archivo, "anterior");
    base().ejecutar(k.sql);
    log.clear();
    k.escribir(generacion());
    EXPECT_EQ(log, k.log);
    EXPECT_EQ(bytes(salida() / k.archivo), "<none>");
    EXPECT_EQ(nombres(salida()).count("." + std::string(k.archivo) + ".nuevo"), 0u);
  }
}

// The media copies run beside the writing; a copy that fails is a failure of the family where
// it was asked for, and the file is not written.
TEST_F(Escritores, AFailedCopyFailsTheTree) {
  const fs::path d = fuera();  // without its "files" folder, no copy can succeed
  fs::create_directories(d);
  editor::generar_tree_nested(generacion(), arbolMarcado(), Campos{}, d);
  // Every failed copy is logged where it was asked for, then named by what the user knows of
  // it: its article's reference (and its document's name), then the file it failed on (the
  // system's reason would only say again that it does not exist).
  const QString familia = w(5058).replace("[FAMILIA]", "Herramientas & <\xC3\xBAtiles>");
  const QString imagen = "No se ha podido copiar la imagen del art\u00EDculo con referencia ";
  const auto falla = [&](const char* nombre) {
    return "No existe el archivo o la carpeta '" + QString::fromStdString((d / "files" / nombre).string()) + "'";
  };
  EXPECT_EQ(log, (std::vector<QString>{
                     falta("file_5001.doc"), falta("artimg_1001.jpg"), familia,
                     w(5059).replace("[ARTICULO]", "Martillo"), imagen + "'R-1'", falla("artimg_1000.jpg"), familia,
                     w(5059).replace("[ARTICULO]", "Martillo"), w(5060).replace("[DOCUMENTO]", "Manual"),
                     "No se ha podido copiar el documento 'Manual' del art\u00EDculo con referencia 'R-1'",
                     falla("file_5000.pdf"), familia, w(5059).replace("[ARTICULO]", "Lija"), imagen + "'R-4'",
                     falla("artimg_1003.png")}));
  EXPECT_EQ(arbol(), "<none>");
}

TEST_F(Escritores, AFileThatCannotBeCreatedIsLogged) {
  fs::remove_all(salida());
  editor::generar_tree_nested(generacion(), arbolMarcado(), Campos{}, {});
  // The word, then the file on a line of its own (the system's reason adds nothing to it).
  const QString archivo = QString::fromStdString((salida() / "tree_nested.xml").string());
  EXPECT_EQ(log, (std::vector<QString>{w(5057), "No existe el archivo o la carpeta '" + archivo + "'"}));
}

}  // namespace
