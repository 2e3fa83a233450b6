#include <gtest/gtest.h>

#include <optional>

#include "EntornoEditor.h"
#include "editor/Arranque.h"
#include "editor/generation/DiarioMedios.h"
#include "platform/ado/Recordset.h"

namespace {

class DiarioMedios : public ::testing::Test {
 protected:
  prueba::Entorno entorno;
  ado::Conexion* c = nullptr;

  void SetUp() override {
    entorno.ajustes.writeText("Tolvane2.0", "ocultarAyudaInicio", "1");
    ASSERT_TRUE(editor::Main(entorno.servicios()));
    c = &editor::estado().conexion;
    c->ejecutar("INSERT INTO datosCatalogo (Ncatalog) VALUES (1), (2)");
    editor::estado().catalogoActivo = 1;
  }
  // The rows of a file in a catalogue, as their commands.
  std::vector<std::string> filas(const char* archivo, int catalogo = 1) {
    ado::Recordset rs;
    rs.abrir("SELECT Tcomando FROM comandosFtp WHERE Tarchivo = ? AND Ncatalog = ?", *c,
             {ado::Valor(archivo), ado::Valor(catalogo)});
    std::vector<std::string> r;
    for (; !rs.eof(); rs.moveNext()) r.push_back(rs.campo(0).texto());
    return r;
  }
};

// Every pending state against every command: none, PUT or DEL before; PUT, DEL or another
// command now.
TEST_F(DiarioMedios, Transitions) {
  struct Caso {
    const char* antes;  // nullptr: no row
    const char* comando;
    std::vector<std::string> despues;
  };
  const Caso casos[] = {
      {nullptr, "PUT", {"PUT"}}, {nullptr, "DEL", {"DEL"}}, {nullptr, "put", {}},     {nullptr, "COPY", {}},
      {"PUT", "PUT", {"PUT"}},   {"PUT", "DEL", {"DEL"}},   {"PUT", "del", {"PUT"}},  {"PUT", "", {"PUT"}},
      {"DEL", "PUT", {"PUT"}},   {"DEL", "DEL", {"DEL"}},   {"DEL", "Put", {"DEL"}},
  };
  for (const auto& k : casos) {
    c->ejecutar("DELETE FROM comandosFtp");
    if (k.antes)
      c->ejecutar("INSERT INTO comandosFtp (Ncatalog, Tarchivo, Tcomando) VALUES (1, 'artimg_7.jpg', ?)",
                  {ado::Valor(k.antes)});
    editor::anotar_comando_ftp(QString::fromLatin1(k.comando), QStringLiteral("artimg_7.jpg"));
    EXPECT_EQ(filas("artimg_7.jpg"), k.despues) << (k.antes ? k.antes : "none") << " + " << k.comando;
  }
  EXPECT_TRUE(entorno.dialogos.mensajes.empty());
}

TEST_F(DiarioMedios, SequencesAndCataloguesAreIndependent) {
  editor::anotar_comando_ftp("PUT", "file_9.pdf");
  editor::anotar_comando_ftp("PUT", "file_9.pdf");
  EXPECT_EQ(filas("file_9.pdf"), std::vector<std::string>{"PUT"});
  editor::anotar_comando_ftp("DEL", "file_9.pdf");
  EXPECT_EQ(filas("file_9.pdf"), std::vector<std::string>{"DEL"});
  editor::estado().catalogoActivo = 2;
  editor::anotar_comando_ftp("PUT", "file_9.pdf");
  EXPECT_EQ(filas("file_9.pdf", 2), std::vector<std::string>{"PUT"});
  EXPECT_EQ(filas("file_9.pdf", 1), std::vector<std::string>{"DEL"});
  // A name with quotes is a value, not part of the statement.
  editor::anotar_comando_ftp("DEL", "conimg_1'); DROP TABLE comandosFtp; --.jpg");
  EXPECT_EQ(filas("conimg_1'); DROP TABLE comandosFtp; --.jpg", 2), std::vector<std::string>{"DEL"});
}

// A line for a file drops the pending "PUT" of its name in another letter case (the record's
// former extension, which no row names then) in the same catalogue; a pending "DEL" of it, other
// names and other catalogues stay.
TEST_F(DiarioMedios, ALineDropsThePendingPutOfTheNameInAnotherCase) {
  const std::vector<std::string> resto{"artimg_7.png PUT", "artimg_70.jpg PUT", "2:artimg_7.jpg PUT"};
  const struct {
    const char* comando;
    const char* archivo;
    std::vector<std::string> despues;  // "file command" of catalogue 1, then the rest
  } casos[] = {
      {"PUT", "artimg_7.JPG", {"artimg_7.JPG PUT", "artimg_7.Jpg DEL"}},
      {"DEL", "artimg_7.JPG", {"artimg_7.JPG DEL", "artimg_7.Jpg DEL"}},
      {"PUT", "artimg_7.jpg", {"artimg_7.Jpg DEL", "artimg_7.jpg PUT"}},
      {"put", "artimg_7.JPG", {"artimg_7.Jpg DEL", "artimg_7.jpg PUT"}},
  };
  for (const auto& k : casos) {
    c->ejecutar("DELETE FROM comandosFtp");
    c->ejecutar("INSERT INTO comandosFtp (Ncatalog, Tarchivo, Tcomando) VALUES (1, 'artimg_7.jpg', 'PUT'), "
                "(1, 'artimg_7.Jpg', 'DEL'), (1, 'artimg_7.png', 'PUT'), (1, 'artimg_70.jpg', 'PUT'), "
                "(2, 'artimg_7.jpg', 'PUT')");
    editor::anotar_comando_ftp(QString::fromLatin1(k.comando), QString::fromLatin1(k.archivo));
    ado::Recordset rs;
    rs.abrir("SELECT Ncatalog, Tarchivo, Tcomando FROM comandosFtp ORDER BY Ncatalog, Tarchivo", *c);
    std::vector<std::string> despues;
    for (; !rs.eof(); rs.moveNext())
      despues.push_back((rs.campo(0).entero() == 1 ? "" : rs.campo(0).texto() + ":") + rs.campo(1).texto() + " " +
                        rs.campo(2).texto());
    std::vector<std::string> esperado = k.despues;
    esperado.insert(esperado.end(), resto.begin(), resto.end());
    EXPECT_EQ(despues, esperado) << k.comando << " " << k.archivo;
  }
  EXPECT_TRUE(entorno.dialogos.mensajes.empty());
}

// A failure is a warning naming the file; the caller goes on.
TEST_F(DiarioMedios, FailureIsReportedAndTheCallReturns) {
  editor::estado().catalogoActivo = 99;  // no such catalogue: the row cannot be stored
  editor::anotar_comando_ftp("PUT", "artimg_5.jpg");
  c->cerrar();
  editor::anotar_comando_ftp("DEL", "artimg_6.jpg");
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 2u);
  const auto& m = entorno.dialogos.mensajes[0];
  EXPECT_EQ(m.texto, QStringLiteral("No se ha podido anotar el comando FTP para 'artimg_5.jpg'"));
  EXPECT_EQ(m.titulo, QStringLiteral("Tolvane!"));
  EXPECT_EQ(m.icono, ui::Icono::Exclamacion);
  EXPECT_EQ(entorno.dialogos.mensajes[1].texto, QStringLiteral("No se ha podido anotar el comando FTP para 'artimg_6.jpg'"));
}

// Several lines in one transaction: each as one call writes it. A line that fails is reported
// by itself and leaves the others written, whether the failure undoes its own statement only or
// makes the database drop the whole transaction.
TEST_F(DiarioMedios, ABatchWritesEveryLineThatCan) {
  for (const char* modo : {"ABORT", "ROLLBACK"}) {
    SCOPED_TRACE(modo);
    c->ejecutar("DROP TRIGGER IF EXISTS falla");
    c->ejecutar("DELETE FROM comandosFtp");
    entorno.dialogos.mensajes.clear();
    c->ejecutar("INSERT INTO comandosFtp (Ncatalog, Tarchivo, Tcomando) VALUES (1, 'uno.jpg', 'PUT'), "
                "(1, 'malo.jpg', 'PUT')");
    c->ejecutar(std::string("CREATE TRIGGER falla BEFORE INSERT ON comandosFtp WHEN NEW.Tarchivo = 'malo.jpg' "
                            "BEGIN SELECT RAISE(") + modo + ", 'disco lleno'); END");
    editor::anotar_comandos_ftp("DEL", {"uno.jpg", "malo.jpg", "dos.jpg"});
    EXPECT_EQ(filas("uno.jpg"), std::vector<std::string>{"DEL"});
    EXPECT_EQ(filas("dos.jpg"), std::vector<std::string>{"DEL"});
    EXPECT_EQ(filas("malo.jpg"), std::vector<std::string>{});  // its delete went, its insert did not
    ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
    EXPECT_EQ(entorno.dialogos.mensajes[0].texto, QStringLiteral("No se ha podido anotar el comando FTP para 'malo.jpg'"));
    EXPECT_FALSE(c->enTransaccion());
  }
}

}  // namespace
