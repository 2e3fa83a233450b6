#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <system_error>

#include "EntornoEditor.h"
#include "editor/Arranque.h"
#include "editor/Avisos.h"
#include "editor/FormAbrirEmpresa.h"
#include "editor/Ventanas.h"
#include "platform/ado/Error.h"

namespace {

namespace fs = std::filesystem;
using editor::texto_fallo;

fs::filesystem_error errorArchivo(const char* que, const char* ruta, std::errc codigo) {
  return fs::filesystem_error(que, fs::path(ruta), std::make_error_code(codigo));
}

// What the user reads for each kind of failure a handler catches, in both languages: a headline
// of ours naming the file or database, then the library's own text.
TEST(Avisos, FailureTextsInTheEditorsLanguage) {
  prueba::Entorno entorno;
  const std::string base = (entorno.programa.carpeta() / "datos" / "datos.mdb").string();
  struct Caso {
    const char* nombre;
    std::function<void()> lanzar;
    bool conexionAbierta;
    QString espanol;
    QString euskera;  // the headline only; the detail line is the same
  };
  const Caso casos[] = {
      {"chosen file gone",
       [] {
         throw errorArchivo("The chosen file does not exist", "/usb/foto.jpg", std::errc::no_such_file_or_directory);
       },
       true, "No existe el archivo o la carpeta '/usb/foto.jpg'", "'/usb/foto.jpg' fitxategia edo karpeta ez dago"},
      {"read-only folder",
       [] { throw errorArchivo("cannot create directory", "/ro/files", std::errc::operation_not_permitted); }, true,
       "No tiene permiso para usar '/ro/files'", "Ez duzu '/ro/files' erabiltzeko baimenik"},
      {"access denied", [] { throw errorArchivo("copy", "/x/a.pdf", std::errc::permission_denied); }, true,
       "No tiene permiso para usar '/x/a.pdf'", "Ez duzu '/x/a.pdf' erabiltzeko baimenik"},
      {"full disk", [] { throw errorArchivo("copy", "/x/a.pdf", std::errc::no_space_on_device); }, true,
       "No queda espacio en el disco para '/x/a.pdf'", "Ez dago lekurik diskoan '/x/a.pdf' fitxategiarentzat"},
      {"other file failure", [] { throw errorArchivo("copy", "/x/a.pdf", std::errc::io_error); }, true,
       "No se ha podido usar el archivo '/x/a.pdf'", "Ezin izan da '/x/a.pdf' fitxategia erabili"},
      {"deleted company still chosen", [] { throw ado::Error("FOREIGN KEY constraint failed"); }, true,
       "Los datos se refieren a un registro que ya no existe en la base de datos",
       "Datuek datu-basean jada ez dagoen erregistro bat aipatzen dute"},
      {"database not open",
       [] { throw ado::Error("Operation is not allowed when the connection is closed."); }, false,
       QStringLiteral("La base de datos '%1' no está abierta").arg(QString::fromStdString(base)),
       QStringLiteral("'%1' datu-basea ez dago irekita").arg(QString::fromStdString(base))},
      {"other database failure", [] { throw ado::Error("database is locked"); }, true,
       "Se ha producido un error en la base de datos", "Datu-basean errore bat egon da"},
      {"anything else", [] { throw std::runtime_error("Type mismatch"); }, true, "Se ha producido un error",
       "Errore bat egon da"},
  };
  for (const Caso& c : casos) {
    if (c.conexionAbierta) editor::estado().conexion.abrir(base, "clave-de-prueba");
    else editor::estado().conexion.cerrar();
    for (std::int16_t idioma : {editor::kBaseEspanol, editor::kBaseEuskera}) {
      editor::estado().baseIdioma = idioma;
      try {
        c.lanzar();
        FAIL() << c.nombre;
      } catch (const std::exception& error) {
        const QString esperado = idioma == editor::kBaseEspanol ? c.espanol : c.euskera;
        EXPECT_EQ(texto_fallo(error), esperado + "\n" + QString::fromStdString(error.what())) << c.nombre;
      }
    }
  }
  // A text already written for the user is shown as it is.
  EXPECT_EQ(texto_fallo(editor::FalloExplicado(QStringLiteral("Ya explicado"))), QStringLiteral("Ya explicado"));
}

// Start-up cases: a bad setting is named with its value (the start-up language is
// Spanish until the setting is read), and a missing database is named at start-up and again by
// every later operation that needs it.
TEST(Avisos, StartUpSettingsAndAMissingDatabaseAreNamed) {
  {
    prueba::Entorno entorno;
    entorno.ajustes.writeText("Tolvane2.0", "idioma", "vasco");
    EXPECT_FALSE(editor::Main(entorno.servicios()));
    ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
    EXPECT_EQ(entorno.dialogos.mensajes[0].texto,
              QStringLiteral("El valor 'vasco' del ajuste 'idioma' no es válido\nType mismatch"));
  }
  {
    prueba::Entorno entorno;
    entorno.ajustes.writeText("Tolvane2.0", "idioma", "11000");
    entorno.ajustes.writeText("Tolvane2.0", "ocultarAyudaInicio", "bai");
    EXPECT_TRUE(editor::Main(entorno.servicios()));
    ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
    EXPECT_EQ(entorno.dialogos.mensajes[0].texto,
              QStringLiteral("'ocultarAyudaInicio' ezarpenaren 'bai' balioa ez da baliozkoa\nType mismatch"));
    // The editor's own boxes answer in the word table's Basque.
    EXPECT_EQ(entorno.dialogos.textosBotones.aceptar, QStringLiteral("Onartu"));
    EXPECT_EQ(entorno.dialogos.textosBotones.cancelar, QStringLiteral("Ezeztatu"));
    EXPECT_EQ(entorno.dialogos.textosBotones.si, QStringLiteral("Bai"));
  }
  {
    prueba::OpcionesPrograma sinBase;
    sinBase.base = false;
    prueba::Entorno entorno(sinBase);
    entorno.ajustes.writeText("Tolvane2.0", "ocultarAyudaInicio", "1");
    editor::registrarVentana(QStringLiteral("formAbrirEmpresa"), [] { return new editor::FormAbrirEmpresa; });
    ASSERT_TRUE(editor::Main(entorno.servicios()));
    const QString base = QString::fromStdString(editor::estado().archivoBaseDatos().string());
    ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
    EXPECT_TRUE(entorno.dialogos.mensajes[0].texto.startsWith(
        QStringLiteral("No se ha podido abrir la base de datos '%1'\n").arg(base)));
    EXPECT_EQ(entorno.dialogos.textosBotones.aceptar, QStringLiteral("Aceptar"));
    editor::abrir_formulario(QStringLiteral("formAbrirEmpresa"));
    ASSERT_EQ(entorno.dialogos.mensajes.size(), 2u);
    EXPECT_EQ(entorno.dialogos.mensajes[1].texto,
              QStringLiteral("La base de datos '%1' no está abierta\n"
                             "Operation is not allowed when the connection is closed.")
                  .arg(base));
    editor::anularVentana(QStringLiteral("formAbrirEmpresa"));
  }
}

}  // namespace
