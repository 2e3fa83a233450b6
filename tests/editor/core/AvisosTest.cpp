#include <gtest/gtest.h>
#include <unistd.h>

#include <QRegularExpression>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <system_error>

#include "EntornoEditor.h"
#include "editor/Arranque.h"
#include "editor/Avisos.h"
#include "editor/medios/Escritura.h"
#include "editor/FormAbrirEmpresa.h"
#include "editor/Ventanas.h"
#include "editor/generation/ImportarCsv.h"
#include "platform/ado/Conexion.h"
#include "platform/ado/Error.h"
#include "platform/com/Variant.h"

namespace {

namespace fs = std::filesystem;
using editor::texto_fallo;
using editor::TextoPropio;

constexpr std::int16_t kIdiomas[] = {editor::kBaseEspanol, editor::kBaseEuskera};

// The English of the libraries and of the older texts of our own: none may reach the user.
// ("error" is Spanish too; in Basque, where it is "errore", the word itself is English.)
QString ingles(const QString& texto, std::int16_t idioma) {
  static const QRegularExpression marcas(
      QStringLiteral("filesystem|cannot|Type mismatch|Overflow|Resource|Could not|attempt|No space|exists|not found|"
                     "No such|denied|Read-only|readonly|database|Unknown|Invalid|Element|Subscript|Operation|"
                     "error:|\\bThe\\b|\\bis\\b|\\bno longer\\b"));
  static const QRegularExpression errorIngles(QStringLiteral("\\berror\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
  if (const auto m = marcas.match(texto); m.hasMatch()) return m.captured();
  if (idioma == editor::kBaseEuskera)
    if (const auto m = errorIngles.match(texto); m.hasMatch()) return m.captured();
  return {};
}

// A file moved aside while it lives, and back afterwards.
struct Apartada {
  explicit Apartada(fs::path f) : archivo(std::move(f)) { fs::rename(archivo, aparte()); }
  ~Apartada() { fs::rename(aparte(), archivo); }
  fs::path aparte() const { return archivo.string() + ".aparte"; }
  fs::path archivo;
};

// What a handler shows for what `lanzar` throws.
QString textoDe(const std::function<void()>& lanzar) {
  try {
    lanzar();
  } catch (const std::exception& error) {
    return texto_fallo(error);
  }
  ADD_FAILURE() << "nothing thrown";
  return {};
}

// Every source of a failure message that used to leak English, told in both languages: our
// text, naming the file or setting where there is one, and never the library's framing.
TEST(Avisos, EveryFailureIsToldWhollyInTheEditorsLanguage) {
  prueba::Entorno entorno;
  const fs::path base = entorno.programa.carpeta() / "datos" / "datos.mdb";
  const fs::path carpeta = entorno.programa.carpeta() / "fuentes";
  fs::create_directories(carpeta);
  struct Fuente {
    const char* nombre;
    std::function<void()> lanzar;
    std::string nombra;  // what the message must name; empty: nothing
  };
  const Fuente fuentes[] = {
      // What the C++ library throws for a generation into a read-only folder.
      {"folder on a read-only file system",
       [] {
         throw fs::filesystem_error("cannot create directory", fs::path("/cd/files"),
                                    std::make_error_code(std::errc::read_only_file_system));
       },
       "/cd/files"},
      {"full disk on every save",
       [&] {
         editor::poner_gancho_escritura([](std::size_t) -> std::size_t { return 0; });
         struct Quitar {
           ~Quitar() { editor::poner_gancho_escritura(nullptr); }
         } quitar;
         editor::guardar_seguro(carpeta / "artimg_7.jpg", "bytes");
       },
       (carpeta / "artimg_7.jpg").string()},
      {"database moved away before the start",
       [&] {
         Apartada apartada(base);
         ado::Conexion c;
         c.abrir(base, "clave-de-prueba");
       },
       base.string()},
      {"database moved away while running",
       [&] {
         ado::Conexion c;
         c.abrir(base, "clave-de-prueba");
         Apartada apartada(base);
         c.ejecutarGuion("CREATE TABLE movida (a);");
       },
       base.string()},
      {"a value of the wrong type", [] { (void)com::Variant(u"vasco").toInt32(); }, ""},
      {"a value beyond its range", [] { (void)com::Variant(u"99999999999").toInt32(); }, ""},
      {"delimited file gone", [&] { editor::leer_cabecera(carpeta / "articulos.csv"); },
       (carpeta / "articulos.csv").string()},
      {"delimited file cut short",
       [] {
         editor::ArmadorRegistros registros(editor::Separador(QStringLiteral(";")), 3);
         registros.linea("a;b", [](editor::Registro&&) {});
         registros.terminar();
       },
       ""},
      {"a company deleted while its dialog was open",
       [] { throw editor::FalloPropio(TextoPropio::EmpresaNoExiste); }, ""},
      {"a failure of no known kind", [] { throw std::runtime_error("The family no longer exists"); }, ""},
  };
  for (const Fuente& f : fuentes) {
    for (std::int16_t idioma : kIdiomas) {
      editor::estado().baseIdioma = idioma;
      const QString texto = textoDe(f.lanzar);
      SCOPED_TRACE(std::string(f.nombre) + " (" + std::to_string(idioma) + "): " + texto.toStdString());
      EXPECT_FALSE(texto.isEmpty());
      EXPECT_EQ(ingles(texto, idioma), QString());
      if (!f.nombra.empty()) {
        EXPECT_TRUE(texto.contains(QString::fromStdString("'" + f.nombra + "'")));
      }
    }
  }
  editor::estado().baseIdioma = editor::kBaseEspanol;
}

// The exact texts of the usual kinds, the system's reason under our headline.
TEST(Avisos, HeadlineAndTheSystemsReason) {
  prueba::Entorno entorno;
  const QString base = QString::fromStdString(editor::estado().archivoBaseDatos().string());
  const auto archivo = [](std::errc codigo) {
    return fs::filesystem_error("copy", fs::path("/x/a.pdf"), std::make_error_code(codigo));
  };
  struct Caso {
    const char* nombre;
    std::function<void()> lanzar;
    QString espanol, euskera;
  };
  const Caso casos[] = {
      // A read-only file system is told as such, not as a matter of permission.
      {"read-only", [&] { throw archivo(std::errc::read_only_file_system); },
       "No se ha podido usar el archivo '/x/a.pdf'\nSistema de ficheros de s\u00F3lo lectura",
       "Ezin izan da '/x/a.pdf' fitxategia erabili\nIrakurtzeko soilik den fitxategi-sistema"},
      // A reason that says no more than the headline is not said again.
      {"full disk", [&] { throw archivo(std::errc::no_space_on_device); },
       "No queda espacio en el disco para '/x/a.pdf'", "Ez dago lekurik diskoan '/x/a.pdf' fitxategiarentzat"},
      {"over quota", [&] { throw fs::filesystem_error("copy", fs::path("/x/a.pdf"), std::error_code(EDQUOT, std::generic_category())); },
       "No queda espacio en el disco para '/x/a.pdf'\nSe ha excedido la cuota de disco",
       "Ez dago lekurik diskoan '/x/a.pdf' fitxategiarentzat\nDiskoko kuota gainditu da"},
      {"gone", [&] { throw archivo(std::errc::no_such_file_or_directory); },
       "No existe el archivo o la carpeta '/x/a.pdf'", "'/x/a.pdf' fitxategia edo karpeta ez dago"},
      {"not allowed", [&] { throw archivo(std::errc::permission_denied); }, "No tiene permiso para usar '/x/a.pdf'",
       "Ez duzu '/x/a.pdf' erabiltzeko baimenik"},
      {"database moved", [] { throw ado::Error("attempt to write a readonly database", 1032); },
       "La base de datos '" + base +
           "' no se puede escribir\nEl archivo de la base de datos se ha movido o borrado mientras el programa la usaba",
       "Ezin da '" + base +
           "' datu-basean idatzi\nDatu-basearen fitxategia lekuz aldatu edo ezabatu da programak erabiltzen zuen "
           "bitartean"},
      // A database file or folder that may only be read, as the database layer tells it.
      {"read-only database", [] { throw ado::Error("attempt to write a readonly database", 8, EACCES); },
       "La base de datos '" + base + "' no se puede escribir\nPermiso denegado",
       "Ezin da '" + base + "' datu-basean idatzi\nBaimena ukatu da"},
      {"database on a read-only file system", [] { throw ado::Error("attempt to write a readonly database", 8, EROFS); },
       "La base de datos '" + base + "' no se puede escribir\nSistema de ficheros de s\u00F3lo lectura",
       "Ezin da '" + base + "' datu-basean idatzi\nIrakurtzeko soilik den fitxategi-sistema"},
      {"deleted row still named", [] { throw ado::Error("FOREIGN KEY constraint failed", 787); },
       "Los datos se refieren a un registro que ya no existe en la base de datos",
       "Datuek datu-basean jada ez dagoen erregistro bat aipatzen dute"},
      {"no known kind", [] { throw std::runtime_error("Type mismatch"); }, "Se ha producido un error",
       "Errore bat egon da"},
      {"already explained", [] { throw editor::FalloExplicado(QStringLiteral("Ya explicado")); }, "Ya explicado",
       "Ya explicado"},
  };
  for (const Caso& c : casos) {
    for (std::int16_t idioma : kIdiomas) {
      editor::estado().baseIdioma = idioma;
      EXPECT_EQ(textoDe(c.lanzar), idioma == editor::kBaseEspanol ? c.espanol : c.euskera) << c.nombre;
    }
  }
  // Under another headline, the detail is one line; a failure of no known kind adds none.
  editor::estado().baseIdioma = editor::kBaseEspanol;
  EXPECT_EQ(editor::con_detalle("Titular", archivo(std::errc::no_space_on_device)),
            "Titular\nNo queda espacio en el disco para '/x/a.pdf'");
  EXPECT_EQ(editor::con_detalle("Titular", archivo(std::errc::read_only_file_system)),
            "Titular\nNo se ha podido usar el archivo '/x/a.pdf': Sistema de ficheros de s\u00F3lo lectura");
  EXPECT_EQ(editor::con_detalle("Titular", std::runtime_error("filesystem error")), "Titular");
  EXPECT_EQ(editor::razon_sistema(0), QString());
}

// Every text of our own, in both languages, is free of English.
TEST(Avisos, OurOwnTextsHoldNoEnglish) {
  prueba::Entorno entorno;
  for (std::int16_t idioma : kIdiomas) {
    editor::estado().baseIdioma = idioma;
    for (int i = 0; i <= static_cast<int>(TextoPropio::PreguntaBorrarProtegido); ++i) {
      const QString texto = editor::texto_propio(static_cast<TextoPropio>(i));
      EXPECT_FALSE(texto.isEmpty()) << i;
      EXPECT_EQ(ingles(texto, idioma), QString()) << i << ": " << texto.toStdString();
    }
    for (int codigo : {EPERM, ENOENT, EIO, EACCES, EEXIST, ENOTDIR, EISDIR, ENOSPC, EROFS, ENAMETOOLONG, EDQUOT}) {
      const QString razon = editor::razon_sistema(codigo);
      EXPECT_FALSE(razon.isEmpty()) << codigo;
      EXPECT_EQ(ingles(razon, idioma), QString()) << codigo << ": " << razon.toStdString();
    }
  }
  editor::estado().baseIdioma = editor::kBaseEspanol;
}

// Start-up: a bad setting is named with its value and nothing else (the start-up language is
// Spanish until the setting is read), and a missing database is named at start-up and again by
// every later operation that needs it.
TEST(Avisos, StartUpSettingsAndAMissingDatabaseAreNamed) {
  {
    prueba::Entorno entorno;
    entorno.ajustes.writeText("Tolvane2.0", "idioma", "5");
    EXPECT_FALSE(editor::Main(entorno.servicios()));
    ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
    EXPECT_EQ(entorno.dialogos.mensajes[0].texto, QStringLiteral("El valor '5' del ajuste 'idioma' no es v\u00E1lido"));
  }
  {
    prueba::Entorno entorno;
    entorno.ajustes.writeText("Tolvane2.0", "idioma", "11000");
    entorno.ajustes.writeText("Tolvane2.0", "ocultarAyudaInicio", "bai");
    EXPECT_TRUE(editor::Main(entorno.servicios()));
    ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
    EXPECT_EQ(entorno.dialogos.mensajes[0].texto,
              QStringLiteral("'ocultarAyudaInicio' ezarpenaren 'bai' balioa ez da baliozkoa"));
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
    EXPECT_EQ(entorno.dialogos.mensajes[0].texto,
              QStringLiteral("No se ha podido abrir la base de datos '%1'\nNo existe el fichero o el directorio").arg(base));
    EXPECT_EQ(entorno.dialogos.textosBotones.aceptar, QStringLiteral("Aceptar"));
    editor::abrir_formulario(QStringLiteral("formAbrirEmpresa"));
    ASSERT_EQ(entorno.dialogos.mensajes.size(), 2u);
    EXPECT_EQ(entorno.dialogos.mensajes[1].texto, QStringLiteral("La base de datos '%1' no est\u00E1 abierta").arg(base));
    editor::anularVentana(QStringLiteral("formAbrirEmpresa"));
  }
}

}  // namespace
