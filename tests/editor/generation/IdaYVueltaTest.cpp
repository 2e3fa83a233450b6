/*
 * Round-trip tests of the catalogue exchange: each test fills catalogue kCatalogo with families,
 * articles, documents and media files. It exports them with the tree writer in interchange form
 * and imports the written tree_nested.xml into a new catalogue 600 through importar_xml_v2.
 * describir renders a whole catalogue as indented text so that the source and the copy can be
 * compared in one string, while the other tests compare chosen columns row by row. Each test must
 * fill the base and the media folder before calling exportarAOtroCatalogo, and expects textos() to
 * stay empty afterwards, meaning no message was shown.
 */
#include <gtest/gtest.h>

#include "EntornoImportacion.h"
#include "editor/Estado.h"
#include "editor/Ventanas.h"
#include "editor/generation/ArbolGeneracion.h"
#include "editor/generation/Generacion.h"
#include "editor/generation/ImportarXmlV2.h"

namespace {

using namespace prueba;

// Reports 360 by 270 for every picture path, whatever the file holds, so the generator sees the
// same size for every picture.
class MedidorFijo final : public editor::Medidor {
 public:
  editor::Tamano medir(const std::filesystem::path&) override { return {360, 270}; }
};

class IdaYVuelta : public ImportacionAbierta {
 protected:
  // A catalogue as nested text: each family with its articles (and their documents) and then
  // its sub-families, in display order.
  std::string describir(std::int64_t padre, std::int64_t catalogo, const std::string& sangria = "") {
    std::string r;
    ado::Recordset f;
    // Top-level families store the catalogue number as Npadre, so the first call passes kCatalogo
    // (or 600) as both parent and catalogue.
    f.abrir("SELECT Nfamilia, Tfamilia FROM estructuraCatalogo WHERE Npadre = ? AND Ncatalog = ? ORDER BY Norden", base(),
            {padre, catalogo});
    for (; !f.eof(); f.moveNext()) {
      r += sangria + "F " + f.campo(1).texto() + "\n";
      ado::Recordset a;
      a.abrir("SELECT Narticul, Treferen, Tarticul, Marticul, Tprecio, Tfoto FROM articulos WHERE Nfamilia = ? ORDER BY Norden",
              base(), {f.campo(0)});
      for (; !a.eof(); a.moveNext()) {
        r += sangria + " A";
        // Appends columns 1 to 5 (reference, name, description, price, picture extension) and
        // leaves out Narticul, so the two catalogues are compared only by content.
        for (int i = 1; i < 6; ++i) r += "|" + a.campo(i).texto();
        const auto foto = a.campo(5).texto();
        if (!foto.empty()) {
          // The stored picture is named artimg_<Narticul>.<Tfoto> in the media folder, and its
          // real pixel size is appended; for example, a 360x270 file adds "|360x270".
          const QSize s = tamanoImagen(medios() / ("artimg_" + a.campo(0).texto() + "." + foto));
          r += "|" + std::to_string(s.width()) + "x" + std::to_string(s.height());
        }
        r += "\n";
        ado::Recordset d;
        d.abrir("SELECT Ndocumen, Tdocumen, Mdocumen, Textensi FROM documentos WHERE Narticul = ? ORDER BY Norden", base(),
                {a.campo(0)});
        // Each document line also carries the content of its media file,
        // file_<Ndocumen>.<Textensi>, so a lost or swapped file changes the text.
        for (; !d.eof(); d.moveNext())
          r += sangria + "  D|" + d.campo(1).texto() + "|" + d.campo(2).texto() + "|" + d.campo(3).texto() + "|" +
               leerTexto(medios() / ("file_" + d.campo(0).texto() + "." + d.campo(3).texto())) + "\n";
      }
      // Sub-families follow the family's articles, indented two more spaces per level.
      r += describir(f.campo(0).entero(), catalogo, sangria + "  ");
    }
    return r;
  }

  // Exports the catalogue with the tree writer and imports the file into catalogue 600, open in
  // the catalogue window.
  void exportarAOtroCatalogo() {
    MedidorFijo medidor;
    std::vector<QString> registro;
    // Every line the generator logs lands in registro, which is checked right after the export.
    const editor::Generacion g{base(), entorno.programa.carpeta(), static_cast<std::int32_t>(kCatalogo), medidor,
                               [&](const QString& linea) { registro.push_back(linea); }};
    editor::ArbolGeneracion arbol(kCatalogo, "Catalogo", editor::leer_familias(base(), kCatalogo));
    arbol.marcar(0, true);
    // Makes sure the folders for the export's attached files and for the media exist before
    // generating.
    fs::create_directories(origen() / "files");
    fs::create_directories(medios());
    editor::generar_tree_nested(g, arbol, editor::Campos{}, origen(), editor::Forma::Intercambio);
    // Any logged line fails the test and prints the first one.
    ASSERT_TRUE(registro.empty()) << registro.front().toStdString();
    // The writer leaves its file in the program's salida folder; it is copied next to the files
    // folder, where the import reads it.
    fs::copy_file(entorno.programa.carpeta() / "salida" / "tree_nested.xml", origen() / "tree_nested.xml");

    // Catalogue 600 is created, the data window is closed and events are processed, then 600 is
    // made active and the window is reopened, so the import lands in the copy.
    insertarCatalogo(600, "Copia", 1);
    editor::cerrar_formulario(editor::buscar_formulario("formDatos"));
    procesar();
    editor::estado().catalogoActivo = 600;
    ASSERT_NE(editor::abrir_formulario("formDatos"), nullptr);
    const QString files = QString::fromStdString((origen() / "files").string());
    // The same files folder is given for both folder arguments.
    ASSERT_TRUE(editor::importar_xml_v2(QString::fromStdString((origen() / "tree_nested.xml").string()), files, files));
  }
};

// What the tree writer exports comes back through the import as the same tree, texts, prices,
// pictures and documents.
TEST_F(IdaYVuelta, TheWritersFileImportsAsTheSameCatalogue) {
  // Norden is set to the family number, so display order follows the numbers given below.
  auto familia = [&](std::int64_t n, std::int64_t padre, const std::string& nombre) {
    base().ejecutar("INSERT INTO estructuraCatalogo (Nfamilia, Tfamilia, Norden, Npadre, Ncatalog) VALUES (?, ?, ?, ?, ?)",
                    {n, nombre, n, padre, kCatalogo});
  };
  auto articulo = [&](std::int64_t n, std::int64_t fam, const std::string& ref, const std::string& nombre,
                      const std::string& desc, const std::string& precio, const std::string& foto) {
    base().ejecutar(
        "INSERT INTO articulos (Narticul, Treferen, Tarticul, Marticul, Tprecio, Tfoto, Norden, Nfamilia) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {n, ref, nombre, desc, precio, foto, n, fam});
    // The picture is made 360 by 270, the same size MedidorFijo reports.
    if (!foto.empty()) crearImagen(medios() / ("artimg_" + std::to_string(n) + "." + foto), 360, 270);
  };
  // Markup characters, quotes and the euro in a name test escaping on the way out and back in.
  familia(101, kCatalogo, "Herramientas <&> \u20ac");
  familia(102, 101, "Llaves \"fijas\"");
  // A family with no articles must come back too.
  familia(103, kCatalogo, "Vac\u00eda");
  articulo(201, 102, "L-1", "Llave <12> & \"fija\"", "dos\nl\u00edneas", "12,50 \u20ac", "jpg");
  articulo(202, 102, "L-2", "Llave 2", "", "3", "");
  articulo(203, 101, "H-1", "Martillo", "acero", "9", "jpg");
  base().ejecutar("INSERT INTO documentos (Ndocumen, Tdocumen, Mdocumen, Textensi, Norden, Narticul) VALUES "
                  "(301, 'Manual <a>', 'Uso & cuidado', 'pdf', 1, 201), (302, 'Ficha', '', 'txt', 2, 201)");
  escribirTexto(medios() / "file_301.pdf", "%PDF manual");
  escribirTexto(medios() / "file_302.txt", "ficha");

  exportarAOtroCatalogo();
  EXPECT_TRUE(textos().empty());
  const std::string original = describir(kCatalogo, kCatalogo);
  // Guards that the source holds the raw text, so the equality below cannot pass on two equally
  // escaped copies.
  EXPECT_NE(original.find("Llave <12> & \"fija\""), std::string::npos);
  EXPECT_EQ(describir(600, 600), original);
}

// Every line break of a stored text comes back as it was stored: a CR alone, doubled, before an
// LF, and an LF alone.
TEST_F(IdaYVuelta, LineBreaksComeBackAsStored) {
  const std::vector<std::string> casos = {"a\rb", "a\r\r\nb", "a\r\nb", "a\nb"};
  // The family name holds a lone CR.
  base().ejecutar("INSERT INTO estructuraCatalogo (Nfamilia, Tfamilia, Norden, Npadre, Ncatalog) VALUES (101, ?, 101, ?, ?)",
                  {std::string("F\rG"), kCatalogo, kCatalogo});
  for (std::size_t i = 0; i < casos.size(); ++i) {
    const auto n = static_cast<std::int64_t>(201 + i);
    base().ejecutar("INSERT INTO articulos (Narticul, Treferen, Tarticul, Marticul, Tprecio, Tfoto, Norden, Nfamilia) "
                    "VALUES (?, ?, ?, ?, '', '', ?, 101)",
                    {n, casos[i], std::string("t"), casos[i], n});
    base().ejecutar("INSERT INTO documentos (Ndocumen, Tdocumen, Mdocumen, Textensi, Norden, Narticul) VALUES (?, 'd', ?, 'txt', ?, ?)",
                    {n + 100, casos[i], n + 100, n});
    escribirTexto(medios() / ("file_" + std::to_string(n + 100) + ".txt"), "d");
  }
  exportarAOtroCatalogo();
  EXPECT_TRUE(textos().empty());
  EXPECT_EQ(valor("SELECT Tfamilia FROM estructuraCatalogo WHERE Ncatalog = 600"), ado::Valor("F\rG"));
  std::vector<std::string> referencias, descripciones, documentos;
  ado::Recordset a;
  // Each article has exactly one document, so the join yields one row per case in insertion order.
  a.abrir("SELECT a.Treferen, a.Marticul, d.Mdocumen FROM articulos a JOIN estructuraCatalogo f ON a.Nfamilia = f.Nfamilia "
          "JOIN documentos d ON d.Narticul = a.Narticul WHERE f.Ncatalog = 600 ORDER BY a.Norden",
          base());
  for (; !a.eof(); a.moveNext()) {
    referencias.push_back(a.campo(0).texto());
    descripciones.push_back(a.campo(1).texto());
    documentos.push_back(a.campo(2).texto());
  }
  EXPECT_EQ(referencias, casos);
  EXPECT_EQ(descripciones, casos);
  EXPECT_EQ(documentos, casos);
}

// Every text the editor exports comes back exactly: escapes written literally, the euro, and
// the white space at the start and end of a text (in every field that holds text: family name,
// reference, name, description, price, document title and description). Only an empty price
// comes back as "0", which the file writes for it.
TEST_F(IdaYVuelta, TextsComeBackExactly) {
  // Text that looks like an entity or a tag must come back literally, not decoded.
  const std::vector<std::string> casos = {
      "\u20ac&lt;", "&amp;", "&#8364;", "&gt;&lt;", "<b>&amp;</b>", "a & b", "&", "a\r\n", "\ra", " a ",
      "\t", " ", "\n\n", "x\r", "  dos  espacios  ", "\u00e1\u00e9 \u20ac ",
  };
  for (std::size_t i = 0; i < casos.size(); ++i) {
    const auto n = static_cast<std::int64_t>(i);
    base().ejecutar("INSERT INTO estructuraCatalogo (Nfamilia, Tfamilia, Norden, Npadre, Ncatalog) VALUES (?, ?, ?, ?, ?)",
                    {101 + n, casos[i], 101 + n, kCatalogo, kCatalogo});
    base().ejecutar("INSERT INTO articulos (Narticul, Treferen, Tarticul, Marticul, Tprecio, Tfoto, Norden, Nfamilia) "
                    "VALUES (?, ?, ?, ?, ?, '', ?, ?)",
                    {201 + n, casos[i], casos[i], casos[i], casos[i], 201 + n, 101 + n});
    base().ejecutar("INSERT INTO documentos (Ndocumen, Tdocumen, Mdocumen, Textensi, Norden, Narticul) VALUES (?, ?, ?, 'txt', ?, ?)",
                    {301 + n, casos[i], casos[i], 301 + n, 201 + n});
    escribirTexto(medios() / ("file_" + std::to_string(301 + n) + ".txt"), "d");
  }
  exportarAOtroCatalogo();
  EXPECT_TRUE(textos().empty());
  ado::Recordset a;
  a.abrir("SELECT f.Tfamilia, a.Treferen, a.Tarticul, a.Marticul, a.Tprecio, d.Tdocumen, d.Mdocumen "
          "FROM articulos a JOIN estructuraCatalogo f ON a.Nfamilia = f.Nfamilia "
          "JOIN documentos d ON d.Narticul = a.Narticul WHERE f.Ncatalog = 600 ORDER BY a.Norden",
          base());
  std::size_t i = 0;
  for (; !a.eof(); a.moveNext(), ++i) {
    // Stops before indexing past casos if the copy has extra rows.
    ASSERT_LT(i, casos.size());
    // The seven columns are family name, reference, name, description, price, document title and
    // document description.
    for (int c = 0; c < 7; ++c) EXPECT_EQ(a.campo(c).texto(), casos[i]) << "case " << i << ", column " << c;
  }
  // Catches a copy with fewer rows than cases.
  EXPECT_EQ(i, casos.size());
}

}  // namespace
