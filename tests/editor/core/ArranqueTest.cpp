/*
 * Runs the editor's start-up against stored settings and program folders, good and broken. A table
 * of cases gives, for each setting and folder state, whether the main and help windows open, the
 * one message expected and whether the database is open; one parameterized test checks all of
 * these and, when the main window shows, its help file, title and menus. Further tests cover a
 * start without a help window, databases that must not be opened (an empty file, another
 * database's log, a log that cannot be copied aside first), the toolkit's own texts following the
 * language, and the conversion of the two settings.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QAction>
#include <QCoreApplication>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "EntornoEditor.h"
#include "editor/Arranque.h"
#include "editor/FormInicio.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"
#include "platform/ado/Conexion.h"
#include "platform/ado/Vinculo.h"

namespace {

using prueba::Entorno;
using prueba::OpcionesPrograma;

struct Caso {
  const char* nombre;
  std::optional<std::string> idioma;
  std::optional<std::string> ocultarAyuda;
  OpcionesPrograma programa;
  bool principal;        // the main window shows
  bool ayudaInicio;      // the start-up help window shows
  // Matched as a substring, so a case can give only the fixed start of a message that ends with a
  // path or a reason.
  const char* mensaje;   // part of the one message shown, or nullptr for none
  const char* titulo;    // its title
  bool baseAbierta;
  const char* ayuda;     // the help file's folder
};

// Lets the test framework print a case by its name instead of its bytes.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nombre; }

// Only these three options vary between cases; the configured password keeps its default, so a
// different base password means a wrong one.
OpcionesPrograma sin(bool componente, bool base, const char* claveBase = "clave-de-prueba") {
  OpcionesPrograma o;
  o.componente = componente;
  o.base = base;
  o.claveBase = claveBase;
  return o;
}

const Caso kCasos[] = {
    {"NothingStored", std::nullopt, std::nullopt, {}, true, true, nullptr, nullptr, true, "espanol"},
    {"EmptyLanguage", "", std::nullopt, {}, true, true, nullptr, nullptr, true, "espanol"},
    {"Basque", "11000", "0", {}, true, true, nullptr, nullptr, true, "euskara"},
    {"LanguageWithoutWords", "2000", std::nullopt, {}, false, false,
     "El valor '2000' del ajuste 'idioma' no es válido", "Tolvane", false, ""},
    {"LanguageLetters", "abc", std::nullopt, {}, false, false,
     "El valor 'abc' del ajuste 'idioma' no es válido", "Tolvane", false, ""},
    {"LanguageBeyond16Bits", "40000", std::nullopt, {}, false, false,
     "El valor '40000' del ajuste 'idioma' no es válido", "Tolvane", false, ""},
    {"HelpHidden", "1000", "1", {}, true, false, nullptr, nullptr, true, "espanol"},
    {"HelpShown", std::nullopt, "0", {}, true, true, nullptr, nullptr, true, "espanol"},
    {"HelpSettingLetters", std::nullopt, "si", {}, true, false,
     "El valor 'si' del ajuste 'ocultarAyudaInicio' no es válido", "Tolvane!", true, "espanol"},
    {"DatabaseMissing", std::nullopt, std::nullopt, sin(true, false), true, true,
     "No se ha podido abrir la base de datos '", "Tolvane!", false,
     "espanol"},
    {"WrongPassword", std::nullopt, "1", sin(true, true, "otra-clave"), true, false,
     "No se ha podido abrir la base de datos '", "Tolvane!", false,
     "espanol"},
    {"ComponentMissing", std::nullopt, std::nullopt, sin(false, true), false, false, "TolvaneIdioma", "Tolvane",
     false, ""},
};

class Arranque : public ::testing::TestWithParam<Caso> {};

TEST_P(Arranque, ShowsWindowsAndMessagesOfItsCase) {
  const Caso& c = GetParam();
  Entorno entorno(c.programa);
  if (c.idioma) entorno.ajustes.writeText("Tolvane2.0", "idioma", *c.idioma);
  if (c.ocultarAyuda) entorno.ajustes.writeText("Tolvane2.0", "ocultarAyudaInicio", *c.ocultarAyuda);
  // Without this factory the help window could not open; ArranqueSinAyuda shows that Main then
  // goes on without a message.
  editor::registrarVentana(QStringLiteral("formAyudaInicio"), [] { return new QWidget; });

  EXPECT_EQ(editor::Main(entorno.servicios()), c.principal);
  auto& e = editor::estado();
  EXPECT_EQ(!e.formInicio.isNull(), c.principal);
  EXPECT_EQ(editor::formulario_abierto(QStringLiteral("formAyudaInicio")), c.ayudaInicio);
  EXPECT_EQ(e.conexion.abierta(), c.baseAbierta);
  // Start-up never selects a catalogue, whatever the case.
  EXPECT_EQ(e.catalogoActivo, 0);
  if (c.mensaje) {
    ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
    const auto& m = entorno.dialogos.mensajes[0];
    EXPECT_TRUE(m.texto.contains(QString::fromUtf8(c.mensaje))) << m.texto.toStdString();
    EXPECT_FALSE(m.texto.contains(QStringLiteral("clave")));  // no password in any description
    EXPECT_EQ(m.titulo, QString::fromUtf8(c.titulo));
    EXPECT_EQ(m.botones, ui::Botones::Ok);
    EXPECT_EQ(m.icono, ui::Icono::Ninguno);
  } else {
    EXPECT_TRUE(entorno.dialogos.mensajes.empty());
  }
  if (c.principal) {
    // The language folder appears twice, e.g. "espanol/ayuda_espanol.chm".
    EXPECT_TRUE(e.archivoAyuda.endsWith(QString::fromLatin1(c.ayuda) + "/ayuda_" + c.ayuda + ".chm"));
    EXPECT_TRUE(e.archivoAyuda.startsWith(QString::fromStdString(entorno.programa.carpeta().string())));
    EXPECT_EQ(e.tituloPrograma, QStringLiteral("Tolvane!"));
    EXPECT_FALSE(e.formInicio->menu(QStringLiteral("menuGenerar"))->isEnabled());
    // Only the Basque case ("11000") gets the Basque word.
    EXPECT_EQ(e.formInicio->menu(QStringLiteral("menuSalir"))->text(),
              c.idioma == "11000" ? QStringLiteral("Atera") : QStringLiteral("Salir"));
  }
}

// Names each instance after its case, so failures point at the case by name.
INSTANTIATE_TEST_SUITE_P(Casos, Arranque, ::testing::ValuesIn(kCasos),
                         [](const auto& info) { return std::string(info.param.nombre); });

// Without a start-up help window in this version, start-up goes on in silence.
TEST(ArranqueSinAyuda, MissingStartupHelpIsPassedOver) {
  Entorno entorno;
  EXPECT_TRUE(editor::Main(entorno.servicios()));
  EXPECT_TRUE(entorno.dialogos.mensajes.empty());
}

// A file that cannot be opened gives an empty string, which the log checks below rely on.
std::string bytesDe(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// An empty database file, and a log beside the database that another database's connection
// wrote, are each told in the editor's words at the start, which opens nothing and leaves the
// database file as it was; the log is kept aside, not deleted.
TEST(ArranqueBase, ADatabaseThatCannotBeTrustedIsRefusedAndLeftAsItWas) {
  namespace fs = std::filesystem;
  const struct {
    const char* nombre;
    std::function<void(const fs::path& base)> preparar;
    const char* mensaje;
  } casos[] = {
      {"empty file", [](const fs::path& base) { std::ofstream(base, std::ios::trunc); },
       "La base de datos '[FILE]' est\u00E1 da\u00F1ada"},
      {"another database's log",
       [](const fs::path& base) {
         // A log made by another database: the copy is opened, switched to write-ahead logging and
         // changed so that it writes a log, which is then placed beside the real database with its
         // shared-memory file.
         const fs::path otra = base.parent_path() / "otra.mdb";
         fs::copy_file(base, otra);
         ado::Conexion c;
         c.abrir(otra, "clave-de-prueba");
         c.ejecutarGuion("PRAGMA journal_mode = WAL;");
         c.ejecutarGuion("PRAGMA user_version = 7;");
         fs::copy_file(ado::archivo_log(otra), ado::archivo_log(base));
         fs::copy_file(otra.string() + "-shm", base.string() + "-shm");
       },
       "El registro de cambios '[LOG]' que hay junto a la base de datos '[FILE]' no es de ella: no se ha aplicado y "
       "se ha guardado aparte como '[LOG].apartado1'. La base de datos no se ha modificado."},
  };
  for (const auto& caso : casos) {
    Entorno entorno;
    entorno.ajustes.writeText("Tolvane2.0", "ocultarAyudaInicio", "1");
    const fs::path base = entorno.programa.carpeta() / "datos" / "datos.mdb";
    caso.preparar(base);
    // Read before Main so that any change Main makes to either file would show.
    const std::string antes = bytesDe(base);
    const std::string log = bytesDe(ado::archivo_log(base));
    EXPECT_TRUE(editor::Main(entorno.servicios())) << caso.nombre;
    EXPECT_FALSE(editor::estado().conexion.abierta()) << caso.nombre;
    ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u) << caso.nombre;
    const QString esperado = QString::fromUtf8(caso.mensaje)
                                 .replace(QStringLiteral("[FILE]"), QString::fromStdString(base.string()))
                                 .replace(QStringLiteral("[LOG]"), QString::fromStdString(ado::archivo_log(base).string()));
    EXPECT_EQ(entorno.dialogos.mensajes[0].texto, esperado) << caso.nombre;
    EXPECT_EQ(bytesDe(base), antes) << caso.nombre;
    // The empty-file case has no log, so only the other case checks the copy put aside.
    if (!log.empty()) EXPECT_EQ(bytesDe(ado::archivo_log(base).string() + ".apartado1"), log) << caso.nombre;
  }
}

// A killed run's log that cannot be applied because the database and the log cannot first be
// copied aside (no file may grow beyond the database's size here, as on a full disk): the start
// says so with the system's reason, opens nothing and leaves both as they were.
TEST(ArranqueBase, ALogIsNotAppliedWithoutItsCopy) {
  namespace fs = std::filesystem;
  Entorno entorno;
  entorno.ajustes.writeText("Tolvane2.0", "ocultarAyudaInicio", "1");
  const fs::path base = entorno.programa.carpeta() / "datos" / "datos.mdb";
  // The connection below is still open when the files are copied, so the snapshot holds a log not
  // yet folded into the database; closing it at the brace may fold and remove that log, so the
  // snapshot is copied back afterwards.
  const fs::path foto = base.parent_path() / "foto";
  fs::create_directory(foto);
  {
    // The files as a run killed after its save leaves them.
    ado::Conexion c;
    c.abrir(base, "clave-de-prueba");
    c.ejecutarGuion("PRAGMA journal_mode = WAL;");
    c.ejecutarGuion("PRAGMA user_version = 7;");
    for (const char* sufijo : {"", "-wal", "-shm", "-vinculo"}) fs::copy_file(base.string() + sufijo, foto / (std::string("d") + sufijo));
  }
  for (const char* sufijo : {"", "-wal", "-shm", "-vinculo"})
    fs::copy_file(foto / (std::string("d") + sufijo), base.string() + sufijo, fs::copy_options::overwrite_existing);
  fs::remove_all(foto);
  const std::string antes = bytesDe(base);
  const std::string log = bytesDe(ado::archivo_log(base));
  // Without a log there would be nothing to apply and the test would prove nothing.
  ASSERT_FALSE(log.empty());
  rlimit limite {};
  ::getrlimit(RLIMIT_FSIZE, &limite);
  const rlimit sinLimite = limite;
  // One byte below the database's size, so copying the database aside fails: with a 4096-byte
  // file, 4095 bytes is the most any file may reach.
  limite.rlim_cur = antes.size() - 1;
  // Ignoring the signal makes an oversized write fail with an error, which gives the reason at the
  // end of the message, instead of ending the process.
  const auto senal = std::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &limite);
  const bool principal = editor::Main(entorno.servicios());
  ::setrlimit(RLIMIT_FSIZE, &sinLimite);
  std::signal(SIGXFSZ, senal);
  EXPECT_TRUE(principal);
  EXPECT_FALSE(editor::estado().conexion.abierta());
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
  EXPECT_EQ(entorno.dialogos.mensajes[0].texto,
            QStringLiteral("No se ha podido guardar aparte una copia de la base de datos '%1' y de su registro de "
                           "cambios '%2' antes de aplicarlo: no se ha abierto. La base de datos no se ha "
                           "modificado.\nFichero demasiado grande")
                .arg(QString::fromStdString(base.string()), QString::fromStdString(ado::archivo_log(base).string())));
  EXPECT_EQ(bytesDe(base), antes);
  EXPECT_EQ(bytesDe(ado::archivo_log(base)), log);
  // The failed copy leaves nothing behind.
  EXPECT_FALSE(fs::exists(base.string() + ".copia1"));
}

// The toolkit's own buttons and dialogs speak the editor's language; Basque falls back to
// Spanish where the toolkit has no Basque.
TEST(ArranqueIdioma, TheToolkitsOwnTextsFollowTheLanguage) {
  for (const char* idioma : {"1000", "11000"}) {
    Entorno entorno;
    entorno.ajustes.writeText("Tolvane2.0", "idioma", idioma);
    entorno.ajustes.writeText("Tolvane2.0", "ocultarAyudaInicio", "1");
    ASSERT_TRUE(editor::Main(entorno.servicios()));
    // Basque gives the Spanish word here, because the toolkit has no Basque of its own.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar")) << idioma;
    // Only checked not to stay in English, since it may differ between the two languages.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:")) << idioma;
  }
}

TEST(ArranqueAjustes, SettingConversions) {
  // No setting means the Spanish default; surrounding spaces are ignored, and the value must fit
  // 16 signed bits (-32768 passes, 32768 throws).
  EXPECT_EQ(editor::baseDeAjuste(std::nullopt), 1000);
  EXPECT_EQ(editor::baseDeAjuste(" 11000 "), 11000);
  EXPECT_EQ(editor::baseDeAjuste("-32768"), -32768);
  EXPECT_THROW(editor::baseDeAjuste("32768"), std::exception);
  EXPECT_FALSE(editor::ocultaAyuda(std::nullopt));
  // Zero or no setting shows the help and any other number hides it; an empty value is an error,
  // not a default.
  EXPECT_FALSE(editor::ocultaAyuda("0"));
  EXPECT_TRUE(editor::ocultaAyuda("2"));
  EXPECT_THROW(editor::ocultaAyuda(""), std::exception);
}

}  // namespace
