/*
 * Builds a fresh database from the schema in a temporary folder for each test and fills it with
 * one chain of rows: company, catalogue, section, content, three nested families, an article, its
 * document and a file command. The tests then check that the schema keeps row numbers unique,
 * refuses rows whose parent is missing, limits short texts to 255 characters, cascades deletions
 * down the chain and keeps a company that still has catalogues. A last test checks that the
 * creator leaves an existing database untouched, removes its temporary file when it fails, and
 * reads the configured password.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/ado/Conexion.h"
#include "platform/ado/Error.h"
#include "platform/ado/Recordset.h"
#include "tools/crear_base/CreadorBase.h"

namespace {

using ado::Valor;

class Esquema : public ::testing::Test {
 protected:
  std::filesystem::path carpeta;
  std::filesystem::path archivo;
  ado::Conexion c;

  void SetUp() override {
    std::string plantilla = (std::filesystem::temp_directory_path() / "esquema-XXXXXX").string();
    // mkdtemp rewrites the X's in place, so the template must be a writable buffer; its result is
    // the folder actually made.
    carpeta = mkdtemp(plantilla.data());
    archivo = carpeta / "datos" / "datos.mdb";
    // The database sits in a subfolder that does not exist yet, so this also shows the creator
    // makes the folders it needs; ASSERT stops the test before any query runs on a missing file.
    ASSERT_EQ(herramientas::crearBase(TOLVANE_ESQUEMA, archivo, "clave"), herramientas::Resultado::Creada);
    c.abrir(archivo, "clave");
    // A catalogue of one company with a section, a content, two nested families, an article,
    // a document and a journal entry.
    c.ejecutar("INSERT INTO datosEmpresa (Nempresa, Tempresa) VALUES (1, 'Empresa')");
    c.ejecutar("INSERT INTO datosCatalogo (Ncatalog, Tcatalog, Nempresa) VALUES (10, 'Catálogo', 1)");
    c.ejecutar("INSERT INTO seccionesCatalogo (Nseccion, Tseccion, Norden, Ncatalog) VALUES (20, 's', 20, 10)");
    c.ejecutar("INSERT INTO contenidoSecciones (Nconteni, Tconteni, Norden, Nseccion) VALUES (30, 'c', 30, 20)");
    // Family 40 hangs from the catalogue itself (parent 10); 41 and 42 nest below it, so the
    // deletion test can reach two levels down.
    c.ejecutar("INSERT INTO estructuraCatalogo (Nfamilia, Npadre, Tfamilia, Norden, Ncatalog) VALUES (40, 10, 'f', 40, 10)");
    c.ejecutar("INSERT INTO estructuraCatalogo (Nfamilia, Npadre, Tfamilia, Norden, Ncatalog) VALUES (41, 40, 'g', 41, 10)");
    c.ejecutar("INSERT INTO estructuraCatalogo (Nfamilia, Npadre, Tfamilia, Norden, Ncatalog) VALUES (42, 41, 'h', 42, 10)");
    c.ejecutar("INSERT INTO articulos (Narticul, Treferen, Tarticul, Norden, Nfamilia) VALUES (50, 'r', 'a', 50, 42)");
    c.ejecutar("INSERT INTO documentos (Ndocumen, Tdocumen, Norden, Narticul) VALUES (60, 'd', 60, 50)");
    // Tied only to catalogue 10, so it goes with the catalogue, not with the article.
    c.ejecutar("INSERT INTO comandosFtp (Ncatalog, Tarchivo, Tcomando) VALUES (10, 'artimg_50.jpg', 'PUT')");
  }
  void TearDown() override {
    c.cerrar();
    std::filesystem::remove_all(carpeta);
  }
  long contar(const std::string& tabla) {
    ado::Recordset rs;
    rs.abrir("SELECT count(*) FROM " + tabla, c);
    return static_cast<long>(rs.campo(0).entero());
  }
};

TEST_F(Esquema, RowNumbersAreKeys) {
  EXPECT_THROW(c.ejecutar("INSERT INTO datosCatalogo (Ncatalog, Tcatalog) VALUES (10, 'otro')"), ado::Error);
  EXPECT_THROW(c.ejecutar("INSERT INTO articulos (Narticul, Nfamilia) VALUES (50, 42)"), ado::Error);
  // A second command for the same catalogue and file is refused even though the command differs.
  EXPECT_THROW(c.ejecutar("INSERT INTO comandosFtp (Ncatalog, Tarchivo, Tcomando) VALUES (10, 'artimg_50.jpg', 'DEL')"),
               ado::Error);
  // A row must point to an existing parent.
  EXPECT_THROW(c.ejecutar("INSERT INTO articulos (Narticul, Nfamilia) VALUES (51, 999)"), ado::Error);
  EXPECT_THROW(c.ejecutar("INSERT INTO seccionesCatalogo (Nseccion, Ncatalog) VALUES (21, 999)"), ado::Error);
}

TEST_F(Esquema, ShortTextsHoldAtMost255Characters) {
  const std::string largo(255, 'x');
  // The length is counted in letters: this value passes although it takes 256 bytes.
  const std::string acentos = std::string(254, 'x') + "ñ";  // 255 letters, 256 bytes
  struct Caso {
    const char* tabla;
    const char* campo;
  };
  const Caso casos[] = {{"datosEmpresa", "Tempresa"}, {"datosEmpresa", "Tweb"}, {"datosCatalogo", "Tcatalog"},
                        {"datosCatalogo", "Testilo"},  {"articulos", "Treferen"}, {"articulos", "Tprecio"},
                        {"documentos", "Tdocumen"},    {"seccionesCatalogo", "Tseccion"},
                        {"contenidoSecciones", "Tconteni"}, {"estructuraCatalogo", "Tfamilia"}};
  for (const auto& k : casos) {
    const std::string sql = std::string("UPDATE ") + k.tabla + " SET " + k.campo + " = ?";
    EXPECT_NO_THROW(c.ejecutar(sql, {Valor(largo)})) << k.campo;
    EXPECT_NO_THROW(c.ejecutar(sql, {Valor(acentos)})) << k.campo;
    EXPECT_THROW(c.ejecutar(sql, {Valor(largo + "x")}), ado::Error) << k.campo;
  }
  // The article's long text has no such limit.
  EXPECT_NO_THROW(c.ejecutar("UPDATE articulos SET Marticul = ?", {Valor(std::string(5000, 'm'))}));
}

// Deleting a catalogue takes every dependent row with it; a family takes its subfamilies and
// their articles.
TEST_F(Esquema, DeletesCascade) {
  c.ejecutar("DELETE FROM estructuraCatalogo WHERE Nfamilia = 40");
  // Deleting family 40 takes 41 and 42 with it, so no family is left, and with them article 50 and
  // its document 60.
  EXPECT_EQ(contar("estructuraCatalogo"), 0);
  EXPECT_EQ(contar("articulos"), 0);
  EXPECT_EQ(contar("documentos"), 0);
  // The section hangs from the catalogue, not from a family, so it stays.
  EXPECT_EQ(contar("seccionesCatalogo"), 1);

  c.ejecutar("DELETE FROM datosCatalogo WHERE Ncatalog = 10");
  for (const char* t : {"seccionesCatalogo", "contenidoSecciones", "estructuraCatalogo", "comandosFtp"})
    EXPECT_EQ(contar(t), 0) << t;
  EXPECT_EQ(contar("datosEmpresa"), 1);
}

TEST_F(Esquema, CompanyInUseCannotBeDeleted) {
  EXPECT_THROW(c.ejecutar("DELETE FROM datosEmpresa WHERE Nempresa = 1"), ado::Error);
  c.ejecutar("DELETE FROM datosCatalogo");
  // Once the catalogue is gone the same deletion succeeds, and the count returned is the rows
  // removed.
  EXPECT_EQ(c.ejecutar("DELETE FROM datosEmpresa WHERE Nempresa = 1"), 1);
}

// The creator keeps an existing database, and the shipped configuration holds its password.
TEST_F(Esquema, CreatorKeepsAnExistingDatabase) {
  // Closed first, so the size read is the file's final one.
  c.cerrar();
  const auto antes = std::filesystem::file_size(archivo);
  EXPECT_EQ(herramientas::crearBase(TOLVANE_ESQUEMA, archivo, "otra"), herramientas::Resultado::YaExistia);
  EXPECT_EQ(std::filesystem::file_size(archivo), antes);
  // The original password still opens it and the new one does not, so the file was not rebuilt.
  EXPECT_THROW(c.abrir(archivo, "otra"), ado::Error);
  EXPECT_THROW(herramientas::crearBase(carpeta / "no.sql", carpeta / "otra.mdb", "x"), std::exception);
  // A failed creation leaves no temporary file beside the target.
  EXPECT_FALSE(std::filesystem::exists(carpeta / "otra.mdb.nueva"));
  EXPECT_EQ(herramientas::leerClave(TOLVANE_CONFIGURACION), "vorquimb");
  // A missing configuration file gives an empty password rather than an error.
  EXPECT_EQ(herramientas::leerClave(carpeta / "ninguna.ini"), "");
}

}  // namespace
