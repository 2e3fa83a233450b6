/*
 * Tests deleting the current catalogue from the start window's Delete menu. Its rows in every
 * table and its media files go, while the other catalogue's files and the company's files stay.
 * The fixture builds catalogue 1000 with a section, contents, families, articles, documents and a
 * queued upload, plus catalogue 2000 with one of each. It writes a media file for most stored
 * pictures and documents, then makes 1000 current with the data and company windows open and the
 * catalogue menus enabled. Each test answers the confirmation, triggers the menu, and compares the
 * remaining rows, files, open windows and menu state.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QTableView>

#include "EntornoDatos.h"
#include "editor/EliminarCatalogo.h"
#include "editor/Estado.h"
#include "editor/FormAbrirCatalogo.h"
#include "editor/FormInicio.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"

namespace {

using namespace prueba;

// Catalogue 1000 with a section of two contents, a family tree with three articles (one with
// three documents) and a cover; catalogue 2000 with files of its own; company 7 with its logo.
class EliminarCatalogo : public EditorAbierto {
 protected:
  void SetUp() override {
    EditorAbierto::SetUp();
    insertarEmpresa(7, "Acme");
    insertarCatalogo(1000, "Borrar", 7);
    insertarCatalogo(2000, "Queda", 7);
    base().ejecutar(
        "INSERT INTO seccionesCatalogo (Nseccion, Tseccion, Norden, Ncatalog) VALUES (10, 's', 10, 1000), (20, 's', 20, 2000);"
        "");
    // Contents 12 and 13 have an empty and a null extension, so neither names a media file.
    base().ejecutar(
        "INSERT INTO contenidoSecciones (Nconteni, Timagen, Norden, Nseccion) VALUES (11, 'jpg', 1, 10), (12, '', 2, 10), "
        "(13, NULL, 3, 10), (21, 'jpg', 1, 20)");
    base().ejecutar(
        "INSERT INTO estructuraCatalogo (Nfamilia, Npadre, Tfamilia, Norden, Ncatalog) VALUES (100, 1000, 'f', 1, 1000), "
        "(101, 100, 'sub', 1, 1000), (200, 2000, 'g', 1, 2000)");
    // Article 302 has no photo. The file for 301's png is never written, so the delete meets a
    // listed file that does not exist.
    base().ejecutar(
        "INSERT INTO articulos (Narticul, Tfoto, Norden, Nfamilia) VALUES (300, 'jpg', 1, 100), (301, 'png', 2, 101), "
        "(302, NULL, 3, 100), (400, 'jpg', 1, 200)");
    base().ejecutar(
        "INSERT INTO documentos (Ndocumen, Textensi, Norden, Narticul) VALUES (500, 'pdf', 1, 300), (501, 'doc', 2, 300), "
        "(502, 'txt', 3, 300), (600, 'pdf', 1, 400)");
    // The upload command queued for catalogue 1000 is counted by filasDe with the other rows.
    base().ejecutar("INSERT INTO comandosFtp (Ncatalog, Tarchivo, Tcomando) VALUES (1000, 'artimg_300.jpg', 'PUT')");
    for (const char* f : {"conimg_11.jpg", "conimg_21.jpg", "artimg_300.jpg", "artimg_400.jpg", "file_500.pdf",
                          "file_501.doc", "file_502.txt", "file_600.pdf", "portada_1000.jpg", "portada_2000.jpg",
                          "logo_7.jpg", "imp_logo_7.jpg"})
      escribirTexto(medios() / f);
    // artimg_301.png is missing; one file is read-only.
    fs::permissions(medios() / "file_501.doc", fs::perms::owner_read);
    editor::estado().catalogoActivo = 1000;
    editor::abrir_formulario("formDatos");
    editor::abrir_formulario("formEmpresa");
    editor::habilitar_menus_catalogo();
  }
  // Names in the media folder, sorted so that comparisons do not depend on directory order.
  std::vector<std::string> archivos() {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(medios())) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }
  // Sums the catalogue's rows across the tables. Articles are tied to a catalogue through the
  // fixture's family numbers: family 200 for 2000, and families 100 and 101 for any other
  // catalogue.
  long filasDe(std::int64_t catalogo) {
    const ado::Parametros p{ado::Valor(catalogo)};
    return cuenta("SELECT COUNT(*) FROM datosCatalogo WHERE Ncatalog = ?", p) +
           cuenta("SELECT COUNT(*) FROM seccionesCatalogo WHERE Ncatalog = ?", p) +
           cuenta("SELECT COUNT(*) FROM contenidoSecciones c JOIN seccionesCatalogo s USING (Nseccion) "
                  "WHERE s.Ncatalog = ?", p) +
           cuenta("SELECT COUNT(*) FROM estructuraCatalogo WHERE Ncatalog = ?", p) +
           cuenta("SELECT COUNT(*) FROM articulos WHERE Nfamilia IN (100, 101, 200) AND "
                  "(Nfamilia = 200) = (? = 2000)", p) +
           cuenta("SELECT COUNT(*) FROM comandosFtp WHERE Ncatalog = ?", p);
  }
  bool menusCatalogo() { return editor::estado().formInicio->menu("menuEliminar")->isEnabled(); }
  void eliminar() { editor::estado().formInicio->menuEliminar_Click(); }
  // Files of catalogue 2000 and of company 7, in the sorted order archivos() returns.
  const std::vector<std::string> deOtros{"artimg_400.jpg", "conimg_21.jpg", "file_600.pdf", "imp_logo_7.jpg",
                                         "logo_7.jpg", "portada_2000.jpg"};
};

TEST_F(EliminarCatalogo, TheFilesOfTheCatalogue) {
  std::vector<std::string> nombres;
  // Contents come first, then each article followed by its documents, then the cover. The missing
  // artimg_301.png is still listed.
  for (const auto& p : editor::medios_del_catalogo(1000)) nombres.push_back(p.filename().string());
  EXPECT_EQ(nombres, (std::vector<std::string>{"conimg_11.jpg", "artimg_300.jpg", "file_500.pdf", "file_501.doc",
                                               "file_502.txt", "artimg_301.png", "portada_1000.jpg"}));
}

TEST_F(EliminarCatalogo, CancelTouchesNothing) {
  // Cancel at the confirmation leaves all 12 files, the windows and the menus as they were; the
  // question carries no icon.
  entorno.dialogos.respuestas = {ui::Respuesta::Cancelar};
  eliminar();
  EXPECT_EQ(textos(), std::vector<QString>{w(5043)});
  EXPECT_EQ(entorno.dialogos.mensajes[0].icono, ui::Icono::Ninguno);
  EXPECT_EQ(archivos().size(), 12u);
  EXPECT_EQ(abiertos(), (std::vector<QString>{"formInicio", "formDatos", "formEmpresa"}));
  EXPECT_TRUE(menusCatalogo());
}

TEST_F(EliminarCatalogo, RowsAndFilesGoTogether) {
  // Catalogue 2000's rows are counted first, so the count can be compared after the delete.
  const long otros = filasDe(2000);
  eliminar();
  EXPECT_EQ(textos(), std::vector<QString>{w(5043)});
  EXPECT_EQ(archivos(), deOtros);
  EXPECT_EQ(filasDe(1000), 0);
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM documentos WHERE Narticul = 300"), 0);
  EXPECT_EQ(filasDe(2000), otros);
  EXPECT_EQ(abiertos(), std::vector<QString>{"formInicio"});
  EXPECT_EQ(editor::estado().catalogoActivo, 0);
  EXPECT_FALSE(menusCatalogo());

  // The open-catalogue dialog no longer lists it.
  editor::abrir_formulario("formAbrirCatalogo");
  auto* d = qobject_cast<editor::FormAbrirCatalogo*>(editor::buscar_formulario("formAbrirCatalogo"));
  // The list of catalogues to open holds only catalogue 2000.
  EXPECT_EQ(d->rsCatalogos.recordCount(), 1);
}

TEST_F(EliminarCatalogo, ADatabaseFailureChangesNothing) {
  // A temporary trigger makes every delete on datosCatalogo fail. The question is then followed by
  // one critical message, and no file or row is touched.
  base().ejecutar(
      "CREATE TEMP TRIGGER bloqueo BEFORE DELETE ON datosCatalogo BEGIN SELECT RAISE(ABORT, 'tabla bloqueada'); END");
  eliminar();
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 2u);
  EXPECT_EQ(entorno.dialogos.mensajes[1].icono, ui::Icono::Critico);
  // Told by the database's result, in the editor's language; the database's own text stays out.
  EXPECT_EQ(entorno.dialogos.mensajes[1].texto, "Se ha producido un error en la base de datos");
  EXPECT_EQ(archivos().size(), 12u);
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM datosCatalogo WHERE Ncatalog = 1000"), 1);
  EXPECT_EQ(abiertos(), (std::vector<QString>{"formInicio", "formDatos", "formEmpresa"}));
  EXPECT_TRUE(menusCatalogo());
}

TEST_F(EliminarCatalogo, AFileThatStaysIsReportedOnceTheRowsAreGone) {
  // A folder in the way of one file: it cannot be deleted as a file.
  fs::remove(medios() / "file_502.txt");
  // A non-empty folder in place of a file cannot be removed as a file. The rows still go, and one
  // critical message follows the question.
  fs::create_directories(medios() / "file_502.txt" / "dentro");
  eliminar();
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 2u);
  EXPECT_EQ(entorno.dialogos.mensajes[1].icono, ui::Icono::Critico);
  EXPECT_EQ(filasDe(1000), 0);
  auto esperados = deOtros;
  // Inserted at index 2 to keep the sorted order of the expected names.
  esperados.insert(esperados.begin() + 2, "file_502.txt");
  EXPECT_EQ(archivos(), esperados);
  EXPECT_EQ(abiertos(), std::vector<QString>{"formInicio"});
  EXPECT_FALSE(menusCatalogo());
}

TEST_F(EliminarCatalogo, WithoutACurrentCatalogue) {
  // With no current catalogue, the menu deletes no rows or files, leaves only the start window
  // open and disables the catalogue menus.
  editor::cerrar_formulario(editor::buscar_formulario("formDatos"));
  ASSERT_EQ(editor::estado().catalogoActivo, 0);
  eliminar();
  EXPECT_EQ(archivos().size(), 12u);
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM datosCatalogo"), 2);
  EXPECT_EQ(abiertos(), std::vector<QString>{"formInicio"});
  EXPECT_FALSE(menusCatalogo());
}

}  // namespace
